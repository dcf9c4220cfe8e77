/*
 * Test helpers that stand in for the programs talking to the board service: UDP and TCP peers on
 * real sockets, a fake device, a worker that records mode commands, a private network namespace
 * reached over a veth pair, and a raw client for the IPC server's byte format. All blocking waits
 * go through WaitReadable. It polls without blocking and runs the caller's pump between checks, so
 * the service's event loop keeps running on the test thread. ReadBytes and RawIpcClient::Next
 * build on it to read framed data byte-exactly.
 */
#include "CommTestUtil.h"

#include <wx/utils.h>

#include "App/ZTBoardHost.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace ztcomm {

namespace {

// A steady clock, so deadlines do not move if the wall clock is changed.
long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

sockaddr_in Addr(const std::string& addr, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    inet_pton(AF_INET, addr.c_str(), &a.sin_addr);
    return a;
}

// Appends least significant byte first: 0x01020304 adds bytes 04 03 02 01.
void PutLE32(std::string* s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s->push_back((char)((v >> (8 * i)) & 0xFF));
}

// Needs at+4 <= s.size(). The cast through unsigned char stops bytes of 0x80 or more from
// sign-extending into the upper bits.
uint32_t GetLE32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= (uint32_t)(unsigned char)s[at + i] << (8 * i);
    return v;
}

// The link text names the namespace, so two processes share one exactly when their texts match.
// Returns empty if the link cannot be read.
std::string NetNs(const std::string& pid)
{
    char buf[64] = {0};
    ssize_t n = readlink(("/proc/" + pid + "/ns/net").c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, (size_t)n) : std::string();
}

} // namespace

// Checks before the deadline, so a timeout of 0 still makes one check. Any nonzero revents counts,
// so a hung-up peer reports readable and the following recv returns 0.
bool WaitReadable(int fd, int timeoutMs, const std::function<void()>& pump)
{
    long long deadline = NowMs() + timeoutMs;
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 0) > 0)
            return true;
        if (NowMs() >= deadline)
            return false;
        // Without a pump, a 5 ms poll paces the loop. A pump that blocks delays the deadline check
        // by as long as it runs.
        if (pump)
            pump();
        else
            poll(&p, 1, 5);
    }
}

// ------------------------------------------------------------------ UdpPeer

UdpPeer::UdpPeer(const std::string& addr, int port, bool reuse)
{
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int one = 1;
    // SO_REUSEADDR only takes effect if set before bind.
    if (reuse)
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = Addr(addr, port);
    // If bind fails, m_fd is left at -1, so Ok() is false and Recv returns at once.
    if (bind(m_fd, (sockaddr*)&a, sizeof a) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

UdpPeer::~UdpPeer()
{
    if (m_fd >= 0)
        close(m_fd);
}

// pGot tells an empty datagram apart from a timeout, since both return "". A datagram longer than
// 2048 bytes comes back cut to 2048.
std::string UdpPeer::Recv(int timeoutMs, const std::function<void()>& pump, bool* pGot)
{
    if (pGot)
        *pGot = false;
    if (m_fd < 0 || !WaitReadable(m_fd, timeoutMs, pump))
        return "";
    char buf[2048];
    ssize_t n = recv(m_fd, buf, sizeof buf, 0);
    if (n < 0)
        return "";
    if (pGot)
        *pGot = true;
    return std::string(buf, (size_t)n);
}

bool UdpPeer::SendTo(const std::string& addr, int port, const std::string& data)
{
    sockaddr_in a = Addr(addr, port);
    // True only when the whole datagram went out.
    return sendto(m_fd, data.data(), data.size(), 0, (sockaddr*)&a, sizeof a) == (ssize_t)data.size();
}

// -------------------------------------------------------------- TcpListener

TcpListener::TcpListener(int port, int backlog)
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    // Port 0 binds a free ephemeral port. getsockname then reads back the port actually chosen.
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = Addr("127.0.0.1", port);
    socklen_t len = sizeof a;
    if (bind(m_fd, (sockaddr*)&a, sizeof a) != 0 || listen(m_fd, backlog) != 0 ||
        getsockname(m_fd, (sockaddr*)&a, &len) != 0) {
        close(m_fd);
        m_fd = -1;
        // On any failure m_port stays 0 and Ok() is false.
        return;
    }
    m_port = ntohs(a.sin_port);
}

TcpListener::~TcpListener()
{
    if (m_fd >= 0)
        close(m_fd);
}

int TcpListener::Accept(int timeoutMs, const std::function<void()>& pump)
{
    if (m_fd < 0 || !WaitReadable(m_fd, timeoutMs, pump))
        return -1;
    // The caller owns and must close the returned fd.
    return accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
}

// One deadline covers all reads. Each recv asks for at most the bytes still missing, so bytes past
// n stay queued for the next call. For example, with n=20 and 30 bytes waiting, 20 are read and 10
// remain.
std::string ReadBytes(int fd, size_t n, int timeoutMs, const std::function<void()>& pump)
{
    std::string out;
    long long deadline = NowMs() + timeoutMs;
    while (out.size() < n) {
        int left = (int)(deadline - NowMs());
        if (left < 0 || !WaitReadable(fd, left, pump))
            break;
        char buf[512];
        ssize_t r = recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
        // r == 0 means the peer closed; the bytes read so far are returned.
        if (r <= 0)
            break;
        out.append(buf, (size_t)r);
    }
    return out;
}

// Trailing bytes that do not fill a 4-byte field are ignored: 20 or 22 bytes both give five
// fields.
std::vector<int32_t> Fields(const std::string& record)
{
    std::vector<int32_t> f;
    for (size_t i = 0; i + 4 <= record.size(); i += 4)
        f.push_back((int32_t)GetLE32(record, i));
    return f;
}

// -------------------------------------------------------------- CFakeDevice

namespace {
DeviceInfo FakeInfo(const char* path, int boardType, int devType)
{
    DeviceInfo info;
    info.nVendorID = 0x1314;
    info.nDevType = (uint32_t)devType;
    info.nBoardType = (uint32_t)boardType;
    // Stores the caller's pointer as is, so path must stay valid for as long as it is used.
    info.pDevPath = const_cast<char*>(path);
    return info;
}
} // namespace

CFakeDevice::CFakeDevice(const char* path, int boardType, int devType)
    : CDeviceBase(FakeInfo(path, boardType, devType))
{
}

// --------------------------------------------------------- CRecordingWorker

CRecordingWorker::CRecordingWorker() : CZTBoardWorkBase()
{
    m_strWorkType = "ZTBoardWorkIRQ";
}

bool CRecordingWorker::InitWork(CDeviceBase* pDev)
{
    m_pDev = pDev;
    return true;
}

wxThread::ExitCode CRecordingWorker::Entry()
{
    // Checks every 2 ms. exchange clears the pending flag as it reads it, so each posted job runs
    // once. m_jobDone is set only after the job returns.
    while (!TestDestroy()) {
        if (m_jobPending.exchange(false)) {
            m_job();
            m_jobDone = true;
        }
        wxMilliSleep(2);
    }
    return 0;
}

bool CRecordingWorker::SetWorkMode(int nCmd, int nMid)
{
    {
        // The lock covers only the vector. The host calls and onCommand then run unlocked, so
        // onCommand may call Commands() without deadlocking on the non-recursive mutex.
        std::lock_guard<std::mutex> g(m_lock);
        m_commands.emplace_back(nCmd, nMid);
    }
    if (nCmd == 8 || nCmd == 9)
        ZTHost()->StartDualSock(nMid);
    else if (nCmd == 10)
        ZTHost()->StopDualSock();
    if (onCommand)
        onCommand(nCmd, nMid);
    return true;
}

std::vector<std::pair<int, int>> CRecordingWorker::Commands()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_commands;
}

void CRecordingWorker::ClearCommands()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_commands.clear();
}

void CRecordingWorker::RunOnWorker(std::function<void()> fn)
{
    // Clears done and stores the job before raising the pending flag. Entry reads m_job only after
    // it sees the flag.
    m_jobDone = false;
    m_job = std::move(fn);
    m_jobPending = true;
}

// ---------------------------------------------------------------- PeerNetns

PeerNetns::PeerNetns()
{
    // The child keeps the new namespace alive. Until unshare has switched it, its link still
    // matches ours, so the loop waits up to 5 s for a different one.
    if (!m_holder.Start({"unshare", "--net", "sleep", "600"}))
        return;
    std::string pid = std::to_string(m_holder.Pid());
    std::string own = NetNs("self");
    long long deadline = NowMs() + 5000;
    while (NetNs(pid).empty() || NetNs(pid) == own) {
        if (NowMs() > deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Creates the pair with ztv1 placed in the child's namespace, addresses and raises this side,
    // then enters the child's namespace to do the same for ztv1 and loopback. With && throughout,
    // m_ok is set only if every step exits 0.
    std::string cmd = "ip link add ztv0 type veth peer name ztv1 netns " + pid +
                      " && ip addr add 10.77.0.1/24 dev ztv0 && ip link set ztv0 up"
                      " && nsenter -t " + pid + " -n sh -c 'ip addr add 10.77.0.2/24 dev ztv1"
                      " && ip link set ztv1 up && ip link set lo up'";
    m_ok = system(cmd.c_str()) == 0;
}

PeerNetns::~PeerNetns()
{
    // The veth pair goes with the other namespace.
    m_holder.Stop(SIGKILL, 2000);
}

void PeerNetns::Run(const std::function<void()>& fn)
{
    std::string path = "/proc/" + std::to_string(m_holder.Pid()) + "/ns/net";
    // Joined before returning, so the references captured in the lambda stay valid. If open or
    // setns fails, fn is not run.
    std::thread t([&] {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // setns on a thread moves only that thread.
        if (fd >= 0 && setns(fd, CLONE_NEWNET) == 0)
            fn();
        if (fd >= 0)
            close(fd);
    });
    t.join();
}

// ------------------------------------------------------------- RawIpcClient

std::string RawIpcClient::String(const std::string& s)
{
    std::string out;
    // A 4-byte little-endian length, then the bytes: "ab" becomes 02 00 00 00 'a' 'b'.
    PutLE32(&out, (uint32_t)s.size());
    return out + s;
}

bool RawIpcClient::Open(int port, const char* addr)
{
    // Drops any earlier connection first. connect blocks here, with no timeout of its own.
    Close();
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Addr(addr, port);
    if (connect(m_fd, (sockaddr*)&a, sizeof a) != 0) {
        Close();
        return false;
    }
    return true;
}

int RawIpcClient::Connect(int port, const std::string& topic, const char* addr, int timeoutMs)
{
    if (!Open(port, addr))
        return -1;
    // One code byte followed by the length-prefixed topic. The answer is the code of the next
    // message.
    if (!SendRaw(std::string(1, (char)IPC_CONNECT) + String(topic)))
        return -1;
    return Next(timeoutMs).code;
}

int RawIpcClient::StartAdvise(const std::string& item, int timeoutMs)
{
    if (!SendRaw(std::string(1, (char)IPC_ADVISE_START) + String(item)))
        return -1;
    return Next(timeoutMs).code;
}

int RawIpcClient::StopAdvise(const std::string& item, int timeoutMs)
{
    if (!SendRaw(std::string(1, (char)IPC_ADVISE_STOP) + String(item)))
        return -1;
    return Next(timeoutMs).code;
}

void RawIpcClient::Disconnect()
{
    // Closes even if the send fails.
    SendRaw(std::string(1, (char)IPC_DISCONNECT));
    Close();
}

void RawIpcClient::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

bool RawIpcClient::SendRaw(const std::string& bytes)
{
    // MSG_NOSIGNAL turns a closed peer into a send error instead of SIGPIPE. A partial send counts
    // as failure.
    return m_fd >= 0 &&
           send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == (ssize_t)bytes.size();
}

bool RawIpcClient::ReadExact(std::string* out, size_t n, int timeoutMs)
{
    *out = ReadBytes(m_fd, n, timeoutMs, m_pump);
    return out->size() == n;
}

RawIpcClient::Msg RawIpcClient::Next(int timeoutMs)
{
    Msg m;
    if (m_fd < 0)
        return m;
    // -1 here means no socket or nothing readable in time.
    if (!WaitReadable(m_fd, timeoutMs, m_pump))
        return m;
    std::string b;
    if (!ReadExact(&b, 1, timeoutMs)) {
        m.code = 0;
        return m;
    }
    m.code = (unsigned char)b[0];
    // For any other code only the code byte is consumed; the rest of that message stays queued.
    if (m.code != IPC_ADVISE)
        return m;
    std::string len, fmt, size;
    // Layout after code 6: item length, item, one format byte, data size, data. Item "x", format
    // 1, data "ab" is 06 01000000 'x' 01 02000000 'a' 'b'. Each read gets the full timeout, so the
    // total wait can exceed timeoutMs, and any short read gives code 0.
    if (!ReadExact(&len, 4, timeoutMs) || !ReadExact(&m.item, GetLE32(len, 0), timeoutMs) ||
        !ReadExact(&fmt, 1, timeoutMs) || !ReadExact(&size, 4, timeoutMs) ||
        !ReadExact(&m.data, GetLE32(size, 0), timeoutMs)) {
        m.code = 0;
        return m;
    }
    m.format = (unsigned char)fmt[0];
    return m;
}

} // namespace ztcomm
