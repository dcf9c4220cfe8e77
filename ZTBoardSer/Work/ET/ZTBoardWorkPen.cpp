/*
 * Keeps the pen boards' shared steps: converting the board point and storing it as the last screen
 * point, sending pointer events, and ending a calibration. OrientSample marks the last point with
 * the calibration state; until EndOrientWait the worker counts as something down, and the state is
 * stored once the pen lifts or contacts are released.
 */
#include "Work/ET/ZTBoardWorkPen.h"

#include "Pointer/Conversion.h"
#include "Pointer/MouseCtrlBase.h"
#include "Pointer/OrientProcess.h"
#include "Pointer/SidekeyProcess.h"

ScreenPoint CZTBoardWorkPen::ToScreen()
{
    BoardPoint bp;
    bp.x = m_x;
    bp.y = m_y;
    ScreenPoint s = m_pConversion->Convert(&bp);
    m_iScreenX = s.x;
    m_iScreenY = s.y;
    return s;
}

void CZTBoardWorkPen::PenEvent(int x, int y, int nType)
{
    m_pMouse->MouseEvent(x, y, nType);
}

bool CZTBoardWorkPen::OrientSample()
{
    if (WaitingForLift() || !m_pOrient->AddSample((int)m_x, (int)m_y))
        return false;
    int state = m_state.load();
    ZTPrintLine("....return true");
    PauseHandling(1000);
    ScreenPoint s = ToScreen();
    PenEvent(s.x, s.y, MOUSE_MOVE);
    // A non-zero m_nOrientEnd is what WaitingForLift tests, so later samples are refused.
    m_nOrientEnd = state;
    return true;
}

void CZTBoardWorkPen::OrientReport(bool bPenDown)
{
    if (!bPenDown)
        EndOrientWait();
}

void CZTBoardWorkPen::ResetOrientPoint()
{
    if (!m_pOrient)
        return;
    m_pOrient->m_nRecvCount = 0;
    m_pOrient->m_bWaitUp = false;
}

void CZTBoardWorkPen::EndOrientWait()
{
    int state = m_nOrientEnd;
    m_nOrientEnd = 0;
    if (state == 1 && m_pConversion)
        m_pConversion->Update();
    else if (state == 2 && m_pSidekey)
        m_pSidekey->LoadConfig();
    // Back to normal state whatever was stored.
    m_state = 0;
}

bool CZTBoardWorkPen::AnythingDown() const
{
    return WaitingForLift() || CZTBoardWorkBase::AnythingDown();
}

void CZTBoardWorkPen::ReleaseContacts()
{
    if (WaitingForLift())
        EndOrientWait();
    CZTBoardWorkBase::ReleaseContacts();
}
