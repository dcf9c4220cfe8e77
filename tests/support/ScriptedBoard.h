// The test doubles every board test shares: a board whose reads follow a
// script, and a host and a pointer output that record what a worker asks of
// them, all in one event vocabulary written to one EventLog:
//   pointer  "move <x> <y>", "press <button>", "release <button>"
//   host     "send <word>", "post <n>", "advise <text>", "online", "offline",
//            "dualsock <port>", "stopdual", "point <action> <x> <y>",
//            "touch <slot> <state> <x> <y>", "reload", "stopkeys"
//   board    "write <HEX>" (Write, WriteRaw), "feature <HEX>", "query",
//            "close"
#pragma once
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "App/ZTBoardHost.h"
#include "Device/DeviceBase.h"
#include "FakeBoard.h"
#include "Pointer/MouseCtrlBase.h"

namespace zt {

using Bytes = std::vector<unsigned char>;

class RecordingHost : public CZTBoardQuietHost {
public:
    explicit RecordingHost(EventLog& log, int w = 1920, int h = 1080) : m_log(log), m_w(w), m_h(h) {}
    void SendConnectToSoft(bool on) override { m_log.Add(on ? "online" : "offline"); }
    void OnSend(const char* p, int n) override { m_log.Add("send " + std::string(p, (size_t)n)); }
    void PostAppCommand(int n) override { m_log.Add("post " + std::to_string(n)); }
    void AdviseData(const wxString& s) override { m_log.Add("advise " + std::string(s.utf8_str())); }
    void ReloadConversion() override { m_log.Add("reload"); }
    void StopKeyTimer() override { m_log.Add("stopkeys"); }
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
    explicit RecordingMouse(EventLog& log, const wxString& workType = "ZTBoardWorkIRQ")
        : CMouseCtrlBase(workType), m_log(log) {}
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

// What a scripted board's reads return, shared by the test and the board.
// The worker owns the board and deletes it when it ends, perhaps while the
// test is still telling the script something; the script lives on as long
// as either holds it, so the test never touches a deleted board.
//
// A read takes the next step: a whole report, a time-out (0), a short read
// or a failure (-1). With the script used up a read waits for more steps:
// for ever, or for the idle time-out a real device has, then times out.
// After FailReads every read fails at once, as after pulling the cable;
// after Release (the test is stopping the worker) every read returns the
// released result at once.
class BoardScript {
public:
    struct Step {
        int result; // what the read returns
        Bytes bytes; // copied into the buffer when result > 0
    };
    static constexpr int kWaitForever = -1;

    explicit BoardScript(std::deque<Step> steps = {}) : m_script(std::move(steps)) {}

    void SetIdleTimeout(int ms);
    void SetReleasedResult(int r);

    void Queue(const Step& s);
    void Queue(const Bytes& report) { Queue(Step{(int)report.size(), report}); }
    void FailReads();
    void Release();
    // Until the worker has taken every queued step and asks for more.
    bool WaitIdle(int ms = 10000);
    // Until the worker has asked for a step after the script ran out once.
    bool WaitExhausted(int ms = 10000);
    int Reads();

    int Next(unsigned char* buf, int len);

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<Step> m_script;
    int m_nIdleMs = kWaitForever, m_nReleased = -1;
    bool m_idle = false, m_exhausted = false, m_fail = false, m_released = false;
    int m_reads = 0;
};

// A board whose reads (Read and ReadRaw alike) follow a BoardScript.
class ScriptedBoard : public CDeviceBase {
public:
    using Step = BoardScript::Step;
    static constexpr int kWaitForever = BoardScript::kWaitForever;

    explicit ScriptedBoard(EventLog& log, std::deque<Step> script = {}, const DeviceInfo& info = DefaultInfo());
    // A HID board at 1314:1104 with board type code 12.
    static DeviceInfo DefaultInfo();

    bool Open() override { return true; }
    bool Init() override { return m_bInit = true; }
    void Close() override { m_log.Add("close"); }
    int Read(unsigned char* buf, int len) override { return m_script->Next(buf, len); }
    int Write(const unsigned char* buf, int len) override;
    int ReadRaw(unsigned char* buf, int len) override { return m_script->Next(buf, len); }
    int WriteRaw(const unsigned char* buf, int len) override { return Write(buf, len); }
    int SendFeature(const unsigned char* buf, int len) override;
    int QueryBoardType() override;
    bool DetectBoardType() override { return true; }

    void SetQueryAnswer(int code) { m_nQueryAnswer = code; }
    // Take this before the worker runs; use only it once the worker may end.
    std::shared_ptr<BoardScript> Script() const { return m_script; }

private:
    EventLog& m_log;
    std::shared_ptr<BoardScript> m_script;
    int m_nQueryAnswer = 8;
};

} // namespace zt
