// The dual-screen link against real TCP peers on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include "CommTestUtil.h"
#include "Comm/ZTBoardDualSock.h"

using namespace ztcomm;

namespace {

long long ElapsedMs(std::chrono::steady_clock::time_point since)
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now() - since).count();
}

} // namespace

TEST(DualSock, PeerReceivesExactRecordsInOrder)
{
    TcpListener peer;
    ASSERT_TRUE(peer.Ok());
    CZTBoardDualSock sock;
    ASSERT_TRUE(sock.Connect(peer.Port()));
    int fd = peer.Accept(2000);
    ASSERT_GE(fd, 0);

    sock.SendPoint(1, 640, 480);
    sock.SendTouch(3, 2, -5, INT_MAX);
    sock.SendPoint(0, INT_MIN, 0);

    std::string bytes = ReadBytes(fd, 60, 2000);
    ASSERT_EQ(bytes.size(), 60u);
    // Little-endian on the wire whatever the host: check the raw bytes once.
    const unsigned char first[20] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0,
                                     0,    0,    0x80, 2,    0,    0,    0xE0, 1,    0, 0};
    EXPECT_EQ(bytes.substr(0, 20), std::string((const char*)first, 20));
    EXPECT_EQ(Fields(bytes.substr(20, 20)), (std::vector<int32_t>{-1, 3, 2, -5, INT_MAX}));
    EXPECT_EQ(Fields(bytes.substr(40, 20)), (std::vector<int32_t>{-1, -1, 0, INT_MIN, 0}));
    close(fd);
}

TEST(DualSock, NoPeerFailsAtOnceAndDropsRecords)
{
    int port;
    {
        TcpListener probe; // a port known to be free once closed
        port = probe.Port();
    }
    CZTBoardDualSock sock;
    EXPECT_FALSE(sock.Connect(port));
    EXPECT_FALSE(sock.IsConnected());
    sock.SendPoint(1, 1, 1);
    sock.SendTouch(0, 0, 1, 1);
    sock.Close();
    EXPECT_FALSE(sock.IsConnected());
}

TEST(DualSock, BadPortsAreRefused)
{
    CZTBoardDualSock sock;
    for (int port : {0, -1, 65536, 100000})
        EXPECT_FALSE(sock.Connect(port)) << port;
}

// A peer whose accept queue is full never answers the connect: the caller
// (the main loop) is not held at all, and the link is given up after about
// a second.
TEST(DualSock, UnansweredConnectNeverHoldsTheCallerAndIsGivenUp)
{
    TcpListener peer(0, 0);
    ASSERT_TRUE(peer.Ok());
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons((uint16_t)peer.Port());
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(fd, (sockaddr*)&a, sizeof a);
        fillers.push_back(fd);
    }
    usleep(100 * 1000);
    CZTBoardDualSock sock;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(sock.Connect(peer.Port()));
    long long ms = ElapsedMs(t0);
    EXPECT_LT(ms, CZTBoardDualSock::kConnectWaitMs / 2);
    EXPECT_TRUE(sock.IsConnected());
    for (int i = 0; i < 1000 && sock.IsConnected(); ++i) {
        sock.SendPoint(4, i, i);
        usleep(10 * 1000);
    }
    EXPECT_FALSE(sock.IsConnected());
    EXPECT_GE(ElapsedMs(t0), CZTBoardDualSock::kConnectWaitMs - 100);
    for (int fd : fillers)
        close(fd);
}

// Records made while the connect is under way reach the peer, in order,
// once it answers.
TEST(DualSock, RecordsMadeWhileConnectingArriveAfterwards)
{
    TcpListener peer;
    CZTBoardDualSock sock;
    ASSERT_TRUE(sock.Connect(peer.Port()));
    sock.SendPoint(1, 2, 3);
    int fd = peer.Accept(2000);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 100 && !sock.Poll(); ++i)
        usleep(10 * 1000);
    sock.SendPoint(0, 4, 5);
    std::string bytes = ReadBytes(fd, 40, 2000);
    ASSERT_EQ(40u, bytes.size());
    EXPECT_EQ((std::vector<int32_t>{-1, -1, 1, 2, 3}), Fields(bytes.substr(0, 20)));
    EXPECT_EQ((std::vector<int32_t>{-1, -1, 0, 4, 5}), Fields(bytes.substr(20, 20)));
    close(fd);
}

// A peer that goes away must neither kill the process (SIGPIPE) nor leave a
// half-written stream: the link is closed and later records are dropped.
TEST(DualSock, PeerGoneClosesLinkWithoutSignal)
{
    TcpListener peer;
    CZTBoardDualSock sock;
    ASSERT_TRUE(sock.Connect(peer.Port()));
    int fd = peer.Accept(2000);
    ASSERT_GE(fd, 0);
    close(fd);
    for (int i = 0; i < 100 && sock.IsConnected(); ++i) {
        sock.SendPoint(4, i, i);
        usleep(2000);
    }
    EXPECT_FALSE(sock.IsConnected());
    sock.SendTouch(1, 1, 1, 1);
}

// A peer that stops reading: once its buffers are full the link is given up
// within the send budget rather than holding the main loop.
TEST(DualSock, PeerThatStopsReadingIsGivenUp)
{
    TcpListener peer;
    CZTBoardDualSock sock;
    ASSERT_TRUE(sock.Connect(peer.Port()));
    int fd = peer.Accept(2000);
    ASSERT_GE(fd, 0);
    int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    auto t0 = std::chrono::steady_clock::now();
    long long longest = 0;
    for (int i = 0; i < 200000 && sock.IsConnected(); ++i) {
        auto t = std::chrono::steady_clock::now();
        sock.SendPoint(4, i, i);
        longest = std::max(longest, ElapsedMs(t));
    }
    EXPECT_FALSE(sock.IsConnected());
    EXPECT_LT(longest, CZTBoardDualSock::kSendWaitMs + 1000);
    EXPECT_LT(ElapsedMs(t0), 30000);
    close(fd);
}

// Touches go only to a peer of this user (or root): a listener of another
// user on the announced port gets nothing.
TEST(DualSock, AnotherUsersListenerGetsNothing)
{
    if (!zt::CanActAsAnotherUser())
        GTEST_SKIP() << "needs root to listen as another user";
    int pipefd[2];
    ASSERT_EQ(0, pipe(pipefd));
    pid_t pid = fork();
    if (pid == 0) {
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            _exit(1);
        TcpListener other;
        int port = other.Port();
        if (write(pipefd[1], &port, sizeof port) != sizeof port)
            _exit(1);
        int fd = other.Accept(10000);
        char buf[64];
        // The exit status says whether any byte came: none may.
        ssize_t n = fd >= 0 ? recv(fd, buf, sizeof buf, 0) : -1;
        _exit(n > 0 ? 2 : 0);
    }
    int port = 0;
    ASSERT_EQ((ssize_t)sizeof port, read(pipefd[0], &port, sizeof port));
    CZTBoardDualSock sock;
    testing::internal::CaptureStdout();
    sock.Connect(port);
    for (int i = 0; i < 100 && sock.IsConnected(); ++i) {
        sock.SendPoint(1, i, i);
        usleep(10 * 1000);
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(sock.IsConnected());
    EXPECT_NE(std::string::npos, out.find("the peer on port " + std::to_string(port) + " is of user 65534")) << out;
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "the other user's listener got records";
    close(pipefd[0]);
    close(pipefd[1]);
}
