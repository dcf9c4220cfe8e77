// The worker base's read loop against a scripted device: the silence rule,
// the return of a silent board, dispatch by report class, failed reads, and
// the configuration the worker records while it runs.
#include <gtest/gtest.h>
#include <wx/init.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <thread>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "App/ZTBoardHost.h"
#include "ConfigXML.h"
#include "Device/DeviceBase.h"
#include "Pointer/MouseCtrlBase.h"
#include "Pointer/OrientProcess.h"
#include "Pointer/SidekeyProcess.h"
#include "Work/ZTBoardWorkBase.h"
#include "FakeBoard.h"
#include "ScriptedBoard.h"
#include "ZtTestEnv.h"

namespace {

using namespace zt;

// A report that passes the default check: marker byte, class, XOR in byte 7.
ScriptedBoard::Step Report(int cls, unsigned char marker = 0xEE, bool goodSum = true)
{
    std::vector<unsigned char> b(8, 0);
    b[0] = marker;
    b[1] = (unsigned char)cls;
    b[2] = 0x10;
    unsigned char x = 0;
    for (int i = 0; i < 7; ++i)
        x ^= b[i];
    b[7] = goodSum ? x : (unsigned char)(x ^ 1);
    return {8, b};
}

std::deque<ScriptedBoard::Step> Silence(int n)
{
    return std::deque<ScriptedBoard::Step>(n, ScriptedBoard::Step{0, {}});
}

std::deque<ScriptedBoard::Step> operator+(std::deque<ScriptedBoard::Step> a,
                                           const std::deque<ScriptedBoard::Step>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class WorkerBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir.reset(new zt::WorkDir("worker"));
        ASSERT_EQ(0, chdir(m_dir->Path().c_str()));
        m_host.reset(new RecordingHost(m_log));
        ZTSetHost(m_host.get());
    }
    void TearDown() override { ZTSetHost(nullptr); }

    // Runs a worker over the script until the script is used up, then stops it.
    void RunScript(std::deque<ScriptedBoard::Step> script, const char* workType = "ZTBoardWorkIRQ")
    {
        auto* dev = new ScriptedBoard(m_log, std::move(script));
        auto board = dev->Script();
        auto* w = new TestWorker(m_log, workType);
        auto exited = std::make_shared<wxSemaphore>(0, 1);
        w->SetExitSignal(exited);
        ASSERT_EQ(wxTHREAD_NO_ERROR, w->Create());
        ASSERT_TRUE(w->InitWork(dev));
        m_configWhileRunning = m_dir->ReadConfig();
        ASSERT_EQ(wxTHREAD_NO_ERROR, w->Run());
        ASSERT_TRUE(board->WaitExhausted(10000));
        w->Delete();
        board->Release();
        ASSERT_EQ(wxSEMA_NO_ERROR, exited->WaitTimeout(5000));
    }

    EventLog m_log;
    std::unique_ptr<RecordingHost> m_host;
    std::unique_ptr<zt::WorkDir> m_dir;
    std::string m_configWhileRunning;
};

TEST_F(WorkerBaseTest, SilentBoardIsQueriedAgainThenReportedOfflineOnce)
{
    RunScript(Silence(30));
    EXPECT_EQ(3, CZTBoardWorkBase::TimeLimit());
    // The start query, then one per empty read from the 4th on.
    EXPECT_EQ(1 + 27, m_log.Count("query"));
    EXPECT_EQ(1, m_log.Count("offline"));
    EXPECT_EQ(0, m_log.Count("online"));
    // The notice comes on the 9th empty read: 1 + 6 queries before it.
    auto ev = m_log.Events();
    int queries = 0;
    for (const auto& e : ev) {
        if (e == "offline")
            break;
        queries += e == "query";
    }
    EXPECT_EQ(1 + 6, queries);
}

TEST_F(WorkerBaseTest, ReturningBoardIsAnnouncedOnceBeforeItsReportIsHandled)
{
    RunScript(Silence(10) + std::deque<ScriptedBoard::Step>{Report(0), Report(1)} + Silence(10));
    auto ev = m_log.Events();
    std::vector<std::string> notices;
    for (const auto& e : ev)
        if (e == "online" || e == "offline" || e.rfind("class", 0) == 0)
            notices.push_back(e);
    // A second silence repeats the pattern: the count restarts at every full report.
    std::vector<std::string> expected = {"offline", "online", "class0", "class1", "offline"};
    EXPECT_EQ(expected, notices);
}

TEST_F(WorkerBaseTest, IrBoardIsToldItAnsweredAgain)
{
    RunScript(Silence(9) + std::deque<ScriptedBoard::Step>{Report(0)}, "ZTBoardWorkIR");
    auto ev = m_log.Events();
    auto off = std::find(ev.begin(), ev.end(), "offline");
    ASSERT_NE(ev.end(), off);
    auto mode = std::find(off, ev.end(), "mode14");
    auto on = std::find(off, ev.end(), "online");
    ASSERT_NE(ev.end(), mode);
    ASSERT_NE(ev.end(), on);
    EXPECT_LT(mode - ev.begin(), on - ev.begin());
}

TEST_F(WorkerBaseTest, UiBoardIsNeverQueriedNorReportedOffline)
{
    RunScript(Silence(30), "ZTBoardWorkUI");
    EXPECT_EQ(0, m_log.Count("query"));
    EXPECT_EQ(0, m_log.Count("offline"));
}

TEST_F(WorkerBaseTest, ReportsAreDispatchedByClass)
{
    std::deque<ScriptedBoard::Step> script;
    for (int cls : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 200})
        script.push_back(Report(cls, cls % 2 ? 0xAA : 0xEE));
    RunScript(script);
    std::vector<std::string> handled;
    for (const auto& e : m_log.Events())
        if (e.rfind("class", 0) == 0)
            handled.push_back(e);
    std::vector<std::string> expected = {"class0", "class1", "class2", "class3", "class4",
                                         "class5", "class6", "class7", "class8", "class9"};
    // 10 and above carry no point, and this device has no keys.
    EXPECT_EQ(expected, handled);
}

TEST_F(WorkerBaseTest, CorruptReportsAreDroppedAndResetTheSilenceCount)
{
    RunScript(Silence(8) + std::deque<ScriptedBoard::Step>{Report(0, 0x55), Report(1, 0xEE, false)} +
              Silence(8));
    EXPECT_EQ(0, m_log.Count("class0"));
    EXPECT_EQ(0, m_log.Count("class1"));
    EXPECT_EQ(0, m_log.Count("offline"));
}

TEST_F(WorkerBaseTest, ShortReportsCountAsSilence)
{
    RunScript(std::deque<ScriptedBoard::Step>(9, ScriptedBoard::Step{5, {0xEE, 0, 0, 0, 0}}));
    EXPECT_EQ(1, m_log.Count("offline"));
}

TEST_F(WorkerBaseTest, WorkerRecordsItsBoardInTheConfigurationWhileItRuns)
{
    RunScript(Silence(1));
    EXPECT_NE(std::string::npos, m_configWhileRunning.find("TYPE=\"ZTBoardWorkIRQ\""));
    EXPECT_NE(std::string::npos, m_configWhileRunning.find("path=\"/devices/pci0000:00/usb1/1-1/1-1:1.0\""));
    std::string after = m_dir->ReadConfig();
    EXPECT_NE(std::string::npos, after.find("<CurrentRun TYPE=\"\"/>")) << after;
    EXPECT_EQ(1, m_log.Count("close"));
}

// A board whose reads fail at once (unplugged) must not make the loop spin.
TEST_F(WorkerBaseTest, FailingReadsDoNotSpin)
{
    RunScript(std::deque<ScriptedBoard::Step>(3, ScriptedBoard::Step{-1, {}}) + Silence(0));
    // Three failed reads, each followed by a read time-out's pause: the loop
    // queried the board far fewer times than a spinning loop would.
    EXPECT_LE(m_log.Count("query"), 3);
}

TEST_F(WorkerBaseTest, CommandInterfaceOfTheBase)
{
    TestWorker w(m_log, "ZTBoardWorkIRQ");
    struct Case {
        int cmd, mid;
        bool result;
        int state;
    } cases[] = {
        {0, 5, true, 0},  {1, 4, true, 1}, {0, 5, true, 1}, {0, 0, true, 0},
        {2, 28, true, 2}, {3, 0, true, 2}, {99, 0, false, 2}, {0, 0, true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, w.SetWorkMode(c.cmd, c.mid)) << c.cmd << "," << c.mid;
        EXPECT_EQ(c.state, w.m_state.load()) << c.cmd << "," << c.mid;
    }
    EXPECT_EQ(-1, w.SendWorkMode());
    EXPECT_EQ(-1, w.ReadData(nullptr, 8));
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, w.WriteData(nullptr, 8));
    EXPECT_EQ("m_pDev = NULL\n", testing::internal::GetCapturedStdout());
}

// A contact resting on a side key presses it once; the model's release
// clears the latch so that the next touch presses it again.
TEST_F(WorkerBaseTest, SideKeyLatchesActOncePerContactAndChannel)
{
    auto* dev = new ScriptedBoard(m_log, {});
    TestWorker w(m_log, "ZTBoardWorkIRQ");
    ASSERT_TRUE(w.InitWork(dev));
    CSidekeyProcess* keys = w.m_pSidekey;
    keys->m_bSoftKey = true;
    keys->m_key[3] = BoardPoint{1000, 2000};
    keys->m_nTolX = keys->m_nTolY = 20;
    auto presses = [&] {
        int n = 0;
        for (const auto& e : m_log.Events())
            n += e.rfind("send ", 0) == 0 || e.rfind("post ", 0) == 0;
        return n;
    };

    EXPECT_FALSE(w.CheckSideKey(500, 500, 1)); // not on a key
    EXPECT_TRUE(w.CheckSideKey(1005, 1995, 0)); // kind 0 only tests
    EXPECT_EQ(0, presses());
    EXPECT_TRUE(w.CheckSideKey(1005, 1995, 1));
    int once = presses();
    EXPECT_GT(once, 0);
    EXPECT_TRUE(w.CheckSideKey(1000, 2000, 1)); // same contact: latched
    EXPECT_EQ(once, presses());
    EXPECT_TRUE(w.CheckSideKey(1000, 2000, 2)); // the second channel has its own latch
    int twice = presses();
    EXPECT_GT(twice, once);
    w.m_bKeyDown1 = 0; // what the models' release does
    EXPECT_TRUE(w.CheckSideKey(1000, 2000, 1));
    EXPECT_GT(presses(), twice);
    dev->Script()->Release();
}

TEST_F(WorkerBaseTest, LimitOfTheFirstWorkerStaysForLaterWorkers)
{
    RunScript(Silence(1));
    ASSERT_EQ(3, CZTBoardWorkBase::TimeLimit());
    auto* dev = new ScriptedBoard(m_log, Silence(30));
    auto board = dev->Script();
    dev->m_nTimeout = 250; // would give 7
    auto* w = new TestWorker(m_log, "ZTBoardWorkIRQ");
    auto exited = std::make_shared<wxSemaphore>(0, 1);
    w->SetExitSignal(exited);
    ASSERT_EQ(wxTHREAD_NO_ERROR, w->Create());
    w->InitWork(dev);
    int before = m_log.Count("offline");
    w->Run();
    ASSERT_TRUE(board->WaitExhausted(10000));
    w->Delete();
    board->Release();
    ASSERT_EQ(wxSEMA_NO_ERROR, exited->WaitTimeout(5000));
    EXPECT_EQ(3, CZTBoardWorkBase::TimeLimit());
    EXPECT_EQ(before + 1, m_log.Count("offline"));
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

namespace {

// The X requests of the pointer output, logged beside the worker's events.
class LoggingMouse : public CMouseCtrlBase {
public:
    explicit LoggingMouse(EventLog& log) : CMouseCtrlBase("ZTBoardWorkETPD"), m_log(log) {}
    int LeftDown() override { return Add("press 1"); }
    int RightDown() override { return Add("press 3"); }
    int LeftUp() override { return Add("release 1"); }
    int RightUp() override { return Add("release 3"); }
    int LeftDownEx() override { return Add("press 1"); }
    int MoveTo(int, int) override { return 1; }

private:
    int Add(const char* e)
    {
        m_log.Add(e);
        return 1;
    }
    EventLog& m_log;
};

// A pen board on the base loop: class 0 presses (or moves) the pen, class 2
// lifts it; class 9 waits in its handler until the test lets it go.
class PenWorker : public TestWorker {
public:
    explicit PenWorker(EventLog& log) : TestWorker(log, "ZTBoardWorkETPD"), m_log(log) {}
    void OnPressT() override
    {
        TestWorker::OnPressT();
        m_pMouse->MouseEvent(100, 100, MOUSE_DOWN);
    }
    void OnReleaseT() override
    {
        TestWorker::OnReleaseT();
        m_pMouse->MouseEvent(100, 100, MOUSE_UP);
    }
    void OnReserved9() override
    {
        m_log.Add("handling");
        std::unique_lock<std::mutex> g(m_lock);
        m_cv.wait(g, [this] { return m_go; });
        m_log.Add("handled");
    }
    void Go()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_go = true;
        m_cv.notify_all();
    }
    // One read result through the base loop's handling, on the test's thread.
    void Feed(const ScriptedBoard::Step& s)
    {
        if (s.result > 0)
            memcpy(m_pData, s.bytes.data(), std::min<size_t>(m_iDataLen, s.bytes.size()));
        Serialised([&] { OnBaseRead(s.result, &m_silent, &m_online); });
    }
    void End() { OnExit(); }

protected:
    CMouseCtrlBase* CreateMouse() override { return new LoggingMouse(m_log); }

private:
    EventLog& m_log;
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_go = false;
    int m_silent = 0;
    bool m_online = true;
};

class NeutralTest : public WorkerBaseTest {
protected:
    PenWorker* Make()
    {
        auto* dev = new ScriptedBoard(m_log, {});
        m_board = dev->Script();
        m_worker.reset(new PenWorker(m_log));
        EXPECT_TRUE(m_worker->InitWork(dev));
        return m_worker.get();
    }
    void TearDown() override
    {
        m_board->Release();
        m_worker.reset();
        WorkerBaseTest::TearDown();
    }
    // The pointer events from the first press on.
    std::vector<std::string> Pointer(size_t from = 0)
    {
        std::vector<std::string> out;
        auto ev = m_log.Events();
        for (size_t i = from; i < ev.size(); ++i) {
            const std::string& e = ev[i];
            if (e.rfind("press", 0) == 0 || e.rfind("release", 0) == 0 || e == "class0")
                out.push_back(e);
        }
        return out;
    }
    std::shared_ptr<BoardScript> m_board;
    std::unique_ptr<PenWorker> m_worker;
};

// Whatever ends a stroke without its lift report, the button comes up at
// once and the next report presses anew.
TEST_F(NeutralTest, NothingStaysDownWhenTheLiftReportIsLost)
{
    struct Case {
        const char* name;
        std::function<void(PenWorker*)> interrupt;
    } cases[] = {
        {"read time-out", [](PenWorker* w) { w->Feed({0, {}}); }},
        {"short report", [](PenWorker* w) { w->Feed({5, {0xEE, 0, 0, 0, 0}}); }},
        {"failed read", [](PenWorker* w) { w->Feed({-1, {}}); }},
        {"mode change", [](PenWorker* w) { w->SetWorkMode(WM_ORIENT, 4); w->Feed(Report(8)); }},
        {"worker end", [](PenWorker* w) { w->End(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PenWorker* w = Make();
        size_t from = m_log.Events().size();
        w->Feed(Report(0));
        w->Feed(Report(0));
        c.interrupt(w);
        std::vector<std::string> expected = {"class0", "press 1", "class0", "release 1"};
        EXPECT_EQ(expected, Pointer(from));
        m_board->Release();
    }
}

TEST_F(NeutralTest, ASilenceWithNothingDownReleasesNothing)
{
    PenWorker* w = Make();
    w->Feed(Report(0));
    w->Feed(Report(2));
    testing::internal::CaptureStdout();
    w->Feed({0, {}});
    w->Feed({-1, {}});
    w->End();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, m_log.Count("release 1"));
    EXPECT_EQ(std::string::npos, out.find("released what was down"));
}

// A command from another thread waits for the report being handled, and
// a report never starts while a command runs.
TEST_F(NeutralTest, CommandsFromOtherThreadsWaitForTheReportBeingHandled)
{
    PenWorker* w = Make();
    std::thread reader([w] { w->Feed(Report(9)); });
    while (m_log.Count("handling") == 0)
        SleepMs(1);
    std::atomic<bool> ran{false};
    std::thread caller([&] {
        w->Serialised([&] {
            m_log.Add("command");
            ran = true;
        });
    });
    SleepMs(100);
    EXPECT_FALSE(ran);
    w->Go();
    caller.join();
    reader.join();
    auto ev = m_log.Events();
    auto handled = std::find(ev.begin(), ev.end(), "handled");
    auto command = std::find(ev.begin(), ev.end(), "command");
    ASSERT_NE(ev.end(), command);
    EXPECT_LT(handled - ev.begin(), command - ev.begin());
}

} // namespace
