/*
 * Keeps a non-blocking loopback TCP link to the dual-screen peer and sends it fixed 20-byte
 * records of five little-endian 32-bit fields. Connect only starts the connect. Poll, which every
 * send calls, finishes it, checks the peer's user, sets TCP_NODELAY and sends the records held in
 * m_early meanwhile. A failed or timed-out connect, or a record that cannot go out within
 * kSendWaitMs, closes the socket, and Close drops any held records.
 */
#include "ZTBoardDualSock.h"
#include "Debug.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Comm/PeerUser.h"
#include "Common.h"

#include <string>

namespace {

// A steady clock, so deadlines do not jump when the wall clock is set.
long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Low byte first whatever the host order: 0x01020304 becomes 04 03 02 01, and -1 becomes FF FF FF
// FF.
void PutLE32(unsigned char* p, int32_t v)
{
    uint32_t u = (uint32_t)v;
    p[0] = (unsigned char)(u & 0xFF);
    p[1] = (unsigned char)((u >> 8) & 0xFF);
    p[2] = (unsigned char)((u >> 16) & 0xFF);
    p[3] = (unsigned char)((u >> 24) & 0xFF);
}

// On EINTR the poll is retried with only the time left until the deadline, not the full time
// again; a time-out of 0 checks once without waiting.
bool WaitFor(int fd, short events, int nTimeoutMs)
{
    long long deadline = NowMs() + nTimeoutMs;
    for (;;) {
        int left = (int)(deadline - NowMs());
        if (left < 0)
            left = 0;
        struct pollfd p = {fd, events, 0};
        int r = poll(&p, 1, left);
        if (r > 0)
            return true;
        // A zero result is the time-out; any other error also gives false.
        if (r == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

CZTBoardDualSock::CZTBoardDualSock() : m_iSocket(-1), m_bConnecting(false), m_nPort(0), m_nConnectDeadline(0) {}

CZTBoardDualSock::~CZTBoardDualSock() { Close(); }

bool CZTBoardDualSock::Connect(int nPort)
{
    Close();
    if (nPort <= 0 || nPort > 65535) {
        ZTPrintLine("**Quenlo**DualSock: no such port %d", nPort);
        return false;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ZTPrintLine("**Quenlo**DualSock: socket: %s", strerror(errno));
        return false;
    }
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons((uint16_t)nPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On a non-blocking socket EINPROGRESS is the usual answer, so only other errors fail at once.
    if (connect(fd, (struct sockaddr*)&addr, sizeof addr) != 0 && errno != EINPROGRESS) {
        ZTPrintLine("**Quenlo**DualSock: connect to port %d failed: %s", nPort, strerror(errno));
        close(fd);
        return false;
    }
    // The peer answers (or not) while the main loop goes on; Poll finishes
    // the connect.
    m_iSocket = fd;
    m_bConnecting = true;
    m_nPort = nPort;
    m_nConnectDeadline = NowMs() + kConnectWaitMs;
    // Catches a connect that finished at once; an immediate failure closes the socket, so the
    // return is then false.
    Poll();
    return m_iSocket >= 0;
}

bool CZTBoardDualSock::Poll()
{
    if (m_iSocket < 0)
        return false;
    if (!m_bConnecting)
        return true;
    int err = 0;
    // Writable means the connect has ended, and SO_ERROR tells whether it succeeded.
    if (WaitFor(m_iSocket, POLLOUT, 0)) {
        socklen_t len = sizeof err;
        if (getsockopt(m_iSocket, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            err = errno;
    } else if (NowMs() >= m_nConnectDeadline) {
        err = ETIMEDOUT;
    } else {
        // Still under way: false, but the socket is kept for a later Poll.
        return false;
    }
    if (err != 0) {
        ZTPrintLine("**Quenlo**DualSock: connect to port %d failed: %s", m_nPort, strerror(err));
        Close();
        return false;
    }
    // A refused peer is closed inside PeerIsOurUser, which also drops the held records.
    if (!PeerIsOurUser())
        return false;
    m_bConnecting = false;
    // Each record is a pointer sample that the peer should see at once.
    int one = 1;
    setsockopt(m_iSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ZTPrintLine("**Quenlo**DualSock connected >>%d", m_nPort);
    if (!m_early.empty()) {
        std::string early;
        // Swapping empties m_early before the send, so the same records cannot go out twice.
        early.swap(m_early);
        if (!SendAll((const unsigned char*)early.data(), (int)early.size())) {
            ZTPrintLine("**Quenlo**DualSock: peer lost, link closed");
            Close();
            return false;
        }
    }
    return true;
}

bool CZTBoardDualSock::PeerIsOurUser()
{
    // Every touch goes to this peer, with screen positions: only a program of
    // this user (or root) may have it, never another user's listener that
    // took the port first.
    sockaddr_in local{}, peer{};
    socklen_t len = sizeof local;
    getsockname(m_iSocket, (sockaddr*)&local, &len);
    len = sizeof peer;
    getpeername(m_iSocket, (sockaddr*)&peer, &len);
    uid_t uid = (uid_t)-1;
    if (ZTPeerAllowed(PEER_TCP, (sockaddr*)&peer, (sockaddr*)&local, &uid))
        return true;
    std::string who = uid == (uid_t)-1 ? std::string("unknown") : std::to_string(uid);
    ZTPrintLine("**Quenlo**DualSock: the peer on port %d is of user %s, not this service's: link closed",
                m_nPort, who.c_str());
    Close();
    return false;
}

void CZTBoardDualSock::SendPoint(int nAction, int x, int y)
{
    // Both kinds put -1 in the first field; a point record also puts -1 where a touch record puts
    // the id.
    SendRecord(-1, -1, nAction, x, y);
}

void CZTBoardDualSock::SendTouch(int nId, int nState, int x, int y)
{
    SendRecord(-1, nId, nState, x, y);
}

void CZTBoardDualSock::SendRecord(int32_t f1, int32_t f2, int32_t f3, int32_t f4, int32_t f5)
{
    if (m_iSocket < 0)
        return;
    if (ZTDebugOn())
        ZTDebugLine("peer", "%d %d %d %d %d", f1, f2, f3, f4, f5);
    unsigned char rec[RECORD_SIZE];
    const int32_t fields[5] = {f1, f2, f3, f4, f5};
    for (int i = 0; i < 5; ++i)
        PutLE32(rec + 4 * i, fields[i]);
    // Poll gives false with the socket still open only while connecting, so records are held just
    // then, up to 64 (1280 bytes); any more are dropped.
    if (!Poll()) {
        if (m_iSocket >= 0 && m_early.size() < kMaxEarlyRecords * RECORD_SIZE)
            m_early.append((const char*)rec, RECORD_SIZE);
        return;
    }
    if (!SendAll(rec, RECORD_SIZE)) {
        // A record sent in part would shift every later one: give the link
        // up rather than let the peer misread the stream.
        ZTPrintLine("**Quenlo**DualSock: peer lost, link closed");
        Close();
    }
}

bool CZTBoardDualSock::SendAll(const unsigned char* pData, int nLen)
{
    // One deadline for the whole record, not for each send call.
    long long deadline = NowMs() + kSendWaitMs;
    int done = 0;
    while (done < nLen) {
        // MSG_NOSIGNAL: a peer that went away must not end the process.
        ssize_t r = send(m_iSocket, pData + done, (size_t)(nLen - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r > 0) {
            done += (int)r;
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        // Waits only for the time left; once it is used up, or the poll times out, the record
        // fails.
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            int left = (int)(deadline - NowMs());
            if (left > 0 && WaitFor(m_iSocket, POLLOUT, left))
                continue;
        }
        return false;
    }
    return true;
}

void CZTBoardDualSock::Close()
{
    if (m_iSocket < 0)
        return;
    close(m_iSocket);
    m_iSocket = -1;
    // Reset so that a later Connect starts clean; with no socket the early return makes a second
    // Close harmless.
    m_bConnecting = false;
    m_early.clear();
}
