// The IPC server through which the calibration and settings tools and the
// camera viewer steer the service: one conversation at a time.
//
// It speaks the framework's TCP conversation protocol on sockets of its own,
// driven by the main loop: no read ever waits for a client, so a client that
// sends half a message, nothing at all or a huge announced length costs the
// service a few kilobytes and a few seconds, never the main thread.
#pragma once
#include <wx/string.h>
#include <wx/timer.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Comm/IPCWire.h"
#include "Comm/PeerUser.h"

class CZTBoardDriverIPC;
class CIPCLink;
class wxEventLoopSource;

// One tool's conversation: its advise requests become worker commands, and
// the worker's short replies go back on the last advised item.
class MyConnection {
public:
    MyConnection(CZTBoardDriverIPC* pServer, const wxString& topic);

    bool OnStartAdvise(const wxString& topic, const wxString& item);
    bool OnStopAdvise(const wxString& topic, const wxString& item);
    // Keeps the object: the server owns it until the next accept.
    bool OnDisconnect();

    // Advises the first three characters of text and a NUL (4 bytes, the
    // private format) on m_strItem.
    bool AdviseText(const wxString& text);
    bool IsOpen() const { return m_pLink != nullptr; }
    const wxString& GetTopic() const { return m_topic; }

    wxString m_strItem;

private:
    friend class CZTBoardDriverIPC;
    CZTBoardDriverIPC* m_pServer;
    wxString m_topic;
    // The socket while the conversation lasts; null once it has ended.
    CIPCLink* m_pLink;
};

class CZTBoardDriverIPC : public wxEvtHandler {
public:
    CZTBoardDriverIPC();
    ~CZTBoardDriverIPC() override;

    // Listens on the numeric service (a TCP port), reachable from this
    // machine only.
    bool Create(const wxString& service);
    void CloseConnection();
    // Main thread only (the application hands calls from other threads
    // there).
    void AdviseData(const wxString& text);

    MyConnection* m_pConnection;

    // Limits, public so that tests and measurements can name them.
    static constexpr int kFirstMessageTimeoutMs = 3000;
    static constexpr int kMaxWaiting = 32;
    static constexpr size_t kMaxOutput = 256 * 1024;

    // Called by the links (main thread).
    void OnListenReady();
    void OnLinkMessage(CIPCLink* pLink, const ztipc::Message& m);
    void OnLinkClosed(CIPCLink* pLink);
    void CloseLink(CIPCLink* pLink, const char* pWhy);

private:
    friend class MyConnection;
    class CCallbackScope {
    public:
        explicit CCallbackScope(CZTBoardDriverIPC* p) : m_p(p) { ++m_p->m_nInCallback; }
        ~CCallbackScope() { --m_p->m_nInCallback; }

    private:
        CZTBoardDriverIPC* m_p;
    };

    void AcceptOne(int fd);
    void PauseListening(int err);
    void OnConnectMessage(CIPCLink* pLink, const wxString& topic);
    void FinishAccept(CIPCLink* pLink);
    void OnConversationMessage(CIPCLink* pLink, const ztipc::Message& m);
    void DropOldestWaiting();
    void EndConversation(bool bNotifyClient);
    void Retire(CIPCLink* pLink);
    void Retire(MyConnection* pConn);
    void ScheduleReap();
    void ArmTimer();
    void OnTimer(wxTimerEvent& event);
    void AdviseNow(const wxString& text);
    void ScheduleFlush();
    void FlushPending();
    bool CloseCameraBoard();
    void RefusedLine(const char* pFormat, const std::string& what);

    int m_fdListen;
    wxEventLoopSource* m_pListenSource;
    class CListenHandler;
    std::unique_ptr<CListenHandler> m_pListenHandler;
    // Every link with a socket, waiting for its first message or holding
    // the conversation.
    std::vector<CIPCLink*> m_links;
    // Closed links and conversations: freed from the event loop once no
    // callback of theirs can be on the stack.
    std::vector<CIPCLink*> m_deadLinks;
    std::vector<MyConnection*> m_deadConns;
    wxTimer m_timer;
    CRateLimitedLine m_refusedLine;
    CRateLimitedLine m_closedLine;

    // Like every member here, used on the main thread only.
    int m_nInCallback;
    std::deque<wxString> m_pending;
    bool m_bFlushQueued;
    bool m_bReapQueued;
    // Lets a queued call find out that the server has gone meanwhile.
    std::shared_ptr<bool> m_alive;
};
