/*
 * Runs the ET pen pipeline on the base worker. GetDataType sorts a report by its press, release or
 * button code in byte 2 and, on two-pen models, by the pen in byte 0; ParseData decodes the point
 * through the model row. Presses convert the point and test the side-key strip, then the first pen
 * drives the system pointer and the second the dual-screen peer; outside the dual modes the second
 * pen's handlers fall back to the first's. In calibration states presses become samples, and a
 * finished calibration holds back every report until no press code arrives.
 */
#include "Work/ET/ZTBoardWorkETPD.h"

#include "App/ZTBoardHost.h"
#include "ConfigXML.h"
#include "Device/DeviceBase.h"
#include "Pointer/MouseCtrlBase.h"
#include "Pointer/SidekeyProcess.h"
#include "Work/Engine/PenKeyWords.h"
#include "Work/Engine/SideKeyLatch.h"

namespace {

const char* const kWorkType = "ZTBoardWorkETPD";

// Pen-tray keys: two codes per word, one for each side of the tray.
const struct {
    unsigned char code;
    const char* pWord;
} kTrayKeys[] = {
    {0xFA, "anew"}, {0xFB, "save"}, {0xFC, "prev"}, {0xFD, "next"}, {0xFE, "mous"},
    {0xFF, "bpen"}, {0xF2, "rpen"}, {0xF3, "lpen"}, {0xF4, "gpen"}, {0xF5, "eare"},
    {0xF6, "cust"}, {0xF7, "cusp"}, {0xF8, "orient"}, {0xF9, "board"}, {0xDA, "anew"},
    {0xDB, "save"}, {0xDC, "prev"}, {0xDD, "next"}, {0xDE, "mous"}, {0xDF, "bpen"},
    {0xD2, "rpen"}, {0xD3, "lpen"}, {0xD4, "gpen"}, {0xD5, "eare"}, {0xD6, "cust"},
    {0xD7, "cusp"}, {0xD8, "orient"}, {0xD9, "board"},
};


// What the whiteboard software gets time to answer "bard" with.
constexpr int kInBoardFrmWaitMs = 20;

// Press codes of both models: a calibration waits while either arrives.
bool AnyPenDownCode(unsigned char c)
{
    // Both rows' press codes count, whichever model this worker runs.
    return c == g_etModelETPD.cPress || c == g_etModelET.cPress;
}

} // namespace

CZTBoardWorkETPD::CZTBoardWorkETPD(const ETModel& model)
    : m_iScreenWidth(0), m_iScreenHeight(0), m_model(model)
{
    m_strWorkType = kWorkType;
    // The screen size is read once, here; OnScreen uses it as the bounds.
    ZTHost()->GetScreenSize(&m_iScreenWidth, &m_iScreenHeight);
    // Whatever key map the base set is replaced by the tray table.
    m_mapKeyCmd.clear();
    for (const auto& k : kTrayKeys)
        m_mapKeyCmd[k.code] = k.pWord;
}

CZTBoardWorkETPD::~CZTBoardWorkETPD()
{
    // The application closes the socket on its own thread.
    ZTHost()->StopDualSock();
}

bool CZTBoardWorkETPD::InitWork(CDeviceBase* pDev)
{
    // The pen button words are read only after the base initialisation succeeds; ReadPenKeySet
    // always returns true, so the result is the base's.
    if (!CZTBoardWorkBase::InitWork(pDev))
        return false;
    return ReadPenKeySet();
}

bool CZTBoardWorkETPD::CheckData()
{
    if (WaitingForLift()) {
        // Every full report counts here, whole or not: only a pen still
        // down keeps the finished calibration waiting.
        OrientReport(AnyPenDownCode(m_pData[2]));
        // False: no report reaches the handlers while the wait lasts, so a pen resting on the last
        // point cannot press or move the pointer.
        return false;
    }
    return CZTBoardWorkBase::CheckData();
}

bool CZTBoardWorkETPD::ParseData()
{
    ETDecodePoint(m_model, m_pData, &m_x, &m_y);
    return true;
}

int CZTBoardWorkETPD::GetDataType()
{
    unsigned char code = m_pData[2];
    unsigned char pen = m_pData[0];
    // Example for ETPD: byte 2 0x81 with byte 0 0xAA gives RC_PRESS_T + 1, the second pen's press;
    // any other byte 0 makes the report a key report.
    if (code == m_model.cPress || code == m_model.cRelease) {
        int first = code == m_model.cPress ? RC_PRESS_T : RC_RELEASE_T;
        // Single-pen models ignore byte 0, so both pens act as the first.
        if (!m_model.bTwoPens)
            return first;
        if (pen == kFirstPen)
            return first;
        return pen == kSecondPen ? first + 1 : RC_KEYS;
    }
    // The button codes are taken from either pen here; OnKeyFront and OnKeyBack drop all but the
    // first.
    if (code == kKeyFront)
        return RC_KEY_FRONT;
    if (code == kKeyBack)
        return RC_KEY_BACK;
    return RC_KEYS;
}

bool CZTBoardWorkETPD::ReadPenKeySet()
{
    // With 0 for a missing row, a section without ETPANSET takes both words from value 0 of the
    // table.
    ReadPenKeyWords(m_strWorkType, 0, m_strFront, m_strBack);
    // The words are kept even when there is no side-key process to hand them to.
    if (m_pSidekey)
        m_pSidekey->SetPenKeyWords(m_strFront, m_strBack);
    return true;
}

bool CZTBoardWorkETPD::OnScreen(const ScreenPoint& s) const
{
    // Strict bounds: a point at x or y 0, or exactly at the width or height, is dropped.
    return s.x > 0 && s.x < m_iScreenWidth && s.y > 0 && s.y < m_iScreenHeight;
}

void CZTBoardWorkETPD::OnPressT()
{
    int state = m_state.load();
    // States 1 and 2 are calibrations (screen, side keys): the press is a sample, never a pointer
    // event.
    if (state == 1 || state == 2) {
        OrientSample();
        return;
    }
    // Any other non-zero state drops the press; a hit on the side-key strip is consumed by
    // CheckSideKey.
    if (state != 0 || CheckSideKey((int)m_x, (int)m_y, 1))
        return;
    ScreenPoint s = ToScreen();
    if (OnScreen(s))
        PenEvent(s.x, s.y, MOUSE_DOWN);
}

void CZTBoardWorkETPD::OnReleaseT()
{
    // A lift restarts the current calibration point and clears the first pen's key flag, so its
    // button or a side key can fire again.
    ResetOrientPoint();
    m_bKeyDown1 = 0;
    // The up goes at the last stored screen point; with bMoveToLift, in normal state, a move to
    // the release report's own point follows.
    PenEvent(m_iScreenX, m_iScreenY, MOUSE_UP);
    if (m_model.bMoveToLift && m_pData[2] == m_model.cRelease && m_state.load() == 0) {
        ScreenPoint s = ToScreen();
        PenEvent(s.x, s.y, MOUSE_MOVE);
    }
}

void CZTBoardWorkETPD::OnPressS()
{
    // Outside the dual modes the second pen is handled exactly as the first, calibration included.
    if (!m_bDualFull && !m_bDualSplit) {
        OnPressT();
        return;
    }
    ScreenPoint s = ToScreen();
    if (CheckSideKey((int)m_x, (int)m_y, 2))
        return;
    // Unlike the first pen's, this point goes to the peer without the screen-bounds check.
    m_pMouse->DualMouseEvent(s.x, s.y, MOUSE_DOWN);
}

void CZTBoardWorkETPD::OnReleaseS()
{
    if (!m_bDualFull && !m_bDualSplit) {
        OnReleaseT();
        return;
    }
    m_bKeyDown2 = 0;
    // ToScreen also overwrites the last screen point that the first pen's up uses.
    ScreenPoint s = ToScreen();
    m_pMouse->DualMouseEvent(s.x, s.y, MOUSE_UP);
    if (m_model.bMoveToLift && m_pData[2] == m_model.cRelease && m_state.load() == 0)
        m_pMouse->DualMouseEvent(s.x, s.y, MOUSE_MOVE);
}

void CZTBoardWorkETPD::TellSoftware()
{
    // Off line nothing is sent and no time is waited.
    if (!g_bSoftOnline)
        return;
    ZTHost()->OnSend("bard", 4);
    // g_bInBoardFrm, cleared by the caller, is read again after this pause.
    PauseHandling(kInBoardFrmWaitMs);
}

void CZTBoardWorkETPD::OnKeyFront()
{
    // Only the first pen's button, and once per press: m_bKeyDown1 stays set until that pen lifts.
    if (m_pData[0] != kFirstPen || m_bKeyDown1)
        return;
    g_bInBoardFrm = false;
    ScreenPoint s = ToScreen();
    if (m_pSidekey)
        m_pSidekey->StartSoftKey("front");
    TellSoftware();
    // The click goes to the pointer unless on-line software has answered that it takes the button.
    if (!g_bSoftOnline || !g_bInBoardFrm)
        PenEvent(s.x, s.y, MOUSE_CLICK);
    m_bKeyDown1 = 1;
}

void CZTBoardWorkETPD::OnKeyBack()
{
    if (m_pData[0] != kFirstPen || m_bKeyDown1)
        return;
    g_bInBoardFrm = false;
    // Unlike the front button, the software is told before the soft key starts, and no click
    // follows.
    TellSoftware();
    if (m_pSidekey)
        m_pSidekey->StartSoftKey("back");
    m_bKeyDown1 = 1;
}

bool CZTBoardWorkETPD::CheckSideKey(int x, int y, int nKind)
{
    if (!m_pSidekey)
        return false;
    int k = m_pSidekey->HitTest(x, y);
    // Negative: the point is on no side key, and the press goes on to the pointer.
    if (k < 0)
        return false;
    CSideKeyLatch latch(m_bKeyDown1, m_bKeyDown2);
    if (m_bDualFull && k >= CSideKeyLatch::kFirstSecondStripKey) {
        // The second half of the board: only the second pen presses it.
        if (nKind == 2 && latch.Press(2))
            m_pSidekey->OnSoftKey(k, 2);
        return true;
    }
    // In dual-full mode the first half's keys belong to the first pen: a second-pen hit is
    // swallowed without firing.
    if (m_bDualFull && nKind != 1)
        return true;
    if (latch.Press(1))
        m_pSidekey->OnSoftKey(k, 1);
    // Any hit returns true, fired or not, so the press never also reaches the pointer.
    return true;
}

bool CZTBoardWorkETPD::SetWorkMode(int nCmd, int nMid)
{
    switch (nCmd) {
    case WM_PENSET:
        return ReadPenKeySet();
    case WM_DUAL_FULL:
        ZTPrintLine("type == START_DUAL");
        return DualModeCommand(nCmd, nMid);
    case WM_DUAL_SPLIT:
    case WM_DUAL_OFF:
        return DualModeCommand(nCmd, nMid);
    default:
        // Every other command is the base's.
        return CZTBoardWorkBase::SetWorkMode(nCmd, nMid);
    }
}
