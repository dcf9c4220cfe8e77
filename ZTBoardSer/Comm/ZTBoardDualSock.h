// The TCP link to the dual-screen peer on 127.0.0.1.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class CZTBoardDualSock {
public:
    // How long a peer may take to answer the connect before the link is
    // given up. The caller (the main thread) is never held for it.
    static constexpr int kConnectWaitMs = 1000;
    // Records kept while the connect is under way.
    static constexpr size_t kMaxEarlyRecords = 64;
    // How long one record may wait for a peer that has stopped reading
    // before the link is given up.
    static constexpr int kSendWaitMs = 200;
    enum { RECORD_SIZE = 20 };

    CZTBoardDualSock();
    virtual ~CZTBoardDualSock();
    CZTBoardDualSock(const CZTBoardDualSock&) = delete;
    CZTBoardDualSock& operator=(const CZTBoardDualSock&) = delete;

    // Starts the connect; true when connected or under way (records made
    // meanwhile go out once it is made), false when it failed at once.
    bool Connect(int nPort);
    void SendPoint(int nAction, int x, int y);
    void SendTouch(int nId, int nState, int x, int y);
    void Close();
    // A link held, connected or still connecting.
    bool IsConnected() const { return m_iSocket >= 0; }
    // Finishes a connect under way without waiting: true once connected;
    // a failed or timed-out connect closes the link.
    bool Poll();

private:
    void SendRecord(int32_t f1, int32_t f2, int32_t f3, int32_t f4, int32_t f5);
    bool SendAll(const unsigned char* pData, int nLen);
    bool PeerIsOurUser();

    // A plain POSIX stream socket, -1 when not connected: the framework's
    // socket client either blocks the event loop for its whole connect
    // time-out or dispatches events inside the wait. Used only on the main
    // thread (the application hands every call there).
    int m_iSocket;
    bool m_bConnecting;
    int m_nPort;
    long long m_nConnectDeadline;
    std::string m_early;
};
