#include "OrientLink.h"

#include <wx/app.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "ToolSupport.h"

COrientWatchdog::COrientWatchdog() : m_thread([this] { Run(); }) {}

COrientWatchdog::~COrientWatchdog()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_quit = true;
    }
    m_cv.notify_all();
    m_thread.join();
}

void COrientWatchdog::Arm(int ms, const std::string& message, int exitCode)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_armed = true;
    m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    m_message = message;
    m_exitCode = exitCode;
    m_cv.notify_all();
}

void COrientWatchdog::Disarm()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_armed = false;
    m_cv.notify_all();
}

void COrientWatchdog::Run()
{
    std::unique_lock<std::mutex> g(m_lock);
    while (!m_quit) {
        if (!m_armed) {
            m_cv.wait(g);
            continue;
        }
        if (m_cv.wait_until(g, m_deadline) == std::cv_status::timeout && m_armed && !m_quit &&
            std::chrono::steady_clock::now() >= m_deadline) {
            // The main thread is stuck inside the framework: nothing of the
            // toolkit may be touched from here, and a clean exit would wait
            // for that very thread.
            printf("Orient_Run: %s\n", m_message.c_str());
            fflush(stdout);
            _exit(m_exitCode);
        }
    }
}

// ---------------------------------------------------------------- framework side

class COrientLink::CConnection : public wxTCPConnection {
public:
    explicit CConnection(COrientLink* pLink) : m_pLink(pLink) {}
    void Detach() { m_pLink = nullptr; }

    bool OnAdvise(const wxString&, const wxString&, const void* data, size_t size, wxIPCFormat) override
    {
        // Timers and socket events can run nested inside the framework's
        // read: the link reacts once this callback is over.
        if (m_pLink && size >= 3 && memcmp(data, "fin", 3) == 0) {
            COrientLink* p = m_pLink;
            wxTheApp->CallAfter([p] {
                if (p->m_onFin)
                    p->m_onFin();
            });
        }
        return true;
    }
    // The framework's default deletes the object; the link owns it.
    bool OnDisconnect() override
    {
        if (m_pLink) {
            COrientLink* p = m_pLink;
            wxTheApp->CallAfter([p] { p->Lost(); });
        }
        return true;
    }

private:
    COrientLink* m_pLink;
};

class COrientLink::CClient : public wxTCPClient {
public:
    explicit CClient(COrientLink* pLink) : m_pLink(pLink) {}
    wxConnectionBase* OnMakeConnection() override { return new CConnection(m_pLink); }

private:
    COrientLink* m_pLink;
};

// ---------------------------------------------------------------- link

namespace {
std::string NoAnswerText()
{
    return std::string(_("The board service does not answer.").utf8_str());
}
} // namespace

COrientLink::COrientLink(std::function<void()> onFin, std::function<void()> onGone)
    : m_onFin(std::move(onFin)), m_onGone(std::move(onGone))
{
}

COrientLink::~COrientLink()
{
    Stop();
}

COrientLink::Result COrientLink::Start(const wxString& port, const wxString& topic, const wxString& item)
{
    m_topic = topic;
    m_item = item;
    CClient client(this);
    m_watchdog.Arm(kAnswerMs, NoAnswerText(), 2);
    wxConnectionBase* c = client.MakeConnection("127.0.0.1", port, topic);
    m_watchdog.Disarm();
    if (!c) {
        // A port nobody listens on and a topic the service refuses look the
        // same to the framework's client; a plain connection tells them
        // apart.
        wxSocketClient probe(wxSOCKET_NONE);
        wxIPV4address a;
        a.Hostname("127.0.0.1");
        a.Service(port);
        probe.SetTimeout(5);
        m_watchdog.Arm(kAnswerMs, NoAnswerText(), 2);
        bool listening = probe.Connect(a, true);
        m_watchdog.Disarm();
        probe.Close();
        return listening ? LINK_REFUSED : LINK_NO_SERVICE;
    }
    m_pConn = static_cast<CConnection*>(c);
    m_watchdog.Arm(kAnswerMs, NoAnswerText(), 2);
    bool advising = m_pConn->StartAdvise(item);
    m_watchdog.Disarm();
    if (!advising) {
        Stop();
        return LINK_NO_BOARD;
    }
    m_bAdvising = true;
    return LINK_OK;
}

void COrientLink::Stop()
{
    if (!m_pConn)
        return;
    CConnection* c = m_pConn;
    m_pConn = nullptr;
    c->Detach();
    m_watchdog.Arm(kAnswerMs, NoAnswerText(), 2);
    if (m_bAdvising)
        c->StopAdvise(m_item);
    m_bAdvising = false;
    c->Disconnect();
    m_watchdog.Disarm();
    delete c;
}

void COrientLink::Lost()
{
    if (!m_pConn)
        return;
    // The service went away: nothing to stop on its side.
    m_pConn->Detach();
    delete m_pConn;
    m_pConn = nullptr;
    m_bAdvising = false;
    if (m_onGone)
        m_onGone();
}
