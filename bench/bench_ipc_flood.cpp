// The service binary's memory and responsiveness while local clients abuse
// its IPC port: 10,000 connections that send nothing, and one that
// announces a 100 MB topic and then sends 100 MB. Responsiveness is a fresh
// tool's connect (topic "Orient") answered. Run it through
// tests/support/isolate.sh (the port is fixed).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CommTestUtil.h"
#include "ZtTestEnv.h"

namespace {

const int kPort = 4869;

// Reads the service process's VmRSS line; atol skips the spaces after "VmRSS:" and stops at " kB",
// giving kilobytes, or -1 when the line is absent.
long RssKb(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return atol(line.c_str() + 6);
    return -1;
}

// Returns the connect time in milliseconds, or -1 when the answer is not IPC_CONNECT. No pump is
// passed because the service is a separate process with its own event loop.
double ConnectMs()
{
    auto t0 = std::chrono::steady_clock::now();
    ztcomm::RawIpcClient c(nullptr);
    int code = c.Connect(kPort, "Orient", "127.0.0.1", 20000);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    c.Disconnect();
    return code == ztcomm::RawIpcClient::IPC_CONNECT ? ms : -1;
}

// Prints the median (element size/2 of the successes) and the maximum, or only the failure count
// when no connect succeeded.
void Latencies(const char* what, int n)
{
    std::vector<double> v;
    int failed = 0;
    for (int i = 0; i < n; ++i) {
        double ms = ConnectMs();
        if (ms < 0)
            ++failed;
        else
            v.push_back(ms);
    }
    std::sort(v.begin(), v.end());
    if (v.empty()) {
        printf("%-40s fresh connect: all %d failed\n", what, n);
        return;
    }
    printf("%-40s fresh connect: median %.2f ms, max %.2f ms, %d of %d failed\n", what, v[v.size() / 2],
           v.back(), failed, n);
}

int RawConnect()
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kPort);
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (connect(fd, (sockaddr*)&a, sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int main()
{
    // Allows the 10,000 idle client sockets plus the probe connections; a lower limit would make
    // RawConnect fail.
    rlimit rl{40000, 40000};
    setrlimit(RLIMIT_NOFILE, &rl);
    zt::Xvfb x;
    zt::WorkDir dir("flood");
    zt::ChildProcess svc;
    if (!x.Ok() || !svc.StartService(dir.Path()) || !zt::WaitForTcpPort(kPort)) {
        fprintf(stderr, "service did not start\n%s", svc.Output().c_str());
        return 1;
    }
    zt::SleepMs(500);
    pid_t pid = svc.Pid();
    printf("service RSS at rest: %ld kB\n", RssKb(pid));
    Latencies("at rest", 50);

    // 10,000 idle connections.
    std::vector<int> fds;
    auto t0 = std::chrono::steady_clock::now();
    // Connections are opened one after another on this thread; the service accepts them in its own
    // process.
    for (int i = 0; i < 10000; ++i) {
        int fd = RawConnect();
        if (fd >= 0)
            fds.push_back(fd);
    }
    double openMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    printf("10,000 idle connections: %zu connected in %.0f ms; service RSS %ld kB\n", fds.size(), openMs,
           RssKb(pid));
    Latencies("with 10,000 idle connections", 50);
    printf("service RSS after: %ld kB, running: %d\n", RssKb(pid), svc.Running() ? 1 : 0);
    for (int fd : fds)
        close(fd);
    fds.clear();
    // Leaves the service time to handle the closes before the topic phase starts.
    zt::SleepMs(4000);

    // A 100 MB announced topic, then the 100 MB sent.
    long peak = RssKb(pid);
    int big = RawConnect();
    std::string head(1, (char)10);
    uint32_t len = 100u * 1000 * 1000;
    for (int i = 0; i < 4; ++i)
        head.push_back((char)((len >> (8 * i)) & 0xFF));
    send(big, head.data(), head.size(), MSG_NOSIGNAL);
    // The thread sends 64 KiB chunks until 100 MB are out or send returns 0 or less, which happens
    // once the service closes the connection.
    std::thread sender([big] {
        std::string chunk(1 << 16, 'x');
        size_t sent = 0;
        while (sent < 100u * 1000 * 1000) {
            ssize_t n = send(big, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += (size_t)n;
        }
        printf("100 MB topic: the service took %zu bytes before it closed the connection\n", sent);
    });
    // Probes the service while the sender thread is still pushing data.
    Latencies("while a 100 MB topic is sent", 50);
    sender.join();
    close(big);
    peak = std::max(peak, RssKb(pid));
    printf("service RSS after the 100 MB topic: %ld kB (peak seen %ld kB), running: %d\n", RssKb(pid), peak,
           svc.Running() ? 1 : 0);
    svc.Stop(SIGTERM);
    return 0;
}
