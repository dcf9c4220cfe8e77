// The application's responsiveness on both control endpoints while its IPC
// port is abused: a `#ZT@Start` datagram answered on the whiteboard
// software's port, and a fresh tool's IPC connect answered, at rest, with
// 10,000 idle connections opened against the IPC port, and while one client
// sends a 100 MB topic. In process, with a board on line (the companion
// socket exists only then). Binds the fixed ports: run it isolated,
//   tests/support/isolate.sh build/bench/bench_companion_flood
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "App/ZTBoardApp.h"
#include "AppFixture.h"
#include "CommTestUtil.h"

using namespace ztcomm;

namespace {

const int kPort = 4869;

double Ms(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

long RssKb()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return atol(line.c_str() + 6);
    return -1;
}

// Returns a connected socket, or -1 when the connect fails; nothing is ever sent on it, so it
// stays idle until closed.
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

// Print sorts the successes and takes the median as element size/2: with 50 successes, index 25.
// The total shown is successes plus failures.
struct Figures {
    std::vector<double> ms;
    int failed = 0;
    void Print(const char* what, const char* situation)
    {
        std::sort(ms.begin(), ms.end());
        if (ms.empty())
            printf("%-22s %-38s all %d failed\n", what, situation, failed);
        else
            printf("%-22s %-38s median %.2f ms, max %.2f ms, %d of %zu failed\n", what, situation,
                   ms[ms.size() / 2], ms.back(), failed, ms.size() + failed);
    }
};

class CBench {
public:
    CBench() : m_app("bench_flood") {}
    bool Start()
    {
        if (!m_app.Started())
            return false;
        // Board type 12 goes to both StartWorker and the fake device; if the worker does not
        // start, main reports that the application did not start.
        auto* worker = new CRecordingWorker();
        if (!wxGetApp().StartWorker(worker, 12, new CFakeDevice("/devices/bench/1-1:1.0", 12)))
            return false;
        // m_soft binds port 10000 and stands in for the whiteboard software, which receives the
        // replies; m_sender uses port 0, so the kernel picks any free port for the #ZT@Start
        // datagrams.
        m_soft.reset(new UdpPeer("127.0.0.1", 10000));
        m_sender.reset(new UdpPeer("127.0.0.1", 0));
        // The board's announcements.
        m_soft->Recv(3000, Pump());
        m_soft->Recv(3000, Pump());
        return m_soft->Ok();
    }
    // The application runs on this thread, so every wait passes Pump and keeps turning the event
    // loop one step at a time; without it nothing would be answered during a wait.
    std::function<void()> Pump()
    {
        return [this] { m_app.RunFor(1); };
    }
    void Measure(const char* situation, int n = 50)
    {
        Figures udp, ipc;
        for (int i = 0; i < n; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            m_sender->SendTo("127.0.0.1", 9999, "#ZT@Start");
            bool got = false;
            std::string reply = m_soft->Recv(10000, Pump(), &got);
            // Only a reply starting with #ZT@Connect counts as a success; a time-out (got false)
            // or any other datagram counts as a failure.
            if (got && reply.rfind("#ZT@Connect", 0) == 0)
                udp.ms.push_back(Ms(t0));
            else
                ++udp.failed;
            t0 = std::chrono::steady_clock::now();
            RawIpcClient c(Pump());
            if (c.Connect(kPort, "Orient", "127.0.0.1", 10000) == RawIpcClient::IPC_CONNECT)
                ipc.ms.push_back(Ms(t0));
            else
                ++ipc.failed;
            // Each client disconnects before the next round, so the measured connects do not pile
            // up on the port.
            c.Disconnect();
        }
        udp.Print("#ZT@Start answered", situation);
        ipc.Print("IPC connect answered", situation);
        printf("%-22s %-38s %ld kB\n", "process RSS", situation, RssKb());
    }
    // Runs fn on a thread of its own while the event loop runs here.
    void WhileRunning(std::function<void()> fn)
    {
        // fn runs on its own thread while the application's event loop keeps running here.
        // RunUntil returns once done is set, or at the latest after 600000.
        std::atomic<bool> done{false};
        std::thread t([&] {
            fn();
            done = true;
        });
        m_app.RunUntil([&] { return done.load(); }, 600000);
        t.join();
    }

    zt::AppFixture m_app;
    std::unique_ptr<UdpPeer> m_soft, m_sender;
};

} // namespace

int main()
{
    // Both the 10,000 client sockets and the application's side of each connection live in this
    // one process; a lower descriptor limit would make connects fail.
    rlimit rl{40000, 40000};
    setrlimit(RLIMIT_NOFILE, &rl);
    CBench b;
    if (!b.Start()) {
        fprintf(stderr, "the application did not start\n");
        return 1;
    }
    b.Measure("at rest");

    std::vector<int> fds;
    auto t0 = std::chrono::steady_clock::now();
    b.WhileRunning([&] {
        for (int i = 0; i < 10000; ++i) {
            int fd = RawConnect();
            if (fd >= 0)
                fds.push_back(fd);
        }
    });
    printf("10,000 idle connections: %zu opened in %.0f ms\n", fds.size(), Ms(t0));
    b.Measure("with 10,000 idle connections open");
    for (int fd : fds)
        close(fd);
    // Gives the application time to handle the 10,000 closes before the next phase.
    b.m_app.RunFor(4000);

    int big = RawConnect();
    // The header is one byte of 10, then the length in four bytes, least significant first.
    // 100,000,000 is 0x05F5E100, so the bytes are 00 E1 F5 05.
    std::string head(1, (char)10);
    const uint32_t kLen = 100u * 1000 * 1000;
    for (int i = 0; i < 4; ++i)
        head.push_back((char)((kLen >> (8 * i)) & 0xFF));
    send(big, head.data(), head.size(), MSG_NOSIGNAL);
    std::atomic<size_t> sent{0};
    // Sends 64 KiB chunks until kLen bytes are out or send fails, for example because the
    // application closed the connection. Measure runs meanwhile on the main thread.
    std::thread sender([&] {
        std::string chunk(1 << 16, 'x');
        while (sent < kLen) {
            ssize_t n = send(big, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += (size_t)n;
        }
    });
    b.Measure("while a 100 MB topic is being sent");
    sender.join();
    // sent counts the bytes the socket accepted before a send failed or the whole length went out.
    printf("100 MB topic: %zu bytes taken before the connection was closed\n", sent.load());
    close(big);
    return 0;
}
