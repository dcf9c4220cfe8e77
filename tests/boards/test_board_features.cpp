// What every board with a feature must do, run on each board of the test
// list that has it: a stroke presses, drags and lifts the pointer once;
// holding still right-clicks; and nothing stays pressed when the lift never
// comes (silence, unplug, a mode change, the worker's end) or when the
// board sends garbage.
#include <gtest/gtest.h>

#include <wx/utils.h>

#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "BoardFixture.h"
#include "TestBoards.h"
#include "Work/WorkCommands.h"

namespace zt {
namespace {

using Strings = std::vector<std::string>;

class BoardFeature : public BoardFixture, public ::testing::WithParamInterface<TestBoard> {
protected:
    const TestBoard& B() { return GetParam(); }

    bool StartBoard()
    {
        if (B().prepare)
            B().prepare();
        return Start(B().nCode, false, B().startUp ? B().startUp() : std::vector<BoardScript::Step>{});
    }
    void TearDown() override
    {
        BoardFixture::TearDown();
        if (B().restore)
            B().restore();
    }

    // Puts a contact down and moves it until the pointer is pressed.
    void PressAndDrag()
    {
        for (int i = 0; i < 4; ++i)
            Feed(B().down(B().nX + i * B().nStep, B().nY));
        ASSERT_TRUE(Idle());
        ASSERT_TRUE(IsDown(Events(), "1")) << Dump();
    }

    bool WaitFor(const std::function<bool()>& pred, int ms = 10000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Whether the button is down after the pointer events of the log.
    static bool IsDown(const Strings& events, const std::string& button)
    {
        bool down = false;
        for (const std::string& e : events) {
            if (e == "press " + button)
                down = true;
            else if (e == "release " + button)
                down = false;
        }
        return down;
    }
    static bool AnyDown(const Strings& events) { return IsDown(events, "1") || IsDown(events, "3"); }

    std::string Dump()
    {
        std::string s;
        for (const std::string& e : Events())
            s += "  " + e + "\n";
        return s;
    }

    void SetLimitCount(int n)
    {
        std::string text = ShippedConfig();
        std::string open = std::string("<") + B().pSection + ">";
        size_t begin = text.find(open), end = text.find(std::string("</") + B().pSection + ">");
        ASSERT_NE(std::string::npos, begin);
        std::string sec = std::regex_replace(text.substr(begin, end - begin), std::regex("LIMIT_COUNT=\"[0-9]*\""),
                                             "LIMIT_COUNT=\"" + std::to_string(n) + "\"");
        WriteConfig(text.substr(0, begin) + sec + text.substr(end));
    }
};

std::string Name(const ::testing::TestParamInfo<TestBoard>& info) { return TestBoardName(info.param); }

// ---------------------------------------------------------------- touch

class Touch : public BoardFeature {};

TEST_P(Touch, StrokePressesDragsAndLiftsOnce)
{
    ASSERT_TRUE(StartBoard());
    PressAndDrag();
    Feed(B().up(B().nX + 3 * B().nStep, B().nY));
    ASSERT_TRUE(Idle());
    Strings pointer = Events(0, {"move", "press", "release"});
    Strings buttons = Pointer();
    EXPECT_EQ((Strings{"press 1", "release 1"}), buttons) << Dump();
    // The pointer follows the contact while it is down.
    auto press = std::find(pointer.begin(), pointer.end(), "press 1");
    auto release = std::find(pointer.begin(), pointer.end(), "release 1");
    std::set<std::string> moves(press, release);
    EXPECT_GE(moves.size(), 3u) << Dump();
}

TEST_P(Touch, SilenceWithAContactDownReleasesIt)
{
    ASSERT_TRUE(StartBoard());
    PressAndDrag();
    // No report any more: the board's reads time out.
    EXPECT_TRUE(WaitFor([&] { return !AnyDown(Events()); })) << Dump();
}

TEST_P(Touch, UnplugWithAContactDownReleasesIt)
{
    ASSERT_TRUE(StartBoard());
    PressAndDrag();
    m_board->FailReads();
    EXPECT_TRUE(WaitFor([&] { return !AnyDown(Events()); })) << Dump();
}

TEST_P(Touch, ModeChangeWithAContactDownReleasesIt)
{
    ASSERT_TRUE(StartBoard());
    PressAndDrag();
    m_worker->Serialised([&] { m_worker->SetWorkMode(WM_ORIENT, 4); });
    EXPECT_TRUE(WaitFor([&] { return !AnyDown(Events()); })) << Dump();
    m_worker->Serialised([&] { m_worker->SetWorkMode(WM_END_ORIENT, 0); });
}

TEST_P(Touch, EndWithAContactDownReleasesIt)
{
    ASSERT_TRUE(StartBoard());
    PressAndDrag();
    Stop();
    EXPECT_FALSE(AnyDown(Events())) << Dump();
}

// Reports of random bytes, cut short and whole, among real strokes: the
// worker survives them and leaves no button down once it ends.
TEST_P(Touch, GarbageNeverLeavesAButtonDown)
{
    ASSERT_TRUE(StartBoard());
    std::mt19937 rng(0x5EED + B().nCode);
    size_t len = B().down(0, 0).size();
    for (int i = 0; i < 400; ++i) {
        int kind = (int)(rng() % 4);
        if (kind == 0) {
            Feed(B().down((int)(rng() % 32768), (int)(rng() % 32768)));
        } else if (kind == 1) {
            Feed(B().up((int)(rng() % 32768), (int)(rng() % 32768)));
        } else {
            Bytes b(kind == 2 ? len : rng() % len);
            for (auto& c : b)
                c = (unsigned char)rng();
            if (!b.empty())
                m_board->Queue(ScriptedBoard::Step{(int)b.size(), b});
        }
    }
    ASSERT_TRUE(Idle(30000));
    Stop();
    EXPECT_FALSE(AnyDown(Events())) << Dump();
}

INSTANTIATE_TEST_SUITE_P(Boards, Touch, ::testing::ValuesIn(TestBoardsWith(kTouch)), Name);

// ---------------------------------------------------------------- hold

class Hold : public BoardFeature {};

TEST_P(Hold, HoldingStillRightClicksOnceAndNothingStaysDown)
{
    SetLimitCount(5);
    ASSERT_TRUE(StartBoard());
    for (int i = 0; i < 30; ++i)
        Feed(B().down(B().nX, B().nY));
    Feed(B().up(B().nX, B().nY));
    ASSERT_TRUE(Idle());
    Strings buttons = Pointer();
    EXPECT_EQ(1, std::count(buttons.begin(), buttons.end(), "press 3")) << Dump();
    EXPECT_FALSE(AnyDown(buttons)) << Dump();
}

INSTANTIATE_TEST_SUITE_P(Boards, Hold, ::testing::ValuesIn(TestBoardsWith(kHold)), Name);

// ---------------------------------------------------------------- dual

class Dual : public BoardFeature {
protected:
    void Mode(int cmd, int mid)
    {
        m_worker->Serialised([&] { m_worker->SetWorkMode(cmd, mid); });
    }
    // Whether the peer's pointer or a touch of the peer's is still down
    // after the events ("point 0" presses, "point 2" lifts; touch state 2
    // ends).
    static bool PeerDown(const Strings& events)
    {
        bool pointer = false;
        std::map<std::string, bool> touches;
        for (const std::string& e : events) {
            std::istringstream in(e);
            std::string kind, id;
            int state = -1;
            in >> kind;
            if (kind == "point" && in >> state)
                pointer = state == 0 ? true : state == 2 ? false : pointer;
            else if (kind == "touch" && in >> id >> state)
                touches[id] = state != 2;
        }
        for (const auto& t : touches)
            pointer = pointer || t.second;
        return pointer;
    }
};

// Whatever a dual mode had down, here or at the peer, is released when the
// whiteboard software ends the mode, before the peer's socket goes: the
// peer must hear the end of its pointer and touches.
TEST_P(Dual, LeavingTheModeReleasesBeforeThePeerGoes)
{
    ASSERT_TRUE(StartBoard());
    for (int mode : {WM_DUAL_FULL, WM_DUAL_SPLIT}) {
        SCOPED_TRACE(mode == WM_DUAL_FULL ? "full" : "split");
        Mode(mode, 5000);
        size_t from = Mark();
        for (int i = 0; i < 4; ++i)
            Feed(B().down(B().nX / 2 + i * B().nStep, B().nY));
        ASSERT_TRUE(Idle());
        Strings during = Events(from, {"press", "release", "point", "touch"});
        ASSERT_TRUE(AnyDown(during) || PeerDown(during)) << Dump();
        Mode(WM_DUAL_OFF, 0);
        Strings ev = Events(from, {"press", "release", "point", "touch", "stopdual"});
        auto stop = std::find(ev.begin(), ev.end(), "stopdual");
        ASSERT_NE(ev.end(), stop) << Dump();
        Strings before(ev.begin(), stop);
        EXPECT_FALSE(AnyDown(before)) << Dump();
        EXPECT_FALSE(PeerDown(before)) << Dump();
        Feed(B().up(B().nX / 2, B().nY));
        ASSERT_TRUE(Idle());
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, Dual, ::testing::ValuesIn(TestBoardsWith(kDual)), Name);

} // namespace
} // namespace zt
