// What the pen boards (ET family, PS, PSD) share beyond the base: one pen
// point per report, converted and stored as the last screen point, and the
// end of a calibration, which waits until the pen has left the board.
#pragma once
#include "Work/ZTBoardWorkBase.h"

class CZTBoardWorkPen : public CZTBoardWorkBase {
public:
    CZTBoardWorkPen() : m_nSilent(0), m_bOnline(true), m_nOrientEnd(0) {}

protected:
    // One read's result through the model's loop, serialised by the caller:
    // what the loop does with it, for loops of the model's own and for
    // driving a worker read by read.
    virtual void OnReadResult(int nRead) { OnBaseRead(nRead, &m_nSilent, &m_bOnline); }

    // Converts the current board point and keeps it as the last screen point.
    ScreenPoint ToScreen();
    // The pointer entry point of the model (plain, or PSD's smoothing one).
    virtual void PenEvent(int x, int y, int nType);

    // A calibration sample at the current board point. After the last point
    // the pointer shows where it was taken, and the calibration is stored
    // only once the pen has lifted (EndOrientWait): until then the reports
    // still belong to that point. True when the last point was taken.
    bool OrientSample();
    bool WaitingForLift() const { return m_nOrientEnd != 0; }
    // A full report while waiting for the lift: a pen still down keeps the
    // calibration waiting, anything else stores it.
    void OrientReport(bool bPenDown);
    // The pen lifted during a calibration point: the point starts over.
    void ResetOrientPoint();

    // Waiting for the lift counts as something down, so that a silent or
    // unplugged board ends the wait rather than keeping it for ever.
    bool AnythingDown() const override;
    void ReleaseContacts() override;

    // The silence count and on-line state of OnReadResult.
    int m_nSilent;
    bool m_bOnline;

private:
    void EndOrientWait();
    // Calibration state (1 screen, 2 side keys) to be stored once the pen
    // lifts; 0 when nothing waits. Only inside the serialised handling.
    int m_nOrientEnd;
};
