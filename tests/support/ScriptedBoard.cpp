/*
 * Turns the recording host's dual-socket calls and the scripted board's writes, features and type
 * queries into log entries, and implements the BoardScript that feeds reads. Tests queue steps and
 * wait on the script's condition variable, while the worker's reads block in Next on the same
 * mutex until a step, a failure or a release arrives.
 */
#include "ScriptedBoard.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace zt {

namespace {
std::string Hex(const unsigned char* p, int n)
{
    std::string s;
    char b[4];
    for (int i = 0; i < n; ++i) {
        // Two uppercase hex digits per byte with no separator, so {0x1A, 0x02} logs as "1A02"; b
        // holds the two digits and the terminator.
        snprintf(b, sizeof b, "%02X", p[i]);
        s += b;
    }
    return s;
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

ScriptedBoard::ScriptedBoard(EventLog& log, std::deque<Step> script, const DeviceInfo& info)
    : CDeviceBase(info), m_log(log), m_script(std::make_shared<BoardScript>(std::move(script)))
{
}

DeviceInfo ScriptedBoard::DefaultInfo()
{
    // Static, so the pointer stored in pDevPath stays valid after this function returns.
    static char path[] = "/devices/pci0000:00/usb1/1-1/1-1:1.0";
    DeviceInfo d;
    d.nVendorID = 0x1314;
    d.nProductID = 0x1104;
    d.nDevType = DEVTYPE_HID;
    d.nBoardType = 12;
    d.pDevPath = path;
    return d;
}

int ScriptedBoard::Write(const unsigned char* buf, int len)
{
    m_log.Add("write " + Hex(buf, len));
    return len;
}

int ScriptedBoard::SendFeature(const unsigned char* buf, int len)
{
    m_log.Add("feature " + Hex(buf, len));
    return len;
}

int ScriptedBoard::QueryBoardType()
{
    m_log.Add("query");
    return m_nQueryAnswer;
}

void BoardScript::SetIdleTimeout(int ms)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_nIdleMs = ms;
}

void BoardScript::SetReleasedResult(int r)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_nReleased = r;
}

void BoardScript::Queue(const Step& s)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_script.push_back(s);
    // Clearing m_idle makes WaitIdle wait until the worker has taken this step and come back for
    // more.
    m_idle = false;
    m_cv.notify_all();
}

void BoardScript::FailReads()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_fail = true;
    m_cv.notify_all();
}

void BoardScript::Release()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_released = true;
    m_cv.notify_all();
}

bool BoardScript::WaitIdle(int ms)
{
    std::unique_lock<std::mutex> g(m_lock);
    return m_cv.wait_for(g, std::chrono::milliseconds(ms), [this] { return m_idle && m_script.empty(); });
}

bool BoardScript::WaitExhausted(int ms)
{
    std::unique_lock<std::mutex> g(m_lock);
    return m_cv.wait_for(g, std::chrono::milliseconds(ms), [this] { return m_exhausted; });
}

int BoardScript::Reads()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_reads;
}

int BoardScript::Next(unsigned char* buf, int len)
{
    std::unique_lock<std::mutex> g(m_lock);
    ++m_reads;
    if (m_fail)
        return -1;
    // After a release, queued steps still play out first; only an empty script yields the released
    // result.
    if (m_released && m_script.empty())
        return m_nReleased;
    if (m_script.empty()) {
        // m_exhausted never goes back to false, so WaitExhausted returns at once after the first
        // time the script ran dry.
        m_idle = m_exhausted = true;
        m_cv.notify_all();
        auto more = [this] { return m_fail || m_released || !m_script.empty(); };
        // With a finite idle time-out the read returns 0 when nothing arrives in time, leaving
        // m_idle set; after waking, a failure wins over a step, and a still-empty script means
        // Release woke it.
        if (m_nIdleMs == kWaitForever)
            m_cv.wait(g, more);
        else if (!m_cv.wait_for(g, std::chrono::milliseconds(m_nIdleMs), more))
            return 0;
        if (m_fail)
            return -1;
        if (m_script.empty())
            return m_nReleased;
    }
    m_idle = false;
    Step s = m_script.front();
    m_script.pop_front();
    // A short read is a positive result with fewer bytes; the copy is capped by both the buffer
    // and the step, and a result of 0 or less copies nothing.
    if (s.result > 0)
        memcpy(buf, s.bytes.data(), std::min<size_t>((size_t)len, s.bytes.size()));
    return s.result;
}

} // namespace zt
