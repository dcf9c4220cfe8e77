// The event log every board test writes to, a pointer output that injects
// nothing and a worker whose handlers log their report class.
#pragma once
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "App/ZTBoardHost.h"
#include "Device/DeviceBase.h"
#include "Pointer/MouseCtrlBase.h"
#include "Work/ZTBoardWorkBase.h"

namespace zt {

// One log shared by the device, the host and the worker, in the order things
// happened on the worker thread.
class EventLog {
public:
    void Add(const std::string& e)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_events.push_back(e);
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_events;
    }
    // Everything logged so far, leaving the log empty.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> g(m_lock);
        std::vector<std::string> out;
        out.swap(m_events);
        return out;
    }
    int Count(const std::string& e)
    {
        int n = 0;
        for (const auto& x : Events())
            n += x == e;
        return n;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_events;
};

class NullMouse : public CMouseCtrlBase {
public:
    NullMouse() : CMouseCtrlBase("test") {}
    int LeftDown() override { return 0; }
    int RightDown() override { return 0; }
    int LeftUp() override { return 0; }
    int RightUp() override { return 0; }
    int LeftDownEx() override { return 0; }
    int MoveTo(int, int) override { return 0; }
};

// Report class in byte 1; handlers log their class.
class TestWorker : public CZTBoardWorkBase {
public:
    TestWorker(EventLog& log, const char* workType) : m_log(log) { m_strWorkType = workType; }
    int GetDataType() override { return m_pData[1]; }
    bool ParseData() override { return true; }
    void OnPressT() override { m_log.Add("class0"); }
    void OnPressS() override { m_log.Add("class1"); }
    void OnReleaseT() override { m_log.Add("class2"); }
    void OnReleaseS() override { m_log.Add("class3"); }
    void OnKeyFront() override { m_log.Add("class4"); }
    void OnKeyBack() override { m_log.Add("class5"); }
    void OnExtData() override { m_log.Add("class6"); }
    void OnReserved7() override { m_log.Add("class7"); }
    void OnReserved8() override { m_log.Add("class8"); }
    void OnReserved9() override { m_log.Add("class9"); }
    bool SetWorkMode(int cmd, int mid) override
    {
        m_log.Add("mode" + std::to_string(cmd));
        return CZTBoardWorkBase::SetWorkMode(cmd, mid);
    }

protected:
    CMouseCtrlBase* CreateMouse() override { return new NullMouse; }

private:
    EventLog& m_log;
};

} // namespace zt
