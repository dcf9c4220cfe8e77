#include "Work/IR/ZTBoardWorkIR.h"

#include <wx/utils.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "App/ZTBoardHost.h"
#include "ConfigXML.h"
#include "Device/DeviceBase.h"
#include "Pointer/Conversion.h"
#include "Pointer/MouseCtrlBase.h"
#include "Pointer/OrientProcess.h"
#include "Pointer/SidekeyProcess.h"
#include "Work/WorkCommands.h"

namespace {

const char* const kWorkType = "ZTBoardWorkIR";
const int kWriteTries = 3;

std::atomic<int> s_nBeforeMs{1000};
std::atomic<int> s_nAfterMs{2000};
std::atomic<int> s_nLimitMs{5000};

struct SplitRow {
    int n, a, b;
};
// Searched in this order; a count may have several rows.
const SplitRow kSplits[] = {{11, 6, 5},  {12, 7, 5},  {13, 8, 5},  {14, 8, 6},  {17, 10, 7},
                            {18, 10, 8}, {20, 13, 7}, {20, 12, 8}, {22, 14, 8}, {24, 15, 9}};
// Not in the table: always split this way.
const int kOddCount = 19, kOddFirst = 12, kOddSecond = 7;

int Word(const unsigned char* p)
{
    return (p[0] << 8) | p[1];
}

// 255 * w / (w + other), truncated; 0 when both weights are 0.
int Fraction(int w, int other)
{
    if (w + other == 0)
        return 0;
    return (int)(255.0 * w / (w + other)) & 0xFF;
}

} // namespace

std::atomic<int> CZTBoardWorkIR::s_nHoldRun{0};

void CZTBoardWorkIR::SetHandshakePace(const HandshakePace& pace)
{
    s_nBeforeMs = pace.nBeforeMs;
    s_nAfterMs = pace.nAfterMs;
    s_nLimitMs = pace.nLimitMs;
}

CZTBoardWorkIR::HandshakePace CZTBoardWorkIR::GetHandshakePace()
{
    HandshakePace p;
    p.nBeforeMs = s_nBeforeMs;
    p.nAfterMs = s_nAfterMs;
    p.nLimitMs = s_nLimitMs;
    return p;
}

CZTBoardWorkIR::CZTBoardWorkIR()
    : m_bSizeReport(false), m_bNewStroke(true),
      m_bHoldRun(false), m_iAutoMode(0), m_iAutoCount(0), m_iAutoMax(0), m_iAutoMin(0),
      m_iAutoSize(), m_iTouchSize(0), m_bHandshakeDue(false), m_bOrientLift(false),
      m_bResyncReported(false)
{
    m_strWorkType = kWorkType;
    m_iDataLen = kReportLen;
    m_mapKeyCmd.clear();
}

// ---------------------------------------------------------------- frames

bool CZTBoardWorkIR::ChecksumOk(const unsigned char* pReport)
{
    unsigned char x = 0;
    for (int i = 0; i < kReportLen - 1; ++i)
        x ^= pReport[i];
    return x == pReport[kReportLen - 1];
}

void CZTBoardWorkIR::MakeCommand(unsigned char code, unsigned char* pFrame, unsigned char p3,
                                 unsigned char p4)
{
    memset(pFrame, 0, kReportLen);
    pFrame[0] = 0xEE;
    pFrame[1] = 0xCC;
    pFrame[2] = code;
    pFrame[3] = p3;
    pFrame[4] = p4;
    unsigned char x = 0;
    for (int i = 0; i < kReportLen - 1; ++i)
        x ^= pFrame[i];
    pFrame[kReportLen - 1] = x;
}

CZTBoardWorkIR::Decoded CZTBoardWorkIR::Decode(const unsigned char* p)
{
    const int x1 = Word(p + 3), w1 = p[5], x2 = Word(p + 6), w2 = p[8];
    const int y1 = Word(p + 9), w3 = p[11], y2 = Word(p + 12), w4 = p[14];
    const int dx = x2 - x1, dy = y2 - y1;
    Decoded d;
    // Beams are 16-bit: the squares of two of them overflow an int.
    const long long sq = (long long)dx * dx + (long long)dy * dy;
    d.size = (int)std::llabs((long long)std::sqrt((double)sq));

    const int adx = std::abs(dx), ady = std::abs(dy);
    int fx = Fraction(w1, w2);
    int xBeam = x1 + ((adx / 2) % 256);
    int xFrac;
    if (adx & 1) {
        xFrac = fx;
    } else if (dx == 0) {
        xFrac = 0;
    } else if (fx >= 128) {
        xFrac = fx - 126;
    } else {
        // An even shadow has no middle beam: the point lies in the lower
        // half of the gap around the middle.
        --xBeam;
        xFrac = fx + 126;
    }
    const int yBeam = y1 + ((ady / 2) % 256);
    const int yFrac = Fraction(w3, w4);
    d.x = (double)xBeam * 256 + (xFrac & 0xFF);
    d.y = (double)yBeam * 256 + (yFrac & 0xFF);
    return d;
}

bool CZTBoardWorkIR::ModuleSplit(int n, int w4, int w5, bool bSentBefore, int* pP3, int* pP4)
{
    if (n == kOddCount) {
        *pP3 = kOddFirst;
        *pP4 = kOddSecond;
        return true;
    }
    for (const SplitRow& r : kSplits) {
        if (r.n != n)
            continue;
        *pP4 = r.b;
        *pP3 = r.a;
        if (w4 == 0 && w5 == 0)
            return true;
        if (w4 == r.a) {
            // Bit 7 of a count marks the half the frame already has.
            *pP3 = r.a + 128;
            if (w5 == 0)
                return true;
            if (w5 == n) {
                *pP4 = r.b + 128;
                return true;
            }
            continue;
        }
        if (w4 == n) {
            *pP3 = r.b + 128;
            return true;
        }
    }
    return bSentBefore;
}

// ---------------------------------------------------------------- device

bool CZTBoardWorkIR::IsHid() const
{
    return m_pDev && m_pDev->m_devInfo.nDevType == DEVTYPE_HID;
}

bool CZTBoardWorkIR::IsSerial() const
{
    return m_pDev && m_pDev->m_devInfo.nDevType == DEVTYPE_COM;
}

int CZTBoardWorkIR::WriteData(const unsigned char* pBuf, int nLen)
{
    std::lock_guard<std::mutex> g(m_writeLock);
    return CZTBoardWorkBase::WriteData(pBuf, nLen);
}

int CZTBoardWorkIR::SendCommand(unsigned char code, unsigned char p3, unsigned char p4)
{
    unsigned char frame[kReportLen];
    MakeCommand(code, frame, p3, p4);
    return WriteData(frame, kReportLen);
}

bool CZTBoardWorkIR::SendCommandTries(unsigned char code)
{
    for (int i = 0; i < kWriteTries; ++i)
        if (SendCommand(code) == kReportLen)
            return true;
    return false;
}

int CZTBoardWorkIR::ReadData(unsigned char* pBuf, int nLen)
{
    if (m_bHandshakeDue.exchange(false)) {
        // The conversation drains the frame and takes seconds: nothing may
        // stay pressed meanwhile.
        Serialised([this] { ReturnToNeutral("frame handshake"); });
        DataHeadCheck();
        if (Ending())
            return 0;
    }
    return ReadReport(pBuf, nLen);
}

int CZTBoardWorkIR::ReadReport(unsigned char* pBuf, int nLen)
{
    int r = CZTBoardWorkBase::ReadData(pBuf, nLen);
    if (!IsSerial() || r != nLen || nLen != kReportLen || ChecksumOk(pBuf))
        return r;
    return Resynchronise(pBuf, nLen);
}

int CZTBoardWorkIR::Resynchronise(unsigned char* pBuf, int nLen)
{
    for (int k = 1; k < nLen; ++k) {
        unsigned char c = 0;
        int n = CZTBoardWorkBase::ReadData(&c, 1);
        if (n != 1)
            return n < 0 ? n : 0;
        memmove(pBuf, pBuf + 1, (size_t)nLen - 1);
        pBuf[nLen - 1] = c;
        if (ChecksumOk(pBuf)) {
            if (!m_bResyncReported)
                ZTPrintLine("**ZTLog**IR frame: serial stream back in step after %d bytes", k);
            m_bResyncReported = true;
            return nLen;
        }
    }
    // Sixteen shifts without a valid report: hand it on, the check drops it.
    return nLen;
}

void CZTBoardWorkIR::Pause(int ms)
{
    if (ms <= 0)
        return;
    // On the worker thread the pause lets other threads' commands in and
    // ends early when the worker is asked to end; the first handshake runs
    // on the watcher thread before the worker exists as a thread.
    if (wxThread::This() == this)
        PauseHandling(ms);
    else
        wxMilliSleep(ms);
}

// ---------------------------------------------------------------- settings

bool CZTBoardWorkIR::InitWork(CDeviceBase* pDev)
{
    if (!CZTBoardWorkBase::InitWork(pDev))
        return false;
    if (!ReadDriverSet())
        return false;
    return DataHeadCheck();
}

bool CZTBoardWorkIR::ReadDriverSet()
{
    CConfigXML cfg;
    int v1 = 0, v2 = 0, g = 0;
    const wxScopedCharBuffer section = m_strWorkType.utf8_str();
    if (cfg.Load(ZT_CONFIG_FILE)) {
        cfg.GetInt(section, "DriverSet", "VALUE1_T", &v1, 0);
        cfg.GetInt(section, "DriverSet", "VALUE2_T", &v2, 0);
        cfg.GetInt(section, "DriverSet", "GESTURE_T", &g, 0);
    }
    cfg.Close();
    m_classifier.SetSettings(StrokeSettings{.nValue1 = v1, .nValue2 = v2, .nGesture = g});
    SendCommandTries(g == 1 ? CMD_GESTURE_ON : CMD_GESTURE_OFF);
    ZTPrintLine("*****VALUE1=%d VALUE2=%d m_bGesture=%d", v1, v2, g);
    return true;
}

int CZTBoardWorkIR::SendWorkMode()
{
    return SendCommand(CMD_MODE);
}

bool CZTBoardWorkIR::SetWorkMode(int nCmd, int nMid)
{
    static const struct {
        int nMin, nMax;
    } kAuto[] = {{0, 0}, {0, 10}, {3, 20}, {10, 80}};
    switch (nCmd) {
    case WM_DRIVERSET:
        return ReadDriverSet();
    case WM_SIZE_REPORT:
        if (nMid != 0 && nMid != 1)
            return false;
        m_bSizeReport = nMid == 1;
        return true;
    case WM_AUTO_VALUE:
        if (nMid < 0 || nMid > 3)
            return false;
        m_iAutoMode = nMid;
        m_iAutoMin = kAuto[nMid].nMin;
        m_iAutoMax = kAuto[nMid].nMax;
        m_iAutoCount = 0;
        return true;
    case WM_BOARD_RETURNED:
        m_bHandshakeDue = true;
        return true;
    default:
        return CZTBoardWorkBase::SetWorkMode(nCmd, nMid);
    }
}

// ---------------------------------------------------------------- handshake

struct CZTBoardWorkIR::Handshake {
    int nP3 = 0, nP4 = 0;
    bool bSplitSent = false;
    int nModules = 0;
    // The frame accepted 0xEB: no 0xF0 until it has been quiet a while.
    bool bWaiting = false;
    int nEmpty = 0;
};

bool CZTBoardWorkIR::Drain(unsigned char* pBuf, const Deadline& deadline)
{
    // A frame with a finger on it never stops sending: the drain has the
    // conversation's time limit too.
    do {
        if (Overdue(deadline))
            return false;
        memset(pBuf, 0, kReportLen);
    } while (!Ending() && ReadReport(pBuf, kReportLen) == kReportLen);
    return true;
}

bool CZTBoardWorkIR::Overdue(const Deadline& deadline)
{
    if (std::chrono::steady_clock::now() < deadline)
        return false;
    // A frame that never ends the conversation must not hold the board
    // (and, at start-up, the hot-plug watcher) for ever.
    ZTPrintLine("**ZTLog**DataHeadCheck: no end from the frame after %d ms; carrying on",
                s_nLimitMs.load());
    return true;
}

int CZTBoardWorkIR::CycleRead(unsigned char* pBuf)
{
    memset(pBuf, 0, kReportLen);
    int r = ReadReport(pBuf, m_iDataLen);
    char line[kReportLen * 3 + 1];
    for (int i = 0; i < kReportLen; ++i)
        snprintf(line + 3 * i, 4, "%02X ", pBuf[i]);
    ZTPrintLine("%s", line);
    return r;
}

bool CZTBoardWorkIR::DataHeadCheck()
{
    ZTHost()->PostAppCommand(APP_RUN_NOTTOUCH);
    Pause(s_nBeforeMs);
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(s_nLimitMs.load());
    Handshake hs;
    // Its own buffer: the report that ended a silence is still to be handled.
    unsigned char buf[kReportLen];
    if (!Drain(buf, deadline))
        return FinishHandshake();
    if (IsHid()) {
        if (!SendCommandTries(CMD_HID))
            return false;
        Pause(100);
    }
    while (!Ending() && !Overdue(deadline)) {
        Pause(1);
        if (!hs.bWaiting && SendCommand(CMD_MODE) != kReportLen)
            break;
        int r = CycleRead(buf);
        if (r == 0 && ++hs.nEmpty % 3 == 0) {
            hs.bWaiting = false;
            ZTPrintLine("ggggggggg...");
            Pause(1);
            if (SendCommand(CMD_MODE) != kReportLen)
                break;
            r = CycleRead(buf);
            if (r == 0)
                ++hs.nEmpty;
        }
        if (r != kReportLen)
            continue;
        if (OnReply(hs, buf) == CYCLE_FINISH)
            break;
    }
    return FinishHandshake();
}

CZTBoardWorkIR::CycleEnd CZTBoardWorkIR::OnReply(Handshake& hs, const unsigned char* pBuf)
{
    bool ok = ChecksumOk(pBuf);
    ZTPrintLine("DataHeadCheck():....%d", ok ? 1 : 0);
    hs.nEmpty = 0;
    if (!ok)
        return CYCLE_NEXT;
    switch (pBuf[2]) {
    case REPLY_STATE:
        if (pBuf[3] == 0x35) {
            if (!hs.bWaiting && SendCommand(CMD_ACCEPT) == kReportLen)
                hs.bWaiting = true;
        } else if (pBuf[3] == 0x3B) {
            return CYCLE_FINISH;
        }
        return CYCLE_NEXT;
    case REPLY_RESET:
        hs.bWaiting = false;
        hs.nEmpty = 0;
        return CYCLE_NEXT;
    case REPLY_DONE:
        return CYCLE_FINISH;
    case REPLY_MODULES:
        OnModules(hs, pBuf);
        return CYCLE_NEXT;
    default:
        return CYCLE_NEXT;
    }
}

void CZTBoardWorkIR::OnModules(Handshake& hs, const unsigned char* pBuf)
{
    if (pBuf[3] == 0x5B) {
        hs.nModules = pBuf[4];
        return;
    }
    if (pBuf[3] != 0x57 || hs.nModules == 0)
        return;
    if (!ModuleSplit(hs.nModules, pBuf[4], pBuf[5], hs.bSplitSent, &hs.nP3, &hs.nP4))
        return;
    // The frame confirms a split by reporting it: the write's result says
    // nothing more.
    SendCommand(CMD_SPLIT, (unsigned char)hs.nP3, (unsigned char)hs.nP4);
    hs.bSplitSent = true;
}

bool CZTBoardWorkIR::FinishHandshake()
{
    if (m_classifier.Settings().nGesture == 1)
        SendCommandTries(CMD_GESTURE_ON);
    Pause(s_nAfterMs);
    ZTHost()->PostAppCommand(APP_RUN_NOTTOUCH);
    return true;
}

// ---------------------------------------------------------------- reports

bool CZTBoardWorkIR::CheckData()
{
    return ChecksumOk(m_pData);
}

bool CZTBoardWorkIR::ParseData()
{
    Decoded d = Decode(m_pData);
    m_x = d.x;
    m_y = d.y;
    m_iTouchSize = d.size;
    return true;
}

int CZTBoardWorkIR::GetDataType()
{
    if (m_bOrientLift)
        return RC_EXT;
    const unsigned char code = m_pData[2];
    if ((code & 0xF0) == 0xB0)
        return RC_PRESS_T;
    if (code == CODE_RELEASE)
        return RC_RELEASE_T;
    return RC_KEYS;
}

void CZTBoardWorkIR::ToScreen()
{
    BoardPoint bp;
    bp.x = m_x;
    bp.y = m_y;
    ScreenPoint s = m_pConversion->Convert(&bp);
    m_iScreenX = s.x;
    m_iScreenY = s.y;
}

void CZTBoardWorkIR::OnPressT()
{
    const int state = m_state.load();
    if (state == 1 || state == 2) {
        if (m_pData[2] == CODE_STROKE)
            OnOrientPoint();
    } else {
        ToScreen();
        switch (m_pData[2]) {
        case CODE_STROKE:
            OnStroke();
            m_bHoldRun = false;
            break;
        case CODE_HOLD:
            OnHold();
            break;
        default:
            m_pMouse->FilterMouseEvent(m_iScreenX, m_iScreenY, MOUSE_DOWN);
            m_bHoldRun = false;
            break;
        }
    }
    m_bNewStroke = false;
}

void CZTBoardWorkIR::OnStroke()
{
    if (CheckSideKey((int)m_x, (int)m_y, 1))
        return;
    if (m_iAutoMode != 0)
        MeasureSize();
    else if (m_bNewStroke)
        ClassifyStroke();
    m_pMouse->FilterMouseEvent(m_iScreenX, m_iScreenY, MOUSE_DOWN);
}

void CZTBoardWorkIR::MeasureSize()
{
    // The average goes out on the report after the thirtieth sample,
    // whatever that report's size.
    if (m_iAutoCount >= kAutoSamples) {
        int sum = 0;
        for (int v : m_iAutoSize)
            sum += v;
        Advise(sum / kAutoSamples);
        m_iAutoMode = 0;
        m_iAutoCount = 0;
        return;
    }
    if (m_iTouchSize >= m_iAutoMin && m_iTouchSize <= m_iAutoMax)
        m_iAutoSize[m_iAutoCount++] = m_iTouchSize;
}

void CZTBoardWorkIR::ClassifyStroke()
{
    if (m_bSizeReport) {
        Advise(m_iTouchSize);
        return;
    }
    const StrokeSettings set = m_classifier.Settings();
    if (set.nGesture == 0)
        return;
    // At VALUE1 is still a pen on this frame.
    const double v = 5.0 * m_iTouchSize;
    SendStrokeWord(::ClassifyStroke(v, v, set, true), StrokeWords::Always, false);
}

void CZTBoardWorkIR::OnHold()
{
    // One counter for the whole process: a run's first report is dropped
    // only when the previous run left it at 0.
    if (m_bHoldRun) {
        s_nHoldRun = 0;
    } else if (++s_nHoldRun <= 1) {
        return;
    } else {
        m_bHoldRun = true;
    }
    m_pMouse->FilterMouseEvent(m_iScreenX, m_iScreenY, MOUSE_DOWN);
}

void CZTBoardWorkIR::Advise(int value)
{
    ZTHost()->AdviseData(wxString::Format("%i", value));
}

void CZTBoardWorkIR::OnReleaseT()
{
    if (m_pOrient) {
        m_pOrient->m_nRecvCount = 0;
        m_pOrient->m_bWaitUp = false;
    }
    m_bKeyDown1 = 0;
    // The release report's own coordinates mean nothing: the button goes up
    // where the contact was last seen.
    if (m_pMouse)
        m_pMouse->FilterMouseEvent(m_iScreenX, m_iScreenY, MOUSE_UP);
    m_bHoldRun = false;
    m_bNewStroke = true;
    m_iAutoCount = 0;
}

// ---------------------------------------------------------------- calibration

void CZTBoardWorkIR::OnOrientPoint()
{
    if (!m_pOrient || !m_pOrient->AddSample((int)m_x, (int)m_y))
        return;
    Pause(1000);
    ToScreen();
    m_pMouse->FilterMouseEvent(m_iScreenX, m_iScreenY, MOUSE_MOVE);
    // The finger that gave the last point is still down: its reports must
    // not start the next use.
    m_bOrientLift = true;
}

void CZTBoardWorkIR::OnExtData()
{
    // Waiting for the end of the last calibration contact.
    if (m_pData[2] != CODE_STROKE)
        EndOrientPoint();
}

void CZTBoardWorkIR::EndOrientPoint()
{
    m_bOrientLift = false;
    const int state = m_state.load();
    if (state == 1)
        m_pConversion->Update();
    else if (state == 2 && m_pSidekey)
        m_pSidekey->LoadConfig();
    m_state = 0;
}

// ---------------------------------------------------------------- neutral

bool CZTBoardWorkIR::AnythingDown() const
{
    return CZTBoardWorkBase::AnythingDown() || !m_bNewStroke || m_bHoldRun || m_bOrientLift;
}

void CZTBoardWorkIR::ReleaseContacts()
{
    // Any read that is not a full report ends the wait for the last
    // calibration contact: an unplugged frame never sends the lift.
    if (m_bOrientLift)
        EndOrientPoint();
    OnReleaseT();
    CZTBoardWorkBase::ReleaseContacts();
}
