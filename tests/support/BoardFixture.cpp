#include "BoardFixture.h"

#include <unistd.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace zt {

namespace {

std::string Hex(const unsigned char* p, int n)
{
    std::string s;
    char b[4];
    for (int i = 0; i < n; ++i) {
        snprintf(b, sizeof b, "%02X", p[i]);
        s += b;
    }
    return s;
}

CMouseCtrlBase* MakeRecordingMouse(const wxString& workType, void* log)
{
    return new RecordingMouse(*static_cast<EventLog*>(log), workType);
}

} // namespace

bool RecordingHost::StartDualSock(int port)
{
    m_log.Add("dualsock " + std::to_string(port));
    return true;
}

void RecordingHost::SendDualPoint(int a, int x, int y)
{
    m_log.Add("point " + std::to_string(a) + " " + std::to_string(x) + " " + std::to_string(y));
}

void RecordingHost::SendDualData(int id, int st, int x, int y)
{
    m_log.Add("touch " + std::to_string(id) + " " + std::to_string(st) + " " + std::to_string(x) +
              " " + std::to_string(y));
}

// ---------------------------------------------------------------- board

ScriptedHidBoard::ScriptedHidBoard(EventLog& log, const DeviceInfo& info) : CDeviceBase(info), m_log(log)
{
}

int ScriptedHidBoard::Write(const unsigned char* buf, int len)
{
    m_log.Add("write " + Hex(buf, len));
    return len;
}

int ScriptedHidBoard::SendFeature(const unsigned char* buf, int len)
{
    m_log.Add("feature " + Hex(buf, len));
    return len;
}

void ScriptedHidBoard::QueueResult(int result, const Bytes& bytes)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_script.emplace_back(result, bytes);
    m_idle = false;
    m_cv.notify_all();
}

void ScriptedHidBoard::FailReads()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_fail = true;
    m_cv.notify_all();
}

void ScriptedHidBoard::Release()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_released = true;
    m_cv.notify_all();
}

bool ScriptedHidBoard::WaitIdle(int ms)
{
    std::unique_lock<std::mutex> g(m_lock);
    return m_cv.wait_for(g, std::chrono::milliseconds(ms), [this] { return m_idle && m_script.empty(); });
}

int ScriptedHidBoard::Next(unsigned char* buf, int len)
{
    std::unique_lock<std::mutex> g(m_lock);
    if (m_fail)
        return -1;
    if (m_script.empty()) {
        m_idle = true;
        m_cv.notify_all();
        bool more = m_cv.wait_for(g, std::chrono::milliseconds(m_nTimeout),
                                  [this] { return m_fail || m_released || !m_script.empty(); });
        if (m_fail)
            return -1;
        if (!more || m_script.empty())
            return 0;
    }
    std::pair<int, Bytes> s = m_script.front();
    m_script.pop_front();
    if (s.first > 0)
        memcpy(buf, s.second.data(), std::min<size_t>((size_t)len, s.second.size()));
    return s.first;
}

// ---------------------------------------------------------------- fixture

void BoardFixture::SetUp()
{
    char buf[4096];
    m_oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
    m_dir.reset(new WorkDir("board"));
    ASSERT_EQ(0, chdir(m_dir->Path().c_str()));
    m_host.reset(new RecordingHost(m_log));
    ZTSetHost(m_host.get());
    CZTBoardWorkBase::SetMouseFactory(MakeRecordingMouse, &m_log);
    g_bSoftOnline = false;
}

void BoardFixture::TearDown()
{
    Stop();
    CZTBoardWorkBase::SetMouseFactory(nullptr, nullptr);
    ZTSetHost(nullptr);
    g_bSoftOnline = false;
    if (chdir(m_oldCwd.c_str()) != 0)
        perror("chdir");
}

std::string BoardFixture::ShippedConfig() const
{
    std::ifstream in(SourceDir() + "/Config/config.xml", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool BoardFixture::Start(int code, bool bHadHand)
{
    static char path[] = "/devices/pci0000:00/usb1/1-1/1-1:1.0";
    DeviceInfo info;
    info.nVendorID = 0x1314;
    info.nDevType = DEVTYPE_HID;
    info.nBoardType = (uint32_t)code;
    info.pDevPath = path;
    m_worker = CZTBoardWorkBase::CreateWorkThread(code);
    if (!m_worker)
        return false;
    m_board = new ScriptedHidBoard(m_log, info);
    m_board->m_bHadHand = bHadHand;
    m_exited = std::make_shared<wxSemaphore>(0, 1);
    m_worker->SetExitSignal(m_exited);
    EXPECT_EQ(wxTHREAD_NO_ERROR, m_worker->Create());
    EXPECT_TRUE(m_worker->InitWork(m_board));
    EXPECT_EQ(wxTHREAD_NO_ERROR, m_worker->Run());
    return true;
}

void BoardFixture::Stop()
{
    if (!m_worker)
        return;
    m_worker->Delete();
    m_board->Release();
    EXPECT_EQ(wxSEMA_NO_ERROR, m_exited->WaitTimeout(10000));
    m_worker = nullptr;
    m_board = nullptr;
}

std::vector<std::string> BoardFixture::Events(size_t from, std::initializer_list<const char*> prefixes)
{
    std::vector<std::string> all = m_log.Events(), out;
    for (size_t i = from; i < all.size(); ++i) {
        bool keep = prefixes.size() == 0;
        for (const char* p : prefixes)
            keep = keep || all[i].rfind(p, 0) == 0;
        if (keep)
            out.push_back(all[i]);
    }
    return out;
}

} // namespace zt
