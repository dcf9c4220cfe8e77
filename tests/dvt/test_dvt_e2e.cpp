// The DVT frames end to end: the service binary attaches a simulated frame
// by a Board0 row (real libudev and hidapi through umockdev), drives a
// private X server checked through XRecord, talks to the whiteboard
// software's UDP port and, in the dual modes, to a dual-screen peer on TCP.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "CompanionPeers.h"
#include "BoardSim.h"
#include "DvtTestUtil.h"
#include "Pointer/Conversion.h"
#include "XRecorder.h"
#include "ZtTestEnv.h"

namespace dvt {
namespace {

using zt::SoftwarePort;
using zt::DualPeer;

using Strings = std::vector<std::string>;
const int kScreenW = 1920, kScreenH = 1080;

std::string Motion(const ScreenPoint& s) { return "motion (" + std::to_string(s.x) + "," + std::to_string(s.y) + ")"; }
std::string Button(const char* what, int b, const ScreenPoint& s)
{
    return std::string(what) + " " + std::to_string(b) + " (" + std::to_string(s.x) + "," + std::to_string(s.y) + ")";
}

std::string ModelName(const ::testing::TestParamInfo<const DVTModel*>& i) { return i.param->pName; }

class DvtService : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_x.reset(new zt::Xvfb(kScreenW, kScreenH));
        ASSERT_TRUE(m_x->Ok());
        m_dir.reset(new zt::WorkDir("dvt_e2e"));
        ASSERT_EQ(0, chdir(m_dir->Path().c_str()));
        m_rec.reset(new zt::XRecorder());
        ASSERT_TRUE(m_rec->Ok());
        ASSERT_TRUE(m_soft.Ok());
    }
    void TearDown() override
    {
        if (m_svc.Running())
            m_svc.Stop(SIGTERM);
    }

    // Plugs the frame under ids of its own, attached by a Board0 row, starts
    // the service and waits until the frame got its mode command.
    void Start(const DVTModel& m, const Settings& s = Settings())
    {
        m_model = &m;
        std::ifstream in(zt::SourceDir() + "/Config/config.xml");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text = ConfigText(text, m.pWorkType, s);
        const int pid = 0x2000 + m.nBoardType;
        char row[160];
        snprintf(row, sizeof row, "<Board0 vid=\"1314\" pid=\"%04X\" devtype=\"1\" boardtype=\"%d\" baud=\"0\"/>", pid,
                 m.nBoardType);
        text.insert(text.find("</Global>"), row);
        m_dir->WriteConfig(text);
        std::string run = m_dir->Path() + "/run-software";
        std::ofstream(run) << "#!/bin/sh\ntouch '" << m_dir->Path() << "/software-started'\n";
        chmod(run.c_str(), 0755);
        ASSERT_TRUE(m_board.Plug(0x1314, (uint16_t)pid, std::string(m.pName) + " touch frame"));
        ASSERT_TRUE(m_svc.StartService(m_dir->Path(), {{"ZTBOARD_SOFTWARE_RUN", run}}));
        ASSERT_TRUE(m_board.WaitSentReports(1, 10000)) << m_svc.Output();
        ASSERT_TRUE(m_soft.WaitFor("#ZT@IsStart", 5000)) << m_svc.Output();
        m_conv.reset(CreateConversion(m.pWorkType, "coordinate"));
        InitConversion(m_conv.get());
        ASSERT_EQ(kScreenW, m_conv->m_nScreenWidth);
    }
    ScreenPoint Scr(int x, int y)
    {
        BoardPoint b;
        b.x = x;
        b.y = y;
        return m_conv->Convert(&b);
    }
    void Feed(const std::vector<Contact>& c, int count = -1)
    {
        Bytes b = TouchReport(*m_model, c, count);
        m_board.QueueReport(zt::sim::Bytes(b.begin(), b.end()));
    }
    Contact D(int x, int y) { return Down(*m_model, x, y); }
    Strings XEvents()
    {
        return zt::DescribeEach(m_rec->Events());
    }
    bool WaitButtons(size_t n, int ms = 10000)
    {
        return m_rec->WaitForButtons(n, ms);
    }
    void Settle()
    {
        zt::SleepMs(100);
        m_rec->Settle();
    }

    std::unique_ptr<zt::Xvfb> m_x;
    std::unique_ptr<zt::WorkDir> m_dir;
    std::unique_ptr<zt::XRecorder> m_rec;
    std::unique_ptr<CConversionBase> m_conv;
    SoftwarePort m_soft;
    zt::sim::CBoardSim m_board;
    zt::ChildProcess m_svc;
    const DVTModel* m_model = nullptr;
};

class EveryModel : public DvtService, public ::testing::WithParamInterface<const DVTModel*> {};

TEST_P(EveryModel, ModeCommandThenPressDragRelease)
{
    const DVTModel& m = *GetParam();
    Start(m);
    EXPECT_EQ(1, m_svc.CountLines("boardtype " + std::to_string(m.nBoardType))) << m_svc.Output();
    zt::sim::Bytes cmd = m_board.SentReports()[0];
    ASSERT_EQ(64u, cmd.size());
    zt::sim::Bytes want(64, 0);
    std::copy(m.mode, m.mode + m.nModeLen, want.begin());
    EXPECT_EQ(want, cmd);

    Feed({D(8000, 8000)});
    Feed({D(12000, 9000)});
    Feed({D(16000, 10000)});
    Feed({Up(16000, 10000)});
    ASSERT_TRUE(WaitButtons(2)) << zt::Describe(m_rec->Events()) << m_svc.Output();
    Settle();
    const ScreenPoint a = Scr(8000, 8000), b = Scr(12000, 9000), c = Scr(16000, 10000);
    Strings expected = {Motion(a), Button("press", 1, a), Motion(b), Motion(c), Button("release", 1, c)};
    EXPECT_EQ(expected, XEvents());
    EXPECT_EQ(0u, zt::QueryPointer().mask & 0x100);
}

INSTANTIATE_TEST_SUITE_P(Dvt, EveryModel, ::testing::ValuesIn(kModels), ModelName);

// DVT goes off line after about four and a half seconds of silence, and on
// line again with its next report; a finger down at that moment is lifted.
TEST_F(DvtService, DvtOffLineAfterSilenceAndBack)
{
    Start(g_dvtModelDVT);
    Feed({D(8000, 8000)});
    ASSERT_TRUE(WaitButtons(1)) << m_svc.Output();
    ASSERT_TRUE(m_soft.WaitFor("#ZT@DisConnect@StyleDVT", 20000)) << m_svc.Output();
    ASSERT_TRUE(WaitButtons(2)) << "the silent board's finger is lifted";
    EXPECT_GT(m_board.SentReports().size(), 2u) << "the mode command again while silent";
    Feed({Up()});
    EXPECT_TRUE(m_soft.WaitFor("#ZT@Connect@StyleDVT", 10000)) << m_svc.Output();
}

// DVTQYX in dual-full mode: the first contact drives the X pointer, the
// second goes to the peer as touch records; the lifted pointer contact
// sends "ssup".
TEST_F(DvtService, QyxDualFullWithAPeer)
{
    Start(g_dvtModelDVTQYX);
    DualPeer peer;
    m_soft.Send("#ZT@StartDual@" + std::to_string(peer.Port()));
    ASSERT_TRUE(peer.Accept(5000)) << m_svc.Output();
    const ScreenPoint a = Scr(6000, 6000), b = Scr(20000, 20000);
    Feed({D(6000, 6000), D(20000, 20000)});
    Feed({D(6000, 6000), Up(20000, 20000)}, 1);
    Feed({Up(6000, 6000), Up(20000, 20000)}, 0);
    ASSERT_TRUE(WaitButtons(2)) << m_svc.Output();
    std::vector<std::vector<int>> recs = peer.Drain(2000);
    ASSERT_EQ(2u, recs.size());
    EXPECT_EQ((std::vector<int>{-1, 1, 0, b.x, b.y}), recs[0]);
    EXPECT_EQ(1, recs[1][1]);
    EXPECT_EQ(2, recs[1][2]);
    Settle();
    EXPECT_EQ(Button("press", 1, a), zt::Describe(m_rec->Buttons()[0]));
    EXPECT_TRUE(m_soft.WaitFor("ssup", 3000));
}

// A DVTQYX frame of seven contacts comes in two reports; the peer hears of
// the six beyond the pointer's once the second report is in.
TEST_F(DvtService, QyxSevenContactsOverTwoReports)
{
    Start(g_dvtModelDVTQYX);
    DualPeer peer;
    m_soft.Send("#ZT@StartDual@" + std::to_string(peer.Port()));
    ASSERT_TRUE(peer.Accept(5000)) << m_svc.Output();
    std::vector<Contact> row;
    for (int k = 0; k < 7; ++k)
        row.push_back(D(2000 + 4000 * k, 8000));
    Feed({row.begin(), row.begin() + 5}, 7);
    Feed({row.begin() + 5, row.end()}, 0);
    Feed({Up()}, 0);
    ASSERT_TRUE(WaitButtons(2)) << m_svc.Output();
    std::vector<std::vector<int>> recs = peer.Drain(2000);
    ASSERT_EQ(12u, recs.size());
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(k + 1, recs[(size_t)k][1]);
        EXPECT_EQ(0, recs[(size_t)k][2]) << "begin";
        EXPECT_EQ(2, recs[(size_t)k + 6][2]) << "end";
    }
    Settle();
    EXPECT_EQ(Button("press", 1, Scr(2000, 8000)), zt::Describe(m_rec->Buttons()[0]));
}

// A DVTQYX key report on a side key: the key's word reaches the whiteboard
// software once, however long the key is held.
TEST_F(DvtService, QyxKeyReportSendsTheKeysWord)
{
    Settings s;
    s.sideKeys = true;
    Start(g_dvtModelDVTQYX, s);
    auto key = [&](int state) {
        Bytes b = KeyReport(state, SideKeyX(1), SideKeyY(1));
        m_board.QueueReport(zt::sim::Bytes(b.begin(), b.end()));
    };
    key(0xFF);
    key(0xFF);
    key(0xFF);
    key(0x00);
    EXPECT_TRUE(m_soft.WaitFor("save", 5000)) << m_svc.Output();
    EXPECT_FALSE(m_soft.WaitFor("save", 1500)) << "once";
    Settle();
    EXPECT_EQ(Strings{}, XEvents());
}

// DVT in split mode: right of the middle the peer's pointer, left of it the
// X pointer.
TEST_F(DvtService, DvtSplitWithAPeer)
{
    Start(g_dvtModelDVT);
    DualPeer peer;
    m_soft.Send("#ZT@StartDualSplit@" + std::to_string(peer.Port()));
    ASSERT_TRUE(peer.Accept(5000)) << m_svc.Output();
    const ScreenPoint r = Scr(26000, 16000), l = Scr(6000, 16000);
    ASSERT_GT(r.x, kScreenW / 2 + 3);
    Feed({D(26000, 16000), Up()});
    Feed({Up(), Up()});
    Feed({D(6000, 16000), Up()});
    Feed({Up(), Up()});
    ASSERT_TRUE(WaitButtons(2)) << m_svc.Output();
    Settle();
    EXPECT_EQ((Strings{Button("press", 1, l), Button("release", 1, l)}), [&] {
        Strings s;
        for (const zt::XRecEvent& e : m_rec->Buttons())
            s.push_back(zt::Describe(e));
        return s;
    }());
    std::vector<std::vector<int>> recs = peer.Drain(2000);
    ASSERT_GE(recs.size(), 3u);
    EXPECT_EQ((std::vector<int>{-1, -1, 0, r.x, r.y}), recs[1]) << "the peer's press";
    EXPECT_EQ(2, recs.back()[2]) << "and release";
}

} // namespace
} // namespace dvt
