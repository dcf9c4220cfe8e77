// The split decision: which pointer each contact drives, at the edges of the
// line and of the band around it, and which pointer is released when a
// contact lifts.
#include <gtest/gtest.h>

#include <string>

#include "Work/Engine/SplitDecision.h"

namespace {

const char* Name(SplitStep s)
{
    switch (s) {
    case SplitStep::None: return "-";
    case SplitStep::LocalA: return "LocalA";
    case SplitStep::LocalB: return "LocalB";
    case SplitStep::PeerA: return "PeerA";
    case SplitStep::PeerB: return "PeerB";
    case SplitStep::ReleaseLocal: return "ReleaseLocal";
    case SplitStep::ReleasePeer: return "ReleasePeer";
    }
    return "?";
}

std::string Text(const SplitSteps& s)
{
    std::string t;
    for (int i = 0; i < s.Count(); ++i)
        t += std::string(i ? " " : "") + Name(s.step[i]);
    return t;
}

// Status of a contact record: touching, up (status 0) or another status.
enum St { T, U, X };

SplitContact C(St st, int x)
{
    SplitContact c;
    c.bTouching = st == T;
    c.bUp = st == U;
    c.nScreenX = x;
    return c;
}

const int kMid = 960, kBand = 9;

TEST(SplitDecision, Table)
{
    struct Case {
        St a;
        int xa;
        St b;
        int xb;
        const char* steps;
    } cases[] = {
        // Both touching: the line itself belongs to the local side.
        {T, 960, T, 961, "LocalA PeerB"},
        {T, 100, T, 1800, "LocalA PeerB"},
        {T, 961, T, 959, "LocalB PeerA"},
        {T, 961, T, 960, "LocalA PeerB"}, // B on the line with A right of it
        {T, 960, T, 960, "ReleaseLocal"},
        {T, 100, T, 200, "ReleaseLocal"},
        {T, 961, T, 961, "ReleasePeer"},
        {T, 1800, T, 1500, "ReleasePeer"},
        // A alone: the band of 9 pixels either side moves nothing.
        {T, 950, U, 0, "LocalA ReleasePeer"},
        {T, 950, X, 0, "LocalA"},
        {T, 951, U, 0, ""},
        {T, 960, U, 0, ""},
        {T, 969, U, 0, ""},
        {T, 970, U, 0, "ReleaseLocal PeerA"},
        {T, 970, X, 0, "PeerA"},
        // B alone: no band, the line is the local side's.
        {U, 0, T, 960, "LocalB ReleasePeer"},
        {X, 0, T, 960, "LocalB"},
        {U, 0, T, 961, "ReleaseLocal PeerB"},
        {X, 0, T, 961, "PeerB"},
        // Neither touching: decided by where B's (origin) point maps.
        {U, 0, U, 0, "ReleaseLocal ReleasePeer"},
        {U, 0, X, 0, "ReleasePeer"},
        {X, 0, U, 0, "ReleaseLocal"},
        {X, 0, X, 0, ""},
        {U, 0, U, 1000, "ReleaseLocal ReleasePeer"},
        {U, 0, X, 1000, "ReleaseLocal"},
        {X, 0, U, 1000, "ReleasePeer"},
    };
    for (const Case& c : cases) {
        SplitSteps s = DecideSplit(C(c.a, c.xa), C(c.b, c.xb), kMid, kBand);
        EXPECT_EQ(c.steps, Text(s)) << "A " << c.a << "@" << c.xa << ", B " << c.b << "@" << c.xb;
    }
}

TEST(SplitDecision, BandFollowsItsWidth)
{
    struct Case {
        int band, x;
        const char* steps;
    } cases[] = {
        {0, 959, "LocalA"}, {0, 960, ""}, {0, 961, "PeerA"},
        {3, 956, "LocalA"}, {3, 957, ""}, {3, 963, ""}, {3, 964, "PeerA"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.steps, Text(DecideSplit(C(T, c.x), C(X, 0), kMid, c.band))) << c.band << " " << c.x;
}

TEST(SplitDecision, LineFromTheWorkRectangleOrTheScreen)
{
    EXPECT_EQ(700, SplitLine(700, 1920));
    EXPECT_EQ(1, SplitLine(1, 1920));
    EXPECT_EQ(960, SplitLine(0, 1920)); // none given
    EXPECT_EQ(960, SplitLine(-1, 1920));
    EXPECT_EQ(683, SplitLine(-1, 1367));
}

} // namespace
