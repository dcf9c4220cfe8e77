// The camera board's decisions as pure functions of one pen sample, so that
// they are tested as tables: which pen drives the pointer outside the dual
// modes, and what split mode does with the two pens and the split line.
#pragma once
#include "Work/Engine/SplitDecision.h"

// Whether at least one pen of a sample is down, and where the pointer goes:
// the midpoint of two pens down, or the one pen down.
struct LTCommon {
    bool bDown = false;
    double x = 0, y = 0;
};
LTCommon DecideLTCommon(bool bDown1, double x1, double y1, bool bDown2, double x2, double y2);

// A lone pen within this many pixels of the split line moves neither
// pointer.
constexpr int kLTSplitBand = 9;

// Split mode. Pen 1 is contact A, pen 2 contact B; LocalA means "first
// pointer at pen 1", PeerB "second pointer at pen 2" and so on. X1 and X2 are
// the screen X of the pens (of the board origin for a pen that is up). With
// no pen down both pointers are released.
SplitSteps DecideLTSplit(bool bDown1, int X1, bool bDown2, int X2, int nMid);
