// Who is at the other end of a loopback socket. The kernel's socket tables
// under /proc/net name the owner of every socket by its address and port,
// which is how a connection or datagram from another local user is told
// apart from one of this service's own user.
#pragma once
#include <sys/socket.h>
#include <sys/types.h>

#include <chrono>
#include <string>

enum PeerProto { PEER_TCP, PEER_UDP };

// The owner of the peer's socket: pPeer is the peer's address as this side
// sees it, pLocal this side's address (for TCP it picks the one connection
// out of several that share the peer's port; may be null for UDP). False
// when no socket of the table matches, or several of different owners do.
bool ZTPeerOwner(PeerProto proto, const sockaddr* pPeer, const sockaddr* pLocal, uid_t* pUid);

// The same user as this process, or root. Unknown owners are refused.
bool ZTPeerAllowed(PeerProto proto, const sockaddr* pPeer, const sockaddr* pLocal, uid_t* pUid);

// Table lines as read from /proc/net/<proto>, parsed one at a time; split
// out so that it can be tested on lines of its own.
struct ProcNetEntry {
    std::string local;  // address in the table's hex form
    unsigned localPort = 0;
    std::string remote;
    unsigned remotePort = 0;
    unsigned uid = 0;
};
bool ZTParseProcNetLine(const char* pLine, ProcNetEntry* pOut);
// An address in the table's hex form (IPv4 as one word, IPv6 as four).
std::string ZTProcNetAddr(const sockaddr* pAddr, unsigned* pPort);

// One diagnostic line per interval at most; the lines left out are counted
// and the count goes with the next line that is printed.
class CRateLimitedLine {
public:
    explicit CRateLimitedLine(int nIntervalMs = 1000) : m_nIntervalMs(nIntervalMs) {}
    // True when a line may be printed now; *pSkipped receives how many were
    // left out since the last one.
    bool Allow(unsigned* pSkipped);

private:
    int m_nIntervalMs;
    bool m_bAny = false;
    std::chrono::steady_clock::time_point m_last;
    unsigned m_nSkipped = 0;
};
