// The camera board end to end: the service binary, a simulated USB camera
// attached by a configuration row and found in video4linux, a private X
// server checked through XRecord, the whiteboard software's UDP port and a
// calibration and camera viewer tool on the IPC port, all real.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CompanionPeers.h"
#include "CamFrames.h"
#include "CommTestUtil.h"
#include "Pointer/Conversion.h"
#include "VideoSim.h"
#include "XRecorder.h"
#include "ZtTestEnv.h"

namespace {

using zt::DualPeer;
using zt::SoftwarePort;

using Strings = std::vector<std::string>;
using ztcomm::RawIpcClient;
using zt::sim::CamPicture;
using zt::sim::CamSequence;
using zt::sim::CamSpot;

const int kScreenW = 1920, kScreenH = 1080;
const int kIpcPort = 4869;
// Start-up of the vision: exposure steps and the background, with margin.
const uint64_t kSetUpFrames = 300;

// Frames of pictures: each step a set of 5 x 5 pen spots (top left corners)
// shown for a number of frames.
struct Step {
    std::vector<std::pair<int, int>> pens;
    int frames;
};

CamSequence Frames(const std::vector<Step>& steps)
{
    CamSequence seq;
    for (const Step& s : steps) {
        CamPicture pic;
        for (const auto& p : s.pens)
            pic.spots.push_back(CamSpot{p.first, p.second, 5, 5, 255});
        seq.Add(pic, s.frames);
    }
    return seq;
}

// A blink of the pen's light: on, off, on, ... frame counts at (x, y).
std::vector<Step> Blink(int x, int y, std::initializer_list<int> periods)
{
    std::vector<Step> out;
    bool on = true;
    for (int n : periods) {
        out.push_back(on ? Step{{{x, y}}, n} : Step{{}, n});
        on = !on;
    }
    out.push_back(Step{{}, 40});
    return out;
}

class LtService : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_x.reset(new zt::Xvfb(kScreenW, kScreenH));
        ASSERT_TRUE(m_x->Ok());
        m_dir.reset(new zt::WorkDir("lt_e2e"));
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

    // The shipped settings with a camera calibration and the camera's row.
    std::string Config()
    {
        std::ifstream in(zt::SourceDir() + "/Config/config.xml", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string cfg = ss.str();
        size_t c = cfg.find("<coordinate", cfg.find("<ZTBoardWorkLT>"));
        cfg.replace(c, cfg.find("/>", c) + 2 - c,
                    "<coordinate dotNum=\"4\" dot0=\"(400.0,300.0)\" dot1=\"(400.0,2100.0)\" "
                    "dot2=\"(2800.0,300.0)\" dot3=\"(2800.0,2100.0)\"/>");
        cfg.insert(cfg.find("</Global>"),
                   "<Board0 vid=\"1314\" pid=\"0C45\" devtype=\"3\" boardtype=\"17\" baud=\"0\"/>");
        return cfg;
    }

    // Plugs the camera showing a dark surface, starts the service and waits
    // until the vision has set the camera up.
    void Start()
    {
        m_dir->WriteConfig(Config());
        ASSERT_TRUE(m_cam.Plug(Frames({Step{{}, 1}})));
        ASSERT_TRUE(m_svc.StartService(m_dir->Path()));
        ASSERT_TRUE(m_soft.WaitFor("#ZT@IsStart", 10000)) << m_svc.Output();
        ASSERT_TRUE(m_cam.WaitFrames(kSetUpFrames, 30000)) << m_svc.Output();
        m_conv.reset(CreateConversion("ZTBoardWorkLT", "coordinate"));
        InitConversion(m_conv.get());
        ASSERT_EQ(kScreenW, m_conv->m_nScreenWidth);
    }

    // Screen point of a pen spot whose top left corner is camera pixel (x, y).
    std::string At(int x, int y)
    {
        BoardPoint b;
        b.x = 10 * (x + 2);
        b.y = 10 * (y + 2);
        int s[2] = {-1, -1};
        EXPECT_TRUE(m_conv->ConvertPoint(&b, s));
        return "(" + std::to_string(s[0]) + "," + std::to_string(s[1]) + ")";
    }
    Strings Buttons()
    {
        return zt::DescribeEach(m_rec->Buttons());
    }
    bool WaitButtons(size_t n, int ms = 10000)
    {
        return m_rec->WaitForButtons(n, ms);
    }
    bool ButtonDown() { return (zt::QueryPointer().mask & 0x100) != 0; }

    std::unique_ptr<zt::Xvfb> m_x;
    std::unique_ptr<zt::WorkDir> m_dir;
    std::unique_ptr<zt::XRecorder> m_rec;
    std::unique_ptr<CConversionBase> m_conv;
    SoftwarePort m_soft;
    zt::sim::CVideoSim m_cam;
    zt::ChildProcess m_svc;
};

TEST_F(LtService, TheCameraIsFoundSetUpAndAPenPressesDragsAndLifts)
{
    Start();
    EXPECT_EQ(1, m_svc.CountLines("**ZTLog**CreateWorkThread>>17")) << m_svc.Output();
    // The vision tuned the camera at start: the exposure control was written.
    bool exposure = false;
    for (const zt::sim::ControlSet& c : m_cam.Controls())
        exposure = exposure || c.id == 0x009a0902;
    EXPECT_TRUE(exposure);

    m_cam.SetFrames(Frames({{{{100, 80}}, 5}, {{{110, 85}}, 5}, {{{120, 90}}, 5}, {{}, 30}}));
    ASSERT_TRUE(WaitButtons(2)) << zt::Describe(m_rec->Events()) << m_svc.Output();
    Strings b = Buttons();
    ASSERT_EQ(2u, b.size());
    EXPECT_EQ("press 1 " + At(100, 80), b[0]);
    EXPECT_EQ(0u, b[1].rfind("release 1", 0)) << b[1];
    // The drag moved the pointer on towards the last point.
    bool moved = false;
    for (const zt::XRecEvent& e : m_rec->Events())
        moved = moved || (e.type == 6 && e.x > 0 && zt::Describe(e).find(At(100, 80)) == std::string::npos);
    EXPECT_TRUE(moved) << zt::Describe(m_rec->Events());
    EXPECT_FALSE(ButtonDown());
}

TEST_F(LtService, TwoPensDriveThePointerAtTheirMidpoint)
{
    Start();
    m_cam.SetFrames(Frames({{{{60, 80}, {200, 160}}, 10}, {{}, 30}}));
    ASSERT_TRUE(WaitButtons(2)) << zt::Describe(m_rec->Events()) << m_svc.Output();
    EXPECT_EQ("press 1 " + At(130, 120), Buttons()[0]);
}

TEST_F(LtService, TheButtonPatternsSendTheirDefaultWords)
{
    Start();
    m_cam.SetFrames(Frames(Blink(160, 120, {4, 4, 4, 8, 4})));
    Strings seen;
    EXPECT_TRUE(m_soft.WaitFor("elfc", 10000, &seen)) << m_svc.Output();
    m_cam.SetFrames(Frames(Blink(160, 120, {3, 3, 3, 12, 3})));
    EXPECT_TRUE(m_soft.WaitFor("elbc", 10000, &seen)) << m_svc.Output();
}

TEST_F(LtService, UnpluggedWithAPenDownNothingStaysPressed)
{
    Start();
    m_cam.SetFrames(Frames({{{{160, 120}}, 1}}));  // the pen stays
    ASSERT_TRUE(WaitButtons(1)) << m_svc.Output();
    EXPECT_TRUE(ButtonDown());
    ASSERT_TRUE(m_cam.Unplug());
    EXPECT_TRUE(WaitButtons(2)) << zt::Describe(m_rec->Events()) << m_svc.Output();
    EXPECT_FALSE(ButtonDown());
    EXPECT_TRUE(m_svc.Running());
}

TEST_F(LtService, ACameraThatStallsWithAPenDownReleasesIt)
{
    Start();
    m_cam.SetFrames(Frames({{{{160, 120}}, 1}}));
    ASSERT_TRUE(WaitButtons(1)) << m_svc.Output();
    m_cam.SetStalled(true);
    EXPECT_TRUE(WaitButtons(2)) << zt::Describe(m_rec->Events()) << m_svc.Output();
    EXPECT_FALSE(ButtonDown());
}

TEST_F(LtService, CalibrationSearchesTheWholePictureAndThenTheCalibratedPart)
{
    Start();
    ASSERT_TRUE(zt::WaitForTcpPort(kIpcPort)) << m_svc.Output();
    RawIpcClient tool(nullptr);
    ASSERT_EQ(RawIpcClient::IPC_CONNECT, tool.Connect(kIpcPort, "Orient"));
    ASSERT_EQ(RawIpcClient::IPC_ADVISE_START, tool.StartAdvise("4"));
    ASSERT_TRUE(m_svc.WaitForLine("**ZTLog**camera search area 320 0 0 240")) << m_svc.Output();

    // Four points, the pen lifted between them: each is advised "fin".
    const int pts[4][2] = {{60, 40}, {60, 190}, {250, 40}, {250, 190}};
    for (const auto& p : pts) {
        m_cam.SetFrames(Frames({{{{p[0], p[1]}}, 40}, {{}, 20}}));
        RawIpcClient::Msg m = tool.Next(10000);
        ASSERT_EQ(RawIpcClient::IPC_ADVISE, m.code) << m_svc.Output();
        EXPECT_EQ(std::string("fin\0", 4), m.data);
        m_cam.WaitFrames(m_cam.FramesDelivered() + 25, 5000);
    }
    // The search is limited again, to the calibrated points and a margin.
    std::string line;
    for (int i = 0; i < 100 && line.empty(); ++i) {
        std::istringstream out(m_svc.Output());
        for (std::string l; std::getline(out, l);)
            if (l.find("camera search area") != std::string::npos)
                line = l;
        if (line.find("320 0 0 240") != std::string::npos)
            line.clear();
        zt::SleepMs(50);
    }
    int r = 0, l = 0, t = 0, b = 0;
    ASSERT_EQ(4, sscanf(line.c_str() + line.find("area"), "area %d %d %d %d", &r, &l, &t, &b)) << line;
    EXPECT_TRUE(l <= 62 && r >= 252 && t <= 42 && b >= 192) << line;
    EXPECT_TRUE(l > 0 || r < 320 || t > 0 || b < 240) << line;
}

// Dual-full: the whiteboard software names the peer's port; the first pen
// drives the X pointer, the second goes to the peer, and both end when the
// pens go.
TEST_F(LtService, DualFullHandsTheSecondPenToThePeer)
{
    Start();
    DualPeer peer;
    m_soft.Send("#ZT@StartDual@" + std::to_string(peer.Port()));
    ASSERT_TRUE(peer.Accept(5000)) << m_svc.Output();
    m_cam.SetFrames(Frames({{{{60, 80}, {240, 160}}, 10}, {{}, 30}}));
    ASSERT_TRUE(WaitButtons(2)) << zt::Describe(m_rec->Events()) << m_svc.Output();
    EXPECT_EQ("press 1 " + At(60, 80), Buttons()[0]);
    std::vector<std::vector<int>> recs = peer.Drain(2000);
    // The peer's pointer: moved there, pressed, held while the pen stays,
    // lifted when it goes.
    ASSERT_GE(recs.size(), 3u) << m_svc.Output();
    const std::string second = At(240, 160);
    for (const auto& r : recs)
        EXPECT_EQ(second, "(" + std::to_string(r[3]) + "," + std::to_string(r[4]) + ")");
    EXPECT_EQ(1, recs.front()[2]);
    EXPECT_EQ(0, recs[1][2]);
    EXPECT_EQ(2, recs.back()[2]);
    EXPECT_FALSE(ButtonDown());
}

// Dual-split: a pen on the left half drives the X pointer, one on the right
// half the peer's; both are released when the pens go.
TEST_F(LtService, DualSplitGivesEachHalfItsPointer)
{
    Start();
    DualPeer peer;
    m_soft.Send("#ZT@StartDualSplit@" + std::to_string(peer.Port()));
    ASSERT_TRUE(peer.Accept(5000)) << m_svc.Output();
    m_cam.SetFrames(Frames({{{{60, 80}, {240, 160}}, 10}, {{}, 30}}));
    ASSERT_TRUE(WaitButtons(2)) << zt::Describe(m_rec->Events()) << m_svc.Output();
    Strings b = Buttons();
    EXPECT_EQ("press 1 " + At(60, 80), b[0]);
    EXPECT_EQ(0u, b[1].rfind("release 1", 0)) << b[1];
    std::vector<std::vector<int>> recs = peer.Drain(2000);
    ASSERT_GE(recs.size(), 2u) << m_svc.Output();
    bool pressed = false;
    for (const auto& r : recs)
        pressed = pressed || (r[2] == 0 && "(" + std::to_string(r[3]) + "," + std::to_string(r[4]) + ")" == At(240, 160));
    EXPECT_TRUE(pressed) << "the peer's press at the right pen";
    EXPECT_EQ(2, recs.back()[2]) << "and its release";
    EXPECT_FALSE(ButtonDown());
}

TEST_F(LtService, TheCameraViewerClosesTheCameraAndTheRescanOpensItAgain)
{
    Start();
    ASSERT_TRUE(zt::WaitForTcpPort(kIpcPort)) << m_svc.Output();
    {
        RawIpcClient viewer(nullptr);
        ASSERT_EQ(RawIpcClient::IPC_CONNECT, viewer.Connect(kIpcPort, "CAMVIEWER", "127.0.0.1", 15000));
        // The camera is free for the viewer: the stream stopped.
        for (int i = 0; i < 200 && m_cam.IsStreaming(); ++i)
            zt::SleepMs(20);
        EXPECT_FALSE(m_cam.IsStreaming()) << m_svc.Output();
        viewer.Disconnect();
    }
    // The rescan finds the camera again and a new worker starts it.
    ASSERT_TRUE(m_cam.WaitStreamStarts(2, 15000)) << m_svc.Output();
    for (int i = 0; i < 250 && m_svc.CountLines("m_strWorkType: ZTBoardWorkLT") < 2; ++i)
        zt::SleepMs(20);
    EXPECT_EQ(2, m_svc.CountLines("m_strWorkType: ZTBoardWorkLT")) << m_svc.Output();
    m_cam.SetFrames(Frames({Step{{}, 1}}));
    m_cam.WaitFrames(m_cam.FramesDelivered() + kSetUpFrames, 30000);
    m_cam.SetFrames(Frames({{{{160, 120}}, 10}, {{}, 30}}));
    ASSERT_TRUE(WaitButtons(2)) << zt::Describe(m_rec->Events()) << m_svc.Output();
    EXPECT_EQ("press 1 " + At(160, 120), Buttons()[0]);
}

} // namespace
