/*
 * Checks the two camera-board decision functions as pure functions of pen states and positions.
 * DecideLTSplit is run over a table against a split line at x = 640, and its steps are rendered as
 * short labels joined by spaces. DecideLTCommon is checked for merging two pens into one pointer.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "Work/LT/LTDecide.h"

namespace {

// Any step outside these six prints "?", so an unexpected value still shows in a failure.
std::string Name(SplitStep s)
{
    switch (s) {
    case SplitStep::LocalA: return "first@1";
    case SplitStep::LocalB: return "first@2";
    case SplitStep::PeerA: return "second@1";
    case SplitStep::PeerB: return "second@2";
    case SplitStep::ReleaseLocal: return "upT";
    case SplitStep::ReleasePeer: return "upS";
    default: return "?";
    }
}

// Joins the first Count() steps with single spaces, so a decision with no steps compares equal to
// "".
std::string Steps(const SplitSteps& s)
{
    std::string out;
    for (int i = 0; i < s.Count(); ++i)
        out += (i ? " " : "") + Name(s.step[i]);
    return out;
}

struct SplitCase {
    bool d1;
    int X1;
    bool d2;
    int X2;
    const char* expect;
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << (c.d1 ? "down " : "up ") << c.X1 << ", " << (c.d2 ? "down " : "up ") << c.X2;
}

class LtSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(LtSplit, Decides)
{
    const SplitCase& c = GetParam();
    // Every row uses 640 as the split line.
    EXPECT_EQ(c.expect, Steps(DecideLTSplit(c.d1, c.X1, c.d2, c.X2, 640)))
        << c.d1 << " " << c.X1 << " " << c.d2 << " " << c.X2;
}

// Rows 630 and 650 lie 10 from the line and act, while 631 and 649 lie 9 from it and do nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, LtSplit,
    testing::Values(
        // Both pens down.
        SplitCase{true, 100, true, 900, "first@1 second@2"},
        SplitCase{true, 640, true, 641, "first@1 second@2"},
        SplitCase{true, 900, true, 640, "first@1 second@2"},
        SplitCase{true, 900, true, 100, "first@2 second@1"},
        SplitCase{true, 100, true, 200, "upT"},
        SplitCase{true, 640, true, 640, "upT"},
        SplitCase{true, 800, true, 900, "upS"},
        // One pen: a band of 9 pixels each side of the line moves nothing.
        SplitCase{true, 630, false, 0, "first@1 upS"},
        SplitCase{true, 631, false, 0, ""},
        SplitCase{true, 635, false, 0, ""},
        SplitCase{true, 649, false, 0, ""},
        SplitCase{true, 650, false, 0, "upT second@1"},
        SplitCase{false, 0, true, 630, "first@2 upS"},
        SplitCase{false, 0, true, 645, ""},
        SplitCase{false, 0, true, 1200, "upT second@2"},
        // No pen: nothing stays down, wherever the origin converts to.
        SplitCase{false, 0, false, 0, "upT upS"},
        SplitCase{false, 640, false, 640, "upT upS"}));

TEST(LtCommon, TwoPensDriveOnePointerAtTheirMidpoint)
{
    // The midpoint is ((1000 + 2000) / 2, (800 + 1200) / 2) = (1500, 1000).
    LTCommon c = DecideLTCommon(true, 1000, 800, true, 2000, 1200);
    EXPECT_TRUE(c.bDown);
    EXPECT_DOUBLE_EQ(1500, c.x);
    EXPECT_DOUBLE_EQ(1000, c.y);

    // With one pen down, the pointer follows that pen alone, and the other pen's coordinates are
    // ignored.
    c = DecideLTCommon(false, 1, 1, true, 2000, 1200);
    EXPECT_TRUE(c.bDown);
    EXPECT_DOUBLE_EQ(2000, c.x);

    c = DecideLTCommon(true, 30, 40, false, 2000, 1200);
    EXPECT_DOUBLE_EQ(30, c.x);
    EXPECT_DOUBLE_EQ(40, c.y);

    // A lifted pen (state 2) is not down.
    EXPECT_FALSE(DecideLTCommon(false, 30, 40, false, 2000, 1200).bDown);
}

} // namespace
