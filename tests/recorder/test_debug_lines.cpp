// The live view's lines from the shared places that the end-to-end test's
// common-mode stroke does not reach: long reports, texts with control
// characters, the tracker's contacts, and silence without the switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CompanionPeers.h"
#include "Comm/ZTBoardDualSock.h"
#include "Debug.h"
#include "Track/TouchTracker.h"

namespace {

// The lines printed while fn runs, each without its "debug: <kind> +<t>s ".
template <class F>
std::vector<std::string> Lines(F&& fn)
{
    ::testing::internal::CaptureStdout();
    fn();
    std::string out = ::testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        std::string line = out.substr(pos, end - pos);
        pos = end == std::string::npos ? out.size() : end + 1;
        size_t s = line.find("s ", line.find(" +"));
        EXPECT_EQ(0u, line.rfind("debug: ", 0)) << line;
        lines.push_back(s == std::string::npos ? line : line.substr(0, line.find(" +")) + ":" + line.substr(s + 2));
    }
    return lines;
}

class DebugLines : public ::testing::Test {
protected:
    void SetUp() override { ZTDebugEnable(true); }
    void TearDown() override { ZTDebugEnable(false); }
};

TEST_F(DebugLines, ReportsInHexLongOnesCutShort)
{
    const unsigned char shortOne[] = {0x01, 0xAB, 0x00};
    std::vector<unsigned char> longOne(300, 0x5A);
    auto lines = Lines([&] {
        ZTDebugReport(7, shortOne, 3);
        ZTDebugReport(12, longOne.data(), (int)longOne.size());
    });
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("debug: report:board 7 3 bytes: 01 ab 00", lines[0]);
    std::string shown = "debug: report:board 12 300 bytes:";
    for (int i = 0; i < 256; ++i)
        shown += " 5a";
    EXPECT_EQ(shown + " ...", lines[1]);
}

TEST_F(DebugLines, WordsWithControlCharactersEscaped)
{
    auto lines = Lines([] {
        ZTDebugWord("pend", 4);
        ZTDebugWord("a\nb\x1b", 4);
    });
    EXPECT_EQ((std::vector<std::string>{"debug: word:pend", "debug: word:a\\nb\\x1b"}), lines);
}

// Two contacts land, one lifts, the other lifts: the tracker's ids and the
// lost contacts, one line each.
TEST_F(DebugLines, TrackedContactsWithTheirIds)
{
    CTouchTracker tracker;
    auto lines = Lines([&] {
        std::vector<TrackPoint> frame = {TrackPoint(100, 200), TrackPoint(900, 500)};
        tracker.Track(frame);
        frame = {TrackPoint(104, 203)};
        tracker.Track(frame);
        frame.clear();
        tracker.Track(frame);
    });
    EXPECT_EQ((std::vector<std::string>{"debug: track:id 0 state 1 at 100,200", "debug: track:id 1 state 1 at 900,500",
                                        "debug: track:id 0 state 1 at 104,203", "debug: track:id 1 state 0 at 900,500",
                                        "debug: track:id 0 state 0 at 104,203"}),
              lines);
}

// The dual-screen peer's records: the pointer's and a touch's, as sent.
TEST_F(DebugLines, RecordsToThePeer)
{
    zt::DualPeer peer;
    CZTBoardDualSock sock;
    ASSERT_TRUE(sock.Connect(peer.Port()));
    ASSERT_TRUE(peer.Accept(2000));
    auto lines = Lines([&] {
        sock.SendPoint(0, 10, 20);
        sock.SendTouch(3, 2, 30, 40);
    });
    EXPECT_EQ((std::vector<std::string>{"debug: peer:-1 -1 0 10 20", "debug: peer:-1 3 2 30 40"}), lines);
    EXPECT_EQ((std::vector<int>{-1, 3, 2, 30, 40}), peer.Drain(1000).back());
}

// The hooks test the switch; the print functions themselves do not.
TEST(DebugLinesOff, NothingWithoutTheSwitch)
{
    CTouchTracker tracker;
    auto lines = Lines([&] {
        std::vector<TrackPoint> frame = {TrackPoint(1, 2)};
        tracker.Track(frame);
        frame.clear();
        tracker.Track(frame);
    });
    EXPECT_TRUE(lines.empty());
}

} // namespace
