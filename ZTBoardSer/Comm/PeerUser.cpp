/*
 * Finds the user owning the socket at the other end of a local connection or datagram, and decides
 * from it whether the peer is let in. ZTPeerOwner first asks the kernel through sock_diag for an
 * IPv4 TCP connection. Otherwise, or when that fails, it scans the /proc/net tables, comparing
 * addresses in the hex form that ZTProcNetAddr produces. Every matching line adds its owner to a
 * Match, and the answer counts only when all owners agree. CRateLimitedLine keeps a diagnostic
 * line to one per interval.
 */
#include "PeerUser.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool IsWildcard(const std::string& hex)
{
    // Also true for an empty string; a socket bound to the any-address is listed as all zeros.
    return hex.find_first_not_of('0') == std::string::npos;
}

// The IPv4 address as an IPv6 socket bound to the mapped address lists it.
std::string MappedV4(const std::string& v4hex)
{
    return "0000000000000000FFFF0000" + v4hex;
}

// A second matching line with a different uid marks a conflict; the same uid again does not.
struct Match {
    bool bFound = false;
    bool bConflict = false;
    unsigned uid = 0;
    void Add(unsigned u)
    {
        if (bFound && u != uid)
            bConflict = true;
        bFound = true;
        uid = u;
    }
};

void ScanTable(const char* pPath, PeerProto proto, const std::string& peer, unsigned peerPort,
               const std::string& local, unsigned localPort, bool bHaveLocal, Match* pMatch)
{
    FILE* f = fopen(pPath, "re");
    if (!f)
        return;
    char line[512];
    // The first line holds column names and is skipped.
    if (!fgets(line, sizeof line, f)) { // header
        fclose(f);
        return;
    }
    while (fgets(line, sizeof line, f)) {
        ProcNetEntry e;
        if (!ZTParseProcNetLine(line, &e) || e.localPort != peerPort)
            continue;
        // For TCP the line must be the peer's own socket: its local end is the peer's address and
        // port and, when ours is known, its remote end is ours. For UDP a socket bound to the
        // wildcard address on the peer's port matches as well.
        if (proto == PEER_TCP) {
            if (e.local != peer)
                continue;
            if (bHaveLocal && (e.remote != local || e.remotePort != localPort))
                continue;
        } else if (e.local != peer && !IsWildcard(e.local)) {
            continue;
        }
        pMatch->Add(e.uid);
    }
    fclose(f);
}

enum DiagResult { DIAG_FOUND, DIAG_NOT_FOUND, DIAG_UNAVAILABLE };

// Asks the kernel for the one TCP socket with these addresses (sock_diag):
// a constant cost, where the tables under /proc/net grow with every socket
// of the machine. IPv4 only; the tables cover the rest.
DiagResult DiagOwner(const sockaddr_in& peer, const sockaddr_in& local, unsigned* pUid)
{
    int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return DIAG_UNAVAILABLE;
    // recv waits at most a second; without an answer the result stays UNAVAILABLE.
    timeval tv{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    struct {
        nlmsghdr h;
        inet_diag_req_v2 r;
    } req;
    memset(&req, 0, sizeof req);
    req.h.nlmsg_len = sizeof req;
    req.h.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    req.h.nlmsg_flags = NLM_F_REQUEST;
    req.r.sdiag_family = AF_INET;
    req.r.sdiag_protocol = IPPROTO_TCP;
    // Every state, so the connection is found whatever state it is in.
    req.r.idiag_states = ~0u;
    req.r.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    req.r.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    // The socket whose own end is the peer's address and whose other end is
    // ours: one connection, exactly.
    req.r.id.idiag_src[0] = peer.sin_addr.s_addr;
    req.r.id.idiag_sport = peer.sin_port;
    req.r.id.idiag_dst[0] = local.sin_addr.s_addr;
    req.r.id.idiag_dport = local.sin_port;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    DiagResult result = DIAG_UNAVAILABLE;
    if (sendto(fd, &req, sizeof req, 0, (sockaddr*)&kernel, sizeof kernel) == (ssize_t)sizeof req) {
        alignas(nlmsghdr) char buf[8192];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n > 0) {
            nlmsghdr* h = (nlmsghdr*)buf;
            // Only the first message of the reply is read, since the full socket id matches at
            // most one socket.
            if (NLMSG_OK(h, (unsigned)n)) {
                if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
                    h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                    *pUid = ((inet_diag_msg*)NLMSG_DATA(h))->idiag_uid;
                    result = DIAG_FOUND;
                } else if (h->nlmsg_type == NLMSG_ERROR &&
                           h->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
                    // The kernel reports errors as negative errno values; only ENOENT means there
                    // is no such socket.
                    int err = -((nlmsgerr*)NLMSG_DATA(h))->error;
                    result = err == ENOENT ? DIAG_NOT_FOUND : DIAG_UNAVAILABLE;
                }
            }
        }
    }
    close(fd);
    return result;
}

} // namespace

bool ZTParseProcNetLine(const char* pLine, ProcNetEntry* pOut)
{
    char local[64], remote[64];
    unsigned lport = 0, rport = 0, st = 0, uid = 0;
    // Fields: slot, local hex:port, remote hex:port, state, two queue pairs, a retransmit count,
    // then uid; all six conversions must succeed. Addresses are upper-cased so they compare with
    // ZTProcNetAddr's output.
    int n = sscanf(pLine, " %*u: %40[0-9A-Fa-f]:%x %40[0-9A-Fa-f]:%x %x %*x:%*x %*x:%*x %*x %u",
                   local, &lport, remote, &rport, &st, &uid);
    if (n != 6)
        return false;
    pOut->local = local;
    pOut->localPort = lport;
    pOut->remote = remote;
    pOut->remotePort = rport;
    pOut->uid = uid;
    for (char& c : pOut->local)
        c = (char)toupper((unsigned char)c);
    for (char& c : pOut->remote)
        c = (char)toupper((unsigned char)c);
    return true;
}

// The address words are printed as stored, the way the tables print them, so the strings compare
// directly. Another family gives an empty string and port 0.
std::string ZTProcNetAddr(const sockaddr* pAddr, unsigned* pPort)
{
    char buf[40] = {0};
    if (pAddr->sa_family == AF_INET) {
        const sockaddr_in* a = (const sockaddr_in*)pAddr;
        uint32_t w;
        memcpy(&w, &a->sin_addr, 4);
        snprintf(buf, sizeof buf, "%08X", w);
        *pPort = ntohs(a->sin_port);
    } else if (pAddr->sa_family == AF_INET6) {
        const sockaddr_in6* a = (const sockaddr_in6*)pAddr;
        uint32_t w[4];
        memcpy(w, &a->sin6_addr, 16);
        snprintf(buf, sizeof buf, "%08X%08X%08X%08X", w[0], w[1], w[2], w[3]);
        *pPort = ntohs(a->sin6_port);
    } else {
        *pPort = 0;
    }
    return buf;
}

bool ZTPeerOwner(PeerProto proto, const sockaddr* pPeer, const sockaddr* pLocal, uid_t* pUid)
{
    // Datagram sockets may share a port (SO_REUSEADDR) across users; the
    // kernel's lookup would name one of them, the table scan sees them all.
    if (proto == PEER_TCP && pPeer->sa_family == AF_INET && pLocal && pLocal->sa_family == AF_INET) {
        unsigned uid = 0;
        if (DiagOwner(*(const sockaddr_in*)pPeer, *(const sockaddr_in*)pLocal, &uid) == DIAG_FOUND) {
            *pUid = (uid_t)uid;
            return true;
        }
    }
    // Reached also when the kernel found nothing or could not answer.
    unsigned peerPort = 0, localPort = 0;
    std::string peer = ZTProcNetAddr(pPeer, &peerPort);
    // An address family other than IPv4 or IPv6 has no owner.
    if (peer.empty())
        return false;
    std::string local = pLocal ? ZTProcNetAddr(pLocal, &localPort) : std::string();
    bool bHaveLocal = !local.empty();
    const char* v4 = proto == PEER_TCP ? "/proc/net/tcp" : "/proc/net/udp";
    const char* v6 = proto == PEER_TCP ? "/proc/net/tcp6" : "/proc/net/udp6";
    Match m;
    // An IPv4 peer may be listed in the IPv4 table or, through a mapped address, in the IPv6 one.
    // Both go into one Match, so owners that differ across them are a conflict too.
    if (peer.size() == 8) {
        ScanTable(v4, proto, peer, peerPort, local, localPort, bHaveLocal, &m);
        // An IPv6 socket may reach an IPv4 one through a mapped address.
        std::string mappedLocal = bHaveLocal ? MappedV4(local) : local;
        ScanTable(v6, proto, MappedV4(peer), peerPort, mappedLocal, localPort, bHaveLocal, &m);
    } else {
        ScanTable(v6, proto, peer, peerPort, local, localPort, bHaveLocal, &m);
    }
    if (!m.bFound || m.bConflict)
        return false;
    *pUid = (uid_t)m.uid;
    return true;
}

bool ZTPeerAllowed(PeerProto proto, const sockaddr* pPeer, const sockaddr* pLocal, uid_t* pUid)
{
    // Stays (uid_t)-1 when the owner is unknown, and *pUid receives it even when the peer is
    // refused.
    uid_t uid = (uid_t)-1;
    bool bKnown = ZTPeerOwner(proto, pPeer, pLocal, &uid);
    if (pUid)
        *pUid = uid;
    return bKnown && (uid == geteuid() || uid == 0);
}

// The first call always passes, and *pSkipped is written only on true. Example with 1000 ms: calls
// at 0, 300, 600 and 1200 ms pass at 0 and at 1200, the second with *pSkipped 2.
bool CRateLimitedLine::Allow(unsigned* pSkipped)
{
    auto now = std::chrono::steady_clock::now();
    if (m_bAny && now - m_last < std::chrono::milliseconds(m_nIntervalMs)) {
        ++m_nSkipped;
        return false;
    }
    m_bAny = true;
    m_last = now;
    *pSkipped = m_nSkipped;
    m_nSkipped = 0;
    return true;
}
