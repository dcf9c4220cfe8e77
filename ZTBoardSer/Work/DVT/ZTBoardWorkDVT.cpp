/*
 * Worker for the DVT touch frames, driven entirely by one DVTModel row. Entry reads 64-byte
 * reports and hands each result to OnReadResult, which keeps the silence count. HandleReport
 * parses the first two contact records into m_is, m_ix and m_iy and routes the report to
 * calibration, side keys, the single-pointer path, the two-pointer dual modes or the multi-touch
 * tracker. These paths share the stored screen positions, the stroke classifier, the side-key
 * latch and the touch slots, and ReleaseContacts unwinds all of them.
 */
#include "Work/DVT/ZTBoardWorkDVT.h"

#include <wx/utils.h>

#include <algorithm>
#include <cstring>

#include "App/ZTBoardHost.h"
#include "ConfigXML.h"
#include "Device/DeviceBase.h"
#include "Pointer/Conversion.h"
#include "Pointer/MouseCtrlBase.h"
#include "Pointer/OrientProcess.h"
#include "Pointer/SidekeyProcess.h"
#include "Work/WorkCommands.h"

// m_slots is sized from model.nSlots and frames are capped at kDVTMaxSlots, so every model has to
// fit the slot table.
static_assert(kDVTMaxSlots <= CPointerSlots::kMaxSlots, "every model's slots fit");

// Without a model the plain DVT row is used.
CZTBoardWorkDVT::CZTBoardWorkDVT() : CZTBoardWorkDVT(g_dvtModelDVT) {}

CZTBoardWorkDVT::CZTBoardWorkDVT(const DVTModel& model)
    : m_iValue1(m_strokes, &StrokeSettings::nValue1), m_iValue2(m_strokes, &StrokeSettings::nValue2),
      m_bGesture(m_strokes, &StrokeSettings::nGesture), m_is(), m_ix(), m_iy(),
      m_iScreenWidth(0), m_iScreenHeight(0), m_x2(0), m_y2(0), m_iScreenX2(0), m_iScreenY2(0), m_iRole(),
      m_iLastCount(0), m_model(model), m_keyLatch(m_bKeyDown1, m_bKeyDown2), m_slots(model.nSlots),
      m_bPeerDown(false), m_bTrackerLive(false), m_bFramePending(false), m_iSilent(0), m_bOnline(true),
      m_bReadFailing(false), m_iFirstTouchId(-1)
{
    // The work type names the settings section that ReadDriverSet reads. The screen size is taken
    // once here and is used by OnScreen's bounds.
    m_strWorkType = model.pWorkType;
    m_iDataLen = kReportLen;
    ZTHost()->GetScreenSize(&m_iScreenWidth, &m_iScreenHeight);
    // A frame plus the contacts the tracker appends as lost: no allocation
    // per report.
    m_vecPoints.reserve(2 * kDVTMaxSlots);
}

// ---------------------------------------------------------------- set-up

bool CZTBoardWorkDVT::InitWork(CDeviceBase* pDev)
{
    // ReadDriverSet always returns true, so only the base InitWork can make this fail.
    if (!ReadDriverSet() || !CZTBoardWorkBase::InitWork(pDev))
        return false;
    // This runs on the hot-plug watcher's thread under its device lock: a
    // board that refuses the command must not hold up hot-plug. The read
    // loop sends it again when it starts.
    for (int i = 0; i < kModeTries; ++i) {
        // Only a write of the whole 64-byte report counts as accepted.
        if (SendWorkMode() == kReportLen)
            return true;
        wxMilliSleep(kModeRetryMs);
    }
    ZTPrintLine("**ZTLog**%s: the board refused the mode command; the read loop sends it again", m_model.pName);
    // A refusal is not a failure: Entry sends the mode again, and the silence rule resends it
    // while the board stays quiet.
    return true;
}

// When the file is missing or lacks the keys, each value stays 0, and the settings are replaced
// all the same. The result is always true.
bool CZTBoardWorkDVT::ReadDriverSet()
{
    CConfigXML cfg;
    StrokeSettings set;
    const char* pSection = m_model.pWorkType;
    if (cfg.Load(ZT_CONFIG_FILE)) {
        cfg.GetInt(pSection, "DriverSet", "VALUE1_T", &set.nValue1, 0);
        cfg.GetInt(pSection, "DriverSet", "VALUE2_T", &set.nValue2, 0);
        cfg.GetInt(pSection, "DriverSet", "GESTURE_T", &set.nGesture, 0);
    }
    cfg.Close();
    m_strokes.SetSettings(set);
    if (m_model.driverSetLog == DVTDriverSetLog::Quenlo) {
        ZTPrintLine("**Quenlo**VALUE1>>%d  VALUE2>>%d  m_bGesture>>%d", set.nValue1, set.nValue2, set.nGesture);
    } else {
        ZTPrintLine("%s", ZT_CONFIG_FILE);
        ZTPrintLine("%s", pSection);
        ZTPrintLine("VALUE1=%d VALUE2=%d m_bGesture=%d", set.nValue1, set.nValue2, set.nGesture);
    }
    return true;
}

int CZTBoardWorkDVT::SendWorkMode()
{
    // Only nModeLen bytes of the model's mode are copied; the rest of the report stays zero.
    unsigned char cmd[kReportLen] = {};
    memcpy(cmd, m_model.mode, (size_t)m_model.nModeLen);
    return WriteData(cmd, kReportLen);
}

bool CZTBoardWorkDVT::SetWorkMode(int nCmd, int nMid)
{
    switch (nCmd) {
    case WM_DRIVERSET:
        return ReadDriverSet();
    case WM_SIZE_REPORT:
        // WM_SIZE_REPORT takes 1 to start and 0 to stop; any other nMid is refused.
        if (nMid == 1) {
            m_strokes.SetSizeReport(true);
            return true;
        }
        if (nMid == 0)
            return m_strokes.StopSizeReport();
        return false;
    case WM_DUAL_FULL:
    case WM_WORK_RECT_MID:
        return DualModeCommand(nCmd, nMid);
    case WM_DUAL_SPLIT:
    case WM_DUAL_OFF:
        // The split's pointer roles start afresh (after the release, which
        // still needs them).
        DualModeCommand(nCmd, nMid);
        m_iRole[0] = m_iRole[1] = DVT_ROLE_NONE;
        return true;
    default:
        return CZTBoardWorkBase::SetWorkMode(nCmd, nMid);
    }
}

// ---------------------------------------------------------------- read loop

wxThread::ExitCode CZTBoardWorkDVT::Entry()
{
    LogEntry();
    // Only the mode send and the handling of each read result run inside Serialised; the read
    // itself runs outside it.
    Serialised([this] { SendWorkMode(); });
    while (!TestDestroy()) {
        // The buffer is zeroed first, so a short read leaves zeros rather than bytes of the
        // previous report.
        memset(m_pData, 0, m_iDataLen);
        int r = ReadData(m_pData, m_iDataLen);
        Serialised([&] { OnReadResult(r); });
    }
    return 0;
}

void CZTBoardWorkDVT::LogEntry()
{
    if (m_model.entryLog == DVTEntryLog::Named)
        ZTPrintLine("DVT H Entry");
    else if (m_model.entryLog == DVTEntryLog::TimeLimit)
        ZTPrintLine("ggg:%d", SilenceLimit());
}

void CZTBoardWorkDVT::OnReadResult(int nRead)
{
    // A read counts as a key report by its length alone, and only for models that have key
    // reports; HandleReport then checks its id.
    bool key = m_model.nKeyReportLen > 0 && nRead == m_model.nKeyReportLen;
    if (nRead == kReportLen || key) {
        m_bReadFailing = false;
        // A full report ends the silence. If the board had been announced off line, it is
        // announced back.
        if (m_model.bSilenceRule) {
            m_iSilent = 0;
            if (!m_bOnline) {
                ZTHost()->SendConnectToSoft(true);
                m_bOnline = true;
            }
        }
        HandleReport(key);
        return;
    }
    // Reads of 0 or less return the pointers to neutral. A positive read of any other length is
    // not handled and is only counted as silent below.
    if (nRead <= 0)
        ReturnToNeutral(nRead < 0 ? "board read failed" : "no report");
    if (nRead < 0) {
        // The failure is printed once per run of failing reads.
        if (!m_bReadFailing)
            ZTPrintLine("**ZTLog**%s: board read failed (%d); retrying", m_model.pName, nRead);
        m_bReadFailing = true;
        PauseAfterFailedRead();
        if (Ending())
            return;
    }
    if (m_model.bSilenceRule)
        OnSilentRead();
}

int CZTBoardWorkDVT::SilenceLimit() const
{
    // The process's limit once a base read loop has computed it; the same
    // rule otherwise.
    if (TimeLimit() >= 0)
        return TimeLimit();
    int timeout = m_pDev ? m_pDev->GetTimeout() : 500;
    // For example, a timeout of 500 gives 2000 / 500 - 1 = 3 and a timeout of 100 gives 19. With
    // no device, or a timeout of 0 or less, 500 is used.
    return 2000 / (timeout > 0 ? timeout : 500) - 1;
}

void CZTBoardWorkDVT::OnSilentRead()
{
    // With L = 3 and 500 ms reads, reads 1 to 3 are only counted. Read 4 onward resends the mode
    // (about 2 s in), and read 9 = 3L announces the board off line (about 4.5 s in). A report
    // resets the count, so the announcement is made once per silence.
    const int L = SilenceLimit();
    int n = ++m_iSilent;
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

void CZTBoardWorkDVT::DumpReport(int nRead)
{
    if (m_model.nDumpLineEnds == 0)
        return;
    // Three characters per byte plus the terminator.
    char line[kReportLen * 3 + 1];
    for (int i = 0; i < kReportLen; ++i)
        snprintf(line + 3 * i, 4, "%02X ", m_pData[i]);
    ZTPrintLine("%s%s", line, m_model.nDumpLineEnds > 1 ? "\n" : "");
    // ParseData has not run yet, so these are the coordinates of the previous parsed report.
    if (nRead != kReportLen)
        ZTPrintLine("x=%d,y=%d", m_ix[0], m_iy[0]);
}

bool CZTBoardWorkDVT::CheckData()
{
    return m_pData[0] == m_model.reportId || IsKeyReport();
}

bool CZTBoardWorkDVT::ParseData()
{
    // Only records 0 and 1 are parsed here; the multi-touch path reads its records straight from
    // the report.
    for (int k = 0; k < 2; ++k) {
        m_is[k] = Status(k);
        m_ix[k] = RecordX(k);
        m_iy[k] = RecordY(k);
    }
    return true;
}

void CZTBoardWorkDVT::HandleReport(bool bKey)
{
    DumpReport(bKey ? m_model.nKeyReportLen : kReportLen);
    // A key report must say so by its id, and a touch report too.
    if (!CheckData() || bKey != IsKeyReport() || !ParseData())
        return;
    NoteMode();
    WorkModeKind mode = CurrentMode();
    if (mode == MODE_ORIENT) {
        // With key reports, screen calibration takes touch reports and
        // side-key calibration key reports.
        int state = m_state.load();
        // Only models with key reports sort samples by kind: WM_SIDEKEY_ORIENT takes key reports,
        // and any other calibration state takes touch reports.
        if (m_model.keyReportId && bKey != (state == WM_SIDEKEY_ORIENT))
            return;
        if (m_model.orientLog == DVTOrientLog::Full)
            ZTPrintLine("ONORIENT");
        OnOrient();
        return;
    }
    if (bKey) {
        CheckKeyReport();
        return;
    }
    // A touch report that hits a side key is consumed by it.
    if (m_model.bKeysOnTouchReports && CheckKeyReport())
        return;
    // Two-pointer models use the single-pointer path outside the dual modes, while multi-touch
    // models feed both dual modes to the tracker.
    if (m_model.dual == DVTDual::TwoPointers) {
        if (mode == MODE_FULL)
            OnDualFull();
        else if (mode == MODE_SPLIT)
            OnDualSplit();
        else
            OnCommon();
        return;
    }
    if (mode == MODE_FULL || mode == MODE_SPLIT) {
        OnMultiTouch();
        if (m_model.bFullLog)
            ZTPrintLine("onfull................");
    } else {
        OnCommon();
        if (m_model.bCommonLog)
            ZTPrintLine("oncommon................");
    }
}

// ---------------------------------------------------------------- releasing

bool CZTBoardWorkDVT::AnythingDown() const
{
    // True while any path still holds something down: a pressed pointer, held-back stroke samples,
    // the peer pointer, live tracked contacts, half a frame, a latched key or an occupied slot.
    if (m_pMouse && (m_pMouse->IsPressed() || m_pMouse->IsDualPressed()))
        return true;
    return m_strokes.SampleCount() > 0 || m_bPeerDown || m_bTrackerLive || m_bFramePending ||
           m_keyLatch.IsDown(1) || m_keyLatch.IsDown(2) || m_slots.AnyHeld();
}

void CZTBoardWorkDVT::ReleaseContacts()
{
    if (!m_pMouse)
        return;
    // Tracked contacts and slots are finished first, because that can itself release the local
    // pointer. The single-pointer releases then run only for what is still down.
    FinishTouches();
    if (m_pMouse->IsPressed() || m_strokes.SampleCount() > 0 || m_keyLatch.IsDown(1))
        OnReleaseT();
    if (m_bPeerDown || m_pMouse->IsDualPressed() || m_keyLatch.IsDown(2))
        OnReleaseS();
    m_iRole[0] = m_iRole[1] = DVT_ROLE_NONE;
}

void CZTBoardWorkDVT::FinishTouches()
{
    // A half-collected frame is dropped.
    m_bFramePending = false;
    if (m_bTrackerLive) {
        // An empty frame: the tracker reports every contact lost (freeing
        // its ids), and the ordinary path lifts the pointer and ends the
        // peer's touches.
        m_vecPoints.clear();
        TrackAndDeliver(false);
    }
    m_vecPoints.clear();
    // Each record that EndTouches produces for a held slot goes to the peer.
    m_slots.EndTouches([](const TouchRecord& r) { ZTHost()->SendDualData(r.nSlot, r.nEvent, r.x, r.y); });
    // A pointer still held after the empty frame is released here, which frees its slot.
    if (m_slots.PointerId() != -1)
        ReleasePointerContact();
}

// ---------------------------------------------------------------- common mode

ScreenPoint CZTBoardWorkDVT::ToScreen(double x, double y)
{
    BoardPoint bp;
    bp.x = x;
    bp.y = y;
    return m_pConversion->Convert(&bp);
}

bool CZTBoardWorkDVT::OnScreen(const ScreenPoint& s, bool bInclusive) const
{
    // bInclusive admits the edges. With width 1920, x = 1920 passes inclusive but fails strict,
    // and x = 0 fails strict.
    if (bInclusive)
        return s.x >= 0 && s.x <= m_iScreenWidth && s.y >= 0 && s.y <= m_iScreenHeight;
    return s.x > 0 && s.x < m_iScreenWidth && s.y > 0 && s.y < m_iScreenHeight;
}

void CZTBoardWorkDVT::OnCommon()
{
    const int down = m_model.nDownStatus;
    bool d0 = m_is[0] == down, d1 = m_is[1] == down;
    // FirstContact presses at contact 0 while it is down and releases otherwise. MidpointOfTwo
    // with both contacts down presses at their integer midpoint: x0 = 100 and x1 = 103 give 101.
    // Every other case needs contact 0 down and contact 1 exactly 0, and contact 1 with any other
    // status releases.
    if (m_model.common == DVTCommon::FirstContact) {
        if (!d0) {
            OnReleaseT();
            return;
        }
    } else if (d0 && d1 && m_model.common == DVTCommon::MidpointOfTwo) {
        m_x = (m_ix[0] + m_ix[1]) / 2;
        m_y = (m_iy[0] + m_iy[1]) / 2;
        OnPressT();
        return;
    } else if (!d0 || m_is[1] != 0) {
        OnReleaseT();
        return;
    }
    m_x = m_ix[0];
    m_y = m_iy[0];
    OnPressT();
}

void CZTBoardWorkDVT::PressDown(const ScreenPoint& s)
{
    m_pMouse->MouseEvent(s.x, s.y, MOUSE_DOWN);
}

void CZTBoardWorkDVT::OnPressT()
{
    // Side keys are hit-tested in board coordinates, before conversion, and a hit takes the point.
    if (CheckSideKey((int)m_x, (int)m_y, 0))
        return;
    ScreenPoint s = ToScreen(m_x, m_y);
    // The screen position is stored before the bounds check, so a later release happens at the
    // last converted point even when that point was dropped.
    m_iScreenX = s.x;
    m_iScreenY = s.y;
    if (m_model.bPressBounds && !OnScreen(s, false))
        return;
    StrokeSettings set = m_strokes.Settings();
    // Without an active classifier every point presses at once.
    if (!m_strokes.Active(set)) {
        PressDown(s);
        return;
    }
    // HOLD keeps the sample back. CLASSIFY first sends the stroke's word or size, then replays the
    // two held samples and the current one in arrival order.
    switch (m_strokes.AddSample(s)) {
    case CStrokeClassifier::STEP_HOLD:
        return;
    case CStrokeClassifier::STEP_PASS:
        PressDown(s);
        return;
    case CStrokeClassifier::STEP_CLASSIFY:
        ClassifyStroke(StrokeSize(), set);
        m_strokes.MarkClassified();
        PressDown(m_strokes.Held(0));
        PressDown(m_strokes.Held(1));
        PressDown(s);
        return;
    }
}

int CZTBoardWorkDVT::StrokeSize() const
{
    // One record gives (w0 + h0) >> 1, and two give the sum of all four >> 2. With w0 20, h0 30
    // and divisor 5: 50 >> 1 = 25, and 25 / 5 = 5. Adding w1 10 and h1 20: 80 >> 2 = 20, and 20 /
    // 5 = 4.
    int sum = RecordW(0) + RecordH(0);
    int halves = 1;
    if (m_model.bTwoRecordSize && m_pData[11] == 1) {
        sum += RecordW(1) + RecordH(1);
        halves = 2;
    }
    return (sum >> halves) / m_model.nSizeDivisor;
}

void CZTBoardWorkDVT::ClassifyStroke(int size, const StrokeSettings& set)
{
    // In size-report mode the size is advised instead of classified. Otherwise a word goes out
    // only while gestures are on.
    if (m_strokes.SizeReport()) {
        AdviseStrokeSize(size);
        return;
    }
    if (set.nGesture)
        SendStrokeWord(::ClassifyStroke(size, size, set), Words(), false);
}

void CZTBoardWorkDVT::OnReleaseT()
{
    // A lift also restarts the current calibration point and frees side-key channel 1. The
    // mouse-up uses the last stored screen position, not the current report's.
    if (m_pOrient) {
        m_pOrient->m_nRecvCount = 0;
        m_pOrient->m_bWaitUp = false;
    }
    m_keyLatch.Lift(1);
    m_pMouse->MouseEvent(m_iScreenX, m_iScreenY, MOUSE_UP);
    m_strokes.EndStroke();
}

void CZTBoardWorkDVT::OnPressS()
{
    // The position is stored before the checks, so OnReleaseS lifts where the peer pointer last
    // was. Peer bounds include the edges.
    ScreenPoint s = ToScreen(m_x2, m_y2);
    m_iScreenX2 = s.x;
    m_iScreenY2 = s.y;
    if (CheckSideKey((int)m_x2, (int)m_y2, 0) || !OnScreen(s, true))
        return;
    m_pMouse->DualMouseEvent(s.x, s.y, MOUSE_DOWN);
    m_bPeerDown = true;
}

void CZTBoardWorkDVT::OnReleaseS()
{
    m_pMouse->DualMouseEvent(m_iScreenX2, m_iScreenY2, MOUSE_UP);
    m_keyLatch.Lift(2);
    m_bPeerDown = false;
}

// ---------------------------------------------------------------- side keys

bool CZTBoardWorkDVT::CheckSideKey(int x, int y, int nKind)
{
    if (!m_pSidekey)
        return false;
    // In split mode a hit takes the point every time, but OnSoftKey runs only when the latch's
    // Press returns true.
    if (m_bDualSplit) {
        int k = m_pSidekey->HitTest(x, y);
        if (k < 0)
            return false;
        int ch = CSideKeyLatch::Channel(k, true);
        if (m_keyLatch.Press(ch))
            m_pSidekey->OnSoftKey(k, ch);
        return true;
    }
    // The frame goes on reporting the finger that pressed a key as it
    // slides off: nothing of it reaches the pointer until it lifts.
    if (m_model.bKeyLatchSwallows && m_keyLatch.IsDown(1))
        return true;
    return CZTBoardWorkBase::CheckSideKey(x, y, 1);
}

bool CZTBoardWorkDVT::CheckKeyReport()
{
    if (!m_pSidekey)
        return false;
    // Contact 0 decides which key; a miss leaves the report to touch handling.
    int k = m_pSidekey->HitTest(m_ix[0], m_iy[0]);
    if (k < 0)
        return false;
    SideKeyState st = SideKeyState::Other;
    // Key reports carry the state in byte 2 (0xFF pressed, 0x00 released), while touch reports
    // give it by contact 0's status. Any other value is passed as Other.
    if (IsKeyReport()) {
        if (m_pData[2] == 0xFF)
            st = SideKeyState::Pressed;
        else if (m_pData[2] == 0x00)
            st = SideKeyState::Released;
    } else if (m_is[0] == m_model.nDownStatus) {
        st = SideKeyState::Pressed;
    } else if (m_is[0] == 0) {
        st = SideKeyState::Released;
    }
    int ch = m_keyLatch.Update(k, st, m_bDualSplit);
    if (ch)
        m_pSidekey->OnSoftKey(k, ch);
    // Any hit consumes the report, whether or not the latch produced a channel.
    return true;
}

// ---------------------------------------------------------------- calibration

bool CZTBoardWorkDVT::IsOrientSample() const
{
    // Without the byte-two rule, a sample is any contact 0 status other than 0.
    if (!m_model.bOrientByteTwo)
        return m_is[0] != 0;
    return IsKeyReport() ? m_pData[1] != 0 : m_pData[2] != 0;
}

void CZTBoardWorkDVT::OnOrient()
{
    if (!m_pOrient)
        return;
    if (m_model.bOrientByteTwo)
        ZTPrintLine("x=%d,y=%d,s=%x", m_ix[0], m_iy[0], m_is[0]);
    const bool log = m_model.orientLog == DVTOrientLog::Full;
    if (!IsOrientSample()) {
        if (log)
            ZTPrintLine("m_is[0] == 0x00...");
        // A lift restarts the sample count of the current point.
        m_pOrient->m_nRecvCount = 0;
        m_pOrient->m_bWaitUp = false;
        return;
    }
    // These are kept for OnOrientDone, which moves the pointer to the last sample.
    m_x = m_ix[0];
    m_y = m_iy[0];
    if (log) {
        ZTPrintLine("orient ing...");
        ZTPrintLine("x=%d,y=%d", m_ix[0], m_iy[0]);
    }
    if (m_pOrient->AddSample(m_ix[0], m_iy[0]))
        OnOrientDone();
}

void CZTBoardWorkDVT::OnOrientDone()
{
    // The state is read before the pauses. It selects what is reloaded, and it is cleared to 0
    // only at the end.
    int state = m_state.load();
    if (m_model.orientLog == DVTOrientLog::Full)
        ZTPrintLine("m_state ==%d....return true", state);
    else if (m_model.orientLog == DVTOrientLog::Done)
        ZTPrintLine("....return true");
    // Other threads' commands are not held up by the pauses.
    PauseHandling(1000);
    ScreenPoint s = ToScreen(m_x, m_y);
    m_iScreenX = s.x;
    m_iScreenY = s.y;
    m_pMouse->MouseEvent(s.x, s.y, MOUSE_MOVE);
    PauseHandling(2000);
    if (state == WM_ORIENT)
        m_pConversion->Update();
    else if (state == WM_SIDEKEY_ORIENT && m_pSidekey)
        m_pSidekey->LoadConfig();
    m_state = 0;
}

// ---------------------------------------------------------------- DVT's two pointers

void CZTBoardWorkDVT::Local(double x, double y)
{
    m_x = x;
    m_y = y;
    OnPressT();
}

void CZTBoardWorkDVT::Peer(double x, double y)
{
    m_x2 = x;
    m_y2 = y;
    OnPressS();
}

void CZTBoardWorkDVT::OnDualFull()
{
    ZTPrintLine("OnDualFull");
    const int down = m_model.nDownStatus;
    // Contact 0 drives the local pointer and contact 1 the peer's. A status that is neither 0 nor
    // down leaves that pointer as it was.
    if (m_is[0] == 0)
        OnReleaseT();
    else if (m_is[0] == down)
        Local(m_ix[0], m_iy[0]);
    if (m_is[1] == 0) {
        m_x2 = m_ix[1];
        m_y2 = m_iy[1];
        OnReleaseS();
    } else if (m_is[1] == down) {
        Peer(m_ix[1], m_iy[1]);
    }
}

void CZTBoardWorkDVT::RunSplitStep(DVTSplitStep st)
{
    // The midpoint is taken in doubles here, unlike OnCommon's integer midpoint.
    const double mx = (m_ix[0] + (double)m_ix[1]) / 2, my = (m_iy[0] + (double)m_iy[1]) / 2;
    switch (st) {
    // None does nothing, so every slot of the steps can be run.
    case DVTSplitStep::None: break;
    case DVTSplitStep::ReleaseLocal: OnReleaseT(); break;
    case DVTSplitStep::ReleasePeer: OnReleaseS(); break;
    case DVTSplitStep::LocalAt0: Local(m_ix[0], m_iy[0]); break;
    case DVTSplitStep::LocalAt1: Local(m_ix[1], m_iy[1]); break;
    case DVTSplitStep::LocalAtMid: Local(mx, my); break;
    case DVTSplitStep::PeerAt0: Peer(m_ix[0], m_iy[0]); break;
    case DVTSplitStep::PeerAt1: Peer(m_ix[1], m_iy[1]); break;
    case DVTSplitStep::PeerAtMid: Peer(mx, my); break;
    }
}

void CZTBoardWorkDVT::OnDualSplit()
{
    ZTPrintLine("OnDualSplit");
    int mid = SplitLine(m_iMid.load(), m_pConversion->m_nScreenWidth);
    SplitContact c[2];
    for (int k = 0; k < 2; ++k) {
        c[k].bTouching = m_is[k] == m_model.nDownStatus;
        c[k].bUp = m_is[k] == 0;
        // Only touching contacts need a screen x, since DecideDVTSplit reads x only for them.
        if (c[k].bTouching)
            c[k].nScreenX = ToScreen(m_ix[k], m_iy[k]).x;
    }
    DVTSplitSteps steps = DecideDVTSplit(c[0], c[1], m_iRole, mid);
    for (DVTSplitStep st : steps.step)
        RunSplitStep(st);
    // Roles are stored after the steps, so the next report is decided against them.
    m_iRole[0] = steps.role[0];
    m_iRole[1] = steps.role[1];
}

// ---------------------------------------------------------------- multi-touch

void CZTBoardWorkDVT::OnMultiTouch()
{
    // Down here means any non-zero status of record 0. When it is up, key channel 1 is freed and
    // the next touch begins a new stroke, whose size can then be reported.
    bool down = Status(0) != 0;
    if (!down) {
        m_keyLatch.Lift(1);
        m_strokes.MarkNewStroke();
    }
    bool single = true;
    // False while the second half of a frame is awaited.
    if (!CollectFrame(&single))
        return;
    // The size goes out only for a frame with contact 0 down, and with bSizeOnlySingle only when
    // the frame came in one report.
    TrackAndDeliver(down && (single || !m_model.bSizeOnlySingle));
}

bool CZTBoardWorkDVT::CollectFrame(bool* pSingle)
{
    // For fixed models each report is a whole frame.
    if (m_model.frame == DVTFrame::FixedRecords) {
        m_vecPoints.clear();
        AddRecords(m_model.nRecords);
        return true;
    }
    // With five records per report, count 7 adds this report's five records, marks the frame
    // pending and returns false. The next report, whose count byte is 0, then adds its first 7 - 5
    // = 2 records and is delivered. Count 3 is delivered at once.
    int c = m_pData[m_model.nCountByte];
    if (c != 0) {
        // Every first half starts a frame: a frame whose second half was
        // lost is dropped rather than grown by the next one.
        m_vecPoints.clear();
        m_iLastCount = std::min(c, kDVTMaxSlots);
        AddRecords(c);
        m_bFramePending = c > kRecordsPerReport;
        *pSingle = !m_bFramePending;
        return !m_bFramePending;
    }
    // A second half, or (with no first half awaited) a frame without
    // contacts.
    *pSingle = !m_bFramePending;
    // A count of 0 with nothing pending is an empty frame, from which the tracker reports every
    // contact lost.
    if (m_bFramePending)
        AddRecords(m_iLastCount - kRecordsPerReport);
    else
        m_vecPoints.clear();
    m_bFramePending = false;
    return true;
}

void CZTBoardWorkDVT::AddRecords(int n)
{
    // A count byte says nothing about the report's size: only the records
    // the report holds are read, and a frame holds at most its contacts.
    n = std::min(n, std::min(m_model.nRecords, (int)kRecordsPerReport));
    for (int k = 0; k < n; ++k) {
        // Records that are not touching are skipped. The last converted point is stored as the
        // screen position even when it falls out of bounds.
        if (Status(k) != m_model.nDownStatus)
            continue;
        ScreenPoint s = ToScreen(RecordX(k), RecordY(k));
        m_iScreenX = s.x;
        m_iScreenY = s.y;
        if (m_model.bMultiTouchBounds && !OnScreen(s, true))
            continue;
        // At most kDVTMaxSlots points per frame, which leaves room in the reserve for contacts the
        // tracker appends as lost.
        if (m_vecPoints.size() < (size_t)kDVTMaxSlots)
            m_vecPoints.push_back(TrackPoint(s.x, s.y, 1, 0, 0));
    }
}

void CZTBoardWorkDVT::TrackAndDeliver(bool bReportSize)
{
    // The tracker sets ids and states. Any point still in state 1 keeps the tracker live, so that
    // FinishTouches knows to flush it.
    m_tracker.Track(m_vecPoints);
    m_bTrackerLive = false;
    for (const TrackPoint& p : m_vecPoints)
        if (p.state == 1)
            m_bTrackerLive = true;
    // The pointer slot is settled before delivery, so DeliverContact can tell the pointer from
    // touches.
    m_slots.TakePointer(m_vecPoints, true);
    if (m_model.bSlotLog)
        ZTPrintLine("mouseid: %d----%d", m_slots.PointerId(), m_iFirstTouchId);
    if (bReportSize)
        ReportContactSize((RecordW(0) + RecordH(0)) >> 1);
    for (const TrackPoint& p : m_vecPoints)
        DeliverContact(p);
    m_vecPoints.clear();
}

void CZTBoardWorkDVT::ReleasePointerContact()
{
    OnReleaseT();
    if (m_model.bSsup) {
        ZTHost()->OnSend("ssup", 4);
        ZTPrintLine("OnReleaseT();----------------------------------------");
    }
    // Freeing the slot lets the next contact take the pointer.
    m_slots.FreePointer();
}

void CZTBoardWorkDVT::DeliverContact(const TrackPoint& p)
{
    int x = (int)p.GetX(), y = (int)p.GetY();
    // The pointer contact presses in state 1 and releases in state 0; other states do nothing.
    if (m_slots.IsPointer(p.id)) {
        m_iScreenX = x;
        m_iScreenY = y;
        if (p.state == 1)
            m_pMouse->MouseEvent(x, y, MOUSE_DOWN);
        else if (p.state == 0)
            ReleasePointerContact();
        return;
    }
    TouchRecord r;
    // Other contacts go through the slots, which turn id and state into a slot record; a contact
    // the slots refuse is not sent.
    if (!m_slots.Touch(p.id, p.state, x, y, &r))
        return;
    if (m_model.bSlotLog) {
        // The log tracks the id of slot 1's contact, and sets it to -1 once that touch ends.
        if (r.nSlot == 1)
            m_iFirstTouchId = r.nEvent == TOUCH_END ? -1 : p.id;
        ZTPrintLine("*******ID: %d  st: %d  x: %d  y: %d", r.nSlot, r.nEvent, r.x, r.y);
    }
    ZTHost()->SendDualData(r.nSlot, r.nEvent, r.x, r.y);
}

void CZTBoardWorkDVT::ReportContactSize(int size)
{
    StrokeSettings set = m_strokes.Settings();
    // Nothing is reported unless the classifier is active and a new stroke is marked;
    // MarkClassified follows each report.
    if (!m_strokes.Active(set) || !m_strokes.NewStroke())
        return;
    // For example, size 25 with scale 1.5 and divisor 2 gives (int)37.5 = 37, then 37 / 2 = 18.
    int v = (int)(size * m_model.fSizeScale) / m_model.nReportDivisor;
    if (m_strokes.SizeReport())
        AdviseStrokeSize(v);
    else if (set.nGesture)
        SendStrokeWord(::ClassifyStroke(v, v, set), Words(), m_model.bWordLog);
    m_strokes.MarkClassified();
}
