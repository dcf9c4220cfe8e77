/*
 * Connects a wxWidgets TCP IPC client to the service on the local host and collects the advise
 * data it sends. InitToolkit must run once before any CIpcWatch is used: it sets up the base
 * library and sockets, then makes an event loop active. Connect opens the topic and starts
 * advising. Take pumps that loop so that OnAdvise calls append to the connection's list, then
 * hands the list over and empties it. The watch owns its connection and disconnects and deletes it
 * on destruction.
 */
#include "IpcWatch.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/ipc.h>
#include <wx/socket.h>

namespace zt {
namespace replay {

namespace {

// The advise data: text up to its first NUL, the rest as bytes.
class CAdviseConnection : public wxTCPConnection {
public:
    bool OnAdvise(const wxString&, const wxString& item, const void* data, size_t size, wxIPCFormat) override
    {
        // E.g. item "data" with the bytes "x=1", a NUL and more after it becomes "data x=1";
        // without a NUL the whole buffer is kept.
        std::string bytes((const char*)data, size);
        m_data.push_back(std::string(item.utf8_str()) + " " + bytes.substr(0, bytes.find('\0')));
        return true;
    }
    std::vector<std::string> m_data;
};

class CAdviseClient : public wxTCPClient {
public:
    wxConnectionBase* OnMakeConnection() override { return new CAdviseConnection; }
};

} // namespace

struct CIpcWatch::Impl {
    CAdviseClient client;
    CAdviseConnection* pConn = nullptr;
};

bool CIpcWatch::InitToolkit()
{
    // The service's library registers its GUI application: the client only
    // needs the base, with an event loop of its own for the socket events.
    wxApp::SetInitializerFunction(nullptr);
    if (!wxInitialize())
        return false;
    wxSocketBase::Initialize();
    wxEventLoopBase* loop = wxAppConsole::GetInstance()->GetTraits()->CreateEventLoop();
    wxEventLoopBase::SetActive(loop);
    return true;
}

CIpcWatch::CIpcWatch() : m_p(new Impl) {}

CIpcWatch::~CIpcWatch()
{
    if (m_p->pConn) {
        m_p->pConn->Disconnect();
        delete m_p->pConn;
    }
}

bool CIpcWatch::Connect(int port, const std::string& topicItem, std::string* pError)
{
    size_t colon = topicItem.find(':');
    // A topic without ':' gives an empty item, so advising is started on "".
    std::string topic = topicItem.substr(0, colon), item = colon == std::string::npos ? "" : topicItem.substr(colon + 1);
    // The static_cast holds because OnMakeConnection always makes a CAdviseConnection.
    m_p->pConn = static_cast<CAdviseConnection*>(
        m_p->client.MakeConnection("127.0.0.1", std::to_string(port), wxString::FromUTF8(topic.c_str())));
    if (!m_p->pConn) {
        *pError = "the IPC server on port " + std::to_string(port) + " refused topic \"" + topic + "\"";
        return false;
    }
    if (!m_p->pConn->StartAdvise(wxString::FromUTF8(item.c_str()))) {
        *pError = "the IPC server refused to advise on \"" + item + "\" of topic \"" + topic + "\"";
        return false;
    }
    return true;
}

std::vector<std::string> CIpcWatch::Take()
{
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        while (loop->DispatchTimeout(0) > 0) {
        }
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    std::vector<std::string> out;
    if (m_p->pConn)
        out.swap(m_p->pConn->m_data);
    return out;
}

} // namespace replay
} // namespace zt
