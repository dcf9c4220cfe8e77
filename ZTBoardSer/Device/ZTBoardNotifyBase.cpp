/*
 * Keeps the table of known boards and hands a found board to the application, as a detached thread
 * that other threads reach through a request queue. The table starts with the built-in rows, then
 * the configuration file's rows; a lookup matches on vendor and product id. Other threads queue
 * close or rescan requests and write a byte to a pipe; the watcher thread drains the pipe and runs
 * the requests on its own thread. OpenDevice and CloseDevice serialise on m_pMutex and keep
 * m_brun, which allows one worker at a time.
 */
#include "ZTBoardNotifyBase.h"
#include "ThreadEnd.h"

#include <wx/utils.h>

#include <fcntl.h>
#include <unistd.h>

#include "App/ZTBoardHost.h"
#include "ConfigXML.h"
#include "Device/DeviceBase.h"

CZTBoardNotifyBase::CZTBoardNotifyBase()
    : wxThread(wxTHREAD_DETACHED), m_nKnownCount(0), m_brun(false), m_pMutex(new wxMutex),
      m_wake{-1, -1}
{
    // Both ends are non-blocking: Queue's write can never stall a caller, and RunRequests' drain
    // loop ends once the pipe is empty. On failure both ends are -1, so requests are still queued
    // but nothing wakes the watcher.
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wake[0] = m_wake[1] = -1;
}

CZTBoardNotifyBase::~CZTBoardNotifyBase()
{
    for (int fd : m_wake)
        if (fd >= 0)
            close(fd);
    delete m_pMutex;
    // Posted last, after the pipe and the mutex are gone.
    ZTPostThreadEnd(m_exitSignal);
}

void CZTBoardNotifyBase::AddKnownDevice(uint32_t vendor, uint32_t product, uint32_t nDevType,
                                        uint32_t nBoardType, uint32_t nBaudRate, int nPointCount)
{
    KnownBoard b;
    b.info.nVendorID = vendor;
    b.info.nProductID = product;
    b.info.nDevType = nDevType;
    b.info.nBoardType = nBoardType;
    b.info.nBaudRate = nBaudRate;
    b.nPointCount = nPointCount;
    m_arrKnown.push_back(b);
    // No duplicate check here: FindKnown returns the first match, so an earlier row with the same
    // ids hides this one.
    m_nKnownCount = (int)m_arrKnown.size();
}

bool CZTBoardNotifyBase::RegisterDevices()
{
    // Built-in rows come first, so a configuration row cannot replace a built-in board with the
    // same ids. A file that does not load only leaves the built-in rows, and the result is still
    // true.
    std::vector<KnownBoard> rows = ZTBuiltinBoards();
    {
        CConfigXML cfg;
        if (cfg.Load(ZT_CONFIG_FILE)) {
            std::vector<KnownBoard> extra = ZTReadBoardRows(cfg);
            rows.insert(rows.end(), extra.begin(), extra.end());
        }
        cfg.Close();
    }
    for (const KnownBoard& b : rows) {
        // Also checks rows already in the table from AddKnownDevice or an earlier call.
        if (FindKnown(b.info.nVendorID, b.info.nProductID)) {
            ZTPrintLine("**ZTLog**board %04x:%04x is listed already: the first row wins",
                        b.info.nVendorID, b.info.nProductID);
            continue;
        }
        m_arrKnown.push_back(b);
    }
    m_nKnownCount = (int)m_arrKnown.size();
    return true;
}

const KnownBoard* CZTBoardNotifyBase::FindKnown(uint32_t vendor, uint32_t product) const
{
    for (const KnownBoard& b : m_arrKnown)
        if (b.info.nVendorID == vendor && b.info.nProductID == product)
            return &b;
    return nullptr;
}

void CZTBoardNotifyBase::RequestClose(const char* pPath)
{
    // A null argument becomes an empty string, so the request always holds a valid string.
    Queue(Request{true, pPath ? pPath : ""});
}

void CZTBoardNotifyBase::RequestEnumerate(const char* subsystem)
{
    Queue(Request{false, subsystem ? subsystem : ""});
}

void CZTBoardNotifyBase::Queue(Request r)
{
    {
        std::lock_guard<std::mutex> g(m_reqLock);
        m_requests.push_back(std::move(r));
    }
    if (m_wake[1] >= 0) {
        char b = 1;
        // A full pipe already wakes the watcher: the byte is not needed.
        (void)!write(m_wake[1], &b, 1);
    }
}

void CZTBoardNotifyBase::RunRequests()
{
    char buf[64];
    // The wake bytes are drained before the queue is read. A request queued after this point is
    // still taken by the loop below; its byte only causes one more call that finds the queue
    // empty.
    while (m_wake[0] >= 0 && read(m_wake[0], buf, sizeof buf) > 0) {
    }
    for (;;) {
        Request r;
        {
            // The lock is held just to take one request, so callers can queue more while a request
            // runs.
            std::lock_guard<std::mutex> g(m_reqLock);
            if (m_requests.empty())
                return;
            r = std::move(m_requests.front());
            m_requests.pop_front();
        }
        if (r.bClose) {
            DeviceInfo info;
            // CloseDevice gets its own nul-terminated copy of the path, which lives until the call
            // returns.
            std::vector<char> path(r.arg.begin(), r.arg.end());
            path.push_back(0);
            info.pDevPath = path.data();
            CloseDevice(&info);
        } else {
            Enumerate(r.arg.c_str());
        }
    }
}

bool CZTBoardNotifyBase::OpenDevice(DeviceInfo* pInfo)
{
    wxMutexLocker lock(*m_pMutex);
    // The watcher thread and a companion's rescan on the main thread may
    // both find a board; only one worker may ever run.
    if (m_brun)
        return true;
    CDeviceBase* pDev = CreateDevice(*pInfo);
    if (!pDev)
        return false;
    // Taken under the lock, so a second caller waits here and then sees m_brun.
    wxMilliSleep(kOpenPauseMs);
    if (!pDev->Open()) {
        delete pDev;
        // m_brun can only change under the lock, so it is still false here and in the next failure
        // branch.
        return m_brun;
    }
    if (!pDev->Init() || !pDev->DetectBoardType()) {
        pDev->Close();
        delete pDev;
        return m_brun;
    }
    if (AppCreateWorkThread(pDev->GetBoardType(), pDev)) {
        m_brun = true;
    } else {
        // No worker took the device (no class for its code, or its thread
        // did not start): release the board so that nothing holds it open.
        pDev->Close();
        delete pDev;
    }
    return m_brun;
}

bool CZTBoardNotifyBase::CloseDevice(DeviceInfo* pInfo)
{
    wxMutexLocker lock(*m_pMutex);
    bool ok = AppDestoryWorkThread(pInfo);
    // m_brun stays set when the application finds no worker for the path.
    if (ok)
        m_brun = false;
    return ok;
}

bool CZTBoardNotifyBase::AppCreateWorkThread(int nBoardType, CDeviceBase* pDev)
{
    return ZTHost()->CreateWorkThread(nBoardType, pDev);
}

bool CZTBoardNotifyBase::AppDestoryWorkThread(const DeviceInfo* pInfo)
{
    return ZTHost()->DestoryWorkThread(pInfo);
}

void CZTBoardNotifyBase::AppSetPointCount(int n)
{
    ZTHost()->SetPointCount(n);
}
