// Dual-split mode of the DVT frame: left of the split line the local
// pointer, right of it the dual-screen peer's. Unlike the infrared frames
// this frame remembers which pointer each of its two contacts drives (its
// roles), so that a contact crossing the line lifts the pointer it held,
// and two contacts on one side drive that side's pointer at their midpoint.
// A pure function of the two contacts, the roles and the line, so that it
// is tested as a table.
#pragma once
#include "Work/Engine/SplitDecision.h"

enum class DVTSplitStep {
    None,
    ReleaseLocal,
    ReleasePeer,
    LocalAt0,   // local pointer to contact 0
    LocalAt1,
    LocalAtMid, // local pointer to the midpoint of the two contacts
    PeerAt0,
    PeerAt1,
    PeerAtMid,
};

// Roles: which pointer a contact drives (0 none, 1 local, 2 peer).
enum { DVT_ROLE_NONE = 0, DVT_ROLE_LOCAL = 1, DVT_ROLE_PEER = 2 };

struct DVTSplitSteps {
    static constexpr int kMax = 4;
    DVTSplitStep step[kMax] = {DVTSplitStep::None, DVTSplitStep::None, DVTSplitStep::None, DVTSplitStep::None};
    int role[2] = {0, 0};
    void Add(DVTSplitStep st)
    {
        for (DVTSplitStep& s : step)
            if (s == DVTSplitStep::None) {
                s = st;
                return;
            }
    }
};

// Pixels left of the line (both contacts down), or on either side of it (a
// lone contact), in which a contact moves no pointer: a finger resting on
// the line does not flicker between the screens.
const int kDVTSplitBand = 3;

// The steps for contacts a (record 0) and b (record 1) with the current
// roles, carried out in order, and the roles after them.
DVTSplitSteps DecideDVTSplit(const SplitContact& a, const SplitContact& b, const int role[2], int nMid);
