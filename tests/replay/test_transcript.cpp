// The replay transcript's normal form and its diff: what makes a stored
// transcript stable across runs, and what a failing comparison shows.
#include <gtest/gtest.h>

#include "Transcript.h"

namespace zt {
namespace replay {
namespace {

using Lines = std::vector<std::string>;

// Builds an event at ms milliseconds from the given source; the expected lines below show Udp, X
// and Tcp as the prefixes "udp", "x" and "tcp".
Event U(double ms, const std::string& t) { return {ms, Source::Udp, t}; }
Event X(double ms, const std::string& t) { return {ms, Source::X, t}; }
Event T(double ms, const std::string& t) { return {ms, Source::Tcp, t}; }

// One scenario: what is the message printed on a mismatch, events are given in arrival order, and
// want holds the lines Normalise should return without times.
struct NormalCase {
    const char* what;
    std::vector<Event> events;
    Lines want;
};

// Taken together, the cases fix these rules: events are sorted by time and split into groups where
// a gap reaches 150 ms (1100 to 1250 splits, 1100 to 1249 does not). Within a group, udp lines
// come before x lines, which come before tcp lines. Repeats are kept, and a run of motions to one
// point becomes one line.
TEST(ReplayTranscript, NormalFormIsIndependentOfCloseArrivals)
{
    const NormalCase cases[] = {
        {"a word a few ms after the press still comes first in its group",
         {X(1000, "motion 5 6"), X(1000, "press 1"), U(1004, "pend"), X(1030, "release 1")},
         {"udp pend", "x motion 5 6", "x press 1", "x release 1"}},
        {"a pause of 150 ms starts a new group",
         {X(1000, "press 1"), X(1100, "release 1"), U(1250, "elfc")},
         {"x press 1", "x release 1", "udp elfc"}},
        {"a pause just short of it does not",
         {X(1000, "press 1"), X(1100, "release 1"), U(1249, "elfc")},
         {"udp elfc", "x press 1", "x release 1"}},
        {"events arriving out of time order are sorted before grouping",
         {U(2000, "#ZT@DisConnect@StyleIRQ"), X(1000, "press 1")},
         {"x press 1", "udp #ZT@DisConnect@StyleIRQ"}},
        {"a run of motions to one point is one line; a move or a button ends it",
         {X(0, "motion 1 1"), X(5, "motion 1 1"), X(10, "motion 2 1"), X(15, "press 1"), X(20, "motion 2 1"),
          X(25, "motion 2 1")},
         {"x motion 1 1", "x motion 2 1", "x press 1", "x motion 2 1"}},
        {"a pause within a still run does not split it into two lines",
         {X(0, "press 1"), X(5, "motion 1 1"), X(300, "motion 1 1"), X(305, "release 1")},
         {"x press 1", "x motion 1 1", "x release 1"}},
        {"motions only to the same point make no pause-free group: the word stays with the lift",
         {X(0, "motion 1 1"), X(50, "motion 1 1"), X(100, "motion 1 1"), X(150, "motion 1 1"), U(200, "earh"),
          X(210, "release 1")},
         {"x motion 1 1", "udp earh", "x release 1"}},
        {"repeated buttons and words are kept",
         {X(0, "press 1"), X(1, "press 1"), U(2, "bard"), U(3, "bard")},
         {"udp bard", "udp bard", "x press 1", "x press 1"}},
        {"the dual-screen peer's records come last in their group, in order",
         {T(1, "point 0 5 5"), X(2, "press 1"), T(3, "point 1 6 5"), U(4, "moue")},
         {"udp moue", "x press 1", "tcp point 0 5 5", "tcp point 1 6 5"}},
    };
    // False asks for lines without the time prefix.
    for (const NormalCase& c : cases)
        EXPECT_EQ(c.want, Normalise(c.events, false)) << c.what;
}

// With true, each line starts with its time in seconds to three decimals, right-aligned in seven
// characters: 1234 ms gives "  1.234" and 12000 ms gives " 12.000".
TEST(ReplayTranscript, TimesArePrefixedInSeconds)
{
    EXPECT_EQ((Lines{"  1.234 udp pend", " 12.000 x press 1"}),
              Normalise({U(1234, "pend"), X(12000, "press 1")}, true));
}

TEST(ReplayTranscript, DatagramBytesArePrintable)
{
    EXPECT_EQ("#ZT@Start", Printable("#ZT@Start"));
    // The length 5 is passed so the NUL stays in the string. The NUL, the newline and the
    // backslash each become \x with two lowercase hex digits, so the output is unambiguous.
    EXPECT_EQ("a\\x00b\\x0a\\x5c", Printable(std::string("a\0b\n\\", 5)));
}

// Hunks carry three lines of context and use 1-based starts. The change at index 2 gives -1,6. The
// loss at index 15 and the added last line are one unchanged line apart, so they share the hunk
// -13,8 +13,8.
TEST(ReplayTranscript, DiffShowsOnlyTheChangedLinesWithContext)
{
    Lines want, got;
    for (int i = 0; i < 20; ++i)
        want.push_back("x motion " + std::to_string(i) + " 0");
    got = want;
    got[2] = "x motion 99 0";      // changed
    got.erase(got.begin() + 15);    // lost
    got.push_back("x release 1");  // added
    // Identical sides give an empty string, with no headers.
    EXPECT_EQ("", UnifiedDiff(want, want, "a", "b"));
    EXPECT_EQ("--- a\n+++ b\n"
              "@@ -1,6 +1,6 @@\n x motion 0 0\n x motion 1 0\n-x motion 2 0\n+x motion 99 0\n"
              " x motion 3 0\n x motion 4 0\n x motion 5 0\n"
              "@@ -13,8 +13,8 @@\n x motion 12 0\n x motion 13 0\n x motion 14 0\n-x motion 15 0\n"
              " x motion 16 0\n x motion 17 0\n x motion 18 0\n x motion 19 0\n+x release 1\n",
              UnifiedDiff(want, got, "a", "b"));
}

// An empty side's range is written 0,0, as in the unified diff format.
TEST(ReplayTranscript, DiffOfAnEmptySide)
{
    EXPECT_EQ("--- a\n+++ b\n@@ -0,0 +1,1 @@\n+udp pend\n", UnifiedDiff({}, {"udp pend"}, "a", "b"));
    EXPECT_EQ("--- a\n+++ b\n@@ -1,1 +0,0 @@\n-udp pend\n", UnifiedDiff({"udp pend"}, {}, "a", "b"));
}

} // namespace
} // namespace replay
} // namespace zt
