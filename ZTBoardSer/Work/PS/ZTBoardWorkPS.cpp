/*
 * Handles a single-pen pressure board. GetDataType sorts each report by byte 2 into press,
 * release, contact value or key, and ParseData takes its 12-bit coordinates. The key codes map to
 * command words in m_mapKeyCmd. The three stroke settings live in m_strokes as one group that
 * ReadDriverSet replaces in one step. Press handling defers to calibration and side keys before it
 * moves the pen.
 */
#include "Work/PS/ZTBoardWorkPS.h"

#include "App/ZTBoardHost.h"
#include "ConfigXML.h"
#include "Pointer/MouseCtrlBase.h"

namespace {

const char* const kWorkType = "ZTBoardWorkPS";

// Loaded into m_mapKeyCmd by the constructor. The two-pen board adds its second pen's codes to the
// same map.
const struct {
    unsigned char code;
    const char* pWord;
} kKeys[] = {
    {0xA1, "board"}, {0xA2, "orient"}, {0xA9, "anew"}, {0xAA, "save"}, {0xAB, "prev"},
    {0xAC, "next"},  {0xAD, "cust"},   {0xAE, "cusp"}, {0xC1, "mous"}, {0xC2, "eare"},
    {0xC3, "gpen"},  {0xC4, "lpen"},   {0xC5, "rpen"}, {0xC6, "bpen"},
};

} // namespace

CZTBoardWorkPS::CZTBoardWorkPS()
    : m_iEara(m_strokes, &StrokeSettings::nValue1), m_iMouse(m_strokes, &StrokeSettings::nValue2),
      m_bGesture(m_strokes, &StrokeSettings::nGesture)
{
    m_strWorkType = kWorkType;
    for (const auto& k : kKeys)
        m_mapKeyCmd[k.code] = k.pWord;
}

bool CZTBoardWorkPS::InitWork(CDeviceBase* pDev)
{
    bool ok = CZTBoardWorkBase::InitWork(pDev);
    if (ok)
        ReadDriverSet();
    return ok;
}

bool CZTBoardWorkPS::CheckData()
{
    // While a finished calibration waits for the lift, every report goes to OrientReport and none
    // is handled.
    if (WaitingForLift()) {
        OrientReport(IsPenDownCode(m_pData[2]));
        return false;
    }
    return CZTBoardWorkBase::CheckData();
}

bool CZTBoardWorkPS::ParseData()
{
    const unsigned char* p = m_pData;
    // Six bits from each of two bytes make a value from 0 to 4095. For example p[5] 0x05 and p[6]
    // 0x21 give (5 << 6) | 33 = 353.
    m_x = ((p[5] & 0x3F) << 6) | (p[6] & 0x3F);
    m_y = ((p[3] & 0x3F) << 6) | (p[4] & 0x3F);
    return true;
}

int CZTBoardWorkPS::GetDataType()
{
    switch (m_pData[2]) {
    case kPenDown: return RC_PRESS_T;
    case kPenUp: return RC_RELEASE_T;
    case kContact: return RC_EXT;
    default: return RC_KEYS;
    }
}

bool CZTBoardWorkPS::ReadDriverSet()
{
    // Values missing from the file, or a file that fails to load, leave 0. All three are replaced
    // in one SetSettings.
    StrokeSettings set;
    CConfigXML cfg;
    if (cfg.Load(ZT_CONFIG_FILE)) {
        const char* sec = m_strWorkType.utf8_str();
        cfg.GetInt(sec, "DriverSet", "VALUE1_T", &set.nValue1, 0);
        cfg.GetInt(sec, "DriverSet", "VALUE2_T", &set.nValue2, 0);
        cfg.GetInt(sec, "DriverSet", "GESTURE_T", &set.nGesture, 0);
    }
    cfg.Close();
    m_strokes.SetSettings(set);
    ZTPrintLine("**Quenlo**m_iEara>>%d m_iMouse>>%d m_bGesture>>%d", set.nValue1, set.nValue2, set.nGesture);
    return true;
}

StrokeKind CZTBoardWorkPS::ContactKind(int nValue, const StrokeSettings& s)
{
    // With VALUE1_T 100 and VALUE2_T 200: 100 is an eraser, 150 and 200 are a mouse, and 201 is a
    // pen.
    if (nValue <= s.nValue1)
        return StrokeKind::Eraser;
    return nValue > s.nValue2 ? StrokeKind::Pen : StrokeKind::Mouse;
}

void CZTBoardWorkPS::OnPressT()
{
    int state = m_state.load();
    if (state == 1 || state == 2) {
        OrientSample();
        return;
    }
    if (state != 0 || CheckSideKey((int)m_x, (int)m_y, 1))
        return;
    ScreenPoint s = ToScreen();
    PenEvent(s.x, s.y, MOUSE_DOWN);
}

void CZTBoardWorkPS::OnReleaseT()
{
    ResetOrientPoint();
    m_bKeyDown1 = 0;
    PenEvent(m_iScreenX, m_iScreenY, MOUSE_UP);
}

void CZTBoardWorkPS::OnExtData()
{
    if (m_state.load() != 0)
        return;
    // Only byte 4 is used here. In size-report mode the raw value is advised instead of
    // classified.
    int v = m_pData[4];
    if (m_strokes.SizeReport()) {
        AdviseStrokeSize(v);
        return;
    }
    StrokeSettings set = m_strokes.Settings();
    if (set.nGesture)
        SendStrokeWord(ContactKind(v, set), StrokeWords::Always, false);
}

bool CZTBoardWorkPS::SetWorkMode(int nCmd, int nMid)
{
    switch (nCmd) {
    case WM_DRIVERSET:
        return ReadDriverSet();
    case WM_SIZE_REPORT:
        // Any other value is rejected and leaves the mode unchanged.
        if (nMid != 0 && nMid != 1)
            return false;
        m_strokes.SetSizeReport(nMid == 1);
        return true;
    default:
        return CZTBoardWorkBase::SetWorkMode(nCmd, nMid);
    }
}
