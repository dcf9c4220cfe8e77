// Dual-split mode of a two-contact frame: the screen is split at a vertical
// line; a contact left of it drives the local pointer, one right of it the
// dual-screen peer's pointer. The decision is a pure function of the two
// contact records and the line, so that it is tested as a table and shared
// by the boards that split this way.
#pragma once

// Screen X of the split line: the work rectangle's centre when one was
// given (above 0), otherwise the middle of the screen.
inline int SplitLine(int nMid, int nScreenWidth)
{
    return nMid > 0 ? nMid : nScreenWidth / 2;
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
    PeerA,        // peer's pointer to contact A
    PeerB,
    ReleaseLocal,
    ReleasePeer,
};

// Up to two steps, carried out in order.
struct SplitSteps {
    SplitStep step[2] = {SplitStep::None, SplitStep::None};
    int Count() const { return (step[0] != SplitStep::None) + (step[1] != SplitStep::None); }
};

// A lone contact within nBand pixels of the line moves neither pointer, so
// that a finger resting on the line does not flicker between the screens.
// Two contacts on the same side release that side's pointer and move none.
SplitSteps DecideSplit(const SplitContact& a, const SplitContact& b, int nMid, int nBand);
