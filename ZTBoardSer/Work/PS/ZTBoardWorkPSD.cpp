/*
 * Handles the two-pen pressure board with a read loop of its own. Entry reads report by report,
 * and OnReadResult, run serialised, handles silence, the calibration wait and each report in turn.
 * GetDataType combines byte 0 (which pen) and byte 2 (which kind), so pen 2's types are pen 1's
 * plus one. A timed report presses and arms a release that the main thread's timer later delivers
 * through OnReleaseT. That release lifts only if no ordinary press came since and enough time has
 * passed. The split-mode commands are also sent to the board.
 */
#include "Work/PS/ZTBoardWorkPSD.h"

#include <cstring>
#include <wx/utils.h>

#include "App/ZTBoardHost.h"
#include "Device/DeviceBase.h"
#include "Pointer/MouseCtrlBase.h"
#include "Pointer/OrientProcess.h"
#include "Pointer/SidekeyProcess.h"
#include "Work/Engine/SideKeyLatch.h"

namespace {

const char* const kWorkType = "ZTBoardWorkPSD";

// The second pen's codes of the key map; the first pen uses the PS codes.
const struct {
    unsigned char code;
    const char* pWord;
} kSecondKeys[] = {
    {0xB1, "board"}, {0xB2, "orient"}, {0xB9, "anew"}, {0xBA, "save"}, {0xBB, "prev"},
    {0xBC, "next"},  {0xBD, "cust"},   {0xBE, "cusp"}, {0xE1, "mous"}, {0xE2, "eare"},
    {0xE3, "gpen"},  {0xE4, "lpen"},   {0xE5, "rpen"}, {0xE6, "bpen"},
};

// SendSplitCommand sends each of these in bytes 0 and 7 of an 8-byte frame, with zeros between.
constexpr unsigned char kSplitOn = 0xDE;
constexpr unsigned char kSplitOff = 0xDF;

// An expiry may come a little early by the clock the worker reads.
constexpr int kReleaseSlackMs = 10;

// The whiteboard software gets this long to start after an eraser stroke
// started it.
constexpr int kSoftwareStartWaitMs = 1000;

// The silence limit of this loop, computed once per process.
std::atomic<int> s_nLimit{-1};

} // namespace

CZTBoardWorkPSD::CZTBoardWorkPSD() : m_iType(0), m_bTimedRelease(false), m_bReleaseDue(false)
{
    m_strWorkType = kWorkType;
    // The base constructor has already filled in the PS codes, so these are added beside them.
    for (const auto& k : kSecondKeys)
        m_mapKeyCmd[k.code] = k.pWord;
}

CZTBoardWorkPSD::~CZTBoardWorkPSD()
{
    // The application closes the socket on its own thread.
    ZTHost()->StopDualSock();
}

void CZTBoardWorkPSD::PenEvent(int x, int y, int nType)
{
    // Every first-pointer event on this board goes through smoothing.
    m_pMouse->SmoothMouseEvent(x, y, nType);
}

int CZTBoardWorkPSD::GetDataType()
{
    // A byte 0 that is neither pen makes the report a key. For example, the second pen with 'Q'
    // gives RC_PRESS_T + 1.
    int pen = m_pData[0] == kFirstPen ? 0 : m_pData[0] == kSecondPen ? 1 : -1;
    if (pen < 0)
        return RC_KEYS;
    switch (m_pData[2]) {
    case kPenDown: return RC_PRESS_T + pen;
    case kPenUp: return RC_RELEASE_T + pen;
    case kContact: return RC_EXT + pen;
    case kPenTimed: return RC_RESERVED8 + pen;
    default: return RC_KEYS;
    }
}

int CZTBoardWorkPSD::SilenceLimit() const
{
    // Computes the number of reads in 2 s, minus one. A timeout of 100 gives 19, and no device or
    // a timeout of 0 or less uses 500, giving 3. compare_exchange keeps the first value, which
    // then holds for the whole process.
    if (s_nLimit.load() < 0) {
        int timeout = m_pDev ? m_pDev->GetTimeout() : 500;
        int expected = -1;
        s_nLimit.compare_exchange_strong(expected, 2000 / (timeout > 0 ? timeout : 500) - 1);
    }
    return s_nLimit.load();
}

wxThread::ExitCode CZTBoardWorkPSD::Entry()
{
    SilenceLimit();
    while (!TestDestroy()) {
        // Cleared so that a short read leaves no bytes of the previous report.
        memset(m_pData, 0, m_iDataLen);
        int r = ReadData(m_pData, m_iDataLen);
        Serialised([&] { OnReadResult(r); });
    }
    return 0;
}

void CZTBoardWorkPSD::OnReadResult(int nRead)
{
    if (nRead != m_iDataLen) {
        // The lift report may be the one lost: nothing stays down.
        ReturnToNeutral(nRead < 0 ? "board read failed" : "no report");
        if (nRead < 0) {
            PauseAfterFailedRead();
            // A worker that is being stopped skips the silence count.
            if (Ending())
                return;
        }
        OnSilence();
        return;
    }
    // The first full report after an offline spell tells the software the board is connected.
    if (!m_bOnline) {
        ZTHost()->SendConnectToSoft(true);
        m_bOnline = true;
    }
    m_nSilent = 0;
    if (WaitingForLift()) {
        OrientReport(IsPenDownCode(m_pData[2]));
        return;
    }
    // Uses the base check rather than PS's, because the calibration wait was already handled just
    // above.
    if (!CZTBoardWorkBase::CheckData() || !ParseData())
        return;
    NoteMode();
    m_iType = GetDataType();
    HandleReport();
}

void CZTBoardWorkPSD::OnSilence()
{
    const int L = SilenceLimit();
    // With L 19, reads 1 to 19 of a silence do nothing, each read from 20 on resends the work
    // mode, and read 57 reports the disconnection. Since n keeps counting, that report happens
    // once per silence.
    int n = ++m_nSilent;
    wxMilliSleep(1);
    if (n <= L)
        return;
    SendWorkMode();
    if (n == 3 * L) {
        ZTHost()->SendConnectToSoft(false);
        ZTPrintLine("TIME_LIMIT");
        g_bSoftOnline = false;
        m_bOnline = false;
    }
}

void CZTBoardWorkPSD::HandleReport()
{
    if (m_state.load() != 0) {
        OnOrient();
        return;
    }
    // Keys run only when the device's m_bHadHand is set.
    if (m_iType >= RC_KEYS) {
        if (m_pDev && m_pDev->m_bHadHand)
            RunKeyCommand();
        return;
    }
    if (m_iType == RC_EXT || m_iType == RC_RESERVED7) {
        OnContactValue();
        return;
    }
    bool pointReport = m_iType == RC_PRESS_T || m_iType == RC_PRESS_S || m_iType == RC_RESERVED8 ||
                       m_iType == RC_RESERVED9;
    // Only point reports can hit a side key, and a hit consumes the report.
    if (pointReport && CheckSideKey((int)m_x, (int)m_y, 0))
        return;
    if (m_bDualSplit)
        OnDualSplit();
    else
        OnCommon();
}

void CZTBoardWorkPSD::ArmRelease()
{
    // The flag and time are set before posting, so the timer's OnReleaseT measures from this
    // report.
    m_bReleaseDue = true;
    m_tLastTimed = std::chrono::steady_clock::now();
    // The timer belongs to the main thread, which re-arms it; an expiry
    // already on its way finds this stroke's newer report and does nothing.
    ZTHost()->PostAppCommand(APP_ARM_RELEASE);
}

void CZTBoardWorkPSD::OnCommon()
{
    switch (m_iType) {
    case RC_RESERVED8:
    case RC_RESERVED9: {
        // A timed stroke ignores the board's own lift and ends by the timer. A later ordinary
        // press clears both flags, so a pending expiry does nothing. Both pens drive the first
        // pointer here.
        m_bTimedRelease = true;
        ScreenPoint s = ToScreen();
        PenEvent(s.x, s.y, MOUSE_DOWN);
        ArmRelease();
        break;
    }
    case RC_RELEASE_T:
    case RC_RELEASE_S: {
        if (m_bTimedRelease)
            break;
        ScreenPoint s = ToScreen();
        PenEvent(s.x, s.y, MOUSE_UP);
        m_bKeyDown1 = 0;
        break;
    }
    case RC_PRESS_T:
    case RC_PRESS_S: {
        m_bTimedRelease = false;
        m_bReleaseDue = false;
        ScreenPoint s = ToScreen();
        PenEvent(s.x, s.y, MOUSE_DOWN);
        break;
    }
    default:
        break;
    }
}

void CZTBoardWorkPSD::OnReleaseT()
{
    // Given a release delay D, the lift happens only when at least D - 10 ms have passed since the
    // last timed report. The due flag is cleared before the pointer checks, so the stroke is
    // lifted at most once.
    if (!m_bReleaseDue)
        return;
    auto since = std::chrono::steady_clock::now() - m_tLastTimed;
    if (since < std::chrono::milliseconds(kReleaseDelayMs - kReleaseSlackMs))
        return;
    m_bReleaseDue = false;
    if (!m_pMouse || !m_pConversion)
        return;
    ScreenPoint s = ToScreen();
    PenEvent(s.x, s.y, MOUSE_UP);
    m_bKeyDown1 = 0;
    // The move after the lift leaves the pointer hovering where it lifted.
    s = ToScreen();
    PenEvent(s.x, s.y, MOUSE_MOVE);
}

void CZTBoardWorkPSD::ReleaseContacts()
{
    // Cleared so that the timer cannot lift a pointer that was already released.
    m_bReleaseDue = false;
    CZTBoardWorkPS::ReleaseContacts();
}

void CZTBoardWorkPSD::OnDualSplit()
{
    ScreenPoint s;
    switch (m_iType) {
    // Pen 1 drives the first pointer and pen 2 the dual pointer. Timed reports press like ordinary
    // ones, and lifts reopen each pen's side-key channel.
    case RC_PRESS_T:
    case RC_RESERVED8:
        s = ToScreen();
        PenEvent(s.x, s.y, MOUSE_DOWN);
        break;
    case RC_PRESS_S:
    case RC_RESERVED9:
        s = ToScreen();
        m_pMouse->DualMouseEvent(s.x, s.y, MOUSE_DOWN);
        break;
    case RC_RELEASE_T:
        m_bKeyDown1 = 0;
        s = ToScreen();
        PenEvent(s.x, s.y, MOUSE_UP);
        break;
    case RC_RELEASE_S:
        m_bKeyDown2 = 0;
        s = ToScreen();
        m_pMouse->DualMouseEvent(s.x, s.y, MOUSE_UP);
        break;
    default:
        break;
    }
}

void CZTBoardWorkPSD::OnContactValue()
{
    // A 16-bit value, high byte first: 0x01 and 0x2C give 300.
    int v = (m_pData[4] << 8) | m_pData[5];
    if (m_strokes.SizeReport()) {
        AdviseStrokeSize(v);
        return;
    }
    StrokeSettings set = m_strokes.Settings();
    if (!set.nGesture)
        return;
    StrokeKind kind = ContactKind(v, set);
    if (kind != StrokeKind::Eraser) {
        ZTHost()->OnSend(kind == StrokeKind::Pen ? "pend" : "moue", 4);
        return;
    }
    // After sending "earh", an eraser asks the application to start the software if it is offline,
    // and pauses handling while it starts.
    ZTHost()->OnSend("earh", 4);
    if (!g_bSoftOnline) {
        ZTHost()->PostAppCommand(APP_START_SOFTWARE);
        PauseHandling(kSoftwareStartWaitMs);
    }
}

void CZTBoardWorkPSD::OnOrient()
{
    // Presses add calibration samples, and lifts restart the current point.
    switch (m_iType) {
    case RC_PRESS_T:
    case RC_PRESS_S:
    case RC_RESERVED8:
    case RC_RESERVED9:
        OrientSample();
        break;
    case RC_RELEASE_T:
    case RC_RELEASE_S:
        ResetOrientPoint();
        break;
    default:
        break;
    }
}

bool CZTBoardWorkPSD::CheckSideKey(int x, int y, int nKind)
{
    // Outside split mode, the base check runs with kind 1 whatever nKind was passed. In split
    // mode, a key hit consumes the report even when the latch refuses the press.
    if (!m_bDualSplit)
        return CZTBoardWorkBase::CheckSideKey(x, y, 1);
    if (!m_pSidekey)
        return false;
    int k = m_pSidekey->HitTest(x, y);
    if (k < 0)
        return false;
    int channel = CSideKeyLatch::Channel(k, true);
    CSideKeyLatch latch(m_bKeyDown1, m_bKeyDown2);
    if (latch.Press(channel))
        m_pSidekey->OnSoftKey(k, channel);
    return true;
}

void CZTBoardWorkPSD::SendSplitCommand(unsigned char cmd)
{
    unsigned char buf[8] = {cmd, 0, 0, 0, 0, 0, 0, cmd};
    WriteData(buf, sizeof buf);
}

bool CZTBoardWorkPSD::SetWorkMode(int nCmd, int nMid)
{
    switch (nCmd) {
    // Split on and off change the local mode and also tell the board. WM_WORK_RECT_MID only moves
    // the line locally.
    case WM_DUAL_SPLIT:
    case WM_DUAL_OFF:
        DualModeCommand(nCmd, nMid);
        SendSplitCommand(nCmd == WM_DUAL_SPLIT ? kSplitOn : kSplitOff);
        return true;
    case WM_WORK_RECT_MID:
        return DualModeCommand(nCmd, nMid);
    default:
        return CZTBoardWorkPS::SetWorkMode(nCmd, nMid);
    }
}
