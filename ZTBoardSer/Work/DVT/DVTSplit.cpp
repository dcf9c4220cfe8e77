/*
 * Turns the two contacts of one report, the pointer each one holds (its role) and the split line
 * into an ordered list of pointer steps and the roles that follow. Releases are added before
 * presses, so a contact that changes sides lifts its old pointer first. A contact resting in the
 * band produces no steps and keeps the caller's roles.
 */
#include "Work/DVT/DVTSplit.h"

namespace {
using S = DVTSplitStep;

// The band lies only left of the line here. With mid 960 the left side is below 957, so x0 = 958
// and x1 = 1200 match no case and nothing changes. The crossed cases add up to four steps, which
// is exactly kMax.
DVTSplitSteps BothDown(int x0, int x1, const int role[2], int mid, bool* pChanged)
{
    DVTSplitSteps r;
    const int left = mid - kDVTSplitBand;
    *pChanged = true;
    if (x0 > mid && x1 > mid) {
        if (role[0] == DVT_ROLE_LOCAL || role[1] == DVT_ROLE_LOCAL)
            r.Add(S::ReleaseLocal);
        r.Add(S::PeerAtMid);
        r.role[0] = r.role[1] = DVT_ROLE_PEER;
    } else if (x0 < left && x1 < left) {
        if (role[0] == DVT_ROLE_PEER || role[1] == DVT_ROLE_PEER)
            r.Add(S::ReleasePeer);
        r.Add(S::LocalAtMid);
        r.role[0] = r.role[1] = DVT_ROLE_LOCAL;
    } else if (x0 < left && x1 > mid) {
        if (role[0] == DVT_ROLE_PEER)
            r.Add(S::ReleasePeer);
        if (role[1] == DVT_ROLE_LOCAL)
            r.Add(S::ReleaseLocal);
        r.Add(S::LocalAt0);
        r.Add(S::PeerAt1);
        r.role[0] = DVT_ROLE_LOCAL;
        r.role[1] = DVT_ROLE_PEER;
    } else if (x0 > mid && x1 < left) {
        if (role[0] == DVT_ROLE_LOCAL)
            r.Add(S::ReleaseLocal);
        if (role[1] == DVT_ROLE_PEER)
            r.Add(S::ReleasePeer);
        r.Add(S::PeerAt0);
        r.Add(S::LocalAt1);
        r.role[0] = DVT_ROLE_PEER;
        r.role[1] = DVT_ROLE_LOCAL;
    } else {
        *pChanged = false;
    }
    return r;
}

// Contact k alone down; other is the index of the lifted one.
DVTSplitSteps OneDown(int k, int x, const int role[2], int mid, bool* pChanged)
{
    // The lifted contact always loses its role. The far side's pointer is always released, and the
    // near side's is released too when the lifted contact held it, so the lone contact takes that
    // pointer over.
    DVTSplitSteps r;
    const int other = 1 - k;
    *pChanged = true;
    r.role[other] = DVT_ROLE_NONE;
    if (x < mid - kDVTSplitBand) {
        r.Add(S::ReleasePeer);
        if (role[other] == DVT_ROLE_LOCAL)
            r.Add(S::ReleaseLocal);
        r.Add(k == 0 ? S::LocalAt0 : S::LocalAt1);
        r.role[k] = DVT_ROLE_LOCAL;
    } else if (x > mid + kDVTSplitBand) {
        r.Add(S::ReleaseLocal);
        if (role[other] == DVT_ROLE_PEER)
            r.Add(S::ReleasePeer);
        r.Add(k == 0 ? S::PeerAt0 : S::PeerAt1);
        r.role[k] = DVT_ROLE_PEER;
    } else {
        *pChanged = false;
    }
    return r;
}
} // namespace

DVTSplitSteps DecideDVTSplit(const SplitContact& a, const SplitContact& b, const int role[2], int nMid)
{
    bool changed = true;
    DVTSplitSteps r;
    if (a.bTouching && b.bTouching) {
        r = BothDown(a.nScreenX, b.nScreenX, role, nMid, &changed);
    } else if (a.bTouching && b.bUp) {
        r = OneDown(0, a.nScreenX, role, nMid, &changed);
    } else if (b.bTouching && a.bUp) {
        r = OneDown(1, b.nScreenX, role, nMid, &changed);
    } else {
        r.Add(S::ReleaseLocal);
        r.Add(S::ReleasePeer);
        return r; // roles 0, 0
    }
    // A decision with no change restores the caller's roles, which also undoes OneDown's clearing
    // of the lifted contact.
    if (!changed) {
        r.role[0] = role[0];
        r.role[1] = role[1];
    }
    return r;
}
