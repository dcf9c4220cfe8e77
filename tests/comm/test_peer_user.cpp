// The owner of a loopback peer's socket, as the IPC server and the
// companion socket decide who may talk to the service.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "Comm/PeerUser.h"
#include "ZtTestEnv.h"

namespace {

// Builds an IPv4 loopback address with the port in network byte order; port 0 lets bind pick any
// free port, which BoundPort then reads back.
sockaddr_in Loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Reads back the port the kernel gave the socket. The getsockname result is not checked, so a
// failure yields port 0 from the zeroed struct.
int BoundPort(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, (sockaddr*)&a, &len);
    return ntohs(a.sin_port);
}

// A line shaped like a /proc/net table row is split into its hex fields. Here local 0100007F:1305
// gives port 0x1305 = 4869, remote 9C40 gives 40000, and the uid column gives 1000. The address
// stays as hex text rather than being converted.
TEST(PeerUser, TableLinesParse)
{
    ProcNetEntry e;
    ASSERT_TRUE(ZTParseProcNetLine("   3: 0100007F:1305 0100007F:9C40 01 00000000:00000000 00:00000000 "
                                   "00000000  1000        0 4242 1 0000000000000000 20 4 30 10 -1",
                                   &e));
    EXPECT_EQ("0100007F", e.local);
    EXPECT_EQ(4869u, e.localPort);
    EXPECT_EQ(40000u, e.remotePort);
    EXPECT_EQ(1000u, e.uid);
    // An IPv6-width row with 32 hex digits also parses: 270F = 9999, and the uid is 65534.
    ASSERT_TRUE(ZTParseProcNetLine("   0: 00000000000000000000000000000000:270F 00000000000000000000000000000000:0000 "
                                   "07 00000000:00000000 00:00000000 00000000 65534 0 1 2 0000000000000000 0",
                                   &e));
    EXPECT_EQ(9999u, e.localPort);
    EXPECT_EQ(65534u, e.uid);
    // The table's header line is not a row and must be rejected.
    EXPECT_FALSE(ZTParseProcNetLine("  sl  local_address rem_address   st tx_queue", &e));
    sockaddr_in a = Loopback(4869);
    unsigned port = 0;
    EXPECT_EQ("0100007F", ZTProcNetAddr((sockaddr*)&a, &port));
    EXPECT_EQ(4869u, port);
}

// A connection and a datagram socket of this process belong to its user.
TEST(PeerUser, OwnSocketsAreThisUsers)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    ASSERT_EQ(0, bind(listener, (sockaddr*)&a, sizeof a));
    ASSERT_EQ(0, listen(listener, 4));
    int client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to = Loopback(BoundPort(listener));
    ASSERT_EQ(0, connect(client, (sockaddr*)&to, sizeof to));
    sockaddr_in peer{}, local{};
    socklen_t len = sizeof peer;
    int server = accept(listener, (sockaddr*)&peer, &len);
    ASSERT_GE(server, 0);
    len = sizeof local;
    getsockname(server, (sockaddr*)&local, &len);
    // Starts from a value geteuid() will not return, so the next check proves that ZTPeerOwner
    // wrote the owner.
    uid_t uid = 12345;
    // For TCP both ends are passed: peer is the client's address as accept saw it, and local is
    // the accepted socket's own address.
    EXPECT_TRUE(ZTPeerOwner(PEER_TCP, (sockaddr*)&peer, (sockaddr*)&local, &uid));
    EXPECT_EQ(geteuid(), uid);
    EXPECT_TRUE(ZTPeerAllowed(PEER_TCP, (sockaddr*)&peer, (sockaddr*)&local, nullptr));

    int udp = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in u = Loopback(0);
    ASSERT_EQ(0, bind(udp, (sockaddr*)&u, sizeof u));
    sockaddr_in sender = Loopback(BoundPort(udp));
    uid = 12345;
    // For UDP only the sender's address is given, and the local address is nullptr.
    EXPECT_TRUE(ZTPeerOwner(PEER_UDP, (sockaddr*)&sender, nullptr, &uid));
    EXPECT_EQ(geteuid(), uid);
    // Nobody sends from a port nobody holds.
    close(udp);
    // Once the socket is closed its port is gone from the table, so no owner is found and the peer
    // is refused.
    EXPECT_FALSE(ZTPeerAllowed(PEER_UDP, (sockaddr*)&sender, nullptr, nullptr));
    close(server);
    close(client);
    close(listener);
}

// A socket of another user is refused; needs root to become that user.
TEST(PeerUser, AnotherUsersSocketIsRefused)
{
    // The test can only run where the process may switch to uid and gid 65534.
    if (!zt::CanActAsAnotherUser())
        GTEST_SKIP() << "needs root to make a socket of another user";
    int pipefd[2];
    ASSERT_EQ(0, pipe(pipefd));
    // The child becomes user 65534, holds a bound UDP socket, reports its port through the pipe
    // and then waits to be killed.
    pid_t pid = fork();
    if (pid == 0) {
        // The group is dropped first, because once the uid is no longer root, setresgid would be
        // denied.
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            _exit(1);
        int udp = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in u = Loopback(0);
        bind(udp, (sockaddr*)&u, sizeof u);
        int port = BoundPort(udp);
        if (write(pipefd[1], &port, sizeof port) != sizeof port)
            _exit(1);
        // The child blocks here so that its socket stays bound while the parent looks it up;
        // SIGTERM ends it.
        for (;;)
            pause(); // until the parent is done

    }
    int port = 0;
    // Blocks until the child has written its bound port.
    ASSERT_EQ((ssize_t)sizeof port, read(pipefd[0], &port, sizeof port));
    sockaddr_in sender = Loopback(port);
    // Starts at 0 so that a result of 65534 shows the lookup found the child's owner.
    uid_t uid = 0;
    EXPECT_TRUE(ZTPeerOwner(PEER_UDP, (sockaddr*)&sender, nullptr, &uid));
    EXPECT_EQ(65534u, uid);
    // The owner exists but is not this process's user, so the peer is refused.
    EXPECT_FALSE(ZTPeerAllowed(PEER_UDP, (sockaddr*)&sender, nullptr, nullptr));
    close(pipefd[1]);
    // The child never leaves pause on its own; it is killed, and waitpid reaps it.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(pipefd[0]);
}

} // namespace
