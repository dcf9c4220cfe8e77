// The DVT frame's dual-split decision as a table: the line at 960, its band
// of 3 pixels (left of the line with both contacts down, on both sides with
// one), the roles each contact keeps, and what a crossing contact lifts.
#include <gtest/gtest.h>

#include <string>

#include "Work/DVT/DVTSplit.h"

namespace {

using S = DVTSplitStep;
const int kMid = 960;

// 'd' down, 'u' up, 'o' any other status.
SplitContact C(char st, int x = 0)
{
    SplitContact c;
    c.bTouching = st == 'd';
    c.bUp = st == 'u';
    c.nScreenX = x;
    return c;
}

struct Case {
    const char* what;
    SplitContact a, b;
    int roleBefore[2];
    std::vector<S> steps;
    int roleAfter[2];
};

std::string Name(S s)
{
    const char* names[] = {"None",    "ReleaseLocal", "ReleasePeer", "LocalAt0",  "LocalAt1",
                           "LocalAtMid", "PeerAt0",   "PeerAt1",     "PeerAtMid"};
    return names[(int)s];
}

TEST(DvtSplit, DecisionTable)
{
    const Case cases[] = {
        // One contact: the band is 3 pixels on each side of the line.
        {"lone left of the band", C('d', 956), C('u'), {0, 0}, {S::ReleasePeer, S::LocalAt0}, {1, 0}},
        {"lone at the band's left edge", C('d', 957), C('u'), {0, 0}, {}, {0, 0}},
        {"lone just left of the line", C('d', 958), C('u'), {2, 0}, {}, {2, 0}},
        {"lone at the band's right edge", C('d', 963), C('u'), {1, 0}, {}, {1, 0}},
        {"lone right of the band", C('d', 964), C('u'), {0, 0}, {S::ReleaseLocal, S::PeerAt0}, {2, 0}},
        {"lone contact 1 left, 0 had the local pointer", C('u'), C('d', 100), {1, 0},
         {S::ReleasePeer, S::ReleaseLocal, S::LocalAt1}, {0, 1}},
        {"lone contact 1 right, 0 had the peer", C('u'), C('d', 1800), {2, 0},
         {S::ReleaseLocal, S::ReleasePeer, S::PeerAt1}, {0, 2}},
        {"lone contact 0 right, 1 had the peer", C('d', 1800), C('u'), {0, 2},
         {S::ReleaseLocal, S::ReleasePeer, S::PeerAt0}, {2, 0}},
        // Both down: the band lies left of the line only.
        {"both right: the peer at their midpoint", C('d', 961), C('d', 1500), {1, 0},
         {S::ReleaseLocal, S::PeerAtMid}, {2, 2}},
        {"both right, nothing local held", C('d', 961), C('d', 1500), {2, 2}, {S::PeerAtMid}, {2, 2}},
        {"both left: local at their midpoint", C('d', 10), C('d', 956), {0, 2},
         {S::ReleasePeer, S::LocalAtMid}, {1, 1}},
        {"0 left, 1 right", C('d', 956), C('d', 961), {0, 0}, {S::LocalAt0, S::PeerAt1}, {1, 2}},
        {"0 left, 1 right, swapped roles", C('d', 956), C('d', 961), {2, 1},
         {S::ReleasePeer, S::ReleaseLocal, S::LocalAt0, S::PeerAt1}, {1, 2}},
        {"0 right, 1 left", C('d', 1500), C('d', 100), {1, 2},
         {S::ReleaseLocal, S::ReleasePeer, S::PeerAt0, S::LocalAt1}, {2, 1}},
        {"one in the band: nothing", C('d', 957), C('d', 1500), {1, 2}, {}, {1, 2}},
        {"one on the line: nothing", C('d', 100), C('d', 960), {1, 1}, {}, {1, 1}},
        // Nothing down, or a status without meaning: both pointers lift.
        {"neither", C('u'), C('u'), {1, 2}, {S::ReleaseLocal, S::ReleasePeer}, {0, 0}},
        {"other status", C('d', 100), C('o'), {1, 0}, {S::ReleaseLocal, S::ReleasePeer}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DVTSplitSteps r = DecideDVTSplit(c.a, c.b, c.roleBefore, kMid);
        std::vector<std::string> got, want;
        for (S s : r.step)
            if (s != S::None)
                got.push_back(Name(s));
        for (S s : c.steps)
            want.push_back(Name(s));
        EXPECT_EQ(want, got);
        EXPECT_EQ(c.roleAfter[0], r.role[0]);
        EXPECT_EQ(c.roleAfter[1], r.role[1]);
    }
}

TEST(DvtSplit, TheLineIsTheWorkRectanglesMiddleOrHalfTheScreen)
{
    EXPECT_EQ(700, SplitLine(700, 1920));
    EXPECT_EQ(960, SplitLine(0, 1920));
    EXPECT_EQ(960, SplitLine(-1, 1920));
}

} // namespace
