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
    case SplitStep::LocalBoth: return "LocalBoth";
    case SplitStep::PeerBoth: return "PeerBoth";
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

// The variant that remembers each contact's pointer: mid 960, band 3.
TEST(RoleSplitDecision, Table)
{
    struct Case {
        St a;
        int xa;
        St b;
        int xb;
        int r0, r1; // roles before
        const char* steps;
        int n0, n1; // roles after
    } cases[] = {
        // Both down.
        {T, 961, T, 1500, 1, 0, "ReleaseLocal PeerBoth", 2, 2},
        {T, 961, T, 1500, 2, 2, "PeerBoth", 2, 2},
        {T, 956, T, 100, 0, 2, "ReleasePeer LocalBoth", 1, 1},
        {T, 956, T, 100, 1, 1, "LocalBoth", 1, 1},
        {T, 956, T, 961, 2, 1, "ReleasePeer ReleaseLocal LocalA PeerB", 1, 2},
        {T, 956, T, 961, 1, 2, "LocalA PeerB", 1, 2},
        {T, 961, T, 956, 1, 2, "ReleaseLocal ReleasePeer PeerA LocalB", 2, 1},
        {T, 961, T, 956, 0, 0, "PeerA LocalB", 2, 1},
        // The band is left of the line when both are down; the line itself
        // belongs to it.
        {T, 957, T, 961, 1, 2, "", 1, 2},
        {T, 960, T, 961, 1, 2, "", 1, 2},
        {T, 956, T, 960, 1, 2, "", 1, 2},
        {T, 956, T, 957, 0, 0, "", 0, 0},
        // A alone (B up): 3 pixels either side of the line move nothing.
        {T, 956, U, 0, 0, 0, "ReleasePeer LocalA", 1, 0},
        {T, 956, U, 0, 2, 1, "ReleasePeer ReleaseLocal LocalA", 1, 0},
        {T, 957, U, 0, 2, 1, "", 2, 1},
        {T, 958, U, 0, 1, 0, "", 1, 0},
        {T, 963, U, 0, 1, 0, "", 1, 0},
        {T, 964, U, 0, 1, 0, "ReleaseLocal PeerA", 2, 0},
        {T, 964, U, 0, 1, 2, "ReleaseLocal ReleasePeer PeerA", 2, 0},
        // B alone (A up).
        {U, 0, T, 956, 1, 2, "ReleasePeer ReleaseLocal LocalB", 0, 1},
        {U, 0, T, 960, 1, 2, "", 1, 2},
        {U, 0, T, 964, 2, 0, "ReleaseLocal ReleasePeer PeerB", 0, 2},
        // Neither, or a status without meaning: both released.
        {U, 0, U, 0, 1, 2, "ReleaseLocal ReleasePeer", 0, 0},
        {T, 956, X, 0, 1, 0, "ReleaseLocal ReleasePeer", 0, 0},
        {X, 0, T, 1500, 0, 2, "ReleaseLocal ReleasePeer", 0, 0},
    };
    for (const Case& c : cases) {
        int roles[2] = {c.r0, c.r1};
        RoleSplit r = DecideRoleSplit(C(c.a, c.xa), C(c.b, c.xb), roles, kMid, 3);
        std::string where = std::string("A ") + std::to_string(c.a) + "@" + std::to_string(c.xa) + ", B " +
                            std::to_string(c.b) + "@" + std::to_string(c.xb) + ", roles " +
                            std::to_string(c.r0) + std::to_string(c.r1);
        EXPECT_EQ(c.steps, Text(r.steps)) << where;
        EXPECT_EQ(c.n0, r.nRole[0]) << where;
        EXPECT_EQ(c.n1, r.nRole[1]) << where;
    }
}

TEST(RoleSplitDecision, MidpointOfTwoContacts)
{
    BoardPoint a, b;
    a.x = 100;
    a.y = 301;
    b.x = 201;
    b.y = 300;
    BoardPoint m = BoardMidpoint(a, b);
    EXPECT_DOUBLE_EQ(150.5, m.x); // as doubles, not truncated
    EXPECT_DOUBLE_EQ(300.5, m.y);
}

} // namespace
