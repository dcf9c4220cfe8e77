// The infrared frame end to end: the service binary attaches it by a
// configuration row, as a HID board and behind a serial bridge, both
// simulated through real libudev (umockdev); a private X server checked
// through XRecord, the whiteboard software's UDP port and a settings tool on
// the IPC server, all real.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "CompanionPeers.h"
#include "BoardSim.h"
#include "IrFixture.h"
#include "Pointer/Conversion.h"
#include "XRecorder.h"
#include "ZtTestEnv.h"

using namespace ir;
using IR = CZTBoardWorkIR;
using zt::sim::CBoardSim;

namespace {

using zt::SoftwarePort;

const int kScreenW = 1920, kScreenH = 1080;

// How the frame is attached: the Board0 row, how reports reach the service
// and how the frame answers the mode command.
class Line {
public:
    virtual ~Line() {}
    virtual bool Plug() = 0;
    virtual std::string Row() const = 0;
    virtual void Send(const Bytes& report) = 0;
    // Plays a capture of the HID frame with its timing; a serial frame sends
    // the same frame reports without the HID header.
    virtual bool Play(const std::string& path)
    {
        zt::sim::HidRecording rec;
        std::string err;
        if (!zt::sim::LoadHidRecording(path, &rec, &err))
            return false;
        uint64_t last = 0;
        for (const zt::sim::HidEvent& e : rec.events) {
            zt::SleepMs((int)((e.usec - last) / 1000));
            last = e.usec;
            Send(Bytes(e.data.end() - 16, e.data.end()));
        }
        return true;
    }
    // While answering, every mode command gets the "done" reply, so that the
    // start-up conversation ends at once.
    std::atomic<bool> m_answer{true};
};

class HidLine : public Line {
public:
    bool Plug() override
    {
        m_board.SetResponder([this](const zt::sim::Bytes& sent) {
            std::vector<zt::sim::Bytes> out;
            // The device layer puts its two header bytes (02 10) in front.
            if (m_answer && sent.size() == 18 && sent[0] == 0x02 && sent[1] == 0x10 && sent[4] == IR::CMD_MODE)
                out.push_back(Wrap(Reply(IR::REPLY_DONE)));
            return out;
        });
        return m_board.Plug(0x2207, 0x0007, "IR touch frame");
    }
    std::string Row() const override
    {
        return "<Board0 vid=\"2207\" pid=\"0007\" devtype=\"1\" boardtype=\"7\" baud=\"0\"/>";
    }
    void Send(const Bytes& report) override { m_board.QueueReport(Wrap(report)); }
    bool Play(const std::string& path) override { return m_board.PlayRecording(path) && m_board.WaitPlayed(30000); }

private:
    static zt::sim::Bytes Wrap(const Bytes& r)
    {
        zt::sim::Bytes b = {0x01, 0x10};
        b.insert(b.end(), r.begin(), r.end());
        return b;
    }
    CBoardSim m_board;
};

class SerialLine : public Line {
public:
    ~SerialLine() override
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Plug() override
    {
        zt::sim::SimOptions opt;
        opt.hid = false;
        opt.tty = "ttyUSB7";
        if (!m_board.Plug(0x10C4, 0xEA60, "CP2102 USB to UART Bridge Controller", opt))
            return false;
        m_fd = m_board.SerialFd();
        m_thread = std::thread([this] { Answer(); });
        return m_fd >= 0;
    }
    std::string Row() const override
    {
        return "<Board0 vid=\"10c4\" pid=\"ea60\" devtype=\"2\" boardtype=\"7\" baud=\"115200\"/>";
    }
    void Send(const Bytes& report) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        ASSERT_EQ((ssize_t)report.size(), write(m_fd, report.data(), report.size()));
    }

private:
    // The frame's side of the line: commands arrive as 16-byte frames.
    void Answer()
    {
        Bytes pending;
        while (!m_stop) {
            pollfd p = {m_fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            unsigned char buf[64];
            ssize_t n = read(m_fd, buf, sizeof buf);
            if (n <= 0)
                continue;
            pending.insert(pending.end(), buf, buf + n);
            while (pending.size() >= 16) {
                Bytes cmd(pending.begin(), pending.begin() + 16);
                pending.erase(pending.begin(), pending.begin() + 16);
                if (m_answer && cmd[0] == 0xEE && cmd[2] == IR::CMD_MODE)
                    Send(Reply(IR::REPLY_DONE));
            }
        }
    }
    CBoardSim m_board;
    int m_fd = -1;
    std::mutex m_lock;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

enum Transport { HID, SERIAL };

class IrService : public ::testing::TestWithParam<Transport> {
protected:
    void SetUp() override
    {
        m_x.reset(new zt::Xvfb(kScreenW, kScreenH));
        ASSERT_TRUE(m_x->Ok());
        m_dir.reset(new zt::WorkDir("ir_e2e"));
        ASSERT_EQ(0, chdir(m_dir->Path().c_str()));
        m_rec.reset(new zt::XRecorder());
        ASSERT_TRUE(m_rec->Ok());
        ASSERT_TRUE(m_soft.Ok());
        if (GetParam() == HID)
            m_line.reset(new HidLine);
        else
            m_line.reset(new SerialLine);
    }
    void TearDown() override
    {
        if (m_svc.Running())
            m_svc.Stop(SIGTERM);
        m_line.reset();
    }

    // Writes the settings, plugs the frame, starts the service and waits
    // until the worker reads reports and the board is announced.
    void Start(const DriverSet& d = DriverSet(), bool bWait = true)
    {
        std::string text = m_dir->ReadConfig();
        size_t begin = text.find("<ZTBoardWorkIR>");
        size_t end = text.find("</ZTBoardWorkIR>");
        std::string sec = text.substr(begin, end - begin);
        sec = std::regex_replace(sec, std::regex("<DriverSet [^/]*/>"),
                                 "<DriverSet VALUE1_T=\"" + std::to_string(d.value1) + "\" VALUE2_T=\"" +
                                     std::to_string(d.value2) + "\" GESTURE_T=\"" + std::to_string(d.gesture) +
                                     "\"/>");
        text = text.substr(0, begin) + sec + text.substr(end);
        text.insert(text.find("</Global>"), m_line->Row());
        m_dir->WriteConfig(text);
        std::string run = m_dir->Path() + "/NotTouch_Run";
        std::ofstream(run) << "#!/bin/sh\necho run >> '" << m_dir->Path() << "/nottouch-runs'\n";
        chmod(run.c_str(), 0755);

        ASSERT_TRUE(m_line->Plug());
        ASSERT_TRUE(m_svc.StartService(m_dir->Path()));
        if (bWait)
            Ready();
    }
    void Ready()
    {
        ASSERT_TRUE(m_svc.WaitForLine("**ZTLog**WorkBase::Entry()", 30000)) << m_svc.Output();
        ASSERT_TRUE(m_soft.WaitFor("#ZT@IsStart", 10000)) << m_svc.Output();
        ASSERT_TRUE(WaitNotTouchRuns(2)) << m_svc.Output();
        m_conv.reset(CreateConversion("ZTBoardWorkIR", "coordinate"));
        InitConversion(m_conv.get());
    }

    int NotTouchRuns()
    {
        std::ifstream in(m_dir->Path() + "/nottouch-runs");
        std::string l;
        int n = 0;
        while (std::getline(in, l))
            ++n;
        return n;
    }
    bool WaitNotTouchRuns(int n, int ms = 20000)
    {
        for (int t = 0; t < ms / 50; ++t) {
            if (NotTouchRuns() >= n)
                return true;
            zt::SleepMs(50);
        }
        return false;
    }

    // Where the X pointer goes for a report.
    std::string At(const Bytes& report)
    {
        CZTBoardWorkIR::Decoded d = CZTBoardWorkIR::Decode(report.data());
        BoardPoint b;
        b.x = d.x;
        b.y = d.y;
        ScreenPoint s = m_conv->Convert(&b);
        return "(" + std::to_string(s.x) + "," + std::to_string(s.y) + ")";
    }
    bool WaitButtons(size_t n, int ms = 10000)
    {
        return m_rec->WaitForButtons(n, ms);
    }

    std::unique_ptr<zt::Xvfb> m_x;
    std::unique_ptr<zt::WorkDir> m_dir;
    std::unique_ptr<zt::XRecorder> m_rec;
    std::unique_ptr<CConversionBase> m_conv;
    std::unique_ptr<Line> m_line;
    SoftwarePort m_soft;
    zt::ChildProcess m_svc;
};

TEST_P(IrService, PressDragReleaseAndAWord)
{
    DriverSet d;
    d.gesture = 1;
    d.value1 = 100;
    d.value2 = 300;
    Start(d);
    const Bytes first = Touch(IR::CODE_STROKE, 40, 40, 5);
    m_line->Send(first);
    m_line->Send(Touch(IR::CODE_STROKE, 50, 45, 5));
    m_line->Send(Touch(IR::CODE_STROKE, 60, 50, 5));
    m_line->Send(Touch(IR::CODE_RELEASE, 110, 110));
    ASSERT_TRUE(WaitButtons(2)) << zt::Describe(m_rec->Events()) << m_svc.Output();
    EXPECT_TRUE(m_soft.WaitFor("pend", 5000));
    zt::SleepMs(100);
    m_rec->Settle();
    std::vector<zt::XRecEvent> ev = m_rec->Events();
    ASSERT_GE(ev.size(), 3u);
    EXPECT_EQ("motion " + At(first), zt::Describe(ev[0]));
    EXPECT_EQ("press 1 " + At(first), zt::Describe(ev[1]));
    EXPECT_EQ(0u, zt::Describe(ev.back()).find("release 1"));
    EXPECT_EQ(2u, m_rec->Buttons().size()) << zt::Describe(m_rec->Events());
    EXPECT_EQ(0u, zt::QueryPointer().mask & 0x100);
}

TEST_P(IrService, SizeAdviseOverTheIpcServer)
{
    Start();
    zt::ChildProcess tool;
    ASSERT_TRUE(tool.Start({ZT_IPC_CLIENT, "4869", "DriversSet", "start:data", "wait:1", "stop:data", "disconnect"}));
    ASSERT_TRUE(tool.WaitForLine("start 1", 10000)) << tool.Output() << m_svc.Output();
    zt::SleepMs(200);
    m_line->Send(Touch(IR::CODE_STROKE, 40, 40, 7));
    m_line->Send(Touch(IR::CODE_STROKE, 41, 40, 9));
    m_line->Send(Touch(IR::CODE_RELEASE, 0, 0));
    // Only the stroke's first report: "7", as text.
    ASSERT_TRUE(tool.WaitForLine("advise data", 10000)) << tool.Output() << m_svc.Output();
    EXPECT_EQ(1, tool.CountLines("advise data 20 37000000")) << tool.Output();
    EXPECT_TRUE(tool.WaitForLine("waited 1", 10000)) << tool.Output();
}

TEST_P(IrService, SilenceThenReturn)
{
    Start();
    m_line->m_answer = false;
    ASSERT_TRUE(m_svc.WaitForLine("TIME_LIMIT", 20000)) << m_svc.Output();
    // The frame speaks again: its report is handled, then it is asked again.
    m_line->m_answer = true;
    m_line->Send(Touch(IR::CODE_STROKE, 40, 40));
    ASSERT_TRUE(WaitButtons(2)) << zt::Describe(m_rec->Events()) << m_svc.Output();
    ASSERT_TRUE(WaitNotTouchRuns(4)) << m_svc.Output();
    zt::SleepMs(100);
    m_rec->Settle();
    std::vector<zt::XRecEvent> b = m_rec->Buttons();
    ASSERT_EQ(2u, b.size());
    EXPECT_EQ("press 1 " + At(Touch(IR::CODE_STROKE, 40, 40)), zt::Describe(b[0]));
    EXPECT_EQ(0u, zt::Describe(b[1]).find("release 1"));
    EXPECT_EQ(2, m_svc.CountLines("DataHeadCheck():....1")) << m_svc.Output();
    // Back in use.
    m_line->Send(Touch(IR::CODE_STROKE, 60, 60));
    m_line->Send(Touch(IR::CODE_RELEASE, 0, 0));
    ASSERT_TRUE(WaitButtons(4)) << zt::Describe(m_rec->Events()) << m_svc.Output();
}

// A frame that never ends the start-up conversation holds neither the
// service nor the main thread: a settings tool is served meanwhile (its
// leaving asks the watcher, busy with the frame, for a rescan), and after
// the time limit the frame is used as it is.
TEST_P(IrService, AFrameThatNeverAnswersIsLeftAfterTheLimitAndTheServiceStaysResponsive)
{
    m_line->m_answer = false;
    Start(DriverSet(), false);
    ASSERT_TRUE(m_svc.WaitForLine("ggggggggg...", 20000)) << m_svc.Output();
    zt::ChildProcess tool;
    ASSERT_TRUE(tool.Start({ZT_IPC_CLIENT, "4869", "DriversSet", "disconnect"}));
    EXPECT_EQ(0, tool.Wait(10000)) << tool.Output();
    EXPECT_EQ(0u, tool.Output().find("connect 1\n")) << tool.Output();
    EXPECT_EQ(1, tool.CountLines("disconnect 1")) << tool.Output();
    // Served while the conversation still ran.
    EXPECT_EQ(0, m_svc.CountLines("**ZTLog**DataHeadCheck: no end from the frame")) << m_svc.Output();
    EXPECT_EQ(0, m_svc.CountLines("**ZTLog**WorkBase::Entry()")) << m_svc.Output();

    ASSERT_TRUE(m_svc.WaitForLine("**ZTLog**DataHeadCheck: no end from the frame after 5000 ms; carrying on", 20000))
        << m_svc.Output();
    Ready();
    m_line->Send(Touch(IR::CODE_STROKE, 40, 40));
    m_line->Send(Touch(IR::CODE_RELEASE, 0, 0));
    ASSERT_TRUE(WaitButtons(2)) << zt::Describe(m_rec->Events()) << m_svc.Output();
}

// The shipped recording: a pen tap, a finger drag and a palm held still.
TEST_P(IrService, TheShippedRecordingPlays)
{
    DriverSet d;
    d.gesture = 1;
    d.value1 = 50;
    d.value2 = 150;
    Start(d);
    ASSERT_TRUE(m_line->Play(zt::SourceDir() + "/tests/recordings/ir-demo.hidrec"));
    ASSERT_TRUE(WaitButtons(8)) << zt::Describe(m_rec->Events()) << m_svc.Output();
    EXPECT_TRUE(m_soft.WaitFor("pend", 5000));
    EXPECT_TRUE(m_soft.WaitFor("moue", 5000));
    EXPECT_TRUE(m_soft.WaitFor("earh", 5000));
    zt::SleepMs(300);
    m_rec->Settle();
    Strings buttons;
    for (const zt::XRecEvent& e : m_rec->Buttons())
        buttons.push_back(zt::Describe(e).substr(0, 9));
    Strings expected = {"press 1 (", "release 1", "press 1 (", "release 1", "press 1 (", "release 1",
                        "press 3 (", "release 3"};
    EXPECT_EQ(expected, buttons) << zt::Describe(m_rec->Events());
    EXPECT_EQ(0u, zt::QueryPointer().mask & (0x100 | 0x400));
}

INSTANTIATE_TEST_SUITE_P(Ir, IrService, ::testing::Values(HID, SERIAL),
                         [](const ::testing::TestParamInfo<Transport>& i) { return i.param == HID ? "Hid" : "SerialBridge"; });

} // namespace
