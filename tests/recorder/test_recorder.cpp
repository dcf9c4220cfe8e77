// ztrecord, the program, against simulated boards (umockdev): a capture is
// played into a board, recorded by ztrecord running as a child process, and
// the recording is read back with the simulator's own parser and played
// again; a serial bridge is fed bytes on its line; bad sources and options
// end with a message and a failing status; a signal ends a recording with
// the file complete.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BoardSim.h"
#include "Recorder.h"
#include "ZtTestEnv.h"

namespace {

using zt::sim::Bytes;
using zt::sim::CBoardSim;
using zt::sim::HidEvent;
using zt::sim::HidRecording;

// Recorded times may lag the played ones by the machine's load; the gaps of
// the captures below are several times larger.
const uint64_t kToleranceUs = 150000;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

Bytes Report(uint8_t id, size_t len, uint8_t seed)
{
    Bytes b(len);
    b[0] = id;
    for (size_t i = 1; i < len; ++i)
        b[i] = (uint8_t)(seed + i * 7);
    return b;
}

// A capture unlike the simulator's defaults: its own name, descriptor and
// report lengths, and gaps from 10 ms to half a second.
HidRecording Capture()
{
    HidRecording r;
    r.name = "Recorded frame";
    r.vendor = 0x1314;
    r.product = 0x1104;
    r.descriptor = {0x06, 0x01, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x15, 0x00, 0x26,
                    0xFF, 0x00, 0x75, 0x08, 0x95, 0x3F, 0x09, 0x01, 0x81, 0x02, 0xC0};
    const uint64_t at[] = {0, 10000, 400000, 410000, 900000, 1400000};
    for (size_t i = 0; i < sizeof at / sizeof at[0]; ++i)
        r.events.push_back(HidEvent{at[i], Report(0x01, i % 2 ? 8 : 64, (uint8_t)(i * 31))});
    return r;
}

class Recorder : public ::testing::Test {
protected:
    void SetUp() override { m_dir.reset(new zt::WorkDir("recorder")); }
    void TearDown() override
    {
        if (m_rec.Running())
            m_rec.Stop(SIGKILL);
    }

    // Settings with board rows in section Global.
    void AddRows(const std::string& rows)
    {
        std::string text = m_dir->ReadConfig();
        text.insert(text.find("</Global>"), rows);
        m_dir->WriteConfig(text);
    }
    std::string Output() const { return m_dir->Path() + "/recording.txt"; }

    // Starts ztrecord with the working directory's settings; waits until it
    // records when it is expected to.
    bool StartRecorder(std::vector<std::string> args, bool waitRecording = true)
    {
        std::vector<std::string> argv = {ZT_RECORD_BIN, "--config", m_dir->ConfigPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        if (!m_rec.Start(argv))
            return false;
        return !waitRecording || m_rec.WaitForLine("ztrecord: recording", 10000);
    }
    // Plays a capture into the plugged board and waits until it was read.
    void Play(const HidRecording& r)
    {
        ASSERT_TRUE(m_board.PlayRecording(r, 1.0));
        ASSERT_TRUE(m_board.WaitPlayed(10000));
        ASSERT_TRUE(m_board.WaitDrained(5000));
    }
    HidRecording Load(const std::string& path)
    {
        HidRecording r;
        std::string err;
        EXPECT_TRUE(zt::sim::LoadHidRecording(path, &r, &err)) << err << "\n" << ReadFile(path);
        return r;
    }

    std::unique_ptr<zt::WorkDir> m_dir;
    CBoardSim m_board;
    zt::ChildProcess m_rec;
};

void ExpectSameReports(const HidRecording& played, const HidRecording& recorded)
{
    EXPECT_EQ(played.name, recorded.name);
    EXPECT_EQ(played.vendor, recorded.vendor);
    EXPECT_EQ(played.product, recorded.product);
    EXPECT_EQ(played.descriptor, recorded.descriptor);
    ASSERT_EQ(played.events.size(), recorded.events.size());
    for (size_t i = 0; i < played.events.size(); ++i) {
        EXPECT_EQ(played.events[i].data, recorded.events[i].data) << "report " << i;
        uint64_t want = played.events[i].usec - played.events[0].usec, got = recorded.events[i].usec;
        EXPECT_LT(got > want ? got - want : want - got, kToleranceUs)
            << "report " << i << " played at " << want << " us, recorded at " << got << " us";
    }
}

// Recorded beside nothing else, ended by Ctrl-C; the recording played into
// a new board and recorded again, ended by the board's unplug.
TEST_F(Recorder, HidRecordingReplaysToTheSameReports)
{
    const HidRecording capture = Capture();
    zt::sim::SimOptions opt;
    opt.descriptor = capture.descriptor;
    ASSERT_TRUE(m_board.Plug(capture.vendor, capture.product, capture.name, opt));
    ASSERT_TRUE(StartRecorder({"-o", Output()})) << m_rec.Output();
    EXPECT_EQ(1, m_rec.CountLines("(1314:1104 \"Recorded frame\", board type 12)")) << m_rec.Output();
    Play(capture);
    zt::SleepMs(100);
    EXPECT_EQ(0, ExitCode(m_rec.Stop(SIGINT))) << m_rec.Output();
    EXPECT_EQ(1, m_rec.CountLines("ztrecord: 6 reports, 216 bytes in ")) << m_rec.Output();
    HidRecording first = Load(Output());
    ExpectSameReports(capture, first);
    // Read-only: the board was never written to.
    EXPECT_TRUE(m_board.SentReports().empty());
    EXPECT_TRUE(m_board.SentFeatures().empty());

    ASSERT_TRUE(m_board.Unplug());
    opt.descriptor = first.descriptor;
    ASSERT_TRUE(m_board.Plug(first.vendor, first.product, first.name, opt));
    ASSERT_TRUE(StartRecorder({"-o", Output() + ".2"})) << m_rec.Output();
    Play(first);
    zt::SleepMs(100);
    ASSERT_TRUE(m_board.Unplug());
    EXPECT_EQ(0, ExitCode(m_rec.Wait(5000))) << m_rec.Output();
    EXPECT_EQ(1, m_rec.CountLines("(board gone")) << m_rec.Output();
    ExpectSameReports(capture, Load(Output() + ".2"));
}

// A board the service knows only by a row of its settings, and a node named
// on the command line, are recorded alike.
TEST_F(Recorder, BoardsOfSettingsRowsAndNamedNodes)
{
    AddRows("<Board0 vid=\"2207\" pid=\"0001\" devtype=\"1\" boardtype=\"7\" baud=\"0\"/>");
    ASSERT_TRUE(m_board.Plug(0x2207, 0x0001, "Row frame"));
    // --find names the board the service would take, and records nothing.
    ASSERT_TRUE(StartRecorder({"--find"}, false)) << m_rec.Output();
    EXPECT_EQ(0, ExitCode(m_rec.Wait(5000))) << m_rec.Output();
    EXPECT_EQ(1, m_rec.CountLines(m_board.DevNode() + " 2207:0001 board 7")) << m_rec.Output();
    ASSERT_TRUE(StartRecorder({"-o", Output()})) << m_rec.Output();
    EXPECT_EQ(1, m_rec.CountLines("(2207:0001 \"Row frame\", board type 7)")) << m_rec.Output();
    m_board.QueueReport({0x02, 0xAA, 0x55});
    ASSERT_TRUE(m_board.WaitDrained(5000));
    zt::SleepMs(100);
    EXPECT_EQ(0, ExitCode(m_rec.Stop(SIGINT))) << m_rec.Output();
    HidRecording r = Load(Output());
    ASSERT_EQ(1u, r.events.size());
    EXPECT_EQ((Bytes{0x02, 0xAA, 0x55}), r.events[0].data);
    EXPECT_EQ(0x2207u, r.vendor);

    ASSERT_TRUE(StartRecorder({"--hidraw", m_board.DevNode(), "-o", Output()})) << m_rec.Output();
    m_board.QueueReport({0x03, 0x01});
    ASSERT_TRUE(m_board.WaitDrained(5000));
    zt::SleepMs(100);
    EXPECT_EQ(0, ExitCode(m_rec.Stop(SIGTERM))) << m_rec.Output();
    r = Load(Output());
    ASSERT_EQ(1u, r.events.size());
    EXPECT_EQ((Bytes{0x03, 0x01}), r.events[0].data);
    EXPECT_EQ("Row frame", r.name);
}

// ---------------------------------------------------------------- serial

struct SerialCase {
    const char* what;
    bool byRow;  // found through a Board row; else named with --tty
};

void PrintTo(const SerialCase& c, std::ostream* os) { *os << c.what; }

class SerialRecorder : public Recorder, public ::testing::WithParamInterface<SerialCase> {};

// Bursts written on the bridge's line come back as the same byte stream,
// each burst starting in a chunk at its time, with the row's line speed.
TEST_P(SerialRecorder, LineBytesComeBackWithTheirTimes)
{
    zt::sim::SimOptions opt;
    opt.hid = false;
    opt.tty = "ttyUSB0";
    AddRows("<Board0 vid=\"10c4\" pid=\"ea60\" devtype=\"2\" boardtype=\"7\" baud=\"115200\"/>");
    ASSERT_TRUE(m_board.Plug(0x10C4, 0xEA60, "Serial bridge", opt));
    std::vector<std::string> args = {"-o", Output()};
    if (!GetParam().byRow)
        args = {"--tty", m_board.DevNode(), "--baud", "115200", "-o", Output()};
    struct termios before;
    ASSERT_EQ(0, tcgetattr(m_board.SerialFd(), &before));
    ASSERT_NE(B115200, cfgetispeed(&before));
    ASSERT_TRUE(StartRecorder(args)) << m_rec.Output();
    EXPECT_EQ(1, m_rec.CountLines("at 115200 baud; the service must not run meanwhile")) << m_rec.Output();
    // The line as the service sets it, while recording.
    struct termios during;
    ASSERT_EQ(0, tcgetattr(m_board.SerialFd(), &during));
    EXPECT_EQ(B115200, cfgetispeed(&during));
    EXPECT_EQ((tcflag_t)(CS8 | CREAD | CLOCAL), during.c_cflag & (CSIZE | CREAD | CLOCAL | PARENB | CSTOPB | CRTSCTS));

    const std::vector<Bytes> bursts = {{0xAA, 0x01, 0x02}, {0xEE, 0x10, 0x20, 0x30, 0x40}, {0x00, 0xFF}};
    const uint64_t at[] = {0, 300000, 700000};
    auto start = std::chrono::steady_clock::now();
    Bytes all;
    for (size_t i = 0; i < bursts.size(); ++i) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(at[i]));
        ASSERT_EQ((ssize_t)bursts[i].size(), write(m_board.SerialFd(), bursts[i].data(), bursts[i].size()));
        all.insert(all.end(), bursts[i].begin(), bursts[i].end());
    }
    zt::SleepMs(200);
    EXPECT_EQ(0, ExitCode(m_rec.Stop(SIGINT))) << m_rec.Output();
    struct termios after;
    ASSERT_EQ(0, tcgetattr(m_board.SerialFd(), &after));
    EXPECT_EQ(cfgetispeed(&before), cfgetispeed(&after)) << "the line's settings were not put back";

    zt::rec::SerialRecording r;
    std::string err;
    ASSERT_TRUE(zt::rec::ParseSerialRecording(ReadFile(Output()), &r, &err)) << err;
    EXPECT_EQ(115200u, r.baud);
    Bytes got;
    std::vector<uint64_t> startOf;  // time of the chunk holding each byte
    for (const auto& c : r.chunks)
        for (uint8_t b : c.data) {
            got.push_back(b);
            startOf.push_back(c.usec);
        }
    ASSERT_EQ(all, got);
    size_t first = 0;
    for (size_t i = 0; i < bursts.size(); ++i) {
        uint64_t t = startOf[first];
        EXPECT_LT(t > at[i] ? t - at[i] : at[i] - t, kToleranceUs) << "burst " << i;
        first += bursts[i].size();
    }
    if (GetParam().byRow) {
        EXPECT_EQ(0x10C4u, r.vendor);
        EXPECT_EQ(0xEA60u, r.product);
    }
}

INSTANTIATE_TEST_SUITE_P(Serial, SerialRecorder,
                         ::testing::Values(SerialCase{"NamedTty", false}, SerialCase{"BoardRow", true}),
                         [](const ::testing::TestParamInfo<SerialCase>& i) { return i.param.what; });

// ---------------------------------------------------------------- errors

struct BadCase {
    const char* what;
    uint16_t plugProduct;  // 0: nothing plugged
    std::vector<std::string> args;
    int status;
    const char* message;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.what; }

class BadSource : public Recorder, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadSource, EndsWithAMessageAndAFailingStatus)
{
    const BadCase& c = GetParam();
    if (c.plugProduct) {
        ASSERT_TRUE(m_board.Plug(0x1314, c.plugProduct, "Some board"));
    }
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
        if (a == "CONFIG")
            a = m_dir->ConfigPath();
    ASSERT_TRUE(StartRecorder(args, false));
    EXPECT_EQ(c.status, ExitCode(m_rec.Wait(10000))) << m_rec.Output();
    EXPECT_EQ(1, m_rec.CountLines(c.message)) << m_rec.Output();
    EXPECT_EQ(0, m_rec.CountLines("ztrecord: recording")) << m_rec.Output();
}

const BadCase kBadCases[] = {
    {"NothingAttached", 0, {}, 1, "ztrecord: no known board is attached"},
    {"UnknownBoard", 0x9999, {}, 1, "ztrecord: no known board is attached"},
    {"MissingNode", 0, {"--hidraw", "/dev/hidraw999"}, 1, "ztrecord: cannot open /dev/hidraw999: No such file"},
    {"NotAHidrawNode", 0, {"--hidraw", "CONFIG"}, 1, "not a hidraw node"},
    {"TtyWithoutSpeed", 0, {"--tty", "/dev/ttyUSB0"}, 2, "ztrecord: --tty needs --baud"},
    {"UnknownSpeed", 0, {"--tty", "/dev/ttyUSB0", "--baud", "12345"}, 2, "is not a line speed"},
    {"UnknownOption", 0, {"--frobnicate"}, 2, "ztrecord: unknown option --frobnicate"},
};

INSTANTIATE_TEST_SUITE_P(Recorder, BadSource, ::testing::ValuesIn(kBadCases),
                         [](const ::testing::TestParamInfo<BadCase>& i) { return i.param.what; });

// ---------------------------------------------------------------- stopping

struct StopCase {
    const char* what;
    int sig;
    bool toStdout;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.what; }

class Stopping : public Recorder, public ::testing::WithParamInterface<StopCase> {};

// A signal while reports flow at 200 a second: the recorder ends at once
// with status 0, and the file holds every report it counted, each line
// whole.
TEST_P(Stopping, MidStreamLeavesACompleteFile)
{
    const StopCase& c = GetParam();
    ASSERT_TRUE(m_board.Plug(0x1314, 0x1106, "Streaming frame"));
    if (c.toStdout) {
        // exec: the signal reaches the recorder itself, not a shell.
        ASSERT_TRUE(m_rec.Start({"/bin/sh", "-c", std::string("exec '") + ZT_RECORD_BIN + "' --config '" +
                                                      m_dir->ConfigPath() + "' > '" + Output() + "'"}));
        ASSERT_TRUE(m_rec.WaitForLine("ztrecord: recording", 10000)) << m_rec.Output();
    } else {
        ASSERT_TRUE(StartRecorder({"-o", Output()})) << m_rec.Output();
    }
    HidRecording stream;
    for (int i = 0; i < 400; ++i)
        stream.events.push_back(HidEvent{(uint64_t)i * 5000, Report(0x01, 64, (uint8_t)i)});
    ASSERT_TRUE(m_board.PlayRecording(stream, 1.0));
    zt::SleepMs(500);
    EXPECT_EQ(0, ExitCode(m_rec.Stop(c.sig, 5000))) << m_rec.Output();

    std::string text = ReadFile(Output());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ('\n', text.back());
    HidRecording r = Load(Output());
    ASSERT_GT(r.events.size(), 10u);
    EXPECT_LT(r.events.size(), stream.events.size());
    EXPECT_EQ(1, m_rec.CountLines("ztrecord: " + std::to_string(r.events.size()) + " reports, ")) << m_rec.Output();
    EXPECT_EQ(1, m_rec.CountLines("(stopped)")) << m_rec.Output();
    for (size_t i = 0; i < r.events.size(); ++i)
        ASSERT_EQ(stream.events[i].data, r.events[i].data) << "report " << i;
}

INSTANTIATE_TEST_SUITE_P(Recorder, Stopping,
                         ::testing::Values(StopCase{"CtrlCToFile", SIGINT, false},
                                           StopCase{"TermToStandardOutput", SIGTERM, true}),
                         [](const ::testing::TestParamInfo<StopCase>& i) { return i.param.what; });

} // namespace
