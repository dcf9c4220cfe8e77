#include "Work/Engine/SplitDecision.h"

namespace {
SplitSteps Steps(SplitStep first, SplitStep second = SplitStep::None)
{
    SplitSteps s;
    // Steps that do not apply are None; the rest keep their order.
    if (first == SplitStep::None) {
        s.step[0] = second;
    } else {
        s.step[0] = first;
        s.step[1] = second;
    }
    return s;
}

SplitStep If(bool b, SplitStep st)
{
    return b ? st : SplitStep::None;
}

SplitSteps BothTouching(int sA, int sB, int mid)
{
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
    if (sB <= nMid)
        return Steps(If(b.bUp, SplitStep::ReleaseLocal), If(a.bUp, SplitStep::ReleasePeer));
    return Steps(If(a.bUp, SplitStep::ReleaseLocal), If(b.bUp, SplitStep::ReleasePeer));
}
