// The pen and pressure boards end to end: the service binary finds a
// simulated board attached by a configuration row with a provisional code,
// asks it for its model (the board answers with its family and hand
// bytes), runs the worker of the answer and drives a private X server.
#include <algorithm>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>

#include "CompanionPeers.h"
#include "BoardSim.h"
#include "Pointer/Conversion.h"
#include "XRecorder.h"
#include "ZtTestEnv.h"

namespace {

using zt::SoftwarePort;
using zt::DualPeer;

using Strings = std::vector<std::string>;
using zt::sim::Bytes;

const int kScreenW = 1920;
const int kScreenH = 1080;

// Input reports: two header bytes, then the board's 8 bytes with their
// XOR check byte.
Bytes Input(std::vector<unsigned char> b)
{
    b.resize(8);
    b[7] = 0;
    for (int i = 0; i < 7; ++i)
        b[7] ^= b[i];
    // Built in place: inserting into a two-byte list trips a false bounds
    // warning of this compiler.
    Bytes out(2 + b.size());
    out[0] = 0x02;
    out[1] = 0x08;
    std::copy(b.begin(), b.end(), out.begin() + 2);
    return out;
}

Bytes Etpd(unsigned char code, int x, int y)
{
    int rx = 16384 - x, ry = 16384 - y;
    return Input({0xEE, 0, code, (unsigned char)(rx >> 7), (unsigned char)(rx & 0x7F), (unsigned char)(ry >> 7),
                  (unsigned char)(ry & 0x7F)});
}

Bytes Et(unsigned char code, int x, int y)
{
    return Input({0xEE, 0, code, (unsigned char)(x >> 6), (unsigned char)(x & 0x3F), (unsigned char)(y >> 6),
                  (unsigned char)(y & 0x3F)});
}

Bytes Psd(unsigned char pen, unsigned char code, int x, int y)
{
    return Input({pen, 0, code, (unsigned char)(y >> 6), (unsigned char)(y & 0x3F), (unsigned char)(x >> 6),
                  (unsigned char)(x & 0x3F)});
}

struct PenModel {
    const char* pName;
    int nProvisional; // the row's code
    unsigned char family, hand; // the answer to the model query
    int nCode;                  // the worker the service must run
    Bytes (*down)(int x, int y);
    Bytes (*up)(int x, int y);
    int x0, x1, y; // a stroke from (x0, y) to (x1, y), board units
};

const PenModel kModels[] = {
    {"ET", 30, 0xE5, 0xEF, 0, [](int x, int y) { return Et(0x51, x, y); },
     [](int x, int y) { return Et(0x61, x, y); }, 2000, 3000, 2000},
    {"ETPD", 31, 0xE9, 0xED, 1, [](int x, int y) { return Etpd(0x81, x, y); },
     [](int x, int y) { return Etpd(0x83, x, y); }, 6000, 9000, 8000},
    {"ETP", 32, 0xEA, 0x55, 25, [](int x, int y) { return Etpd(0x81, x, y); },
     [](int x, int y) { return Etpd(0x83, x, y); }, 6000, 9000, 8000},
    {"PSD", 31, 0xC8, 0xCA, 4, [](int x, int y) { return Psd(0xAA, 'Q', x, y); },
     [](int x, int y) { return Psd(0xAA, 'a', x, y); }, 2000, 3000, 2000},
};

void PrintTo(const PenModel& m, std::ostream* os) { *os << m.pName; }

std::string WorkTypeOf(int code)
{
    return code == 4 ? "ZTBoardWorkPSD" : code == 2 ? "ZTBoardWorkPS" : "ZTBoardWorkETPD";
}

class PenService : public ::testing::TestWithParam<PenModel> {
protected:
    void SetUp() override
    {
        m_x.reset(new zt::Xvfb(kScreenW, kScreenH));
        ASSERT_TRUE(m_x->Ok());
        m_dir.reset(new zt::WorkDir("pen_e2e"));
        ASSERT_EQ(0, chdir(m_dir->Path().c_str()));
        m_rec.reset(new zt::XRecorder());
        ASSERT_TRUE(m_rec->Ok());
    }
    void TearDown() override
    {
        if (m_svc.Running())
            m_svc.Stop(SIGTERM);
    }

    // Plugs the board under ids of its own, attached by a Board0 row with
    // the provisional code, and starts the service.
    void Start(const PenModel& m, zt::sim::Responder responder = nullptr)
    {
        std::ifstream in(zt::SourceDir() + "/Config/config.xml", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        text.insert(text.find("</Global>"), "<Board0 vid=\"2207\" pid=\"0002\" devtype=\"1\" boardtype=\"" +
                                                std::to_string(m.nProvisional) + "\" baud=\"0\"/>");
        m_dir->WriteConfig(text);
        Bytes answer = {0x02, 0x08, m.family, m.hand, 0, 0, 0, 0, 0, 0};
        m_board.SetResponder(responder ? responder : zt::sim::ReplyByPrefix({{{0x02, 0x08, 0xCE}, {answer}}}));
        ASSERT_TRUE(m_board.Plug(0x2207, 0x0002, "pen board"));
        ASSERT_TRUE(m_svc.StartService(m_dir->Path()));
        if (m.nCode < 0)
            return;
        ASSERT_TRUE(m_svc.WaitForLine("**ZTLog**CreateWorkThread>>" + std::to_string(m.nCode), 15000))
            << m_svc.Output();
        ASSERT_TRUE(m_svc.WaitForLine("---------------------m_strWorkType: " + WorkTypeOf(m.nCode), 10000))
            << m_svc.Output();
        m_conv.reset(CreateConversion(WorkTypeOf(m.nCode).c_str(), "coordinate"));
        InitConversion(m_conv.get());
        ASSERT_EQ(kScreenW, m_conv->m_nScreenWidth);
    }
    ScreenPoint Screen(int x, int y)
    {
        BoardPoint b;
        b.x = x;
        b.y = y;
        return m_conv->Convert(&b);
    }
    Strings XButtons()
    {
        return zt::DescribeEach(m_rec->Buttons());
    }
    bool WaitButtons(size_t n, int ms = 10000)
    {
        return m_rec->WaitForButtons(n, ms);
    }

    std::unique_ptr<zt::Xvfb> m_x;
    std::unique_ptr<zt::WorkDir> m_dir;
    std::unique_ptr<zt::XRecorder> m_rec;
    std::unique_ptr<CConversionBase> m_conv;
    zt::sim::CBoardSim m_board;
    zt::ChildProcess m_svc;
};

TEST_P(PenService, TheModelQueryPicksTheWorkerAndAStrokeReachesTheXServer)
{
    const PenModel& m = GetParam();
    Start(m);
    for (int x = m.x0; x <= m.x1; x += (m.x1 - m.x0) / 4)
        m_board.QueueReport(m.down(x, m.y));
    m_board.QueueReport(m.up(m.x1, m.y));
    ASSERT_TRUE(WaitButtons(2)) << zt::Describe(m_rec->Events()) << m_svc.Output();
    m_rec->Settle();
    Strings buttons = XButtons();
    ASSERT_EQ(2u, buttons.size()) << zt::Describe(m_rec->Events());
    EXPECT_EQ("press 1", buttons[0].substr(0, 7));
    EXPECT_EQ("release 1", buttons[1].substr(0, 9));
    // The pointer went along with the pen.
    const zt::PointerState p = zt::QueryPointer();
    EXPECT_GT(p.x, Screen(m.x0, m.y).x) << zt::Describe(m_rec->Events());
    EXPECT_EQ(0u, p.mask & 0x100);
}

INSTANTIATE_TEST_SUITE_P(Models, PenService, ::testing::ValuesIn(kModels),
                         [](const ::testing::TestParamInfo<PenModel>& i) { return std::string(i.param.pName); });

class PenRow : public PenService {};

// A stroke of 'b' reports has no lift report: the application's release
// timer lifts the pen after the last one, well before the silence rule
// would.
TEST_F(PenRow, ATimedStrokeIsLiftedByTheReleaseTimer)
{
    Start(kModels[3]);
    for (int i = 0; i < 6; ++i)
        m_board.QueueReport(Psd(0xAA, 'b', 2000 + 100 * i, 2000));
    ASSERT_TRUE(WaitButtons(2)) << zt::Describe(m_rec->Events()) << m_svc.Output();
    m_rec->Settle();
    Strings buttons = XButtons();
    ASSERT_EQ(2u, buttons.size()) << zt::Describe(m_rec->Events());
    EXPECT_EQ("release 1", buttons[1].substr(0, 9));
    const std::vector<zt::XRecEvent> ev = m_rec->Buttons();
    // By the timer, not by the time-out of a silent read.
    EXPECT_EQ(0, m_svc.CountLines("released what was down")) << m_svc.Output();
    EXPECT_GE(ev[1].time - ev[0].time, 100u);
}

// Split mode switched by the whiteboard software: the board is told, the
// second pen drives the peer's pointer and the first the local one; the end
// of the worker (the board unplugged) closes the peer's link, and the
// service still ends cleanly.
TEST_F(PenRow, PsdSplitModeDrivesThePeerWithTheSecondPen)
{
    SoftwarePort soft;
    ASSERT_TRUE(soft.Ok());
    Start(kModels[3]);
    ASSERT_TRUE(soft.WaitFor("#ZT@IsStart", 10000)) << m_svc.Output();
    DualPeer peer;
    ASSERT_GT(peer.Port(), 0);
    soft.Send("#ZT@StartDualSplit@" + std::to_string(peer.Port()));
    ASSERT_TRUE(peer.Accept(5000)) << m_svc.Output();
    const Bytes splitOn = {0x02, 0x08, 0xDE, 0, 0, 0, 0, 0, 0, 0xDE};
    auto sent = [&](const Bytes& r) {
        for (int i = 0; i < 100; ++i) {
            for (const Bytes& b : m_board.SentReports())
                if (b == r)
                    return true;
            zt::SleepMs(50);
        }
        return false;
    };
    EXPECT_TRUE(sent(splitOn));

    for (int i = 0; i < 3; ++i)
        m_board.QueueReport(Psd(0xEE, 'Q', 2000 + 100 * i, 2000));
    m_board.QueueReport(Psd(0xEE, 'a', 2200, 2000));
    std::vector<std::vector<int>> recs = peer.Drain(1500);
    ASSERT_GE(recs.size(), 2u) << m_svc.Output();
    EXPECT_EQ(2, recs.back()[2]);
    EXPECT_TRUE(m_rec->Buttons().empty());

    m_board.QueueReport(Psd(0xAA, 'Q', 2000, 2000));
    m_board.QueueReport(Psd(0xAA, 'a', 2000, 2000));
    ASSERT_TRUE(WaitButtons(2)) << zt::Describe(m_rec->Events());

    ASSERT_TRUE(m_board.Unplug());
    ASSERT_TRUE(m_svc.WaitForLine("**ZTLog**DestoryWorkThread", 10000)) << m_svc.Output();
    bool closed = false;
    peer.Drain(5000, &closed);
    EXPECT_TRUE(closed);
    int st = m_svc.Stop(SIGTERM);
    ASSERT_TRUE(WIFEXITED(st)) << m_svc.Output();
    EXPECT_EQ(0, WEXITSTATUS(st)) << m_svc.Output();
}

TEST_F(PenRow, PsdSplitModeEndsWithTheBoardToldAndThePeerClosed)
{
    SoftwarePort soft;
    ASSERT_TRUE(soft.Ok());
    Start(kModels[3]);
    ASSERT_TRUE(soft.WaitFor("#ZT@IsStart", 10000)) << m_svc.Output();
    DualPeer peer;
    soft.Send("#ZT@StartDualSplit@" + std::to_string(peer.Port()));
    ASSERT_TRUE(peer.Accept(5000)) << m_svc.Output();
    soft.Send("#ZT@ShutDownDual");
    bool closed = false;
    peer.Drain(5000, &closed);
    EXPECT_TRUE(closed);
    const Bytes splitOff = {0x02, 0x08, 0xDF, 0, 0, 0, 0, 0, 0, 0xDF};
    bool found = false;
    for (int i = 0; i < 100 && !found; ++i, zt::SleepMs(50))
        for (const Bytes& b : m_board.SentReports())
            found = found || b == splitOff;
    EXPECT_TRUE(found);
    // One pointer again: the second pen drives the local pointer.
    m_board.QueueReport(Psd(0xEE, 'Q', 2000, 2000));
    m_board.QueueReport(Psd(0xEE, 'a', 2000, 2000));
    ASSERT_TRUE(WaitButtons(2)) << zt::Describe(m_rec->Events());
}

// The board answers with a family byte nobody knows twice before the right
// answer: the service keeps asking and then runs the right worker.
TEST_F(PenRow, AnUnknownFamilyIsAskedAgain)
{
    auto asked = std::make_shared<std::atomic<int>>(0);
    zt::sim::Responder r = [asked](const Bytes& sent) -> std::vector<Bytes> {
        if (sent.size() < 3 || sent[2] != 0xCE)
            return {};
        unsigned char family = ++*asked <= 2 ? 0x12 : 0xE9;
        return {Bytes{0x02, 0x08, family, 0xED, 0, 0, 0, 0, 0, 0}};
    };
    Start(kModels[1], r);
    EXPECT_GE(asked->load(), 3);
}

// Code 32 with a hand byte that names neither ETP nor ETPD stays
// provisional: no worker runs and no pointer event is made.
TEST_F(PenRow, ACodeLeftProvisionalRunsNoWorker)
{
    PenModel m = kModels[2];
    m.hand = 0xEF;
    m.nCode = -1;
    Start(m);
    ASSERT_TRUE(m_svc.WaitForLine("No worker class for board type 32", 15000)) << m_svc.Output();
    m_board.QueueReport(Etpd(0x81, 8000, 8000));
    m_board.QueueReport(Etpd(0x83, 8000, 8000));
    zt::SleepMs(500);
    m_rec->Settle();
    EXPECT_TRUE(m_rec->Buttons().empty());
    EXPECT_TRUE(m_svc.Running());
}

} // namespace
