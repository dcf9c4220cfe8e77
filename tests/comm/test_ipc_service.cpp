// The service binary's IPC server against clients that misbehave: half
// messages, silence, huge announced lengths, other users. Each case checks
// that the service keeps serving a real framework client afterwards.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "CommTestUtil.h"
#include "ZtTestEnv.h"

using namespace ztcomm;
using Ipc = RawIpcClient;

namespace {

const int kPort = 4869;

std::string LE32(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s.push_back((char)((v >> (8 * i)) & 0xFF));
    return s;
}

std::string Code(int c)
{
    return std::string(1, (char)c);
}

class IpcServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_x.Ok());
        m_dir.reset(new zt::WorkDir("ipcsvc"));
        ASSERT_TRUE(m_svc.StartService(m_dir->Path()));
        ASSERT_TRUE(m_svc.WaitForLine("**ZTLog**ZQ_Driver", 20000)) << m_svc.Output();
        ASSERT_TRUE(zt::WaitForTcpPort(kPort)) << m_svc.Output();
    }

    std::unique_ptr<Ipc> Client() { return std::unique_ptr<Ipc>(new Ipc(nullptr)); }

    // A tool built on the framework's own IPC classes connects, optionally
    // as another user; returns its output.
    std::string FrameworkClient(const std::string& topic, const std::vector<std::string>& prefix = {})
    {
        std::vector<std::string> argv = prefix;
        for (const std::string& a : {std::string(ZT_IPC_CLIENT), std::to_string(kPort), topic,
                                     std::string("disconnect")})
            argv.push_back(a);
        zt::ChildProcess tool;
        if (!tool.Start(argv))
            return "not started";
        tool.Wait(30000);
        return tool.Output();
    }
    void ExpectServes()
    {
        EXPECT_TRUE(m_svc.Running()) << m_svc.Output();
        std::string out = FrameworkClient("Orient");
        EXPECT_NE(std::string::npos, out.find("connect 1")) << out << m_svc.Output();
    }

    zt::Xvfb m_x;
    std::unique_ptr<zt::WorkDir> m_dir;
    zt::ChildProcess m_svc;
};

// A conversation stops in the middle of an advise start; the next client
// ends that conversation and is served.
TEST_F(IpcServiceTest, HalfAMessageThenANewConnection)
{
    auto a = Client();
    ASSERT_EQ(Ipc::IPC_CONNECT, a->Connect(kPort, "Orient"));
    ASSERT_TRUE(a->SendRaw(Code(Ipc::IPC_ADVISE_START) + LE32(1)));
    std::string out = FrameworkClient("DriversSet");
    EXPECT_NE(std::string::npos, out.find("connect 1")) << out << m_svc.Output();
    EXPECT_EQ(Ipc::IPC_DISCONNECT, a->Next().code);
    EXPECT_EQ(0, a->Next().code);
    // Half a connect message does not hold anybody either.
    auto b = Client();
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(kPort);
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    ASSERT_EQ(0, connect(fd, (sockaddr*)&addr, sizeof addr));
    std::string half = Code(Ipc::IPC_CONNECT) + LE32(6) + "Ori";
    ASSERT_EQ((ssize_t)half.size(), send(fd, half.data(), half.size(), 0));
    ExpectServes();
    close(fd);
}

// Lengths far beyond any topic, item or data close that connection with a
// line, at once, without reading (or keeping) what was announced.
TEST_F(IpcServiceTest, HugeAnnouncedLengthsCloseTheConnection)
{
    const struct {
        const char* name;
        bool established; // after a connect
        std::string bytes;
        const char* line;
    } rows[] = {
        {"topic of 2^31-1", false, Code(Ipc::IPC_CONNECT) + LE32(0x7FFFFFFF) + std::string(1000, 'x'),
         "announced 2147483647 bytes"},
        {"topic of 100 MB", false, Code(Ipc::IPC_CONNECT) + LE32(100000000), "announced 100000000 bytes"},
        {"item of 5000", true, Code(Ipc::IPC_ADVISE_START) + LE32(5000) + std::string(5000, '9'),
         "announced 5000 bytes"},
        {"poke of 100 MB", true, Code(3) + LE32(4) + "item" + Code(1) + LE32(100000000), "announced 100000000 bytes"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The line is rate-limited to one a second.
        zt::SleepMs(1100);
        auto c = Client();
        if (r.established)
            ASSERT_EQ(Ipc::IPC_CONNECT, c->Connect(kPort, "Orient"));
        else
            ASSERT_TRUE(c->Open(kPort));
        c->SendRaw(r.bytes);
        Ipc::Msg m = c->Next(10000);
        EXPECT_EQ(0, m.code);
        EXPECT_TRUE(m_svc.WaitForLine(r.line)) << m_svc.Output();
    }
    ExpectServes();
}

// A burst of connections that never send anything: none waits for a full
// listen queue, a fresh tool is served all the same, and the silent ones
// are closed after a few seconds.
TEST_F(IpcServiceTest, SilentConnectionsAreBoundedAndClosed)
{
    std::vector<int> fds;
    int slow = 0;
    for (int i = 0; i < 600; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(kPort);
        inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
        auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(0, connect(fd, (sockaddr*)&addr, sizeof addr));
        // A connect dropped from a full listen queue is sent again only a
        // second later.
        slow += std::chrono::steady_clock::now() - t0 >= std::chrono::milliseconds(900);
        fds.push_back(fd);
    }
    EXPECT_EQ(0, slow) << "connects of a burst that waited for a full listen queue";
    ExpectServes();
    for (int fd : fds) {
        std::string got = ReadBytes(fd, 1, 20000);
        EXPECT_EQ("", got);
        close(fd);
    }
    EXPECT_TRUE(m_svc.WaitForLine("no connect message within the time allowed")) << m_svc.Output();
}

// A message begun and not finished closes the conversation after a few
// seconds, with a line; a conversation that is merely quiet stays.
TEST_F(IpcServiceTest, UnfinishedMessagesTimeOutQuietConversationsStay)
{
    auto quiet = Client();
    ASSERT_EQ(Ipc::IPC_CONNECT, quiet->Connect(kPort, "Orient"));
    zt::SleepMs(4500);
    // Still there: without a board the advise start is refused, not ignored.
    EXPECT_EQ(Ipc::IPC_FAIL, quiet->StartAdvise("9"));

    auto half = Client();
    ASSERT_EQ(Ipc::IPC_CONNECT, half->Connect(kPort, "DriversSet"));
    EXPECT_EQ(Ipc::IPC_DISCONNECT, quiet->Next().code); // replaced
    ASSERT_TRUE(half->SendRaw(Code(Ipc::IPC_ADVISE_START) + LE32(4) + "da"));
    EXPECT_EQ(0, half->Next(15000).code);
    EXPECT_TRUE(m_svc.WaitForLine("a message was not completed within the time allowed")) << m_svc.Output();
    ExpectServes();
}

// A stop signal ends the service cleanly while a client holds half a
// message; a closing session (SIGHUP) ends it the same way.
TEST_F(IpcServiceTest, StopSignalsWhileAClientHoldsHalfAMessage)
{
    auto a = Client();
    ASSERT_EQ(Ipc::IPC_CONNECT, a->Connect(kPort, "Orient"));
    ASSERT_TRUE(a->SendRaw(Code(Ipc::IPC_ADVISE_START) + LE32(1)));
    zt::SleepMs(200);
    int st = m_svc.Stop(SIGTERM, 15000);
    ASSERT_TRUE(WIFEXITED(st)) << m_svc.Output();
    EXPECT_EQ(0, WEXITSTATUS(st));

    zt::ChildProcess svc2;
    ASSERT_TRUE(svc2.StartService(m_dir->Path()));
    ASSERT_TRUE(zt::WaitForTcpPort(kPort)) << svc2.Output();
    auto b = Client();
    ASSERT_EQ(Ipc::IPC_CONNECT, b->Connect(kPort, "Orient"));
    ASSERT_TRUE(b->SendRaw(Code(Ipc::IPC_ADVISE_START) + LE32(1)));
    zt::SleepMs(200);
    st = svc2.Stop(SIGHUP, 15000);
    ASSERT_TRUE(WIFEXITED(st)) << "status " << st << "\n" << svc2.Output();
    EXPECT_EQ(0, WEXITSTATUS(st));
}

// Only processes of the service's own user (and root) may talk to it.
TEST_F(IpcServiceTest, AnotherUsersToolIsRefused)
{
    if (!zt::CanActAsAnotherUser())
        GTEST_SKIP() << "needs root to become another user";
    std::string out = FrameworkClient("Orient", {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    EXPECT_NE(std::string::npos, out.find("connect 0")) << out;
    EXPECT_TRUE(m_svc.WaitForLine("connection refused: peer of user 65534")) << m_svc.Output();
    ExpectServes();
}

} // namespace
