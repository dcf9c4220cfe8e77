// The side-key latches: a touched key acts once until the contact lifts, a
// status without meaning changes nothing, and in split mode the second strip
// has a latch of its own.
#include <gtest/gtest.h>

#include <vector>

#include "Work/Engine/SideKeyLatch.h"

namespace {

const SideKeyState P = SideKeyState::Pressed;
const SideKeyState R = SideKeyState::Released;
const SideKeyState O = SideKeyState::Other;

struct Step {
    int key;
    SideKeyState st;
    bool split;
    int sent;         // channel whose key is sent now, 0 none
    int down1, down2; // latches afterwards
};

void RunSteps(const char* name, const std::vector<Step>& steps)
{
    int d1 = 0, d2 = 0;
    CSideKeyLatch latch(d1, d2);
    int i = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(s.sent, latch.Update(s.key, s.st, s.split)) << name << ", step " << i;
        EXPECT_EQ(s.down1, d1) << name << ", step " << i;
        EXPECT_EQ(s.down2, d2) << name << ", step " << i;
        EXPECT_EQ(s.down1 != 0, latch.IsDown(1)) << name << ", step " << i;
        EXPECT_EQ(s.down2 != 0, latch.IsDown(2)) << name << ", step " << i;
        ++i;
    }
}

TEST(SideKeyLatch, Timing)
{
    RunSteps("held key acts once", {
        {3, P, false, 1, 1, 0},
        {3, P, false, 0, 1, 0},
        {3, P, false, 0, 1, 0},
        {3, R, false, 0, 0, 0},
        {3, P, false, 1, 1, 0},
    });
    RunSteps("sliding to another key of the same strip does not act again", {
        {3, P, false, 1, 1, 0},
        {4, P, false, 0, 1, 0},
        {4, R, false, 0, 0, 0},
    });
    RunSteps("a status without meaning neither acts nor releases", {
        {3, O, false, 0, 0, 0},
        {3, P, false, 1, 1, 0},
        {3, O, false, 0, 1, 0},
        {3, P, false, 0, 1, 0},
    });
    RunSteps("lift without a press", {
        {3, R, false, 0, 0, 0},
        {3, P, false, 1, 1, 0},
    });
}

TEST(SideKeyLatch, SplitModeStrips)
{
    // Keys 0..13 are the local strip, 14 and up the peer's, in split mode.
    RunSteps("the strip boundary", {
        {13, P, true, 1, 1, 0},
        {14, P, true, 2, 1, 1},
        {14, P, true, 0, 1, 1},
        {13, R, true, 0, 0, 1},
        {14, R, true, 0, 0, 0},
    });
    RunSteps("outside split mode every key is the local strip's", {
        {14, P, false, 1, 1, 0},
        {20, P, false, 0, 1, 0},
        {20, R, false, 0, 0, 0},
    });
    RunSteps("a peer key lifted releases only the peer's latch", {
        {2, P, true, 1, 1, 0},
        {15, P, true, 2, 1, 1},
        {15, R, true, 0, 1, 0},
        {2, P, true, 0, 1, 0},
    });
    EXPECT_EQ(1, CSideKeyLatch::Channel(0, true));
    EXPECT_EQ(1, CSideKeyLatch::Channel(13, true));
    EXPECT_EQ(2, CSideKeyLatch::Channel(14, true));
    EXPECT_EQ(1, CSideKeyLatch::Channel(14, false));
}

TEST(SideKeyLatch, PointerReleaseClearsItsChannel)
{
    int d1 = 0, d2 = 0;
    CSideKeyLatch latch(d1, d2);
    EXPECT_TRUE(latch.Press(1));
    EXPECT_FALSE(latch.Press(1));
    EXPECT_TRUE(latch.Press(2));
    // The worker's pointer release (or its return to neutral) lifts a latch
    // whose lift report was lost.
    latch.Lift(1);
    EXPECT_EQ(0, d1);
    EXPECT_EQ(1, d2);
    EXPECT_EQ(1, latch.Update(5, P, false));
    // The fields are the worker's: clearing them directly counts too.
    d2 = 0;
    EXPECT_EQ(2, latch.Update(15, P, true));
}

} // namespace
