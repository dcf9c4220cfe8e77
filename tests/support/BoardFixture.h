// One fixture for every board model: a worker made by the factory for a
// board type code runs its real read loop over a scripted board, with a
// pointer output and a host that record what the worker asks of them in one
// event vocabulary:
//   pointer  "move <x> <y>", "press <button>", "release <button>"
//   host     "send <word>", "post <n>", "advise <text>", "online", "offline",
//            "dualsock <port>", "stopdual", "point <action> <x> <y>",
//            "touch <slot> <state> <x> <y>"
//   board    "write <HEX>" (Write, WriteRaw), "feature <HEX>"
#pragma once
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "App/ZTBoardHost.h"
#include "Device/DeviceBase.h"
#include "FakeBoard.h"
#include "Pointer/MouseCtrlBase.h"
#include "Work/ZTBoardWorkBase.h"
#include "ZtTestEnv.h"

namespace zt {

using Bytes = std::vector<unsigned char>;

class RecordingHost : public CZTBoardQuietHost {
public:
    RecordingHost(EventLog& log, int w = 1920, int h = 1080) : m_log(log), m_w(w), m_h(h) {}
    void SendConnectToSoft(bool on) override { m_log.Add(on ? "online" : "offline"); }
    void OnSend(const char* p, int n) override { m_log.Add("send " + std::string(p, (size_t)n)); }
    void PostAppCommand(int n) override { m_log.Add("post " + std::to_string(n)); }
    void AdviseData(const wxString& s) override { m_log.Add("advise " + std::string(s.utf8_str())); }
    bool StartDualSock(int port) override;
    void StopDualSock() override { m_log.Add("stopdual"); }
    void SendDualPoint(int a, int x, int y) override;
    void SendDualData(int id, int st, int x, int y) override;
    bool IsWorkRun() override { return true; }
    void GetScreenSize(int* w, int* h) override { *w = m_w, *h = m_h; }

private:
    EventLog& m_log;
    int m_w, m_h;
};

class RecordingMouse : public CMouseCtrlBase {
public:
    RecordingMouse(EventLog& log, const wxString& workType) : CMouseCtrlBase(workType), m_log(log) {}
    int LeftDown() override { return Add("press 1"); }
    int RightDown() override { return Add("press 3"); }
    int LeftUp() override { return Add("release 1"); }
    int RightUp() override { return Add("release 3"); }
    int LeftDownEx() override { return Add("press 1"); }
    int MoveTo(int x, int y) override { return Add("move " + std::to_string(x) + " " + std::to_string(y)); }

private:
    int Add(const std::string& e)
    {
        m_log.Add(e);
        return 1;
    }
    EventLog& m_log;
};

// A board whose reads return a script: a whole report (the worker's Read and
// ReadRaw both take the next step), a time-out (0) or a failure (-1). With
// nothing queued a read waits as a real one does (the device's time-out),
// then times out; after FailReads every read fails at once, as after
// pulling the cable.
class ScriptedHidBoard : public CDeviceBase {
public:
    ScriptedHidBoard(EventLog& log, const DeviceInfo& info);
    bool Open() override { return true; }
    bool Init() override { return m_bInit = true; }
    void Close() override { m_log.Add("close"); }
    int Read(unsigned char* buf, int len) override { return Next(buf, len); }
    int Write(const unsigned char* buf, int len) override;
    int ReadRaw(unsigned char* buf, int len) override { return Next(buf, len); }
    int WriteRaw(const unsigned char* buf, int len) override { return Write(buf, len); }
    int SendFeature(const unsigned char* buf, int len) override;
    bool DetectBoardType() override { return true; }

    void Queue(const Bytes& report) { QueueResult((int)report.size(), report); }
    void QueueResult(int result, const Bytes& bytes = {});
    void FailReads();
    // Waits until the worker has taken every queued step and waits for more.
    bool WaitIdle(int ms = 5000);
    // Reads return at once from now on, so that a stopping worker is not
    // held up by a waiting read.
    void Release();

private:
    int Next(unsigned char* buf, int len);
    EventLog& m_log;
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<std::pair<int, Bytes>> m_script;
    bool m_idle = false, m_fail = false, m_released = false;
};

// A factory-made worker running over a ScriptedHidBoard in a working
// directory of its own with the shipped settings (edited by the test).
class BoardFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Settings text to start from (the shipped file); tests edit and write it.
    std::string ShippedConfig() const;
    void WriteConfig(const std::string& text) { m_dir->WriteConfig(text); }

    // Creates, initialises and runs the worker of the code; false when the
    // factory has no class for it.
    bool Start(int code, bool bHadHand = false);
    // Asks the worker to end and waits until it has released everything.
    void Stop();

    void Feed(const Bytes& report) { m_board->Queue(report); }
    bool Idle(int ms = 5000) { return m_board->WaitIdle(ms); }

    std::vector<std::string> Events(size_t from = 0, std::initializer_list<const char*> prefixes = {});
    std::vector<std::string> Pointer(size_t from = 0) { return Events(from, {"press", "release"}); }
    size_t Mark() { return m_log.Events().size(); }

    EventLog m_log;
    std::unique_ptr<RecordingHost> m_host;
    std::unique_ptr<WorkDir> m_dir;
    std::string m_oldCwd;
    CZTBoardWorkBase* m_worker = nullptr;
    ScriptedHidBoard* m_board = nullptr;
    std::shared_ptr<wxSemaphore> m_exited;
};

} // namespace zt
