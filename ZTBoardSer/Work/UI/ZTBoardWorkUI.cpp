#include "Work/UI/ZTBoardWorkUI.h"

#include <algorithm>
#include <cmath>

#include "App/ZTBoardHost.h"
#include "ConfigXML.h"
#include "Device/DeviceBase.h"
#include "Pointer/MouseCtrlBase.h"
#include "Pointer/OrientProcess.h"
#include "Pointer/SidekeyProcess.h"
#include "Work/Engine/PenKeyWords.h"

namespace {

const char* const kWorkType = "ZTBoardWorkUI";

// The turn of the raw pair; slightly less than a quarter of pi, as the
// board's geometry wants it.
constexpr double kTurn = 0.7853975;
// Below this A every report is plausible; with the speed setting the limit
// is higher.
constexpr double kNearA = 2048;
constexpr double kNearASpeed = 2200;
// The drag weight falls from 0.4 at B = 0 to 0.1 at |B| = kFarB; farther
// pens keep 0.1 (beyond it the line would go negative).
constexpr double kFarB = 9500;

constexpr int kInBoardFrmWaitMs = 20;

// The previous report's B, shared by every UI worker.
std::atomic<double> s_prevB{0};

int Word(const unsigned char* p)
{
    return p[0] | (p[1] << 8);
}

} // namespace

UIPoint UITransform(double a, double b, double prevB, int q, bool bSpeedFirst)
{
    UIPoint p;
    double jump = std::fabs(prevB - b);
    p.bAccepted = (bSpeedFirst && a < kNearASpeed) || (q >= 32 && jump < 512) || (q >= 80 && jump < 1000) ||
                  a < kNearA;
    if (!p.bAccepted)
        return p;
    // atan2 is atan(B / A) for every A > 0 and stays finite at A = 0.
    double r = std::sqrt(a * a + b * b);
    double phi = kTurn - std::atan2(b, a);
    p.x = r * std::sin(phi);
    p.y = r * std::cos(phi);
    return p;
}

float UIDragWeight(double b)
{
    double m = std::min(std::fabs(b), kFarB);
    return (float)(0.4 - m * 0.3 / kFarB);
}

void CZTBoardWorkUI::ResetPreviousB(double b)
{
    s_prevB = b;
}

CZTBoardWorkUI::CZTBoardWorkUI() : m_dA(0), m_dB(0), m_bSpeedFirst(false)
{
    m_strWorkType = kWorkType;
}

bool CZTBoardWorkUI::InitWork(CDeviceBase* pDev)
{
    int speed = 0;
    {
        CConfigXML cfg;
        if (cfg.Load(ZT_CONFIG_FILE))
            cfg.GetInt(kWorkType, "Flag", "Is_SpeedFirst", &speed, 0);
        cfg.Close();
    }
    m_bSpeedFirst = speed != 0;
    if (!CZTBoardWorkBase::InitWork(pDev))
        return false;
    return ReadPenKeySet();
}

bool CZTBoardWorkUI::CheckData()
{
    if (WaitingForLift()) {
        // The calibration is stored once the pen leaves the board: any
        // full report other than a pen still down (and a silence, which
        // the read loop turns into a release) ends the wait.
        OrientReport(m_pData[0] == kReportId && Event() == kPenDown);
        return false;
    }
    return m_pData[0] == kReportId && m_pData[5] != kRefused;
}

int CZTBoardWorkUI::GetDataType()
{
    switch (Event()) {
    case kPenDown: return RC_PRESS_T;
    case kPenUp: return RC_RELEASE_T;
    case kKeyBack: return RC_KEY_BACK;
    case kKeyFront: return RC_KEY_FRONT;
    default: return RC_KEYS;
    }
}

bool CZTBoardWorkUI::ParseData()
{
    m_dA = Word(m_pData + 1);
    m_dB = Word(m_pData + 3) - 0x4000;
    double prev = s_prevB.exchange(m_dB);
    UIPoint p = UITransform(m_dA, m_dB, prev, m_pData[7], m_bSpeedFirst.load());
    if (p.bAccepted) {
        m_x = p.x;
        m_y = p.y;
        return true;
    }
    // A lift is never dropped, however implausible its point: it releases
    // at the last accepted point, and dropping it would leave the pen down.
    return Event() == kPenUp;
}

void CZTBoardWorkUI::OnPressT()
{
    int state = m_state.load();
    if (state == 1 || state == 2) {
        OrientSample();
        return;
    }
    if (state != 0)
        return;
    ScreenPoint s = ToScreen();
    float rc1 = UIDragWeight(m_dB);
    m_pMouse->m_fRC1 = rc1;
    m_pMouse->m_fRC2 = 1 - rc1;
    if (!CheckSideKey((int)m_x, (int)m_y, 1))
        PenEvent(s.x, s.y, MOUSE_DOWN);
}

void CZTBoardWorkUI::OnReleaseT()
{
    ResetOrientPoint();
    m_bKeyDown1 = 0;
    PenEvent(m_iScreenX, m_iScreenY, MOUSE_UP);
}

void CZTBoardWorkUI::TellSoftware()
{
    ZTHost()->OnSend("bard", 4);
    PauseHandling(kInBoardFrmWaitMs);
}

void CZTBoardWorkUI::OnKeyFront()
{
    if (m_bKeyDown1)
        return;
    g_bInBoardFrm = false;
    ScreenPoint s = ToScreen();
    PenEvent(s.x, s.y, MOUSE_MOVE);
    // No word before the settings gave one.
    wxScopedCharBuffer word = m_strFront.utf8_str();
    if (word.length() > 0)
        ZTHost()->OnSend(word.data(), (int)word.length());
    if (g_bSoftOnline)
        TellSoftware();
    if (!g_bSoftOnline || !g_bInBoardFrm)
        PenEvent(s.x, s.y, MOUSE_CLICK);
    m_bKeyDown1 = 1;
}

void CZTBoardWorkUI::OnKeyBack()
{
    if (m_bKeyDown1)
        return;
    g_bInBoardFrm = false;
    ScreenPoint s = ToScreen();
    PenEvent(s.x, s.y, MOUSE_MOVE);
    if (g_bSoftOnline)
        TellSoftware();
    if (m_pSidekey)
        m_pSidekey->StartSoftKey("back");
    m_bKeyDown1 = 1;
}

bool CZTBoardWorkUI::ReadPenKeySet()
{
    ReadPenKeyWords(kWorkType, 0, m_strFront, m_strBack);
    if (m_pSidekey)
        m_pSidekey->SetPenKeyWords(m_strFront, m_strBack);
    return true;
}

bool CZTBoardWorkUI::SetWorkMode(int nCmd, int nMid)
{
    switch (nCmd) {
    case WM_PENSET:
        return ReadPenKeySet();
    case WM_SPEED:
        if (nMid == 0 || nMid == 1)
            m_bSpeedFirst = nMid != 0;
        return true;
    default:
        return CZTBoardWorkBase::SetWorkMode(nCmd, nMid);
    }
}
