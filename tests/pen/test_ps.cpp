// PS and PSD: contact values, calibration, key maps, PSD's timed release
// and split mode.
#include <gtest/gtest.h>

#include <condition_variable>

#include "PenFixture.h"
#include "Pointer/SidekeyProcess.h"
#include "Work/PS/ZTBoardWorkPSD.h"
#include "Work/WorkCommands.h"

namespace zt {
namespace pen {
namespace {

constexpr unsigned char kFirst = 0xAA, kSecond = 0xEE;

// ---------------------------------------------------------------- contact values

struct ContactCase {
    int value;
    std::vector<std::string> events; // "send" and "post" events, in order
};

class PsModels : public PenFixture, public testing::WithParamInterface<int> {
protected:
    int Code() const { return GetParam(); }
    // PS carries the value in byte 4, PSD in bytes 4 and 5.
    Bytes Contact(int v) const
    {
        return Code() == 2 ? PsContact(kFirst, (unsigned char)v) : PsContact(kFirst, v >> 8, v & 0xFF);
    }
    const char* Section() const { return Code() == 2 ? "ZTBoardWorkPS" : "ZTBoardWorkPSD"; }
    Strings Words(size_t from = 0) { return Events(from, {"send", "post"}); }
};

TEST_P(PsModels, TheValueChoosesEraserMouseOrPenAtTheLimits)
{
    SetAttributes(Section(), "DriverSet", {{"VALUE1_T", "50"}, {"VALUE2_T", "150"}, {"GESTURE_T", "1"}});
    g_bSoftOnline = true;
    ASSERT_TRUE(Start(Code()));
    const ContactCase cases[] = {
        {50, {"send earh"}}, {51, {"send moue"}}, {150, {"send moue"}}, {151, {"send pend"}}, {0, {"send earh"}},
    };
    for (const ContactCase& c : cases) {
        SCOPED_TRACE(c.value);
        size_t mark = Mark();
        Feed(Contact(c.value));
        ASSERT_TRUE(Idle());
        Strings want = c.events;
        // PS starts the software with every eraser stroke, before the word.
        if (Code() == 2 && c.events[0] == "send earh")
            want.insert(want.begin(), "post 0");
        EXPECT_EQ(want, Words(mark)) << Dump(mark);
    }
}

TEST_P(PsModels, AnEraserStartsTheSoftwareWhileItIsOffLine)
{
    SetAttributes(Section(), "DriverSet", {{"VALUE1_T", "50"}, {"VALUE2_T", "150"}, {"GESTURE_T", "1"}});
    ASSERT_TRUE(Start(Code()));
    Feed(Contact(10));
    ASSERT_TRUE(Idle());
    Strings words = Words();
    std::sort(words.begin(), words.end());
    EXPECT_EQ((Strings{"post 0", "send earh"}), words) << Dump();
}

TEST_P(PsModels, WithoutGesturesNothingIsSentAndSizeReportsAdviseTheValue)
{
    SetAttributes(Section(), "DriverSet", {{"VALUE1_T", "50"}, {"VALUE2_T", "150"}, {"GESTURE_T", "0"}});
    ASSERT_TRUE(Start(Code()));
    Feed(Contact(200));
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(Words().empty()) << Dump();
    EXPECT_TRUE(Command(WM_SIZE_REPORT, 1));
    EXPECT_FALSE(Command(WM_SIZE_REPORT, 2));
    Feed(Contact(77));
    ASSERT_TRUE(Idle());
    EXPECT_EQ((Strings{"advise 77"}), Events(0, {"advise"})) << Dump();
    EXPECT_TRUE(Command(WM_SIZE_REPORT, 0));
    // Settings saved meanwhile are read again on command.
    SetAttributes(Section(), "DriverSet", {{"GESTURE_T", "1"}});
    EXPECT_TRUE(Command(WM_DRIVERSET, 0));
    Feed(Contact(200));
    ASSERT_TRUE(Idle());
    EXPECT_EQ((Strings{"send pend"}), Words()) << Dump();
}

TEST_P(PsModels, KeyCodesActOnlyOnABoardWithKeys)
{
    for (bool hand : {false, true}) {
        SCOPED_TRACE(hand);
        ASSERT_TRUE(Start(Code(), hand));
        Feed(Key(kFirst, 0xAA));
        // A wrong first byte: refused whatever its check byte.
        Feed(Key(0x12, 0xAB));
        ASSERT_TRUE(Idle());
        EXPECT_EQ(hand ? "save" : "", m_worker->m_pSidekey->GetPendingCmd());
        Stop();
    }
}

TEST_P(PsModels, CalibrationIgnoresContactValuesAndEndsWhenThePenLifts)
{
    SetAttributes(Section(), "DriverSet", {{"VALUE1_T", "50"}, {"VALUE2_T", "150"}, {"GESTURE_T", "1"}});
    ASSERT_TRUE(Start(Code()));
    ASSERT_TRUE(Command(WM_ORIENT, 1));
    for (int i = 0; i < 40; ++i) {
        Feed(Ps(kFirst, 'Q', 2000, 2000));
        if (i == 5)
            Feed(Contact(200));
    }
    Feed(Ps(kFirst, 'a', 2000, 2000));
    ASSERT_TRUE(Idle(20000));
    EXPECT_TRUE(WaitFor([&] { return m_worker->m_state.load() == 0; }));
    EXPECT_EQ(1u, Events(0, {"advise fin"}).size()) << Dump();
    EXPECT_TRUE(Words().empty()) << Dump();
    EXPECT_TRUE(Pointer().empty()) << Dump();
}

// The pen never lifts (the board fell silent with it down): the finished
// calibration is stored at the first read without a report instead of
// waiting for ever, and the worker keeps reading.
TEST_P(PsModels, ASilentBoardEndsTheWaitForTheLift)
{
    ASSERT_TRUE(Start(Code()));
    ASSERT_TRUE(Command(WM_ORIENT, 1));
    const unsigned char code = Code() == 4 ? 'b' : 'Q';
    for (int i = 0; i < 35; ++i)
        Feed(Ps(kFirst, code, 2000, 2000));
    ASSERT_TRUE(Idle(20000));
    EXPECT_TRUE(WaitFor([&] { return m_worker->m_state.load() == 0; })) << Dump();
    EXPECT_EQ(1u, Events(0, {"advise fin"}).size()) << Dump();
    int reads = m_board->Reads();
    EXPECT_TRUE(WaitFor([&] { return m_board->Reads() > reads; }));
}

INSTANTIATE_TEST_SUITE_P(Models, PsModels, testing::Values(2, 4),
                         [](const testing::TestParamInfo<int>& i) { return i.param == 2 ? "PS" : "PSD"; });

// ---------------------------------------------------------------- PSD release

// The application's release timer as the worker sees it: every arm
// restarts a one-shot of 100 ms whose expiry calls OnReleaseT serialised
// with the report handling. The test plays the main thread.
class ArmingHost : public RecordingHost {
public:
    using RecordingHost::RecordingHost;
    void PostAppCommand(int n) override
    {
        RecordingHost::PostAppCommand(n);
        if (n != APP_ARM_RELEASE)
            return;
        std::lock_guard<std::mutex> g(m_lock);
        ++m_nArms;
        m_tLastArm = std::chrono::steady_clock::now();
        m_cv.notify_all();
    }
    // Waits for n arms in all, then until the timer would expire.
    bool WaitExpiry(int n)
    {
        std::unique_lock<std::mutex> g(m_lock);
        if (!m_cv.wait_for(g, std::chrono::seconds(10), [&] { return m_nArms >= n; }))
            return false;
        auto due = m_tLastArm + std::chrono::milliseconds(CZTBoardWorkPSD::kReleaseDelayMs);
        g.unlock();
        std::this_thread::sleep_until(due);
        return true;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    int m_nArms = 0;
    std::chrono::steady_clock::time_point m_tLastArm;
};

class PsdBoard : public PenFixture {
protected:
    void SetUp() override
    {
        PenFixture::SetUp();
        m_arming = new ArmingHost(m_log);
        m_host.reset(m_arming);
        ZTSetHost(m_host.get());
    }
    void Expire()
    {
        m_worker->Serialised([&] { m_worker->OnReleaseT(); });
    }
    ArmingHost* m_arming = nullptr;
};

TEST_F(PsdBoard, ATimedStrokeIsReleasedByTheTimerAfterItsLastReportThenMovedThere)
{
    ASSERT_TRUE(Start(4));
    for (int i = 0; i < 5; ++i)
        Feed(Ps(kFirst, 'b', 2000 + 20 * i, 2000));
    ASSERT_TRUE(m_arming->WaitExpiry(5));
    Expire();
    Strings ev = Events(0, {"move", "press", "release", "post"});
    auto lastArm = std::find(ev.rbegin(), ev.rend(), "post 2");
    auto rel = std::find(ev.rbegin(), ev.rend(), "release 1");
    ASSERT_NE(ev.rend(), rel) << Dump();
    EXPECT_LT(rel - ev.rbegin(), lastArm - ev.rbegin()) << Dump();
    // Released once, then the move to the pen's last point.
    EXPECT_EQ((Strings{"press 1", "release 1"}), Pointer()) << Dump();
    EXPECT_EQ("move", ev.back().substr(0, 4)) << Dump();
    // A second expiry (a timer fire already on its way) does nothing.
    size_t mark = Mark();
    Expire();
    EXPECT_TRUE(Events(mark).empty()) << Dump(mark);
}

TEST_F(PsdBoard, ALateExpiryLeavesANewStrokeDown)
{
    ASSERT_TRUE(Start(4));
    Feed(Ps(kFirst, 'b', 2000, 2000));
    Feed(Ps(kFirst, 'b', 2010, 2000));
    ASSERT_TRUE(m_arming->WaitExpiry(2));
    // The pen came back as a 'Q' stroke before the expiry was handled.
    Feed(Ps(kFirst, 'Q', 2020, 2000));
    Feed(Ps(kFirst, 'Q', 2030, 2000));
    ASSERT_TRUE(Idle());
    Expire();
    EXPECT_TRUE(Down()) << Dump();
    Feed(Ps(kFirst, 'a', 2030, 2000));
    ASSERT_TRUE(Idle());
    EXPECT_FALSE(Down()) << Dump();
}

TEST_F(PsdBoard, ALiftReportEndsAPenStrokeAtOnceButNotATimedOne)
{
    ASSERT_TRUE(Start(4));
    Feed(Ps(kFirst, 'Q', 2000, 2000));
    Feed(Ps(kFirst, 'Q', 2050, 2000));
    Feed(Ps(kFirst, 'a', 2050, 2000));
    ASSERT_TRUE(Idle());
    EXPECT_EQ((Strings{"press 1", "release 1"}), Pointer()) << Dump();
    EXPECT_TRUE(Events(0, {"post 2"}).empty());

    size_t mark = Mark();
    Feed(Ps(kFirst, 'b', 2000, 2000));
    Feed(Ps(kFirst, 'a', 2000, 2000));
    ASSERT_TRUE(m_arming->WaitExpiry(1));
    EXPECT_EQ((Strings{"press 1"}), Pointer(mark)) << Dump(mark);
    Expire();
    EXPECT_EQ((Strings{"press 1", "release 1"}), Pointer(mark)) << Dump(mark);
}

TEST_F(PsdBoard, SilenceWithATimedStrokeDownReleasesItWithoutTheTimer)
{
    ASSERT_TRUE(Start(4));
    Feed(Ps(kFirst, 'b', 2000, 2000));
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(WaitFor([&] { return !Down(); })) << Dump();
    // The expiry that follows finds nothing to do.
    size_t mark = Mark();
    Expire();
    EXPECT_TRUE(Pointer(mark).empty());
}

TEST_F(PsdBoard, SplitModeTellsTheBoardAndTheSecondPenDrivesThePeer)
{
    ASSERT_TRUE(Start(4));
    ASSERT_TRUE(Command(WM_DUAL_SPLIT, 4870));
    EXPECT_EQ((Strings{"dualsock 4870", "write DE000000000000DE"}), Events(0, {"dualsock", "write"}));
    size_t mark = Mark();
    Feed(Ps(kSecond, 'Q', 2000, 2000));
    Feed(Ps(kSecond, 'Q', 2100, 2000));
    Feed(Ps(kSecond, 'a', 2100, 2000));
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(Events(mark, {"move", "press", "release"}).empty()) << Dump(mark);
    EXPECT_GE(Events(mark, {"point"}).size(), 2u) << Dump(mark);
    mark = Mark();
    Feed(Ps(kFirst, 'Q', 2000, 2000));
    Feed(Ps(kFirst, 'a', 2000, 2000));
    ASSERT_TRUE(Idle());
    EXPECT_EQ((Strings{"press 1", "release 1"}), Pointer(mark)) << Dump(mark);
    EXPECT_TRUE(Events(mark, {"point"}).empty()) << Dump(mark);

    mark = Mark();
    ASSERT_TRUE(Command(WM_DUAL_OFF, 0));
    EXPECT_EQ((Strings{"stopdual", "write DF000000000000DF"}), Events(mark, {"stopdual", "write"}));
    EXPECT_TRUE(Command(WM_WORK_RECT_MID, 960));
}

// PSD's own loop keeps the silence rule: no query at the start, the query
// again after a few silent reads, one off-line notice, and an on-line one
// with the first report afterwards.
TEST_F(PsdBoard, ASilentBoardIsAskedAgainAndAnnouncedOffLineOnce)
{
    ASSERT_TRUE(Start(4));
    EXPECT_TRUE(WaitFor([&] { return Events(0, {"offline"}).size() == 1; }, 20000)) << Dump();
    // With 500 ms reads: queries from the 4th silent read on, off line at
    // the 9th.
    Strings ev = Events(0, {"query", "offline"});
    ev.erase(std::find(ev.begin(), ev.end(), "offline") + 1, ev.end());
    Strings want(6, "query");
    want.push_back("offline");
    EXPECT_EQ(want, ev) << Dump();
    size_t mark = Mark();
    Feed(Ps(kFirst, 'Q', 2000, 2000));
    ASSERT_TRUE(Idle());
    EXPECT_EQ((Strings{"online"}), Events(mark, {"online", "offline"})) << Dump(mark);
    EXPECT_EQ(1u, Events(0, {"offline"}).size());
}

TEST_F(PsdBoard, TheSecondPensKeyCodesAreMapped)
{
    ASSERT_TRUE(Start(4, true));
    Feed(Key(kSecond, 0xBB));
    ASSERT_TRUE(Idle());
    EXPECT_EQ("prev", m_worker->m_pSidekey->GetPendingCmd());
}

TEST_F(PsdBoard, TheEndOfTheWorkerClosesTheDualSocketThroughTheApplication)
{
    ASSERT_TRUE(Start(4));
    ASSERT_TRUE(Command(WM_DUAL_SPLIT, 4870));
    size_t mark = Mark();
    Stop();
    EXPECT_EQ(1u, Events(mark, {"stopdual"}).size()) << Dump(mark);
}

} // namespace
} // namespace pen
} // namespace zt
