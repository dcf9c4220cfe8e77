/*
 * Runs the loopback TCP server through which local tools steer the board, driven entirely by the
 * wx main loop. Readiness of the listening socket accepts connections, checks each peer's user and
 * wraps the socket in a CIPCLink, whose bytes pass through the wire parser to the server. A link's
 * first message must connect to a known topic; that ends any current conversation and makes its
 * MyConnection the only one. Advise starts and stops become worker commands, and the application's
 * advises go back over it. Links and connections are deleted later from the main loop, and a sweep
 * timer enforces deadlines.
 */
#include "ZTBoardDriverIPC.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "App/ZTBoardHost.h"
#include "Common.h"
#include "Device/DeviceBase.h"
#include "Work/WorkCommands.h"
#include "Work/ZTBoardWorkBase.h"

namespace {

// The camera viewer needs the camera released before it opens it.
const int kCameraReleaseWaitMs = 2000;
// How often waiting links are looked at while any exist.
const int kSweepMs = 100;
// Connections taken from the kernel's queue per wake-up: the rest of the
// main loop gets its turn in between.
const int kAcceptBurst = 64;
// The kernel's queue of connections not yet taken (the system caps it): a
// burst of connects that overflows it waits a second per dropped connect.
const int kListenBacklog = 4096;

// A topic a client may connect to; bFreesCamera makes the accept wait for the camera to be
// released.
struct Topic {
    const char* pName;
    bool bFreesCamera;
};
const Topic kTopics[] = {
    {"Orient", false},     {"SideKey", false},  {"PENSET", false},   {"PENTRAYSET", false},
    {"DriversSet", false}, {"SetSpeed", false}, {"CAMVIEWER", true},
};

// What an advise start does: the first row whose topic, item and condition
// match. A null item matches any item; a negative nMid passes the item's
// number.
enum When { ANY, N_POSITIVE, N_NOT_POSITIVE };
// Marker in nMid. Example: an advise start on "Orient" with item "3" calls SetWorkMode(WM_ORIENT,
// 3).
const int kItemNumber = -1;
struct AdviseAction {
    const char* pTopic;
    const char* pItem;
    When when;
    int nCmd;
    int nMid;
    const char* pPrint;
};
// The first match wins, so order matters. SideKey with item "2" gives n=2 and WM_SIDEKEY_ORIENT
// with 2. Item "0" or "abc" gives n=0 and WM_RELOAD_SOFTKEY with 0. A DriversSet item not listed
// matches no row, and no command is sent.
const AdviseAction kAdviseActions[] = {
    {"Orient", nullptr, ANY, WM_ORIENT, kItemNumber, nullptr},
    {"SideKey", nullptr, N_POSITIVE, WM_SIDEKEY_ORIENT, kItemNumber, nullptr},
    {"SideKey", nullptr, N_NOT_POSITIVE, WM_RELOAD_SOFTKEY, 0, nullptr},
    {"PENSET", nullptr, ANY, WM_PENSET, 0, "PENSET"},
    {"PENTRAYSET", nullptr, ANY, WM_PENTRAY, 0, "PENTRAYSET"},
    {"SetSpeed", nullptr, ANY, WM_SPEED, kItemNumber, nullptr},
    {"DriversSet", "save", ANY, WM_DRIVERSET, 0, nullptr},
    {"DriversSet", "data", ANY, WM_SIZE_REPORT, 1, nullptr},
    {"DriversSet", "auto0", ANY, WM_AUTO_VALUE, 0, nullptr},
    {"DriversSet", "auto1", ANY, WM_AUTO_VALUE, 1, "auto1"},
    {"DriversSet", "auto2", ANY, WM_AUTO_VALUE, 2, nullptr},
    {"DriversSet", "auto3", ANY, WM_AUTO_VALUE, 3, nullptr},
};

const AdviseAction* FindAdviseAction(const wxString& topic, const wxString& item, int n)
{
    for (const AdviseAction& a : kAdviseActions) {
        // A row with a null pItem takes any item of its topic.
        if (topic != a.pTopic || (a.pItem && item != a.pItem))
            continue;
        if ((a.when == N_POSITIVE && n <= 0) || (a.when == N_NOT_POSITIVE && n > 0))
            continue;
        return &a;
    }
    return nullptr;
}

bool WorkRun()
{
    CZTBoardHost* pHost = ZTHost();
    return pHost && pHost->IsWorkRun();
}

// The command reaches the worker through WithWorker, so it is serialised with the worker's report
// handling.
void WorkerCommand(int nCmd, int nMid)
{
    if (CZTBoardHost* pHost = ZTHost())
        pHost->WithWorker([=](CZTBoardWorkBase* w) { w->SetWorkMode(nCmd, nMid); });
}

// The steady clock, so deadlines do not move when the wall clock is set.
long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Strings on the wire are UTF-8 in both directions.
wxString FromWire(const std::string& s)
{
    return wxString::FromUTF8(s.data(), s.size());
}

std::string ToWire(const wxString& s)
{
    wxScopedCharBuffer b = s.utf8_str();
    return std::string(b.data(), b.length());
}

} // namespace

// ------------------------------------------------------------------ CIPCLink

// One accepted socket: waiting for its first message, held (the camera
// viewer's 2 s), or carrying the conversation. Everything it receives goes
// through the parser; everything it sends through a buffer that the main
// loop drains as the client reads.
class CIPCLink : public wxEventLoopSourceHandler {
public:
    enum State { WAITING, HELD, OPEN, CLOSED };

    // A new link must complete its connect message within kFirstMessageTimeoutMs. It watches input
    // and exceptions only until it has output waiting.
    CIPCLink(CZTBoardDriverIPC* pServer, int fd)
        : m_pServer(pServer), m_fd(fd), m_state(WAITING), m_nDeadline(NowMs() + CZTBoardDriverIPC::kFirstMessageTimeoutMs)
    {
        Watch(false);
    }
    ~CIPCLink() override { Shut(); }

    void OnReadWaiting() override
    {
        char buf[4096];
        // At most four reads of 4096 bytes per wake-up, so one busy client cannot hold the main
        // loop. A short read means the socket is drained for now.
        for (int i = 0; i < 4 && m_state != CLOSED; ++i) {
            ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            // Zero bytes means the client closed its end.
            if (n == 0) {
                m_pServer->OnLinkClosed(this);
                return;
            }
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    m_pServer->OnLinkClosed(this);
                return;
            }
            // A refusal leaves nothing kept; the link is closed, because the stream can no longer
            // be followed.
            if (!m_parser.Feed(buf, (size_t)n)) {
                m_pServer->CloseLink(this, "sent more than it lets be read");
                return;
            }
            // The first bytes of a message start its clock; Parse then corrects it.
            if (m_nPartialSince == 0)
                m_nPartialSince = NowMs();
            Parse();
            if ((size_t)n < sizeof buf)
                return;
        }
    }
    void OnWriteWaiting() override { Flush(); }
    void OnExceptionWaiting() override
    {
        if (m_state != CLOSED)
            m_pServer->OnLinkClosed(this);
    }

    // Hands every complete message to the server, unless held.
    void Parse()
    {
        bool bTook = false;
        // Only a WAITING or OPEN link hands messages on. A HELD link keeps them in the parser
        // until FinishAccept calls Parse again. A message that closes or holds the link also stops
        // this loop.
        while (m_state == WAITING || m_state == OPEN) {
            ztipc::Message m;
            ztipc::CIPCWireParser::Result r = m_parser.Next(&m);
            if (r == ztipc::CIPCWireParser::NEED_MORE)
                break;
            if (r == ztipc::CIPCWireParser::TOO_LARGE) {
                std::string why = "announced " + std::to_string(m_parser.RefusedLength()) +
                                  " bytes, more than " + std::to_string(ztipc::kMaxString);
                m_pServer->CloseLink(this, why.c_str());
                return;
            }
            bTook = true;
            m_pServer->OnLinkMessage(this, m);
        }
        // The time allowed runs from the start of the message now begun.
        if (m_parser.Buffered() == 0)
            m_nPartialSince = 0;
        else if (bTook || m_nPartialSince == 0)
            m_nPartialSince = NowMs();
    }

    void Send(const std::string& bytes)
    {
        if (m_state == CLOSED)
            return;
        // Output is capped at kMaxOutput; a client that stops reading is closed instead of
        // buffered without end.
        if (m_out.size() + bytes.size() > CZTBoardDriverIPC::kMaxOutput) {
            m_pServer->CloseLink(this, "does not read what it is sent");
            return;
        }
        m_out += bytes;
        Flush();
    }

    // Writes until the kernel takes no more. Output readiness is watched only while bytes remain,
    // so an idle link does not wake the loop.
    void Flush()
    {
        while (!m_out.empty() && m_state != CLOSED) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE.
            ssize_t n = send(m_fd, m_out.data(), m_out.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    break;
                m_pServer->OnLinkClosed(this);
                return;
            }
            m_out.erase(0, (size_t)n);
        }
        bool bWantWrite = !m_out.empty();
        if (bWantWrite != m_bWatchWrite && m_state != CLOSED)
            Watch(bWantWrite);
    }

    // Sends what is left without waiting, then closes.
    void Shut()
    {
        // Marked CLOSED and its source removed first, so no further callback reaches it. Repeated
        // calls only repeat this part, because m_fd is then -1.
        m_state = CLOSED;
        delete m_pSource;
        m_pSource = nullptr;
        if (m_fd >= 0) {
            // One non-blocking attempt at what is left; anything the kernel does not take is lost.
            if (!m_out.empty())
                send(m_fd, m_out.data(), m_out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            shutdown(m_fd, SHUT_RDWR);
            close(m_fd);
            m_fd = -1;
        }
    }

    // WAITING uses its absolute deadline. OPEN measures from the start of an incomplete message
    // with the same limit. HELD and CLOSED never time out here, because OnTimer answers held links
    // itself.
    bool TimedOut(long long now) const
    {
        if (m_state == WAITING)
            return now >= m_nDeadline;
        return m_state == OPEN && m_nPartialSince &&
               now - m_nPartialSince >= CZTBoardDriverIPC::kFirstMessageTimeoutMs;
    }

    CZTBoardDriverIPC* m_pServer;
    int m_fd;
    State m_state;
    // WAITING: when the first message must be complete. HELD: when the
    // accept is answered.
    long long m_nDeadline;
    // Zero when no message is half received.
    long long m_nPartialSince = 0;
    // Set when the link connects to a topic; the server owns the connection, not the link.
    MyConnection* m_pConn = nullptr;

private:
    // The watched events are changed by removing the source and adding a new one with the new
    // flags.
    void Watch(bool bWrite)
    {
        delete m_pSource;
        int flags = wxEVENT_SOURCE_INPUT | wxEVENT_SOURCE_EXCEPTION | (bWrite ? wxEVENT_SOURCE_OUTPUT : 0);
        m_pSource = wxEventLoopBase::AddSourceForFD(m_fd, this, flags);
        m_bWatchWrite = bWrite;
    }

    ztipc::CIPCWireParser m_parser;
    std::string m_out;
    wxEventLoopSource* m_pSource = nullptr;
    bool m_bWatchWrite = false;
};

// Hands the listening socket's readiness to the server.
class CZTBoardDriverIPC::CListenHandler : public wxEventLoopSourceHandler {
public:
    explicit CListenHandler(CZTBoardDriverIPC* p) : m_p(p) {}
    void OnReadWaiting() override { m_p->OnListenReady(); }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}

private:
    CZTBoardDriverIPC* m_p;
};

// ---------------------------------------------------------------- MyConnection

MyConnection::MyConnection(CZTBoardDriverIPC* pServer, const wxString& topic)
    : m_pServer(pServer), m_topic(topic), m_pLink(nullptr)
{
}

bool MyConnection::OnStartAdvise(const wxString& topic, const wxString& item)
{
    CZTBoardDriverIPC::CCallbackScope scope(m_pServer);
    // Without a running worker the start fails and the client is answered IPC_FAIL.
    if (!WorkRun())
        return false;
    // atoi makes a non-numeric item 0.
    int n = atoi(item.mb_str());
    if (const AdviseAction* a = FindAdviseAction(topic, item, n)) {
        if (a->pPrint)
            ZTPrintLine("%s", a->pPrint);
        WorkerCommand(a->nCmd, a->nMid == kItemNumber ? n : a->nMid);
    }
    // The item is kept even when no action matched: it names every later advise of this
    // conversation.
    m_strItem = item;
    return true;
}

// Always succeeds. Orient and SideKey end the orientation; DriversSet "data" sends WM_SIZE_REPORT
// with 0 to stop the reports that 1 started.
bool MyConnection::OnStopAdvise(const wxString& topic, const wxString& item)
{
    CZTBoardDriverIPC::CCallbackScope scope(m_pServer);
    if (!WorkRun())
        return true;
    if (topic == "Orient" || topic == "SideKey")
        WorkerCommand(WM_END_ORIENT, 0);
    else if (topic == "DriversSet" && item == "data")
        WorkerCommand(WM_SIZE_REPORT, 0);
    return true;
}

bool MyConnection::OnDisconnect()
{
    CZTBoardDriverIPC::CCallbackScope scope(m_pServer);
    ZTPrintLine("**ZTLog**IPC disconnected>> %s", (const char*)m_topic.utf8_str());
    if (WorkRun()) {
        WorkerCommand(WM_END_ORIENT, 0);
        WorkerCommand(WM_SIZE_REPORT, 0);
    } else if (CZTBoardHost* pHost = ZTHost()) {
        // A camera board released for the viewer is opened again.
        pHost->RescanVideo();
    }
    return true;
}

// Always sends four data bytes: up to three bytes of text in the C library's multibyte encoding,
// zero padded, the last always zero. Example: "12345" becomes "123\0" and "7" becomes "7\0\0\0".
bool MyConnection::AdviseText(const wxString& text)
{
    if (!m_pLink)
        return false;
    char data[4] = {0, 0, 0, 0};
    wxCharBuffer mb = text.mb_str(wxConvLibc);
    if (mb.data())
        strncpy(data, mb.data(), 3);
    data[3] = '\0';
    m_pLink->Send(ztipc::EncodeAdvise(ToWire(m_strItem), data, sizeof data, 20 /* private */));
    return true;
}

// ----------------------------------------------------------- CZTBoardDriverIPC

CZTBoardDriverIPC::CZTBoardDriverIPC()
    : m_pConnection(nullptr), m_fdListen(-1), m_pListenSource(nullptr), m_timer(this),
      m_nInCallback(0), m_bFlushQueued(false), m_bReapQueued(false),
      m_alive(std::make_shared<bool>(true))
{
    Bind(wxEVT_TIMER, &CZTBoardDriverIPC::OnTimer, this);
}

// The timer stops first, so OnTimer cannot run during teardown. CloseConnection moves the current
// link and connection to the dead lists, and they are deleted here with the rest. Callbacks
// already queued find m_alive expired once this object is gone and do nothing.
CZTBoardDriverIPC::~CZTBoardDriverIPC()
{
    m_timer.Stop();
    CloseConnection();
    for (CIPCLink* p : m_links)
        delete p;
    m_links.clear();
    for (CIPCLink* p : m_deadLinks)
        delete p;
    for (MyConnection* p : m_deadConns)
        delete p;
    delete m_pListenSource;
    if (m_fdListen >= 0)
        close(m_fdListen);
}

bool CZTBoardDriverIPC::Create(const wxString& service)
{
    long port = 0;
    // A service that is not a number from 1 to 65535, such as "abc" or "0", fails.
    if (!service.ToLong(&port) || port <= 0 || port > 65535)
        return false;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int one = 1;
    // Lets the port be bound again while connections of an earlier run are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The tools that may steer the board all run on this machine: the
    // socket takes connections over loopback only.
    static const char kLoopback[] = "lo";
    // A failure here is logged and creation goes on.
    if (setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, kLoopback, sizeof kLoopback) != 0)
        ZTPrintLine("**ZTLog**IPC server not restricted to loopback: %s", strerror(errno));
    // Accepted connections inherit it: a stream of small advises would
    // otherwise wait tens of milliseconds each.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, (sockaddr*)&a, sizeof a) != 0 || listen(fd, kListenBacklog) != 0) {
        close(fd);
        return false;
    }
    // The handler lives as long as the server; the event loop only holds a pointer to it.
    m_pListenHandler.reset(new CListenHandler(this));
    m_pListenSource = wxEventLoopBase::AddSourceForFD(fd, m_pListenHandler.get(), wxEVENT_SOURCE_INPUT);
    if (!m_pListenSource) {
        close(fd);
        return false;
    }
    m_fdListen = fd;
    return true;
}

// pFormat carries one %s for what. The count of lines the rate limit left out is appended to the
// next line printed.
void CZTBoardDriverIPC::RefusedLine(const char* pFormat, const std::string& what)
{
    unsigned skipped = 0;
    if (!m_refusedLine.Allow(&skipped))
        return;
    std::string line = "**ZTLog**IPC ";
    line += pFormat;
    if (skipped)
        line += " (" + std::to_string(skipped) + " more since the last line)";
    ZTPrintLine(line.c_str(), what.c_str());
}

void CZTBoardDriverIPC::OnListenReady()
{
    // Each retried error counts against the burst. Any error other than EAGAIN pauses listening
    // instead of spinning on it.
    for (int i = 0; i < kAcceptBurst; ++i) {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        int fd = accept4(m_fdListen, (sockaddr*)&peer, &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                PauseListening(errno);
            return;
        }
        sockaddr_storage local{};
        socklen_t llen = sizeof local;
        // This side's address picks out the one connection among several that share the peer's
        // port.
        getsockname(fd, (sockaddr*)&local, &llen);
        uid_t uid = (uid_t)-1;
        // The user check comes before any link exists: a refused socket is closed at once and
        // never sees a byte.
        if (!ZTPeerAllowed(PEER_TCP, (sockaddr*)&peer, (sockaddr*)&local, &uid)) {
            close(fd);
            RefusedLine("connection refused: peer of user %s is not this service's user",
                        uid == (uid_t)-1 ? std::string("unknown") : std::to_string(uid));
            continue;
        }
        AcceptOne(fd);
    }
}

// The source is removed rather than left ready, and OnTimer adds it again. The m_closedLine limit
// is shared with CloseLink.
void CZTBoardDriverIPC::PauseListening(int err)
{
    // Out of descriptors or the like: the connection stays queued and the
    // socket stays readable, so watching it now would spin. The sweep timer
    // watches it again a moment later.
    if (!m_pListenSource)
        return;
    delete m_pListenSource;
    m_pListenSource = nullptr;
    unsigned skipped = 0;
    if (m_closedLine.Allow(&skipped))
        ZTPrintLine("**ZTLog**IPC cannot take a connection now: %s", strerror(err));
    ArmTimer();
}

void CZTBoardDriverIPC::AcceptOne(int fd)
{
    // At most kMaxWaiting links may wait for their connect message; a new one pushes out the
    // oldest.
    int nWaiting = 0;
    for (CIPCLink* p : m_links)
        nWaiting += p->m_state == CIPCLink::WAITING;
    if (nWaiting >= kMaxWaiting)
        DropOldestWaiting();
    m_links.push_back(new CIPCLink(this, fd));
    // Started for the new link's first-message deadline.
    ArmTimer();
}

void CZTBoardDriverIPC::DropOldestWaiting()
{
    // m_links is in accept order, so the first WAITING link is the oldest.
    for (CIPCLink* p : m_links)
        if (p->m_state == CIPCLink::WAITING) {
            CloseLink(p, "dropped: too many connections waiting for their first message");
            return;
        }
}

void CZTBoardDriverIPC::OnLinkMessage(CIPCLink* pLink, const ztipc::Message& m)
{
    // A WAITING link accepts IPC_CONNECT only; anything else closes it.
    if (pLink->m_state == CIPCLink::WAITING) {
        if (m.code != ztipc::IPC_CONNECT) {
            CloseLink(pLink, "did not start with a connect message");
            return;
        }
        OnConnectMessage(pLink, FromWire(m.text));
        return;
    }
    OnConversationMessage(pLink, m);
}

void CZTBoardDriverIPC::OnConnectMessage(CIPCLink* pLink, const wxString& topic)
{
    // A new connection request always ends the current conversation, also
    // when its own topic is refused.
    EndConversation(true);
    // The last matching entry wins; the names are distinct.
    const Topic* pTopic = nullptr;
    for (const Topic& t : kTopics)
        if (topic == t.pName)
            pTopic = &t;
    // An unknown topic is answered IPC_FAIL and the link retired. Shut sends the answer once
    // without waiting.
    if (!pTopic) {
        ZTPrintLine("**ZTLog**IPC topic refused>> %s", (const char*)topic.utf8_str());
        pLink->Send(ztipc::EncodeCode(ztipc::IPC_FAIL));
        Retire(pLink);
        return;
    }
    ZTPrintLine("**ZTLog**IPC topic>> %s", pTopic->pName);
    // The server owns the new connection through m_pConnection until EndConversation retires it.
    m_pConnection = new MyConnection(this, topic);
    m_pConnection->m_pLink = pLink;
    pLink->m_pConn = m_pConnection;
    if (pTopic->bFreesCamera) {
        // The hold happens whether or not a camera was closed.
        CloseCameraBoard();
        // The viewer opens the camera once it is accepted: the answer waits
        // for the release, the main loop does not.
        pLink->m_state = CIPCLink::HELD;
        pLink->m_nDeadline = NowMs() + kCameraReleaseWaitMs;
        ArmTimer();
        return;
    }
    FinishAccept(pLink);
}

// The client hears IPC_CONNECT only now. Parse then hands on any messages that arrived while the
// answer was held.
void CZTBoardDriverIPC::FinishAccept(CIPCLink* pLink)
{
    pLink->m_state = CIPCLink::OPEN;
    pLink->Send(ztipc::EncodeCode(ztipc::IPC_CONNECT));
    // Messages that came while the answer was held.
    pLink->Parse();
}

void CZTBoardDriverIPC::OnConversationMessage(CIPCLink* pLink, const ztipc::Message& m)
{
    MyConnection* pConn = pLink->m_pConn;
    if (!pConn)
        return;
    const wxString& topic = pConn->m_topic;
    switch (m.code) {
    // The answer follows the callback's result; false becomes IPC_FAIL.
    case ztipc::IPC_ADVISE_START: {
        bool ok = pConn->OnStartAdvise(topic, FromWire(m.text));
        pLink->Send(ztipc::EncodeCode(ok ? ztipc::IPC_ADVISE_START : ztipc::IPC_FAIL));
        break;
    }
    case ztipc::IPC_ADVISE_STOP: {
        bool ok = pConn->OnStopAdvise(topic, FromWire(m.text));
        pLink->Send(ztipc::EncodeCode(ok ? ztipc::IPC_ADVISE_STOP : ztipc::IPC_FAIL));
        break;
    }
    case ztipc::IPC_DISCONNECT:
        // A client's own disconnect is handled like a closed socket.
        OnLinkClosed(pLink);
        return;
    case ztipc::IPC_EXECUTE:
    case ztipc::IPC_POKE:
    case ztipc::IPC_ADVISE:
        // Refused without an answer, as the protocol has none for them.
        break;
    default:
        // Requests, stray answers and unknown codes.
        pLink->Send(ztipc::EncodeCode(ztipc::IPC_FAIL));
        break;
    }
    // Advises made while the callback ran go out after its answer.
    if (!m_pending.empty())
        ScheduleFlush();
}

// A link already CLOSED is ignored, so repeated reports do nothing. Only the current
// conversation's connection is told of the disconnect; the link of a superseded one is simply
// retired.
void CZTBoardDriverIPC::OnLinkClosed(CIPCLink* pLink)
{
    if (pLink->m_state == CIPCLink::CLOSED)
        return;
    MyConnection* pConn = pLink->m_pConn;
    Retire(pLink);
    if (pConn && pConn == m_pConnection) {
        pConn->m_pLink = nullptr;
        pConn->OnDisconnect();
    }
}

void CZTBoardDriverIPC::CloseLink(CIPCLink* pLink, const char* pWhy)
{
    if (pLink->m_state == CIPCLink::CLOSED)
        return;
    unsigned skipped = 0;
    // The "closed" lines share one rate limit with PauseListening, so a flood of bad clients
    // prints about one line a second.
    if (m_closedLine.Allow(&skipped)) {
        if (skipped)
            ZTPrintLine("**ZTLog**IPC connection closed: %s (%u more since the last line)", pWhy, skipped);
        else
            ZTPrintLine("**ZTLog**IPC connection closed: %s", pWhy);
    }
    MyConnection* pConn = pLink->m_pConn;
    Retire(pLink);
    if (pConn && pConn == m_pConnection) {
        pConn->m_pLink = nullptr;
        pConn->OnDisconnect();
    }
}

void CZTBoardDriverIPC::Retire(CIPCLink* pLink)
{
    // The connection forgets the link first, so nothing sends through it after Shut.
    if (pLink->m_pConn && pLink->m_pConn->m_pLink == pLink)
        pLink->m_pConn->m_pLink = nullptr;
    pLink->Shut();
    for (size_t i = 0; i < m_links.size(); ++i)
        if (m_links[i] == pLink) {
            m_links.erase(m_links.begin() + (long)i);
            break;
        }
    // Its read or write callback may be what called us.
    m_deadLinks.push_back(pLink);
    ScheduleReap();
}

void CZTBoardDriverIPC::Retire(MyConnection* pConn)
{
    m_deadConns.push_back(pConn);
    ScheduleReap();
}

void CZTBoardDriverIPC::ScheduleReap()
{
    // One queued reap at a time collects everything retired until it runs. Without wxTheApp the
    // dead objects wait for the destructor.
    if (m_bReapQueued || !wxTheApp)
        return;
    m_bReapQueued = true;
    std::weak_ptr<bool> alive = m_alive;
    // The weak pointer expires with the server, so a reap queued before destruction does nothing.
    wxTheApp->CallAfter([this, alive] {
        if (alive.expired())
            return;
        m_bReapQueued = false;
        std::vector<CIPCLink*> links;
        links.swap(m_deadLinks);
        std::vector<MyConnection*> conns;
        conns.swap(m_deadConns);
        for (CIPCLink* p : links)
            delete p;
        for (MyConnection* p : conns)
            delete p;
    });
}

void CZTBoardDriverIPC::EndConversation(bool bNotifyClient)
{
    // Advises still queued belong to the ending conversation and are dropped.
    m_pending.clear();
    MyConnection* p = m_pConnection;
    if (!p)
        return;
    m_pConnection = nullptr;
    if (CIPCLink* pLink = p->m_pLink) {
        // Only an OPEN link has been told it is connected; a HELD one is closed without
        // IPC_DISCONNECT.
        if (bNotifyClient && pLink->m_state == CIPCLink::OPEN)
            pLink->Send(ztipc::EncodeCode(ztipc::IPC_DISCONNECT));
        Retire(pLink);
    }
    // Covers a connection whose link was already gone; Retire(pLink) clears it too.
    p->m_pLink = nullptr;
    Retire(p);
}

void CZTBoardDriverIPC::CloseConnection()
{
    EndConversation(true);
}

void CZTBoardDriverIPC::ArmTimer()
{
    // Starting only when stopped keeps repeated arming from pushing the next sweep back.
    if (!m_timer.IsRunning())
        m_timer.Start(kSweepMs);
}

void CZTBoardDriverIPC::OnTimer(wxTimerEvent&)
{
    long long now = NowMs();
    // A copy, because FinishAccept and CloseLink change m_links while the loop runs.
    std::vector<CIPCLink*> links = m_links;
    bool bWatch = false;
    for (CIPCLink* p : links) {
        if (p->m_state == CIPCLink::CLOSED)
            continue;
        if (p->m_state == CIPCLink::HELD) {
            // A held link is answered when its camera wait ends.
            if (now >= p->m_nDeadline)
                FinishAccept(p);
            else
                bWatch = true;
            continue;
        }
        if (p->TimedOut(now)) {
            CloseLink(p, p->m_state == CIPCLink::WAITING
                             ? "no connect message within the time allowed"
                             : "a message was not completed within the time allowed");
            continue;
        }
        // The timer is needed while any link waits or is half-way through a message.
        bWatch = bWatch || p->m_state == CIPCLink::WAITING || p->m_nPartialSince;
    }
    // Listening paused by PauseListening resumes here; if adding the source fails again, the timer
    // keeps running to retry.
    if (m_fdListen >= 0 && !m_pListenSource) {
        m_pListenSource =
            wxEventLoopBase::AddSourceForFD(m_fdListen, m_pListenHandler.get(), wxEVENT_SOURCE_INPUT);
        bWatch = bWatch || !m_pListenSource;
    }
    // A second look at the current links catches ones that changed during the loop, such as a link
    // FinishAccept just opened with a partial message.
    if (!bWatch)
        for (CIPCLink* p : m_links)
            bWatch = bWatch || p->m_state != CIPCLink::OPEN || p->m_nPartialSince;
    if (!bWatch)
        m_timer.Stop();
}

bool CZTBoardDriverIPC::CloseCameraBoard()
{
    CZTBoardHost* pHost = ZTHost();
    // Without a running worker there is nothing to release, and false is returned.
    if (!pHost || !pHost->IsWorkRun())
        return false;
    // The worker's device (and its path) goes away while the watcher closes
    // it: work on copies. Only a camera is given to the viewer; a touch
    // frame stays with its worker.
    DeviceInfo info;
    std::string path;
    bool bCamera = false;
    // The info is copied inside WithWorker, and its path into a string of its own. info.pDevPath
    // is then pointed at that copy, so it stays valid while the worker's device is torn down.
    pHost->WithWorker([&](CZTBoardWorkBase* w) {
        if (!w->GetDevice())
            return;
        info = w->GetDevice()->GetInfo();
        path = info.pDevPath ? info.pDevPath : "";
        bCamera = info.nDevType == DEVTYPE_CAMERA;
    });
    // A touch frame is never handed to the viewer.
    if (!bCamera) {
        ZTPrintLine("**ZTLog**IPC camera viewer: the board is not a camera and stays open");
        return false;
    }
    info.pDevPath = info.pDevPath ? &path[0] : nullptr;
    pHost->CloseCurrentDevice(&info);
    return true;
}

void CZTBoardDriverIPC::AdviseData(const wxString& text)
{
    // Queued advises go out first, so that the client sees them in order;
    // inside a callback they wait until its answer is sent.
    if (m_nInCallback > 0 || !m_pending.empty()) {
        m_pending.push_back(text);
        ScheduleFlush();
        return;
    }
    AdviseNow(text);
}

void CZTBoardDriverIPC::AdviseNow(const wxString& text)
{
    // Dropped when there is no conversation, no advise has been started yet, or the connection is
    // not open.
    if (!m_pConnection || m_pConnection->m_strItem.empty() || !m_pConnection->IsOpen())
        return;
    m_pConnection->AdviseText(text);
}

void CZTBoardDriverIPC::ScheduleFlush()
{
    // One flush queued at a time; it sends the whole queue.
    if (m_bFlushQueued || !wxTheApp)
        return;
    m_bFlushQueued = true;
    std::weak_ptr<bool> alive = m_alive;
    wxTheApp->CallAfter([this, alive] {
        if (alive.expired())
            return;
        m_bFlushQueued = false;
        FlushPending();
    });
}

void CZTBoardDriverIPC::FlushPending()
{
    while (!m_pending.empty()) {
        // If a callback is running when the flush fires, the rest waits for another flush, after
        // the callback's answer.
        if (m_nInCallback > 0) {
            ScheduleFlush();
            return;
        }
        wxString text = m_pending.front();
        m_pending.pop_front();
        AdviseNow(text);
    }
}
