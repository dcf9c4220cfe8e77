/*
 * Turns one two-contact frame of split mode into ordered pointer steps: DecideSplit from the
 * contacts' positions alone, DecideRoleSplit also from each contact's remembered role, which it
 * returns updated. Every result is built with Steps, which packs the steps that apply in order,
 * and If, which turns a step that does not apply into None. Nothing is kept between calls.
 */
#include "Work/Engine/SplitDecision.h"

#include <initializer_list>

namespace {
// Steps that do not apply are None; the rest keep their order.
SplitSteps Steps(SplitStep s1, SplitStep s2 = SplitStep::None, SplitStep s3 = SplitStep::None,
                 SplitStep s4 = SplitStep::None)
{
    // Add skips None and appends after the last step, so Steps(None, PeerA) yields PeerA first.
    SplitSteps s;
    for (SplitStep st : {s1, s2, s3, s4})
        s.Add(st);
    return s;
}

SplitStep If(bool b, SplitStep st)
{
    return b ? st : SplitStep::None;
}

SplitSteps BothTouching(int sA, int sB, int mid)
{
    // With mid 960, A at 960 and B at 961 take this case, while both at 960 end in releasing the
    // local pointer.
    if (sA <= mid && sB > mid)
        return Steps(SplitStep::LocalA, SplitStep::PeerB);
    if (sA > mid && sB < mid)
        return Steps(SplitStep::LocalB, SplitStep::PeerA);
    if (sA > mid && sB == mid)
        return Steps(SplitStep::LocalA, SplitStep::PeerB);
    if (sA <= mid)
        return Steps(SplitStep::ReleaseLocal); // both on the local side
    return Steps(SplitStep::ReleasePeer);      // both on the peer's side
}
} // namespace

SplitSteps DecideSplit(const SplitContact& a, const SplitContact& b, int nMid, int nBand)
{
    const int sA = a.nScreenX, sB = b.nScreenX;
    if (a.bTouching && b.bTouching)
        return BothTouching(sA, sB, nMid);
    if (a.bTouching) {
        // With mid 960 and band 20, A at 939 drives the local pointer, at 950 or 975 nothing
        // moves, and at 981 it drives the peer's. The other pointer is released only when B
        // reports up.
        if (sA < nMid - nBand)
            return Steps(SplitStep::LocalA, If(b.bUp, SplitStep::ReleasePeer));
        if (sA > nMid + nBand)
            return Steps(If(b.bUp, SplitStep::ReleaseLocal), SplitStep::PeerA);
        return Steps(SplitStep::None);
    }
    if (b.bTouching) {
        if (sB <= nMid)
            return Steps(SplitStep::LocalB, If(a.bUp, SplitStep::ReleasePeer));
        return Steps(If(a.bUp, SplitStep::ReleaseLocal), SplitStep::PeerB);
    }
    // With B on or left of the line, B's lift releases the local pointer and A's releases the
    // peer's; otherwise it is the reverse.
    if (sB <= nMid)
        return Steps(If(b.bUp, SplitStep::ReleaseLocal), If(a.bUp, SplitStep::ReleasePeer));
    return Steps(If(a.bUp, SplitStep::ReleaseLocal), If(b.bUp, SplitStep::ReleasePeer));
}

namespace {
RoleSplit Roles(SplitSteps steps, int r0, int r1)
{
    RoleSplit r;
    r.steps = steps;
    r.nRole[0] = r0;
    r.nRole[1] = r1;
    return r;
}

RoleSplit BothDown(int x0, int x1, const int role[2], int mid, int band)
{
    const SplitStep N = SplitStep::None;
    bool local = role[0] == 1 || role[1] == 1, peer = role[0] == 2 || role[1] == 2;
    if (x0 > mid && x1 > mid)
        return Roles(Steps(If(local, SplitStep::ReleaseLocal), SplitStep::PeerBoth), 2, 2);
    // With mid 960 and band 20, both at 930 go local and both at 970 go to the peer; a contact at
    // 950 falls to the last case.
    if (x0 < mid - band && x1 < mid - band)
        return Roles(Steps(If(peer, SplitStep::ReleasePeer), SplitStep::LocalBoth), 1, 1);
    if (x0 < mid - band && x1 > mid)
        return Roles(Steps(If(role[0] == 2, SplitStep::ReleasePeer), If(role[1] == 1, SplitStep::ReleaseLocal),
                           SplitStep::LocalA, SplitStep::PeerB),
                     1, 2);
    if (x0 > mid && x1 < mid - band)
        return Roles(Steps(If(role[0] == 1, SplitStep::ReleaseLocal), If(role[1] == 2, SplitStep::ReleasePeer),
                           SplitStep::PeerA, SplitStep::LocalB),
                     2, 1);
    return Roles(Steps(N), role[0], role[1]); // a contact in the band
}

// A lone contact (k: 0 for A, 1 for B) at x; the other one is up.
RoleSplit OneDown(int k, int x, const int role[2], int mid, int band)
{
    int other = role[1 - k];
    SplitStep local = k == 0 ? SplitStep::LocalA : SplitStep::LocalB;
    SplitStep peer = k == 0 ? SplitStep::PeerA : SplitStep::PeerB;
    int roles[2] = {role[0], role[1]};
    SplitSteps steps;
    if (x < mid - band) {
        steps = Steps(SplitStep::ReleasePeer, If(other == 1, SplitStep::ReleaseLocal), local);
        roles[k] = 1;
    } else if (x > mid + band) {
        steps = Steps(SplitStep::ReleaseLocal, If(other == 2, SplitStep::ReleasePeer), peer);
        roles[k] = 2;
    } else {
        return Roles(Steps(SplitStep::None), role[0], role[1]);
    }
    // The up contact loses its role: roles {2,1} with A alone at 900 (mid 960, band 20) become
    // {1,0}, after ReleasePeer, ReleaseLocal, LocalA.
    roles[1 - k] = 0;
    return Roles(steps, roles[0], roles[1]);
}
} // namespace

RoleSplit DecideRoleSplit(const SplitContact& a, const SplitContact& b, const int nRole[2], int nMid, int nBand)
{
    if (a.bTouching && b.bTouching)
        return BothDown(a.nScreenX, b.nScreenX, nRole, nMid, nBand);
    if (a.bTouching && b.bUp)
        return OneDown(0, a.nScreenX, nRole, nMid, nBand);
    if (b.bTouching && a.bUp)
        return OneDown(1, b.nScreenX, nRole, nMid, nBand);
    // Also reached when one contact touches and the other's status is neither touching nor up;
    // both pointers are released and both roles cleared.
    return Roles(Steps(SplitStep::ReleaseLocal, SplitStep::ReleasePeer), 0, 0);
}
