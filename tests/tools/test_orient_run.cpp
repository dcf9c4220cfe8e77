// The calibration program end to end: the real service, a simulated ZEZ
// frame (USB through umockdev), a private X server. The test plays the
// user: it looks for the red target in a screenshot of the display, touches
// the frame where that spot lies on the glass, and afterwards checks that a
// touch on a target presses the pointer on it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>

#include "BoardSim.h"
#include "ConfigXML.h"
#include "Pointer/Conversion.h"
#include "ToolTestUtil.h"
#include "XRecorder.h"
#include "ZezHarness.h"
#include "ZtTestEnv.h"

using namespace zez;
using zt::sim::CBoardSim;

namespace {

const unsigned kTargetColour = 0xFF0000;
const int kPort = 4869;

struct Pt {
    double x = 0, y = 0;
};
double Dist(const Pt& a, const Pt& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Where a screen spot lies on the frame's glass: the frame is mounted a
// little askew and does not cover the picture evenly, so the shipped grid
// is off by far more than a target's size.
Pt BoardAt(const Pt& s)
{
    return {1500 + 14.8 * s.x + 0.4 * s.y, 1200 + 27.5 * s.y - 0.3 * s.x};
}

int ExitCode(int st) { return st != -1 && WIFEXITED(st) ? WEXITSTATUS(st) : -1; }

// The whiteboard software's port: the board is in use once the service
// asks there whether the software runs.
class SoftwarePort {
public:
    SoftwarePort()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(10000);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_ok = bind(m_fd, (sockaddr*)&a, sizeof a) == 0;
    }
    ~SoftwarePort() { close(m_fd); }
    bool Ok() const { return m_ok; }
    bool WaitFor(const std::string& text, int ms)
    {
        pollfd p = {m_fd, POLLIN, 0};
        while (poll(&p, 1, ms) > 0) {
            char buf[128];
            ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            if (n > 0 && std::string(buf, (size_t)n) == text)
                return true;
        }
        return false;
    }

private:
    int m_fd = -1;
    bool m_ok = false;
};

class OrientRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_x.reset(new zt::Xvfb(kScreenW, kScreenH));
        ASSERT_TRUE(m_x->Ok());
        m_dir.reset(new zt::WorkDir("orient_run"));
        ASSERT_EQ(0, chdir(m_dir->Path().c_str()));
        m_rec.reset(new zt::XRecorder());
        ASSERT_TRUE(m_rec->Ok());
        m_screen.reset(new zt::Screen());
        ASSERT_TRUE(m_screen->Ok());
        ASSERT_TRUE(m_soft.Ok());
    }
    void TearDown() override
    {
        if (m_orient.Running())
            m_orient.Stop(SIGTERM);
        if (m_svc.Running())
            m_svc.Stop(SIGTERM);
    }

    // The calibration program installed beside the service, the frame
    // plugged (or not), the service running.
    void StartService(bool plug, const Settings& s = Settings())
    {
        m_dir->WriteConfig(ConfigText(s));
        std::string dst = m_dir->Path() + "/Orient_Run";
        std::ifstream in(ZT_ORIENT_BIN, std::ios::binary);
        std::ofstream(dst, std::ios::binary) << in.rdbuf();
        chmod(dst.c_str(), 0755);
        if (plug) {
            ASSERT_TRUE(m_board.Plug(0x1314, 0x1104, "ZEZ touch frame"));
        }
        ASSERT_TRUE(m_svc.StartService(m_dir->Path()));
        ASSERT_TRUE(zt::WaitForTcpPort(kPort, 15000)) << m_svc.Output();
        if (plug) {
            ASSERT_TRUE(m_soft.WaitFor("#ZT@IsStart", 15000)) << m_svc.Output();
        }
        m_oldGrid = Grid();
    }

    // The calibration of the frame's section as the file holds it.
    std::string Grid()
    {
        std::string text = m_dir->ReadConfig();
        size_t sec = text.find("<ZTBoardWorkIRQ>");
        size_t b = text.find("<coordinate", sec);
        size_t e = text.find("/>", b);
        return sec == std::string::npos || b == std::string::npos ? "" : text.substr(b, e - b);
    }

    void StartOrient(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {ZT_ORIENT_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_TRUE(m_orient.Start(argv, {{"ZTBOARD_WORKDIR", m_dir->Path()}}, m_dir->Path()));
    }

    // One contact held for n reports at board point b (with a unit of
    // jitter, as a real finger has), then lifted.
    void TouchBoard(const Pt& b, int n)
    {
        for (int i = 0; i < n; ++i) {
            Bytes r = Report({Touch((int)std::lround(b.x) + i % 3 - 1, (int)std::lround(b.y) + (i / 3) % 3 - 1)});
            m_board.QueueReport(zt::sim::Bytes(r.begin(), r.end()));
        }
        Bytes up = Report({Lift()});
        m_board.QueueReport(zt::sim::Bytes(up.begin(), up.end()));
        ASSERT_TRUE(m_board.WaitDrained(10000));
    }

    // The live target on screen, once it is away from prev (a new point).
    bool WaitTarget(const Pt* prev, Pt* pOut, zt::Shot* pShot = nullptr, int ms = 20000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            zt::Shot s = m_screen->Take();
            Pt t;
            if (zt::FindColour(s, kTargetColour, 100, &t.x, &t.y) && (!prev || Dist(t, *prev) > 20)) {
                *pOut = t;
                if (pShot)
                    *pShot = s;
                return true;
            }
            zt::SleepMs(100);
        }
        return false;
    }
    bool WaitNoTarget(int ms)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            Pt t;
            zt::Shot s = m_screen->Take();
            if (!zt::FindColour(s, kTargetColour, 1, &t.x, &t.y)) {
                m_lastShot = s;
                return true;
            }
            zt::SleepMs(100);
        }
        return false;
    }

    // Plays the user through a whole run of n points, touching each target
    // where the window drew it. out is the process whose output carries the
    // program's lines.
    void Calibrate(int n, zt::ChildProcess& out, std::vector<Pt>* pTargets)
    {
        int reloads = m_svc.CountLines("**Quenlo**m_DotNum>>");
        Pt prev;
        for (int k = 0; k < n; ++k) {
            Pt t;
            zt::Shot shot;
            ASSERT_TRUE(WaitTarget(k ? &prev : nullptr, &t, &shot))
                << "no target " << k + 1 << "\n" << out.Output();
            if (k == n / 2)
                shot.Keep("orient-point-" + std::to_string(k + 1) + "-of-" + std::to_string(n));
            pTargets->push_back(t);
            TouchBoard(BoardAt(t), 40);
            prev = t;
        }
        ASSERT_TRUE(out.WaitForLine("Orient_Run: done", 20000)) << out.Output();
        ASSERT_TRUE(WaitNoTarget(5000));
        // The service rebuilds its conversion when the grid is stored and
        // again when it returns to normal use.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_svc.CountLines("**Quenlo**m_DotNum>>") < reloads + 2 && std::chrono::steady_clock::now() < end)
            zt::SleepMs(100);
        ASSERT_GE(m_svc.CountLines("**Quenlo**m_DotNum>>"), reloads + 2) << m_svc.Output();
        zt::SleepMs(300);
    }

    // Where a touch at board point b presses button 1.
    bool PressAt(const Pt& b, Pt* pOut)
    {
        m_rec->Clear();
        TouchBoard(b, 6);
        bool got = m_rec->WaitFor(
            [](const std::vector<zt::XRecEvent>& ev) {
                int n = 0;
                for (const zt::XRecEvent& e : ev)
                    n += e.type == 4 || e.type == 5;
                return n >= 2;
            },
            10000);
        if (!got)
            return false;
        for (const zt::XRecEvent& e : m_rec->Buttons())
            if (e.type == 4 && e.button == 1) {
                *pOut = {(double)e.x, (double)e.y};
                return true;
            }
        return false;
    }

    // The targets the service's conversion expects for n points.
    std::vector<Pt> ExpectedTargets(int n)
    {
        std::vector<Pt> out;
        std::unique_ptr<CConversionBase> c(CreateConversion("ZTBoardWorkIRQ", "coordinate"));
        InitConversion(c.get());
        c->m_DotNum = n;
        c->CalcTargets();
        for (int k = 0; k < n; ++k)
            out.push_back({c->m_pos[k][0], c->m_pos[k][1]});
        return out;
    }

    // The run stored n points, each where the target's spot lies on the
    // glass; and touching any target now presses the pointer on it.
    void CheckNewGrid(int n, const std::vector<Pt>& targets)
    {
        CConfigXML cfg;
        ASSERT_TRUE(cfg.Load(m_dir->ConfigPath().c_str()));
        int dots = 0;
        cfg.GetInt("ZTBoardWorkIRQ", "coordinate", "dotNum", &dots, 0);
        ASSERT_EQ(n, dots);
        std::vector<double> xy(2 * (size_t)n);
        ASSERT_TRUE(cfg.GetPoints("ZTBoardWorkIRQ", "coordinate", "dot", n, xy.data()));
        std::vector<Pt> want = ExpectedTargets(n);
        for (int k = 0; k < n; ++k) {
            SCOPED_TRACE("point " + std::to_string(k + 1));
            // The window drew the target where the conversion puts it.
            EXPECT_NEAR(want[(size_t)k].x, targets[(size_t)k].x, 1.5);
            EXPECT_NEAR(want[(size_t)k].y, targets[(size_t)k].y, 1.5);
            Pt b = BoardAt(targets[(size_t)k]);
            EXPECT_NEAR(b.x, xy[2 * (size_t)k], 2);
            EXPECT_NEAR(b.y, xy[2 * (size_t)k + 1], 2);
            Pt p;
            ASSERT_TRUE(PressAt(b, &p)) << zt::Describe(m_rec->Events());
            EXPECT_NEAR(targets[(size_t)k].x, p.x, 2);
            EXPECT_NEAR(targets[(size_t)k].y, p.y, 2);
        }
        // Between the targets too.
        Pt mid = {(targets.front().x + targets.back().x) / 2, (targets.front().y + targets.back().y) / 2};
        Pt p;
        ASSERT_TRUE(PressAt(BoardAt(mid), &p));
        EXPECT_NEAR(mid.x, p.x, 4);
        EXPECT_NEAR(mid.y, p.y, 4);
    }

    std::unique_ptr<zt::Xvfb> m_x;
    std::unique_ptr<zt::WorkDir> m_dir;
    std::unique_ptr<zt::XRecorder> m_rec;
    std::unique_ptr<zt::Screen> m_screen;
    SoftwarePort m_soft;
    CBoardSim m_board;
    zt::ChildProcess m_svc;
    zt::ChildProcess m_orient;
    std::string m_oldGrid;
    zt::Shot m_lastShot;
};

// ---------------------------------------------------------------- whole runs

TEST_F(OrientRun, FourPointsStartedByTheSideKeyOfTheService)
{
    Settings s;
    s.sideKeys = true;
    StartService(true, s);
    // Key 12 of the soft strips is "orient": the service starts the program
    // from its working directory, which calibrates the grid size in use.
    TouchBoard({(double)SideKeyX(12), (double)SideKeyY(12)}, 3);
    std::vector<Pt> targets;
    Calibrate(4, m_svc, &targets);
    EXPECT_TRUE(m_svc.WaitForLine("Orient_Run: Point 4 of 4", 1000));
    m_lastShot.Keep("orient-done");
    CheckNewGrid(4, targets);
}

// The grid size chosen on the command line, the bigger grids included.
class OrientRunSize : public OrientRun, public ::testing::WithParamInterface<int> {};

TEST_P(OrientRunSize, ChosenOnTheCommandLine)
{
    const int n = GetParam();
    StartService(true);
    StartOrient({"--points", std::to_string(n)});
    std::vector<Pt> targets;
    Calibrate(n, m_orient, &targets);
    CheckNewGrid(n, targets);
    EXPECT_EQ(0, ExitCode(m_orient.Wait(20000))) << m_orient.Output();
}

INSTANTIATE_TEST_SUITE_P(Points, OrientRunSize, ::testing::Values(9, 12, 20, 25),
                         [](const ::testing::TestParamInfo<int>& i) { return "P" + std::to_string(i.param); });

TEST_F(OrientRun, SideKeyRunStoresTheStripsFromItsFourReferenceKeys)
{
    StartService(true);
    StartOrient({"--sidekey"});
    const Pt keys[] = {{300, 1000}, {300, 13480}, {32400, 1000}, {32400, 13480}};
    Pt prev;
    for (int k = 0; k < 4; ++k) {
        Pt t;
        zt::Shot shot;
        ASSERT_TRUE(WaitTarget(k ? &prev : nullptr, &t, &shot)) << m_orient.Output();
        if (k == 0)
            shot.Keep("orient-sidekey");
        TouchBoard(keys[k], 40);
        prev = t;
    }
    ASSERT_TRUE(m_orient.WaitForLine("Orient_Run: done", 20000)) << m_orient.Output();
    // Keys 0..13 run from the first reference key to the second, 14..27
    // from the third to the fourth.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    double xy[56] = {};
    for (;;) {
        CConfigXML cfg;
        if (cfg.Load(m_dir->ConfigPath().c_str()) && cfg.GetPoints("ZTBoardWorkIRQ", "HOTKEY", "key", 28, xy) &&
            std::fabs(xy[27] - 13480) < 2)
            break;
        ASSERT_LT(std::chrono::steady_clock::now(), end) << m_svc.Output();
        zt::SleepMs(200);
    }
    EXPECT_NEAR(300, xy[2 * 13], 2);
    EXPECT_NEAR(1000 + 960 * 7, xy[2 * 7 + 1], 2);
    EXPECT_NEAR(32400, xy[2 * 14], 2);
    EXPECT_NEAR(13480, xy[2 * 27 + 1], 2);
    EXPECT_EQ(0, ExitCode(m_orient.Wait(20000))) << m_orient.Output();
}

// ---------------------------------------------------------------- cut short

// Escape, or the window closed the way a window manager closes it.
class OrientRunStop : public OrientRun, public ::testing::WithParamInterface<bool> {};

TEST_P(OrientRunStop, MidRunKeepsTheOldGrid)
{
    const bool escape = GetParam();
    StartService(true);
    StartOrient({"--points", "4"});
    Pt t0, t1;
    ASSERT_TRUE(WaitTarget(nullptr, &t0)) << m_orient.Output();
    TouchBoard(BoardAt(t0), 40);
    ASSERT_TRUE(WaitTarget(&t0, &t1)) << m_orient.Output();
    if (escape)
        m_screen->Key("Escape");
    else
        ASSERT_EQ(1, m_screen->CloseWindowsCovering(kScreenW, kScreenH));
    int st = m_orient.Wait(15000);
    EXPECT_EQ(1, ExitCode(st)) << m_orient.Output();
    EXPECT_NE(std::string::npos, m_orient.Output().find("Calibration cancelled. The old calibration is kept."));
    EXPECT_EQ(m_oldGrid, Grid());
    // The board is back in normal use, through the old grid.
    std::unique_ptr<CConversionBase> old(CreateConversion("ZTBoardWorkIRQ", "coordinate"));
    InitConversion(old.get());
    BoardPoint b;
    b.x = std::lround(BoardAt(t1).x);
    b.y = std::lround(BoardAt(t1).y);
    ScreenPoint want = old->Convert(&b);
    Pt p;
    ASSERT_TRUE(PressAt({b.x, b.y}, &p)) << m_svc.Output();
    EXPECT_NEAR(want.x, p.x, 2);
    EXPECT_NEAR(want.y, p.y, 2);
    EXPECT_GT(Dist(p, t1), 50) << "the old grid should be far off on this frame";
}

INSTANTIATE_TEST_SUITE_P(Stop, OrientRunStop, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "Escape" : "WindowClosed");
                         });

TEST_F(OrientRun, UnplugMidRunSaysSoAndKeepsTheOldGrid)
{
    StartService(true);
    StartOrient({"--points", "9"});
    Pt t0, t1;
    ASSERT_TRUE(WaitTarget(nullptr, &t0)) << m_orient.Output();
    TouchBoard(BoardAt(t0), 40);
    ASSERT_TRUE(WaitTarget(&t0, &t1)) << m_orient.Output();
    ASSERT_TRUE(m_board.Unplug());
    EXPECT_TRUE(m_orient.WaitForLine("Orient_Run: The board was unplugged. The old calibration is kept.", 15000))
        << m_orient.Output();
    EXPECT_EQ(4, ExitCode(m_orient.Wait(20000)));
    EXPECT_EQ(m_oldGrid, Grid());
}

TEST_F(OrientRun, NoBoardSaysSoAndEnds)
{
    StartService(false);
    StartOrient({});
    EXPECT_TRUE(m_orient.WaitForLine("Orient_Run: No board is connected. Connect the board and try again.", 20000))
        << m_orient.Output();
    ASSERT_TRUE(WaitNoTarget(1000));
    m_lastShot.Keep("orient-no-board");
    EXPECT_EQ(3, ExitCode(m_orient.Wait(20000)));
    EXPECT_EQ(m_oldGrid, Grid());
}

TEST_F(OrientRun, ASecondCopyLeavesTheRunningOneAlone)
{
    StartService(true);
    StartOrient({"--points", "4"});
    Pt t0;
    ASSERT_TRUE(WaitTarget(nullptr, &t0)) << m_orient.Output();
    zt::ChildProcess second;
    ASSERT_TRUE(second.Start({ZT_ORIENT_BIN}, {{"ZTBOARD_WORKDIR", m_dir->Path()}}, m_dir->Path()));
    EXPECT_EQ(1, ExitCode(second.Wait(20000))) << second.Output();
    EXPECT_NE(std::string::npos, second.Output().find("Orient_Run: already running"));
    // The first run still has its conversation: its point is taken.
    TouchBoard(BoardAt(t0), 40);
    Pt t1;
    EXPECT_TRUE(WaitTarget(&t0, &t1)) << m_orient.Output();
    EXPECT_TRUE(m_orient.Running());
}

// A service that takes the connection and then never answers (its main loop
// stuck) must not hold the program, and with it the whole screen, forever.
TEST_F(OrientRun, AServiceThatNeverAnswersEndsTheProgram)
{
    m_dir->WriteConfig(ConfigText(Settings()));
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(kPort);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ASSERT_EQ(0, bind(fd, (sockaddr*)&a, sizeof a));
    ASSERT_EQ(0, listen(fd, 4));
    StartOrient({"--points", "4"});
    EXPECT_TRUE(m_orient.WaitForLine("Orient_Run: The board service does not answer.", 40000)) << m_orient.Output();
    EXPECT_EQ(2, ExitCode(m_orient.Wait(10000)));
    close(fd);
}

TEST_F(OrientRun, NoServiceSaysSoAndEnds)
{
    m_dir->WriteConfig(ConfigText(Settings()));
    StartOrient({"--points", "4"});
    EXPECT_TRUE(m_orient.WaitForLine("Orient_Run: The board service is not running. Start it and try again.", 20000))
        << m_orient.Output();
    EXPECT_EQ(2, ExitCode(m_orient.Wait(20000)));
}

} // namespace
