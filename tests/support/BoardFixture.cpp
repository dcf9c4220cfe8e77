/*
 * Runs one board worker per test. SetUp moves into a fresh working directory and installs a
 * recording host plus a mouse factory that logs into m_log. Start describes a HID device with the
 * given type code, makes that code's worker, and runs it over a ScriptedBoard. Stop, also called
 * by TearDown, ends the worker and waits for its exit semaphore. After that, TearDown removes the
 * factory and host and returns to the old directory. Events filters the shared log from a mark by
 * prefix.
 */
#include "BoardFixture.h"

#include <unistd.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace zt {

namespace {

// log is the &m_log that SetUp passes to SetMouseFactory, so the cast matches.
CMouseCtrlBase* MakeRecordingMouse(const wxString& workType, void* log)
{
    return new RecordingMouse(*static_cast<EventLog*>(log), workType);
}

} // namespace

// ---------------------------------------------------------------- fixture

void BoardFixture::SetUp()
{
    char buf[4096];
    // Falls back to "." when getcwd fails or the path exceeds 4096 bytes.
    m_oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
    m_dir.reset(new WorkDir("board"));
    ASSERT_EQ(0, chdir(m_dir->Path().c_str()));
    m_host.reset(new RecordingHost(m_log));
    ZTSetHost(m_host.get());
    CZTBoardWorkBase::SetMouseFactory(MakeRecordingMouse, &m_log);
    // Resetting this global here and in TearDown keeps each test from inheriting the previous
    // one's value.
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
    // This is static because info keeps only a pointer to it, and that pointer must stay valid
    // after Start returns.
    static char path[] = "/devices/pci0000:00/usb1/1-1/1-1:1.0";
    DeviceInfo info;
    info.nVendorID = 0x1314;
    info.nDevType = DEVTYPE_HID;
    info.nBoardType = (uint32_t)code;
    info.pDevPath = path;
    m_worker = CZTBoardWorkBase::CreateWorkThread(code);
    if (!m_worker)
        return false;
    auto* board = new ScriptedBoard(m_log, {}, info);
    board->m_bHadHand = bHadHand;
    // The worker takes ownership of the board, so the fixture keeps only its script.
    m_board = board->Script();
    m_board->SetIdleTimeout(500);
    m_board->SetReleasedResult(0);
    // The semaphore starts at 0 with a maximum of 1; Stop waits on it for the worker's exit.
    m_exited = std::make_shared<wxSemaphore>(0, 1);
    m_worker->SetExitSignal(m_exited);
    EXPECT_EQ(wxTHREAD_NO_ERROR, m_worker->Create());
    EXPECT_TRUE(m_worker->InitWork(board));
    EXPECT_EQ(wxTHREAD_NO_ERROR, m_worker->Run());
    return true;
}

void BoardFixture::Stop()
{
    if (!m_worker)
        return;
    // Ending is requested first, then the script is released; the worker then has 10 s to signal
    // m_exited.
    m_worker->Delete();
    m_board->Release();
    EXPECT_EQ(wxSEMA_NO_ERROR, m_exited->WaitTimeout(10000));
    m_worker = nullptr;
    m_board.reset();
}

std::vector<std::string> BoardFixture::Events(size_t from, std::initializer_list<const char*> prefixes)
{
    std::vector<std::string> all = m_log.Events(), out;
    for (size_t i = from; i < all.size(); ++i) {
        // An empty prefix list keeps every entry. rfind(p, 0) == 0 tests for a prefix, and a from
        // past the end yields an empty list.
        bool keep = prefixes.size() == 0;
        for (const char* p : prefixes)
            keep = keep || all[i].rfind(p, 0) == 0;
        if (keep)
            out.push_back(all[i]);
    }
    return out;
}

} // namespace zt
