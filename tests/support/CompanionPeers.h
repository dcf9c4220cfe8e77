// The service's companions on loopback, for tests through the service
// binary: the whiteboard software's UDP port and the dual-screen peer.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zt {

// The whiteboard software's end: bound to 127.0.0.1:10000, sends to 9999.
class SoftwarePort {
public:
    SoftwarePort()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = Addr(10000);
        if (m_fd >= 0 && bind(m_fd, (sockaddr*)&a, sizeof a) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~SoftwarePort()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool Ok() const { return m_fd >= 0; }
    void Send(const std::string& text)
    {
        sockaddr_in a = Addr(9999);
        sendto(m_fd, text.data(), text.size(), 0, (sockaddr*)&a, sizeof a);
    }
    // Every datagram that arrives within ms.
    std::vector<std::string> Drain(int ms)
    {
        std::vector<std::string> out;
        std::string d;
        while (Recv(&d, ms))
            out.push_back(d);
        return out;
    }
    // Waits for a datagram equal to text; everything before it is appended
    // to *pSkipped.
    bool WaitFor(const std::string& text, int ms, std::vector<std::string>* pSkipped = nullptr)
    {
        std::string d;
        while (Recv(&d, ms)) {
            if (d == text)
                return true;
            if (pSkipped)
                pSkipped->push_back(d);
        }
        return false;
    }

private:
    static sockaddr_in Addr(int port)
    {
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons((uint16_t)port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    bool Recv(std::string* out, int ms)
    {
        pollfd p = {m_fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0)
            return false;
        char buf[128];
        ssize_t n = recv(m_fd, buf, sizeof buf, 0);
        if (n < 0)
            return false;
        out->assign(buf, (size_t)n);
        return true;
    }
    int m_fd = -1;
};

// The dual-screen peer: a TCP listener on 127.0.0.1 that reads the 20-byte
// records of the connection the service opens.
class DualPeer {
public:
    DualPeer()
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(m_listen, (sockaddr*)&a, sizeof a) == 0 && listen(m_listen, 2) == 0 &&
            getsockname(m_listen, (sockaddr*)&a, &len) == 0)
            m_port = ntohs(a.sin_port);
    }
    ~DualPeer()
    {
        if (m_conn >= 0)
            close(m_conn);
        close(m_listen);
    }
    int Port() const { return m_port; }
    bool Accept(int ms)
    {
        pollfd p = {m_listen, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0)
            return false;
        m_conn = accept(m_listen, nullptr, nullptr);
        return m_conn >= 0;
    }
    // The next record's five fields, or an empty list after ms or when the
    // service closed the connection (*pClosed then true).
    std::vector<int> Next(int ms, bool* pClosed = nullptr)
    {
        unsigned char rec[20];
        size_t got = 0;
        while (got < sizeof rec) {
            pollfd p = {m_conn, POLLIN, 0};
            if (poll(&p, 1, ms) <= 0)
                return {};
            ssize_t n = read(m_conn, rec + got, sizeof rec - got);
            if (n <= 0) {
                if (pClosed)
                    *pClosed = true;
                return {};
            }
            got += (size_t)n;
        }
        std::vector<int> f(5);
        for (int i = 0; i < 5; ++i)
            f[i] = (int)(rec[4 * i] | rec[4 * i + 1] << 8 | rec[4 * i + 2] << 16 | (uint32_t)rec[4 * i + 3] << 24);
        return f;
    }
    // Every record that arrives within ms of the previous one; *pClosed
    // tells whether the service closed the connection.
    std::vector<std::vector<int>> Drain(int ms, bool* pClosed = nullptr)
    {
        std::vector<std::vector<int>> out;
        for (std::vector<int> f = Next(ms, pClosed); !f.empty(); f = Next(ms, pClosed))
            out.push_back(f);
        return out;
    }

private:
    int m_listen = -1;
    int m_conn = -1;
    int m_port = 0;
};

} // namespace zt
