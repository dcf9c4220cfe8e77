// The IRX, IRHKC and UI boards end to end: the service binary finds a
// simulated board attached by a Board0 row with the board's code, runs its
// worker over real hidapi and drives a private X server.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "BoardSim.h"
#include "XRecorder.h"
#include "ZtTestEnv.h"

namespace {

using Strings = std::vector<std::string>;
using zt::sim::Bytes;

// Packs the low 16 bits of v low byte first, so 12000 (0x2EE0) becomes {0xE0, 0x2E}.
Bytes Le(int v) { return {(uint8_t)(v & 0xFF), (uint8_t)((v >> 8) & 0xFF)}; }

// Builds a 64-byte IRX report with id 5 in byte 0, status 7 when down or 0 when up in byte 1, and
// contact id 1 in byte 2. x sits in bytes 3-4 and y in bytes 5-6, bytes 7 and 9 hold 20, and every
// other byte is zero.
Bytes Irx(bool down, int x, int y)
{
    Bytes b(64, 0);
    b[0] = 5;
    b[1] = down ? 7 : 0;
    b[2] = 1;
    Bytes v = Le(x), w = Le(y);
    b[3] = v[0], b[4] = v[1], b[5] = w[0], b[6] = w[1];
    b[7] = b[9] = 20;
    return b;
}

// Builds a 7-byte IRHKC report: id 1, status 1 when down or 0 when up, x and y little-endian, and
// a trailing zero.
Bytes Irhkc(bool down, int x, int y)
{
    Bytes v = Le(x), w = Le(y);
    return {1, (uint8_t)(down ? 1 : 0), v[0], v[1], w[0], w[1], 0};
}

// The raw pair (A, B) the UI board reports for a board point.
Bytes Ui(bool down, int x, int y)
{
    // x = 12000 and y = 16000 give r = 20000 and t ≈ 0.1419, so A = 19799 and B = 2828 + 0x4000 =
    // 19212.
    double r = std::hypot((double)x, (double)y);
    double t = 0.7853975 - std::atan2((double)x, (double)y);
    Bytes a = Le((int)std::lround(r * std::cos(t))), b = Le((int)std::lround(r * std::sin(t)) + 0x4000);
    // Report id 3, A, B, a zero, then 0x60 for down or 0x61 for up, and 0xFF.
    return {3, a[0], a[1], b[0], b[1], 0, (uint8_t)(down ? 0x60 : 0x61), 0xFF};
}

// One parameter row: nCode becomes the boardtype written into the configuration, and pid is both
// the config row's pid and the simulated USB pid. bStartCommand says whether the service must send
// the board a start report after its worker starts.
struct Board {
    const char* pName;
    int nCode;
    uint16_t pid;
    Bytes (*report)(bool down, int x, int y);
    bool bStartCommand;
};

// IRX and IRXD share the Irx report builder under different codes and pids; only the UI row
// expects no start report.
const Board kBoards[] = {
    {"IRX", 10, 0x0110, Irx, true},
    {"IRXD", 11, 0x0111, Irx, true},
    {"IRHKC", 27, 0x0127, Irhkc, true},
    {"UI", 16, 0x0116, Ui, false},
};

// Lets gtest print a Board by name in failure messages, and BoardName gives each instance its
// suffix.
void PrintTo(const Board& b, std::ostream* os) { *os << b.pName; }
std::string BoardName(const ::testing::TestParamInfo<Board>& i) { return i.param.pName; }

class FrameService : public ::testing::TestWithParam<Board> {
protected:
    void SetUp() override
    {
        m_x.reset(new zt::Xvfb(1920, 1080));
        ASSERT_TRUE(m_x->Ok());
        m_dir.reset(new zt::WorkDir("frames_e2e"));
        m_rec.reset(new zt::XRecorder());
        ASSERT_TRUE(m_rec->Ok());
    }
    void TearDown() override
    {
        // The service may already have stopped, for example after a failed start.
        if (m_svc.Running())
            m_svc.Stop(SIGTERM);
    }

    // Copies the shipped configuration and adds one Board0 row before the closing Global tag, with
    // vid 2207, the pid as four lowercase hex digits and the board's code. For IRHKC that is pid
    // "0127" and boardtype "27". It then plugs the simulated board, starts the service and waits
    // for the worker to be created.
    void Start()
    {
        const Board& b = GetParam();
        std::ifstream in(zt::SourceDir() + "/Config/config.xml", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        char pid[8];
        snprintf(pid, sizeof pid, "%04x", b.pid);
        text.insert(text.find("</Global>"), std::string("<Board0 vid=\"2207\" pid=\"") + pid +
                                                "\" devtype=\"1\" boardtype=\"" + std::to_string(b.nCode) +
                                                "\" baud=\"0\"/>");
        m_dir->WriteConfig(text);
        ASSERT_TRUE(m_board.Plug(0x2207, b.pid, b.pName));
        ASSERT_TRUE(m_svc.StartService(m_dir->Path()));
        // The CreateWorkThread log line carrying the code shows the service made a worker for this
        // board type.
        ASSERT_TRUE(m_svc.WaitForLine("**ZTLog**CreateWorkThread>>" + std::to_string(b.nCode), 15000))
            << m_svc.Output();
        if (b.bStartCommand) {
            ASSERT_TRUE(m_board.WaitSentReports(1, 10000)) << m_svc.Output();
            Bytes start = m_board.SentReports().front();
            ASSERT_GE(start.size(), 4u);
            // Only the first four bytes of the first report sent to the board are checked; the
            // rest may vary.
            EXPECT_EQ((Bytes{0x06, 0x01, 0x01, 0x1F}), Bytes(start.begin(), start.begin() + 4));
        }
    }

    // The report goes through the simulated device, so the service reads it over hidapi like real
    // input.
    void Feed(bool down, int x, int y) { m_board.QueueReport(GetParam().report(down, x, y)); }

    Strings Buttons()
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
    zt::sim::CBoardSim m_board;
    zt::ChildProcess m_svc;
};

// Also false when s is shorter than p.
bool StartsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// Eight down reports move x from 12000 to 15500 in steps of 500, followed by one up report.
// Together they must give exactly one press and one release.
TEST_P(FrameService, AStrokePressesDragsAndLifts)
{
    Start();
    for (int i = 0; i < 8; ++i)
        Feed(true, 12000 + 500 * i, 16000);
    Feed(false, 15500, 16000);
    ASSERT_TRUE(WaitButtons(2)) << m_svc.Output();
    m_rec->Settle();
    Strings b = Buttons();
    ASSERT_EQ(2u, b.size()) << zt::Describe(m_rec->Events());
    EXPECT_TRUE(StartsWith(b[0], "press 1")) << b[0];
    EXPECT_TRUE(StartsWith(b[1], "release 1")) << b[1];
    // The UI board takes no start report, so nothing at all may have been written to it.
    if (!GetParam().bStartCommand) {
        EXPECT_TRUE(m_board.SentReports().empty());
    }
}

// After the first press the device vanishes with the contact still down. The service must release
// the button itself and keep running.
TEST_P(FrameService, UnplugWithAContactDownReleases)
{
    Start();
    for (int i = 0; i < 5; ++i)
        Feed(true, 12000 + 500 * i, 16000);
    ASSERT_TRUE(WaitButtons(1)) << m_svc.Output();
    ASSERT_TRUE(m_board.Unplug());
    ASSERT_TRUE(WaitButtons(2)) << zt::Describe(m_rec->Events()) << m_svc.Output();
    Strings b = Buttons();
    EXPECT_TRUE(StartsWith(b.back(), "release 1")) << b.back();
    EXPECT_TRUE(m_svc.Running());
}

// One instance per row of kBoards, named after the board.
INSTANTIATE_TEST_SUITE_P(Frames, FrameService, ::testing::ValuesIn(kBoards), BoardName);

// The UI board never announces itself off line, however long it is silent.
class UiService : public FrameService {};

TEST_P(UiService, SilenceIsNoOfflineNotice)
{
    Start();
    // The first report of all lies far from the filter's starting B: refused.
    for (int i = 0; i < 3; ++i)
        Feed(true, 12000, 16000);
    Feed(false, 12000, 16000);
    ASSERT_TRUE(WaitButtons(2)) << m_svc.Output();
    // Six seconds of silence after the stroke; no TIME_LIMIT line may appear in the service's
    // output.
    zt::SleepMs(6000);
    EXPECT_EQ(0, m_svc.CountLines("TIME_LIMIT")) << m_svc.Output();
}

INSTANTIATE_TEST_SUITE_P(Ui, UiService, ::testing::Values(kBoards[3]), BoardName);

} // namespace
