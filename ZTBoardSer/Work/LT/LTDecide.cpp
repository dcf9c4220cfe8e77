#include "Work/LT/LTDecide.h"

LTCommon DecideLTCommon(bool bDown1, double x1, double y1, bool bDown2, double x2, double y2)
{
    LTCommon c;
    c.bDown = bDown1 || bDown2;
    if (bDown1 && bDown2) {
        c.x = (x1 + x2) / 2;
        c.y = (y1 + y2) / 2;
    } else if (bDown1) {
        c.x = x1, c.y = y1;
    } else if (bDown2) {
        c.x = x2, c.y = y2;
    }
    return c;
}

namespace {

// One pen alone, as contact A (pen 1) or B (pen 2): left of the band it
// drives the first pointer, right of it the second.
SplitSteps Lone(int X, int nMid, SplitStep local, SplitStep peer)
{
    SplitSteps s;
    if (X < nMid - kLTSplitBand) {
        s.Add(local);
        s.Add(SplitStep::ReleasePeer);
    } else if (X > nMid + kLTSplitBand) {
        s.Add(SplitStep::ReleaseLocal);
        s.Add(peer);
    }
    return s;
}

} // namespace

SplitSteps DecideLTSplit(bool bDown1, int X1, bool bDown2, int X2, int nMid)
{
    SplitSteps s;
    if (bDown1 && bDown2) {
        if ((X1 <= nMid && X2 > nMid) || (X1 > nMid && X2 == nMid)) {
            s.Add(SplitStep::LocalA);
            s.Add(SplitStep::PeerB);
        } else if (X1 > nMid && X2 < nMid) {
            s.Add(SplitStep::LocalB);
            s.Add(SplitStep::PeerA);
        } else if (X1 <= nMid && X2 <= nMid) {
            s.Add(SplitStep::ReleaseLocal);
        } else {
            s.Add(SplitStep::ReleasePeer);
        }
        return s;
    }
    if (bDown1)
        return Lone(X1, nMid, SplitStep::LocalA, SplitStep::PeerA);
    if (bDown2)
        return Lone(X2, nMid, SplitStep::LocalB, SplitStep::PeerB);
    // No pen: wherever the board origin converts to, nothing may stay down.
    s.Add(SplitStep::ReleaseLocal);
    s.Add(SplitStep::ReleasePeer);
    return s;
}
