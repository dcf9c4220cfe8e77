/*
 * Turns camera pen samples into pointer events. Entry reads one PenSample per read and hands each
 * result to OnSample under the handling serialisation. OnSample routes it in a fixed order:
 * calibration, pen buttons, side keys, then the pointer handler for the current mode. OnCommon
 * drives the first pointer at the midpoint of the down pens. OnDualFull tracks ids so that each
 * pen keeps its own pointer, and OnDualSplit lets DecideLTSplit choose pointers by the split line.
 * m_bKeyDown1 and m_bKeyDown2 latch buttons and side keys so that a held press fires once until
 * the pen lifts.
 */
#include "Work/LT/ZTBoardWorkLT.h"

#include <cstring>

#include "App/ZTBoardHost.h"
#include "ConfigXML.h"
#include "Device/DeviceBase.h"
#include "Pointer/Conversion.h"
#include "Pointer/MouseCtrlBase.h"
#include "Pointer/OrientProcess.h"
#include "Pointer/SidekeyProcess.h"
#include "Work/Engine/PenKeyWords.h"
#include "Work/Engine/SideKeyLatch.h"
#include "Work/LT/LTDecide.h"

namespace {

// Also the configuration section that ReadPenKeySet reads the pen-key words from.
const char* const kWorkType = "ZTBoardWorkLT";


// What the whiteboard software gets time to answer "bard" with.
constexpr int kInBoardFrmWaitMs = 20;

} // namespace

// Ids of -1 mean no tracked contact owns a pointer. m_iDataLen is one PenSample, and OnSample
// treats any other read count as silence or failure.
CZTBoardWorkLT::CZTBoardWorkLT()
    : m_x2(0), m_y2(0), m_iScreenX2(0), m_iScreenY2(0), m_iFirstId(-1), m_iSecondId(-1)
{
    m_strWorkType = kWorkType;
    m_iDataLen = (int)sizeof(PenSample);
    memset(&m_sample, 0, sizeof m_sample);
}

CZTBoardWorkLT::~CZTBoardWorkLT()
{
    ZTPrintLine("$########in CZTBoardWorkLT::~CZTBoardWorkLT()");
    // The application closes the socket on its own thread.
    ZTHost()->StopDualSock();
}

bool CZTBoardWorkLT::InitWork(CDeviceBase* pDev)
{
    // When the base initialisation fails, the pen-key words are never read.
    if (!CZTBoardWorkBase::InitWork(pDev))
        return false;
    return ReadPenKeySet();
}

void CZTBoardWorkLT::LimitArea()
{
    // Does nothing until both the device and a conversion exist, so it is harmless when called
    // before initialisation.
    if (!m_pDev || !m_pConversion)
        return;
    std::array<int, 4> r = m_pConversion->GetCameraRect();
    ZTPrintLine("**ZTLog**camera search area %d %d %d %d", r[0], r[1], r[2], r[3]);
    m_pDev->SetArea(r[0], r[1], r[2], r[3]);
}

void CZTBoardWorkLT::WidenArea()
{
    if (!m_pDev)
        return;
    ZTPrintLine("**ZTLog**camera search area %d %d %d %d", kCamWidth, 0, 0, kCamHeight);
    m_pDev->SetArea(kCamWidth, 0, 0, kCamHeight);
}

// False when there is no conversion or the conversion rejects the point. Callers then skip the
// event and keep the last screen point.
bool CZTBoardWorkLT::ToScreen(double x, double y, int* pScreen)
{
    BoardPoint bp;
    bp.x = x;
    bp.y = y;
    return m_pConversion && m_pConversion->ConvertPoint(&bp, pScreen);
}

wxThread::ExitCode CZTBoardWorkLT::Entry()
{
    // Runs serialised because SetWorkMode also calls LimitArea and CalcPointSize from the command
    // side.
    Serialised([this] {
        LimitArea();
        if (m_pSidekey)
            m_pSidekey->CalcPointSize();
    });
    // The device's read waits for the next sample itself: nothing to pace.
    while (!TestDestroy()) {
        // The read stays outside Serialised so that commands are not held up while the device
        // waits. Only the handling of the result is serialised.
        int r = ReadData(m_pData, m_iDataLen);
        Serialised([&] { OnSample(r); });
    }
    return 0;
}

void CZTBoardWorkLT::OnSample(int nRead)
{
    // Any short read releases everything, and a failed read also pauses before the next one.
    if (nRead != (int)sizeof(PenSample)) {
        // A pen in view gives a sample every frame and its lift one more:
        // a read without one means the camera stopped or went.
        ReturnToNeutral(nRead < 0 ? "camera read failed" : "no pen sample");
        if (nRead < 0)
            PauseAfterFailedRead();
        return;
    }
    // Copied out because the next read reuses m_pData, while the handlers keep reading m_sample.
    memcpy(&m_sample, m_pData, sizeof m_sample);
    NoteMode();
    const int state = m_state.load();
    if (state == 1 || state == 2) {
        OnOrient();
        return;
    }
    // States other than 0, 1 and 2 drop the sample.
    if (state != 0)
        return;
    // Either pen showing key A counts as the front button. The front check comes first, so it wins
    // over a back key on the other pen.
    if (m_sample.s1 == PEN_KEY_A || m_sample.s2 == PEN_KEY_A) {
        OnKeyFront();
        ZTPrintLine("前键....");
        return;
    }
    if (m_sample.s1 == PEN_KEY_B || m_sample.s2 == PEN_KEY_B) {
        OnKeyBack();
        ZTPrintLine("后键....");
        return;
    }
    ZTPrintLine("(%d, %d)", m_sample.s1, m_sample.s2);
    // A pen on a side key presses the key and does not move the pointer.
    if (SideKeyCheck())
        return;
    if (m_bDualFull)
        OnDualFull();
    else if (m_bDualSplit)
        OnDualSplit();
    else
        OnCommon();
}

// ------------------------------------------------------------ pointers

void CZTBoardWorkLT::OnCommon()
{
    // Both pens down at (100, 40) and (300, 60) put the pointer at (200, 50). With neither pen
    // down, the first pointer is released.
    LTCommon c = DecideLTCommon(m_sample.s1 == PEN_DOWN, m_sample.x1, m_sample.y1,
                                m_sample.s2 == PEN_DOWN, m_sample.x2, m_sample.y2);
    if (!c.bDown) {
        OnReleaseT();
        return;
    }
    m_x = c.x;
    m_y = c.y;
    OnPressT();
}

void CZTBoardWorkLT::OnPressT()
{
    int s[2];
    // On a failed conversion the old screen point stays, so a later OnReleaseT lifts where the
    // pointer last went down.
    if (!ToScreen(m_x, m_y, s))
        return;
    m_iScreenX = s[0];
    m_iScreenY = s[1];
    m_pMouse->MouseEvent(s[0], s[1], MOUSE_DOWN);
}

void CZTBoardWorkLT::OnPressS()
{
    int s[2];
    if (!ToScreen(m_x2, m_y2, s))
        return;
    m_iScreenX2 = s[0];
    m_iScreenY2 = s[1];
    m_pMouse->DualMouseEvent(s[0], s[1], MOUSE_DOWN);
}

void CZTBoardWorkLT::OnReleaseT()
{
    // A lift restarts the calibration point and clears the button latch, so the next front or back
    // press fires again.
    if (m_pOrient) {
        m_pOrient->m_nRecvCount = 0;
        m_pOrient->m_bWaitUp = false;
    }
    m_bKeyDown1 = 0;
    m_pMouse->MouseEvent(m_iScreenX, m_iScreenY, MOUSE_UP);
}

void CZTBoardWorkLT::OnReleaseS()
{
    m_pMouse->DualMouseEvent(m_iScreenX2, m_iScreenY2, MOUSE_UP);
    // Reopens the second side-key channel after a lift.
    m_bKeyDown2 = 0;
}

void CZTBoardWorkLT::ReleaseContacts()
{
    // The second pointer's last point is its own, not the first's.
    if (m_pMouse && m_pMouse->IsDualPressed())
        m_pMouse->DualMouseEvent(m_iScreenX2, m_iScreenY2, MOUSE_UP);
    CZTBoardWorkBase::ReleaseContacts();
    // Lets the next dual-full sample choose fresh owners for both pointers.
    m_iFirstId = m_iSecondId = -1;
}

void CZTBoardWorkLT::OnDualFull()
{
    // Each down pen that converts to screen becomes one TrackPoint, and Track then gives it an id
    // and a state. State 0 lifts its owner's pointer and state 1 presses it. There are three
    // passes: ended ids first, then free pointers claimed, then events sent. Example: pens tracked
    // as ids 5 and 7 both in state 1 give first 5 and second 7. Once id 5 reports state 0, the
    // first pointer lifts and a new contact can take it.
    m_vecPoints.clear();
    const int xs[2] = {m_sample.x1, m_sample.x2}, ys[2] = {m_sample.y1, m_sample.y2};
    const int ss[2] = {m_sample.s1, m_sample.s2};
    for (int i = 0; i < 2; ++i) {
        int s[2];
        if (ss[i] == PEN_DOWN && ToScreen(xs[i], ys[i], s))
            m_vecPoints.emplace_back(s[0], s[1], 1, 0, 0);
    }
    m_tracker.Track(m_vecPoints);
    for (const TrackPoint& p : m_vecPoints) {
        if (p.state != 0)
            continue;
        // Runs before the claiming loops so that a pointer freed here can be taken by a new
        // contact in the same sample.
        if (p.id == m_iFirstId) {
            OnReleaseT();
            m_iFirstId = -1;
        } else if (p.id == m_iSecondId) {
            OnReleaseS();
            m_iSecondId = -1;
        }
    }
    if (m_iFirstId == -1)
        for (const TrackPoint& p : m_vecPoints)
            if (p.state == 1 && p.id != m_iSecondId) {
                m_iFirstId = p.id;
                break;
            }
    if (m_iSecondId == -1)
        for (const TrackPoint& p : m_vecPoints)
            if (p.state == 1 && p.id != m_iFirstId) {
                m_iSecondId = p.id;
                break;
            }
    ZTPrintLine("**Quenlo**size>> %d", (int)m_vecPoints.size());
    for (const TrackPoint& p : m_vecPoints) {
        const int X = (int)p.GetX(), Y = (int)p.GetY();
        if (p.id == m_iFirstId) {
            if (p.state == 1) {
                m_iScreenX = X;
                m_iScreenY = Y;
                m_pMouse->MouseEvent(X, Y, MOUSE_DOWN);
            } else {
                OnReleaseT();
                m_iFirstId = -1;
            }
        } else if (p.id == m_iSecondId) {
            if (p.state == 1) {
                m_iScreenX2 = X;
                m_iScreenY2 = Y;
                m_pMouse->DualMouseEvent(X, Y, MOUSE_DOWN);
            } else {
                OnReleaseS();
                m_iSecondId = -1;
            }
        }
    }
}

void CZTBoardWorkLT::OnDualSplit()
{
    const int named = m_iMid;
    // A named line below 1 is passed to SplitLine as 0.
    const int mid = SplitLine(named >= 1 ? named : 0, m_pConversion ? m_pConversion->m_nScreenWidth : 0);
    const bool d1 = m_sample.s1 == PEN_DOWN, d2 = m_sample.s2 == PEN_DOWN;
    BoardPoint P1, P2;
    // A pen that is up keeps the default BoardPoint, so its X is the board origin converted.
    // DecideLTSplit ignores the position of an up pen.
    if (d1)
        P1.x = m_sample.x1, P1.y = m_sample.y1;
    if (d2)
        P2.x = m_sample.x2, P2.y = m_sample.y2;
    const int X1 = m_pConversion->Convert(&P1).x, X2 = m_pConversion->Convert(&P2).x;
    if (!d1)
        ZTPrintLine("In else");
    // With mid 960, pen 1 at X 400 and pen 2 at X 1500 give LocalA then PeerB. Pen 1 alone at X
    // 955 lies inside the 9-pixel band, so no step runs and both pointers stay.
    SplitSteps steps = DecideLTSplit(d1, X1, d2, X2, mid);
    for (int i = 0; i < steps.Count(); ++i) {
        switch (steps.step[i]) {
        case SplitStep::LocalA: m_x = P1.x, m_y = P1.y; OnPressT(); break;
        case SplitStep::LocalB: m_x = P2.x, m_y = P2.y; OnPressT(); break;
        case SplitStep::PeerA: m_x2 = P1.x, m_y2 = P1.y; OnPressS(); break;
        case SplitStep::PeerB: m_x2 = P2.x, m_y2 = P2.y; OnPressS(); break;
        case SplitStep::ReleaseLocal: OnReleaseT(); break;
        case SplitStep::ReleasePeer: OnReleaseS(); break;
        default: break;
        }
    }
}

// ------------------------------------------------------------ buttons

void CZTBoardWorkLT::OnKeyFront()
{
    // Only OnReleaseT clears the latch, so holding the front pattern fires once per contact.
    if (m_bKeyDown1)
        return;
    // Cleared before "bard" goes out, so only an answer within the pause counts. If the software
    // answered by setting g_bInBoardFrm, no click goes to the pointer.
    g_bInBoardFrm = false;
    if (m_pSidekey)
        m_pSidekey->StartSoftKey("front");
    if (g_bSoftOnline) {
        ZTHost()->OnSend("bard", 4);
        PauseHandling(kInBoardFrmWaitMs);
    }
    if (!g_bSoftOnline || !g_bInBoardFrm)
        m_pMouse->MouseEvent(m_iScreenX, m_iScreenY, MOUSE_CLICK);
    m_bKeyDown1 = 1;
}

void CZTBoardWorkLT::OnKeyBack()
{
    // Shares the front button's latch, so holding either button blocks the other until the pen
    // lifts. This button never clicks.
    if (m_bKeyDown1)
        return;
    g_bInBoardFrm = false;
    if (g_bSoftOnline) {
        ZTHost()->OnSend("bard", 4);
        PauseHandling(kInBoardFrmWaitMs);
    }
    if (m_pSidekey)
        m_pSidekey->StartSoftKey("back");
    m_bKeyDown1 = 1;
}

bool CZTBoardWorkLT::ReadPenKeySet()
{
    // Always returns true. The words go to the side-key processor only when it exists, and are
    // otherwise kept in m_strFront and m_strBack.
    ReadPenKeyWords(m_strWorkType, 1, m_strFront, m_strBack);
    if (m_pSidekey)
        m_pSidekey->SetPenKeyWords(m_strFront, m_strBack);
    return true;
}

// ------------------------------------------------------------ side keys

bool CZTBoardWorkLT::SideKeyCheck()
{
    if (!m_pSidekey)
        return false;
    const int xs[2] = {m_sample.x1, m_sample.x2}, ys[2] = {m_sample.y1, m_sample.y2};
    const int ss[2] = {m_sample.s1, m_sample.s2};
    for (int i = 0; i < 2; ++i) {
        // Lifted pens are checked too, so that a lift on a key reaches the latch. Pen 1 goes
        // first, and its hit consumes the sample before pen 2 is looked at.
        if (ss[i] != PEN_DOWN && ss[i] != PEN_LIFTED)
            continue;
        int s[2];
        if (!ToScreen(xs[i], ys[i], s))
            continue;
        int k = m_pSidekey->HitTest(s[0], s[1]);
        if (k < 0)
            continue;
        PenOnKey(k, ss[i]);
        return true;
    }
    return false;
}

void CZTBoardWorkLT::PenOnKey(int nKey, int nState)
{
    CSideKeyLatch latch(m_bKeyDown1, m_bKeyDown2);
    // The channel depends on split mode. The soft key fires only when Press returns true, and a
    // lift only goes to the latch.
    const int ch = CSideKeyLatch::Channel(nKey, m_bDualSplit);
    if (nState == PEN_DOWN) {
        if (latch.Press(ch))
            m_pSidekey->OnSoftKey(nKey, ch);
    } else {
        latch.Lift(ch);
    }
}

// ------------------------------------------------------------ calibration

void CZTBoardWorkLT::OnOrient()
{
    const int state = m_state.load();
    // Pen 1 is preferred as the calibration pen. With no pen down, the current point's sample
    // count and lift wait are reset.
    if (m_sample.s1 == PEN_DOWN) {
        ZTPrintLine("1");
        m_x = m_sample.x1, m_y = m_sample.y1;
    } else if (m_sample.s2 == PEN_DOWN) {
        ZTPrintLine("2");
        m_x = m_sample.x2, m_y = m_sample.y2;
    } else {
        ZTPrintLine("0");
        if (m_pOrient) {
            m_pOrient->m_nRecvCount = 0;
            m_pOrient->m_bWaitUp = false;
        }
        return;
    }
    if (!m_pOrient)
        return;
    // State 1 feeds board coordinates truncated to integers, for example 123.7 becomes 123. State
    // 2 feeds screen coordinates.
    int sx = (int)m_x, sy = (int)m_y;
    if (state == 2) {
        int s[2];
        // A point off the grid has no screen position to learn a key from.
        if (!ToScreen(m_x, m_y, s))
            return;
        sx = s[0], sy = s[1];
    }
    // A true result ends calibration here: the pointer moves to the point, then the conversion
    // (state 1) or the side-key layout (state 2) is reloaded.
    if (!m_pOrient->AddSample(sx, sy))
        return;
    BoardPoint bp;
    bp.x = m_x, bp.y = m_y;
    ScreenPoint p = m_pConversion->Convert(&bp);
    m_iScreenX = p.x;
    m_iScreenY = p.y;
    m_pMouse->MouseEvent(p.x, p.y, MOUSE_MOVE);
    if (state == 1) {
        m_pConversion->Update();
    } else if (m_pSidekey) {
        m_pSidekey->LoadConfig();
        m_pSidekey->CalcPointSize();
    }
    // Narrows the search back to the rectangle of the new calibration before normal handling
    // resumes.
    LimitArea();
    m_state = 0;
}

bool CZTBoardWorkLT::SetWorkMode(int nCmd, int nMid)
{
    switch (nCmd) {
    case WM_END_ORIENT:
        // Only nMid 0 leaves calibration. Other values are acknowledged without any change.
        if (nMid == 0) {
            m_state = 0;
            LimitArea();
            if (m_pSidekey)
                m_pSidekey->CalcPointSize();
        }
        return true;
    case WM_ORIENT:
    case WM_SIDEKEY_ORIENT:
        // The command code itself becomes m_state, and the whole picture is searched while
        // calibrating.
        m_state = nCmd;
        WidenArea();
        if (m_pOrient)
            m_pOrient->StartOrient(nMid, nCmd);
        return true;
    case WM_PENSET:
        return ReadPenKeySet();
    case WM_DUAL_FULL:
    case WM_DUAL_SPLIT:
    case WM_WORK_RECT_MID:
        return DualModeCommand(nCmd, nMid);
    case WM_DUAL_OFF:
        DualModeCommand(nCmd, nMid);
        m_iMid = -1;
        return true;
    default:
        return CZTBoardWorkBase::SetWorkMode(nCmd, nMid);
    }
}
