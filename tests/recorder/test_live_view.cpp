// The live view end to end: the service binary started with --debug beside
// a simulated multi-touch frame (umockdev), a private X server checked
// through XRecord and the whiteboard software's UDP port; a short pen stroke
// must show as its reports, its board points, the pointer requests the X
// server received and the word the software received, one line each. Without
// the switch none of these lines appears.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "BoardSim.h"
#include "CompanionPeers.h"
#include "Pointer/Conversion.h"
#include "XRecorder.h"
#include "ZezHarness.h"
#include "ZtTestEnv.h"

using namespace zez;
using Strings = std::vector<std::string>;

namespace {

// The IRQT frame: it sends its stroke words whether or not the software
// has said it runs, so a word reaches the port without a start dialogue.
const uint16_t kProduct = 0x1136;
const int kBoardType = 13;
const IRQModel& Model() { return g_irqModelIRQT; }

std::string Pt(const ScreenPoint& s) { return std::to_string(s.x) + "," + std::to_string(s.y); }

std::string HexOf(const Bytes& b)
{
    std::string s;
    char h[4];
    for (uint8_t v : b) {
        snprintf(h, sizeof h, " %02x", v);
        s += h;
    }
    return s;
}

class LiveView : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        m_x.reset(new zt::Xvfb(kScreenW, kScreenH));
        ASSERT_TRUE(m_x->Ok());
        m_dir.reset(new zt::WorkDir("live_view"));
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

    // Plugs the frame, starts the service (with --debug when asked) and
    // waits until the frame got its start command and the software port its
    // first message.
    void Start(bool debug)
    {
        Settings s;
        s.gesture = 1;
        s.value1 = 100;
        s.value2 = 300;
        m_dir->WriteConfig(ConfigText(s));
        std::string run = m_dir->Path() + "/run-software";
        std::ofstream(run) << "#!/bin/sh\n";
        chmod(run.c_str(), 0755);
        ASSERT_TRUE(m_board.Plug(0x1314, kProduct, "ZEZ touch frame"));
        std::vector<std::string> argv = {zt::ServiceBinary()};
        if (debug)
            argv.push_back("--debug");
        ASSERT_TRUE(m_svc.Start(argv, {{"ZTBOARD_WORKDIR", m_dir->Path()}, {"ZTBOARD_SOFTWARE_RUN", run}},
                                m_dir->Path()));
        bool sent = Model().bStartAsFeature ? m_board.WaitSentFeatures(1, 10000) : m_board.WaitSentReports(1, 10000);
        ASSERT_TRUE(sent) << m_svc.Output();
        ASSERT_TRUE(m_soft.WaitFor("#ZT@IsStart", 5000)) << m_svc.Output();
        m_conv.reset(CreateConversion("ZTBoardWorkIRQ", "coordinate"));
        InitConversion(m_conv.get());
    }
    ScreenPoint Screen(int x, int y)
    {
        BoardPoint b;
        b.x = x;
        b.y = y;
        return m_conv->Convert(&b);
    }
    Bytes Feed(std::vector<Contact> records)
    {
        int count = 0;
        for (const Contact& c : records)
            count += c.status == 7;
        int cb = Model().records == IRQRecordSource::FrameCount ? Model().nCountByte : -1;
        Bytes b = ReportOf(records, cb, count);
        m_board.QueueReport(zt::sim::Bytes(b.begin(), b.end()));
        return b;
    }
    // The service's lines "debug: <kind> +<time>s <rest>", as "<rest>";
    // every debug line must have that form.
    Strings DebugLines(const std::string& kind)
    {
        static const std::regex form("^debug: (report|contact|track|pointer|word) \\+[0-9]+\\.[0-9]{3}s (.*)$");
        Strings out;
        std::istringstream in(m_svc.Output());
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("debug:", 0) != 0)
                continue;
            std::smatch m;
            EXPECT_TRUE(std::regex_match(line, m, form)) << line;
            if (!m.empty() && m[1] == kind)
                out.push_back(m[2]);
        }
        return out;
    }

    std::unique_ptr<zt::Xvfb> m_x;
    std::unique_ptr<zt::WorkDir> m_dir;
    std::unique_ptr<zt::XRecorder> m_rec;
    std::unique_ptr<CConversionBase> m_conv;
    zt::SoftwarePort m_soft;
    zt::sim::CBoardSim m_board;
    zt::ChildProcess m_svc;
};

// Whether `want` appears in `have` in order (other entries may lie between).
bool InOrder(const Strings& want, const Strings& have)
{
    size_t i = 0;
    for (const std::string& h : have)
        if (i < want.size() && h == want[i])
            ++i;
    return i == want.size();
}

TEST_P(LiveView, AShortStrokeLineByLine)
{
    const bool debug = GetParam();
    Start(debug);
    // A pen-sized contact: held back for two reports, pressed on the third.
    std::vector<Bytes> fed;
    fed.push_back(Feed({Touch(8000, 8000, 5, 5)}));
    fed.push_back(Feed({Touch(8400, 8000, 5, 5)}));
    fed.push_back(Feed({Touch(8800, 8000, 5, 5)}));
    fed.push_back(Feed({Lift(8800, 8000)}));
    ASSERT_TRUE(m_rec->WaitFor(
        [](const std::vector<zt::XRecEvent>& ev) {
            size_t b = 0;
            for (const zt::XRecEvent& e : ev)
                b += e.type != 6;
            return b >= 2;
        },
        5000))
        << m_svc.Output();
    ASSERT_TRUE(m_soft.WaitFor("pend", 5000)) << m_svc.Output();
    zt::SleepMs(100);
    m_rec->Settle();
    const ScreenPoint a = Screen(8000, 8000), b = Screen(8400, 8000), c = Screen(8800, 8000);
    const Strings x = {"motion (" + Pt(a) + ")", "press 1 (" + Pt(a) + ")", "motion (" + Pt(b) + ")",
                       "motion (" + Pt(c) + ")", "release 1 (" + Pt(c) + ")"};
    Strings seen;
    for (const zt::XRecEvent& e : m_rec->Events())
        seen.push_back(zt::Describe(e));
    ASSERT_EQ(x, seen);

    if (!debug) {
        EXPECT_EQ(0, m_svc.CountLines("debug:")) << m_svc.Output();
        return;
    }
    Strings reports;
    for (const Bytes& r : fed)
        reports.push_back("board " + std::to_string(kBoardType) + " 64 bytes:" + HexOf(r));
    EXPECT_EQ(reports, DebugLines("report")) << m_svc.Output();
    const Strings contacts = {"board 8000,8000 screen " + Pt(a), "board 8400,8000 screen " + Pt(b),
                              "board 8800,8000 screen " + Pt(c)};
    EXPECT_TRUE(InOrder(contacts, DebugLines("contact"))) << m_svc.Output();
    // The requests the X server received, as the service made them.
    const Strings pointer = {"motion " + Pt(a), "press 1 at " + Pt(a), "motion " + Pt(b), "motion " + Pt(c),
                             "release 1 at " + Pt(c)};
    EXPECT_EQ(pointer, DebugLines("pointer")) << m_svc.Output();
    EXPECT_TRUE(InOrder({"#ZT@Connect@StyleIRQ", "#ZT@IsStart", "pend"}, DebugLines("word"))) << m_svc.Output();

    // Each line is printed as it happens: a report's line comes before the
    // pointer request it causes.
    const std::string out = m_svc.Output();
    EXPECT_LT(out.find("debug: report"), out.find("debug: pointer")) << out;
}

INSTANTIATE_TEST_SUITE_P(Service, LiveView, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Debug" : "Quiet"; });

} // namespace
