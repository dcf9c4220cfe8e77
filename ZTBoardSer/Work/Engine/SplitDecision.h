// Dual-split mode of a two-contact frame: the screen is split at a vertical
// line; a contact left of it drives the local pointer, one right of it the
// dual-screen peer's pointer. The decision is a pure function of the two
// contact records and the line, so that it is tested as a table and shared
// by the boards that split this way.
#pragma once
#include "Common.h"

// Screen X of the split line: the work rectangle's centre when one was
// given (above 0), otherwise the middle of the screen.
inline int SplitLine(int nMid, int nScreenWidth)
{
    return nMid > 0 ? nMid : nScreenWidth / 2;
}

// The board midpoint of two contacts: the mean of their coordinates.
inline BoardPoint BoardMidpoint(const BoardPoint& a, const BoardPoint& b)
{
    BoardPoint m;
    m.x = (a.x + b.x) / 2;
    m.y = (a.y + b.y) / 2;
    return m;
}

// One contact record as the decision sees it.
struct SplitContact {
    bool bTouching = false; // status "touching"
    bool bUp = false;       // status 0 (no contact); neither flag: a status
                            // the board gives no meaning to
    int nScreenX = 0;       // screen X of its converted board point
};

enum class SplitStep {
    None,
    LocalA,       // local pointer to contact A
    LocalB,
    LocalBoth,    // local pointer to the board midpoint of A and B
    PeerA,        // peer's pointer to contact A
    PeerB,
    PeerBoth,
    ReleaseLocal,
    ReleasePeer,
};

// Up to four steps, carried out in order; the unused ones are None and
// come last.
struct SplitSteps {
    static constexpr int kMaxSteps = 4;
    SplitStep step[kMaxSteps] = {SplitStep::None, SplitStep::None, SplitStep::None, SplitStep::None};
    int Count() const
    {
        int n = 0;
        while (n < kMaxSteps && step[n] != SplitStep::None)
            ++n;
        return n;
    }
    void Add(SplitStep st)
    {
        int n = Count();
        if (st != SplitStep::None && n < kMaxSteps)
            step[n] = st;
    }
};

// A lone contact within nBand pixels of the line moves neither pointer, so
// that a finger resting on the line does not flicker between the screens.
// Two contacts on the same side release that side's pointer and move none.
SplitSteps DecideSplit(const SplitContact& a, const SplitContact& b, int nMid, int nBand);

// The variant for boards that remember which pointer each contact drives
// (role 0 none, 1 local, 2 peer) and move a pointer to the midpoint of two
// contacts on its side. The band lies left of the line when both contacts
// are down and on both sides of it for a lone contact; a status other than
// touching or up releases both pointers.
struct RoleSplit {
    SplitSteps steps;
    int nRole[2]; // roles of contacts A and B afterwards
};
RoleSplit DecideRoleSplit(const SplitContact& a, const SplitContact& b, const int nRole[2], int nMid, int nBand);
