/*
 * The read loop and report pipeline shared by the multi-touch infrared frames, where each model is
 * one IRQModel row passed to the constructor. Entry sends the start command and then reads
 * reports, handling each result inside Serialised through OnReadResult. A full-length report is,
 * for single-contact layouts, rewritten as record 0, checked, and parsed into the first two
 * contacts' status, X and Y. It then goes to calibration, the pen tray, the side keys, dual-full,
 * dual-split or common mode, in that order of precedence. A short read is dropped, while a timeout
 * or a failed read releases whatever is still down. Stroke classification state lives in
 * m_strokes; dual-full frames pass through m_vecPoints, the tracker and m_slots.
 */
#include "Work/ZEZ/ZTBoardWorkIRQ.h"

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

namespace {
// A single-contact report's own statuses in the family's terms: its touch
// status becomes the family's; the family's touch status, which this
// report does not use for a touch, becomes one that releases.
constexpr int kSingleTouching = 1;
// Neither 0 nor kStatusTouching, so OnCommon releases on it and the split decision does not count
// it as lifted.
constexpr int kOtherStatus = 0xFF;
} // namespace

// m_slots is built with the row's nSlots, so every row must fit the slot table's fixed capacity.
static_assert(kIRQMaxSlots <= CPointerSlots::kMaxSlots, "every model's slots fit");

CZTBoardWorkIRQ::CZTBoardWorkIRQ() : CZTBoardWorkIRQ(g_irqModelZEZ) {}

// m_iFrameReports at -1 means no multi-report frame is in progress, and m_iPointCount stays 4
// until SetPointCount changes it.
CZTBoardWorkIRQ::CZTBoardWorkIRQ(const IRQModel& model)
    : m_iValue1(m_strokes, &StrokeSettings::nValue1), m_iValue2(m_strokes, &StrokeSettings::nValue2),
      m_bGesture(m_strokes, &StrokeSettings::nGesture), bKeyPen(0), m_iPointCount(4), m_is(),
      m_ix(), m_iy(), m_iScreenWidth(0), m_iScreenHeight(0), m_x2(0), m_y2(0), m_iScreenX2(0),
      m_iScreenY2(0), m_iFrameReports(-1), m_iBoundId(), m_model(model), m_keyLatch(m_bKeyDown1, m_bKeyDown2),
      m_bPeerDown(false), m_bTrackerLive(false), m_slots(model.nSlots), m_iFrameCount(0),
      m_iFrameStatus0(0), m_iFrameSize(0), m_bReadFailing(false), m_bShortReported(false)
{
    m_strWorkType = model.pWorkType;
    // The buffer is always read at full length. OnReadResult then compares the byte count with the
    // row's nReportLen, which can be shorter.
    m_iDataLen = kReportLen;
    // The screen size is cached once here and used by the bounds and area tests.
    ZTHost()->GetScreenSize(&m_iScreenWidth, &m_iScreenHeight);
    // A frame plus the contacts the tracker appends as lost: no allocation
    // per report.
    m_vecPoints.reserve(2 * CTouchTracker::kMaxPoints);
}

// ---------------------------------------------------------------- set-up

bool CZTBoardWorkIRQ::InitWork(CDeviceBase* pDev)
{
    // The stroke settings and the key-pen flag are read whatever the base set-up returns, and its
    // result alone is InitWork's result.
    ReadDriverSet();
    bool ok = CZTBoardWorkBase::InitWork(pDev);
    ReadKeyPen();
    return ok;
}

void CZTBoardWorkIRQ::ReadKeyPen()
{
    CConfigXML cfg;
    int v = 0;
    if (cfg.Load(ZT_CONFIG_FILE))
        cfg.GetInt(m_model.pWorkType, "Flag", "bKeyPen", &v, 0);
    cfg.Close();
    // If the file does not load, v stays 0 and pen-tray status 0x0D sends "lpen" rather than
    // "eare".
    bKeyPen = v;
}

bool CZTBoardWorkIRQ::ReadDriverSet()
{
    CConfigXML cfg;
    StrokeSettings set;
    set.nValue1 = m_model.nDefaultValue1;
    set.nValue2 = m_model.nDefaultValue2;
    set.nGesture = m_model.nDefaultGesture;
    // The row's defaults apply only when the file cannot be loaded; a loaded file starts from
    // StrokeSettings() and GetInt's default of 0.
    if (cfg.Load(ZT_CONFIG_FILE)) {
        set = StrokeSettings();
        cfg.GetInt(m_model.pWorkType, "DriverSet", "VALUE1_T", &set.nValue1, 0);
        cfg.GetInt(m_model.pWorkType, "DriverSet", "VALUE2_T", &set.nValue2, 0);
        cfg.GetInt(m_model.pWorkType, "DriverSet", "GESTURE_T", &set.nGesture, 0);
    }
    cfg.Close();
    if (m_model.driverSetLog == IRQDriverSetLog::Quenlo)
        ZTPrintLine("**Quenlo**VALUE1>>%d VALUE2>>%d m_bGesture>>%d", set.nValue1, set.nValue2, set.nGesture);
    else if (m_model.driverSetLog == IRQDriverSetLog::ZTLog)
        ZTPrintLine("**ZTLog**VALUE1>>%d VALUE2>>%d m_bGesture>>%d", set.nValue1, set.nValue2, set.nGesture);
    else if (m_model.driverSetLog == IRQDriverSetLog::Plain)
        ZTPrintLine("VALUE1=%d VALUE2=%d m_bGesture=%d", set.nValue1, set.nValue2, set.nGesture);
    // Without a contact size every stroke would be a pen.
    if (!m_model.bContactSize)
        set.nGesture = 0;
    m_strokes.SetSettings(set);
    return true;
}

void CZTBoardWorkIRQ::SetPointCount(int n)
{
    // Only rows that take their record count from the hot-plug watcher use this number.
    if (m_model.records != IRQRecordSource::PointCount)
        return;
    // A report holds six records; a count outside 1..6 would read past them.
    m_iPointCount = std::max(1, std::min(n, kRecords));
}

int CZTBoardWorkIRQ::SendWorkMode()
{
    unsigned char cmd[kReportLen] = {};
    // The row supplies four bytes and the other sixty stay zero; as a feature report with no
    // device it returns -1.
    memcpy(cmd, m_model.start, sizeof m_model.start);
    if (!m_model.bStartAsFeature)
        return WriteData(cmd, kReportLen);
    return m_pDev ? m_pDev->SendFeature(cmd, kReportLen) : -1;
}

bool CZTBoardWorkIRQ::SetWorkMode(int nCmd, int nMid)
{
    switch (nCmd) {
    case WM_RELOAD_SOFTKEY:
        ZTPrintLine("before bKeyPen=%d", bKeyPen.load());
        if (m_pSidekey)
            m_pSidekey->LoadSoftKeyFlag();
        ReadKeyPen();
        ZTPrintLine("bKeyPen=%d", bKeyPen.load());
        return true;
    case WM_DRIVERSET:
        return ReadDriverSet();
    case WM_SIZE_REPORT:
        // Size reports need a contact size, so turning them on fails for rows without one; nMid
        // values other than 0 and 1 fail too.
        if (nMid == 1) {
            if (!m_model.bContactSize)
                return false;
            m_strokes.SetSizeReport(true);
            return true;
        }
        if (nMid == 0)
            return m_strokes.StopSizeReport();
        return false;
    case WM_DUAL_FULL:
    case WM_DUAL_SPLIT:
    case WM_DUAL_OFF:
    case WM_WORK_RECT_MID:
        return DualModeCommand(nCmd, nMid);
    default:
        return CZTBoardWorkBase::SetWorkMode(nCmd, nMid);
    }
}

// ---------------------------------------------------------------- read loop

wxThread::ExitCode CZTBoardWorkIRQ::Entry()
{
    // The start command is sent once, before the first read, and its result is not checked.
    SendWorkMode();
    LogEntry();
    while (!TestDestroy()) {
        // Clearing first leaves every byte beyond the count read at zero.
        memset(m_pData, 0, m_iDataLen);
        int r = ReadData(m_pData, m_iDataLen);
        // Only the handling runs inside Serialised, so a read that blocks does not hold up the
        // serialised work.
        Serialised([&] { OnReadResult(r); });
    }
    return 0;
}

void CZTBoardWorkIRQ::LogEntry()
{
    if (m_model.entryLog == IRQEntryLog::Named)
        ZTPrintLine("**Quenlo**%s::Entry()", m_model.pWorkType);
    else if (m_model.entryLog == IRQEntryLog::Line)
        ZTPrintLine("%s", m_model.pEntryLine);
    else if (m_model.entryLog == IRQEntryLog::HexDump)
        ZTPrintLine("irqh entry");
    if (!m_model.bContactSize)
        ZTPrintLine("**Quenlo**%s: the reports carry no contact size: stroke classification and size reports are off",
                    m_model.pName);
}

void CZTBoardWorkIRQ::OnReadResult(int nRead)
{
    if (nRead == m_model.nReportLen) {
        // Both flags are cleared so that the next run of failures or short reads is printed again.
        m_bReadFailing = false;
        m_bShortReported = false;
        if (m_model.layout == IRQLayout::Single)
            SingleToRecords();
        HandleReport();
        return;
    }
    if (nRead > 0) {
        // A run of short reads is printed only once.
        if (!m_bShortReported)
            ZTPrintLine("**Quenlo**%s: dropped a report of %d bytes (%d expected)", m_model.pName, nRead,
                        m_model.nReportLen);
        m_bShortReported = true;
        return;
    }
    // A zero result is a timeout and a negative one a failure; either way anything still down is
    // released, so no pointer stays pressed.
    if (AnythingDown()) {
        ZTPrintLine("**Quenlo**%s: %s with a contact down: released", m_model.pName,
                    nRead < 0 ? "board read failed" : "no report for 500 ms");
        ReleaseContacts();
    }
    if (nRead < 0) {
        if (!m_bReadFailing)
            ZTPrintLine("**Quenlo**%s: board read failed (%d); retrying", m_model.pName, nRead);
        m_bReadFailing = true;
        // The loop waits before the next read instead of retrying at once.
        PauseAfterFailedRead();
    }
}

void CZTBoardWorkIRQ::SingleToRecords()
{
    unsigned char r[6];
    // The six bytes are copied first because the buffer is cleared next. Byte 2, which bound-ids
    // mode reads as a contact id, stays zero.
    memcpy(r, m_pData, sizeof r);
    memset(m_pData, 0, m_iDataLen);
    m_pData[0] = r[0];
    int status = r[1];
    // Example: status 1 becomes kStatusTouching, a raw kStatusTouching becomes kOtherStatus, and 0
    // stays 0 (lifted).
    if (status == kSingleTouching)
        status = kStatusTouching;
    else if (status == kStatusTouching)
        status = kOtherStatus;
    m_pData[1] = (unsigned char)status;
    // The X and Y bytes move from 2..5 to 3..6.
    memcpy(m_pData + 3, r + 2, 4);
}

bool CZTBoardWorkIRQ::CheckData()
{
    // An nReportId of -1 lets any byte 0 through.
    return m_model.nReportId < 0 || m_pData[0] == m_model.nReportId;
}

void CZTBoardWorkIRQ::DumpReport()
{
    // Each byte takes three characters. snprintf's terminator is overwritten by the next byte and
    // ends the string after the last.
    char line[kReportLen * 3 + 1];
    for (int i = 0; i < kReportLen; ++i)
        snprintf(line + 3 * i, 4, "%02X ", m_pData[i]);
    ZTPrintLine("%s", line);
}

void CZTBoardWorkIRQ::HandleReport()
{
    // The dump comes before the check, so dropped reports are printed as well.
    if (m_model.entryLog == IRQEntryLog::HexDump)
        DumpReport();
    if (!CheckData() || !ParseData())
        return;
    NoteMode();
    WorkModeKind mode = CurrentMode();
    // Calibration takes precedence over the pen tray, the keys and every pointer mode.
    if (mode == MODE_ORIENT) {
        OnOrient();
        return;
    }
    if (m_model.bPenTray && OnPenTray())
        return;
    // A contact on a side key is used up by the key handling and never reaches the pointer.
    if (CheckKeyReport())
        return;
    if (mode == MODE_FULL)
        OnDualFull();
    else if (mode == MODE_SPLIT)
        OnDualSplit();
    else
        OnCommon();
}

bool CZTBoardWorkIRQ::ParseData()
{
    // Only records 0 and 1 are parsed here; the multi-touch path reads the records itself.
    for (int k = 0; k < 2; ++k) {
        m_is[k] = Status(k);
        m_ix[k] = RecordX(k);
        m_iy[k] = RecordY(k);
    }
    return true;
}

bool CZTBoardWorkIRQ::OnPenTray()
{
    const char* pWord;
    switch (m_pData[1]) {
    case 0x0A: pWord = "bpen"; break;
    case 0x0B: pWord = "rpen"; break;
    case 0x0C: pWord = "gpen"; break;
    // With bKeyPen set, tray status 0x0D is the eraser.
    case 0x0D: pWord = bKeyPen ? "eare" : "lpen"; break;
    default: return false;
    }
    if (m_pSidekey)
        m_pSidekey->SendCmd(pWord, true);
    return true;
}

bool CZTBoardWorkIRQ::CheckKeyReport()
{
    if (!m_pSidekey)
        return false;
    int c = 0;
    // A negative hit means no key. Contact 1 is tried only on rows that allow it, and then its
    // status drives the latch.
    int k = m_pSidekey->HitTest(m_ix[0], m_iy[0]);
    if (k < 0 && m_model.bKeyFromContact1) {
        c = 1;
        k = m_pSidekey->HitTest(m_ix[1], m_iy[1]);
    }
    if (k < 0)
        return false;
    // Status 0 releases the key, touching presses it, and any other status is Other.
    SideKeyState st = m_is[c] == 0                 ? SideKeyState::Released
                      : m_is[c] == kStatusTouching ? SideKeyState::Pressed
                                                   : SideKeyState::Other;
    // The latch reports a change as non-zero, and only that is passed on with the key index.
    int ch = m_keyLatch.Update(k, st, m_bDualSplit);
    if (ch)
        m_pSidekey->OnSoftKey(k, ch);
    // The report stops here whenever the contact is on a key, even when the latch saw no change.
    return true;
}

// ---------------------------------------------------------------- releasing

bool CZTBoardWorkIRQ::AnythingDown() const
{
    if (m_pMouse && m_pMouse->IsPressed())
        return true;
    // An unfinished counted frame also counts as something down.
    if (m_strokes.SampleCount() > 0 || m_bPeerDown || m_bTrackerLive || m_keyLatch.IsDown(1) ||
        m_keyLatch.IsDown(2) || m_iFrameReports != -1)
        return true;
    return m_slots.AnyHeld();
}

void CZTBoardWorkIRQ::ReleaseContacts()
{
    // Without a mouse nothing is released, not even the touch slots.
    if (!m_pMouse)
        return;
    FinishTouches();
    // Cleared ids make BindContacts keep the record order on the next bound-ids report.
    m_iBoundId[0] = m_iBoundId[1] = 0;
    // The local release runs only when the pointer, a stroke or key 1 is down, and the peer's only
    // when its pointer or key 2 is down.
    if (m_pMouse->IsPressed() || m_strokes.SampleCount() > 0 || m_keyLatch.IsDown(1))
        OnReleaseT();
    if (m_bPeerDown || m_keyLatch.IsDown(2))
        OnReleaseS();
}

void CZTBoardWorkIRQ::FinishTouches()
{
    // An unfinished multi-report frame is abandoned.
    m_iFrameReports = -1;
    if (m_bTrackerLive) {
        // An empty frame: the tracker reports every contact lost, and the
        // ordinary path releases the pointer and ends the peer's touches.
        m_vecPoints.clear();
        // No contact size is reported for this empty frame.
        TrackAndDeliver(false);
    }
    // Each touch slot still held is ended, and the end is sent to the peer.
    m_slots.EndTouches(
        [](const TouchRecord& r) { ZTHost()->SendDualData(r.nSlot, r.nEvent, r.x, r.y); });
    // A pointer slot still held after the tracker pass is released here and announced with "ssup".
    if (m_slots.PointerId() != -1) {
        OnReleaseT();
        Send("ssup");
        m_slots.FreePointer();
    }
}

// ---------------------------------------------------------------- common mode

ScreenPoint CZTBoardWorkIRQ::ToScreen(double x, double y)
{
    BoardPoint bp;
    bp.x = x;
    bp.y = y;
    return m_pConversion->Convert(&bp);
}

void CZTBoardWorkIRQ::OnCommon()
{
    // Example: contacts at (100, 200) and (300, 400) press at (200, 300).
    if (m_model.bTwoContactCommon && m_is[0] == kStatusTouching) {
        if (m_is[1] == kStatusTouching) {
            m_x = (m_ix[0] + m_ix[1]) / 2;
            m_y = (m_iy[0] + m_iy[1]) / 2;
            OnPressT();
            return;
        }
        // A second contact in any state other than lifted or touching releases the pointer, even
        // though the first one still touches.
        if (m_is[1] != 0) {
            OnReleaseT();
            return;
        }
    }
    if (m_is[0] == kStatusTouching) {
        m_x = m_ix[0];
        m_y = m_iy[0];
        OnPressT();
    } else {
        OnReleaseT();
    }
}

void CZTBoardWorkIRQ::PressDown(const ScreenPoint& s)
{
    m_pMouse->MouseEvent(s.x, s.y, MOUSE_DOWN);
}

void CZTBoardWorkIRQ::OnPressT()
{
    ScreenPoint s = ToScreen(m_x, m_y);
    // The screen point is stored before the bounds test, so a later release lifts at the dropped
    // point.
    m_iScreenX = s.x;
    m_iScreenY = s.y;
    if (m_model.bPressBounds &&
        (s.x <= 0 || s.x >= m_iScreenWidth || s.y <= 0 || s.y >= m_iScreenHeight))
        return;
    // On such rows the dual modes press at once and skip stroke classification.
    if (m_model.bDualUnclassified && (m_bDualFull || m_bDualSplit)) {
        PressDown(s);
        return;
    }
    // The same snapshot of the settings serves both the feed and the classification of this
    // sample.
    StrokeSettings set = m_strokes.Settings();
    m_strokes.Feed(
        set, s, [this](const ScreenPoint& p) { PressDown(p); }, [&] { ClassifyStroke(StrokeSize(), set); });
}

int CZTBoardWorkIRQ::StrokeSize() const
{
    // Example: w 20 and h 30 give 25. With record 1 touching at w 10 and h 20 on a two-record row,
    // the result is (20 + 30 + 10 + 20) / 2 = 40.
    int sum = RecordW(0) + RecordH(0);
    if (m_model.bTwoRecordSize && Status(1) == kStatusTouching)
        sum += RecordW(1) + RecordH(1);
    return sum / 2;
}

void CZTBoardWorkIRQ::ClassifyStroke(int size, const StrokeSettings& set)
{
    // Example: scale 1.5 and size 25 give v = 37, truncated.
    int v = (int)(m_model.fClassifyScale * size);
    if (m_model.bLogPressValue)
        ZTPrintLine("iPressVal:%d", v);
    if (m_strokes.SizeReport()) {
        // In size-report mode no stroke word is sent; ScaledFifth prints 37 and advises 7.
        if (m_model.sizeReport == IRQSizeReport::ScaledFifth) {
            ZTPrintLine("%d", v);
            AdviseStrokeSize(v / 5);
        } else if (m_model.sizeReport == IRQSizeReport::Value) {
            AdviseStrokeSize(v);
        } else {
            AdviseStrokeSize(size);
        }
        return;
    }
    // With gestures off, the stroke is pressed but no word is sent.
    if (!set.nGesture)
        return;
    StrokeWords rules = m_model.bOnlineRules ? StrokeWords::WhileOnline : StrokeWords::Always;
    // Example: factor 2 and v 37 compare 74 as both the pen and the eraser value.
    int cmp = m_model.nCompareFactor * v;
    SendStrokeWord(::ClassifyStroke(cmp, cmp, set), rules, false);
}

void CZTBoardWorkIRQ::Send(const char* pWord)
{
    ZTHost()->OnSend(pWord, 4);
}

void CZTBoardWorkIRQ::OnReleaseT()
{
    if (m_model.bLogReleases)
        ZTPrintLine("OnReleaseT");
    // Any release also clears an unfinished calibration point's samples.
    if (m_pOrient) {
        m_pOrient->m_nRecvCount = 0;
        m_pOrient->m_bWaitUp = false;
    }
    m_keyLatch.Lift(1);
    // The pointer lifts at the last stored screen point.
    m_pMouse->MouseEvent(m_iScreenX, m_iScreenY, MOUSE_UP);
    m_strokes.EndStroke();
}

void CZTBoardWorkIRQ::OnPressS()
{
    ScreenPoint s = ToScreen(m_x2, m_y2);
    m_iScreenX2 = s.x;
    m_iScreenY2 = s.y;
    m_pMouse->DualMouseEvent(s.x, s.y, MOUSE_DOWN);
    // This flag is what AnythingDown and ReleaseContacts check for the peer pointer.
    m_bPeerDown = true;
}

void CZTBoardWorkIRQ::OnReleaseS()
{
    if (m_model.bLogReleases)
        ZTPrintLine("OnReleaseS");
    m_pMouse->DualMouseEvent(m_iScreenX2, m_iScreenY2, MOUSE_UP);
    m_keyLatch.Lift(2);
    m_bPeerDown = false;
}

// ---------------------------------------------------------------- calibration

void CZTBoardWorkIRQ::PauseUnlessEnding(int ms)
{
    // Other threads' commands are not held up by the calibration's pauses.
    PauseHandling(ms);
}

void CZTBoardWorkIRQ::OnOrient()
{
    if (!m_pOrient)
        return;
    // A lift restarts the sample gathering for the current point.
    if (m_is[0] == 0) {
        m_pOrient->m_nRecvCount = 0;
        m_pOrient->m_bWaitUp = false;
        return;
    }
    m_x = m_ix[0];
    m_y = m_iy[0];
    // Nothing more happens until AddSample reports the point complete.
    if (!m_pOrient->AddSample(m_ix[0], m_iy[0]))
        return;
    // The calibration kind is read before the pauses and acted on after them.
    int state = m_state.load();
    if (m_model.bOrientLog)
        ZTPrintLine("....return true");
    // The pointer is shown at the calibrated point between two pauses, 1 s and 2 s.
    PauseUnlessEnding(1000);
    ScreenPoint s = ToScreen(m_x, m_y);
    m_iScreenX = s.x;
    m_iScreenY = s.y;
    m_pMouse->MouseEvent(s.x, s.y, MOUSE_MOVE);
    PauseUnlessEnding(2000);
    if (state == 1) {
        m_pConversion->Update();
    } else if (state == 2 && m_pSidekey) {
        m_pSidekey->LoadConfig();
        m_pSidekey->CalcPointSize();
    }
    // Calibration ends here whether the conversion was updated or the side keys were reloaded.
    m_state = 0;
}

// ---------------------------------------------------------------- dual split

void CZTBoardWorkIRQ::Local(const BoardPoint& p)
{
    m_x = p.x;
    m_y = p.y;
    OnPressT();
}

void CZTBoardWorkIRQ::Peer(const BoardPoint& p)
{
    m_x2 = p.x;
    m_y2 = p.y;
    OnPressS();
}

void CZTBoardWorkIRQ::RunSplitStep(SplitStep st, const BoardPoint& pa, const BoardPoint& pb)
{
    switch (st) {
    case SplitStep::None: break;
    case SplitStep::LocalA: Local(pa); break;
    case SplitStep::LocalB: Local(pb); break;
    case SplitStep::LocalBoth: Local(BoardMidpoint(pa, pb)); break;
    case SplitStep::PeerA: Peer(pa); break;
    case SplitStep::PeerB: Peer(pb); break;
    case SplitStep::PeerBoth: Peer(BoardMidpoint(pa, pb)); break;
    case SplitStep::ReleaseLocal: OnReleaseT(); break;
    case SplitStep::ReleasePeer: OnReleaseS(); break;
    }
}

void CZTBoardWorkIRQ::OnDualSplit()
{
    int mid = SplitLine(m_iMid.load(), m_pConversion->m_nScreenWidth);
    SplitContact a, b;
    BoardPoint pa, pb;
    a.bTouching = m_is[0] == kStatusTouching;
    b.bTouching = m_is[1] == kStatusTouching;
    a.bUp = m_is[0] == 0;
    b.bUp = m_is[1] == 0;
    // A contact that does not touch is decided at the board origin.
    if (a.bTouching) {
        pa.x = m_ix[0];
        pa.y = m_iy[0];
    }
    if (b.bTouching) {
        pb.x = m_ix[1];
        pb.y = m_iy[1];
    }
    // Each contact's screen X decides its side of the split line.
    a.nScreenX = m_pConversion->Convert(&pa).x;
    b.nScreenX = m_pConversion->Convert(&pb).x;
    // The decision is a sequence of steps run in order, and None steps do nothing.
    SplitSteps steps = DecideSplit(a, b, mid, kSplitBand);
    for (SplitStep st : steps.step)
        RunSplitStep(st, pa, pb);
}

// ---------------------------------------------------------------- dual full

void CZTBoardWorkIRQ::OnMultiTouch()
{
    // A lifted record 0 frees key 1 and marks the next contact as a new stroke for classification.
    if (m_pData[1] == 0) {
        m_keyLatch.Lift(1);
        m_strokes.MarkNewStroke();
    }
    // Counted frames spanning several reports are delivered only with their last report.
    if (!CollectFrame())
        return;
    TrackAndDeliver(true);
}

bool CZTBoardWorkIRQ::CollectFrame()
{
    switch (m_model.records) {
    case IRQRecordSource::PointCount:
        StartFrame();
        AddRecords(m_iPointCount);
        return true;
    case IRQRecordSource::AllRecords:
        StartFrame();
        AddRecords(kRecords);
        return true;
    case IRQRecordSource::FrameCount:
        return CollectCountedFrame();
    }
    return false;
}

bool CZTBoardWorkIRQ::CollectCountedFrame()
{
    int c = m_pData[m_model.nCountByte];
    // Example, with six records: a count of 14 sets two full reports to come. The first and second
    // add six each and return false, and the third adds 14 % 6 = 2 and delivers.
    if (c <= kRecords) {
        m_iFrameReports = -1;
        StartFrame();
        AddRecords(c);
        return true;
    }
    // Every report of a frame carries the frame's count; a different count
    // means the rest of the previous frame was lost: start over.
    if (m_iFrameReports == -1 || c != m_iFrameCount) {
        m_iFrameReports = c / kRecords;
        m_iFrameCount = c;
        StartFrame();
    }
    if (m_iFrameReports > 0) {
        --m_iFrameReports;
        AddRecords(kRecords);
        return false;
    }
    m_iFrameReports = -1;
    AddRecords(c % kRecords);
    return true;
}

void CZTBoardWorkIRQ::StartFrame()
{
    m_vecPoints.clear();
    // The frame's status and contact size come from the first report's record 0.
    m_iFrameStatus0 = Status(0);
    m_iFrameSize = (RecordW(0) + RecordH(0)) / 2;
}

bool CZTBoardWorkIRQ::InArea(const ScreenPoint& s) const
{
    if (m_model.bInclusiveArea)
        return s.x >= 0 && s.x <= m_iScreenWidth && s.y >= 0 && s.y <= m_iScreenHeight;
    return s.x > 0 && s.x < m_iScreenWidth && s.y > 0 && s.y < m_iScreenHeight;
}

void CZTBoardWorkIRQ::AddRecords(int n)
{
    // Records past the six in a report are never read.
    n = std::min(n, (int)kRecords);
    for (int k = 0; k < n; ++k) {
        if (Status(k) != kStatusTouching)
            continue;
        ScreenPoint s = ToScreen(RecordX(k), RecordY(k));
        // The last touching record's screen point remains the pointer's release point.
        m_iScreenX = s.x;
        m_iScreenY = s.y;
        // The tracker's work space holds a bounded number of points; a
        // corrupt contact count must not overrun it.
        if (InArea(s) && m_vecPoints.size() < (size_t)CTouchTracker::kMaxPoints)
            m_vecPoints.push_back(TrackPoint(s.x, s.y, 1, 0, 0));
    }
}

void CZTBoardWorkIRQ::TrackAndDeliver(bool bReportSize)
{
    m_tracker.Track(m_vecPoints);
    // The tracker is live while any tracked point is still down (state 1).
    m_bTrackerLive = false;
    for (const TrackPoint& p : m_vecPoints)
        if (p.state == 1)
            m_bTrackerLive = true;
    m_slots.SetLimit(SlotLimit());
    m_slots.TakePointer(m_vecPoints, m_model.bSlot0FirstOnly);
    // Frames whose first record is lifted report no size.
    if (bReportSize && m_iFrameStatus0 != 0)
        ReportContactSize(m_iFrameSize);
    for (const TrackPoint& p : m_vecPoints)
        DeliverContact(p);
    m_vecPoints.clear();
}

int CZTBoardWorkIRQ::SlotLimit() const
{
    // Example: a point count of 4 with 16 slots limits the touches to 4.
    if (m_model.records == IRQRecordSource::PointCount)
        return std::min(m_iPointCount.load(), m_model.nSlots);
    return m_model.nSlots;
}

void CZTBoardWorkIRQ::DeliverContact(const TrackPoint& p)
{
    int x = (int)p.GetX(), y = (int)p.GetY();
    // The pointer contact drives the local mouse: state 1 presses, 0 releases and frees the slot,
    // and other states do nothing.
    if (m_slots.IsPointer(p.id)) {
        m_iScreenX = x;
        m_iScreenY = y;
        if (p.state == 1) {
            m_pMouse->MouseEvent(x, y, MOUSE_DOWN);
        } else if (p.state == 0) {
            OnReleaseT();
            if (m_model.bPointerEndWord)
                Send("ssup");
            m_slots.FreePointer();
        }
        return;
    }
    TouchRecord r;
    // The other contacts go to touch slots and reach the peer only when Touch yields a record.
    if (m_slots.Touch(p.id, p.state, x, y, &r))
        ZTHost()->SendDualData(r.nSlot, r.nEvent, r.x, r.y);
}

void CZTBoardWorkIRQ::ReportContactSize(int size)
{
    StrokeSettings set = m_strokes.Settings();
    // A stroke is classified once, on its first frame, and MarkClassified stops the frames after
    // it.
    if (!m_strokes.Active(set) || !m_strokes.NewStroke())
        return;
    if (m_strokes.SizeReport())
        AdviseStrokeSize(size);
    else
        SendStrokeWord(::ClassifyStroke(m_model.fPenScale * size, m_model.fEraserScale * size, set),
                       StrokeWords::Always, true);
    m_strokes.MarkClassified();
}

// ---------------------------------------------------------------- bound ids

void CZTBoardWorkIRQ::OnDualFull()
{
    if (m_model.fullMode == IRQFullMode::BoundIds)
        OnBoundFull();
    else
        OnMultiTouch();
}

int CZTBoardWorkIRQ::BindContacts(int i0, int i1)
{
    int& L = m_iBoundId[0];
    int& P = m_iBoundId[1];
    bool known = i0 == L || i0 == P || i1 == L || i1 == P;
    // Unknown ids, or nothing bound yet, keep the record order with record 0 local.
    if (!known || (L == 0 && P == 0))
        return 0;
    // The records swapped (the first finger lifted and the frame moved the
    // other one to record 0): each pointer follows its own finger.
    if (i0 == P || i1 == L)
        return 1;
    if (i0 == L)
        return 0;
    // Only the peer's finger is known: the local pointer's finger has gone,
    // and a new one takes the pointer from a fresh press.
    OnReleaseT();
    return 0;
}

void CZTBoardWorkIRQ::OnBoundFull()
{
    // Records are ten bytes apart, so the ids are at bytes 2 and 12.
    const int id[2] = {m_pData[2], m_pData[12]};
    int local = BindContacts(id[0], id[1]);
    int peer = 1 - local;
    m_iBoundId[0] = id[local];
    m_iBoundId[1] = id[peer];
    // When both contacts lift, the next contacts start unbound.
    if (m_is[0] == 0 && m_is[1] == 0)
        m_iBoundId[0] = m_iBoundId[1] = 0;

    // A touching contact with a zero Y is skipped without being released.
    if (m_ix[local] > 0 && m_is[local] == kStatusTouching) {
        if (m_iy[local] != 0) {
            m_x = m_ix[local];
            m_y = m_iy[local];
            OnPressT();
        }
    } else if (m_is[local] == 0) {
        OnReleaseT();
    }
    if (m_ix[peer] > 0 && m_is[peer] == kStatusTouching) {
        if (m_iy[peer] != 0) {
            m_x2 = m_ix[peer];
            m_y2 = m_iy[peer];
            OnPressS();
        }
    } else if (m_is[peer] == 0) {
        OnReleaseS();
    }
}
