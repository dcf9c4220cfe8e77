// UI pen board: 8-byte reports of two raw coordinates A and B, turned by
// about 45 degrees into the board point, a quality byte q for the jump
// filter and an event code (pen down or moving, pen up, the pen's front and
// back buttons). Runs on the base read loop; its traits send no start
// command and never announce it off line.
#pragma once
#include <wx/string.h>

#include <atomic>

#include "Work/ET/ZTBoardWorkPen.h"

// What the jump filter and the transform make of one report: whether the
// point is plausible and, when it is, the board point. Pure, so that the
// rules can be checked without a board.
struct UIPoint {
    bool bAccepted = false;
    double x = 0, y = 0;
};
UIPoint UITransform(double a, double b, double prevB, int q, bool bSpeedFirst);
// Drag smoothing weight of the new sample for a pen at B.
float UIDragWeight(double b);

class CZTBoardWorkUI : public CZTBoardWorkPen {
public:
    static constexpr unsigned char kReportId = 3;
    static constexpr unsigned char kRefused = 0xA0; // byte 5
    static constexpr unsigned char kPenDown = 0x60;
    static constexpr unsigned char kPenUp = 0x61;
    static constexpr unsigned char kKeyBack = 0x65;
    static constexpr unsigned char kKeyFront = 0x69;

    CZTBoardWorkUI();

    bool InitWork(CDeviceBase* pDev) override;
    bool CheckData() override;
    int GetDataType() override;
    bool ParseData() override;
    bool ReadPenKeySet() override;
    void OnPressT() override;
    void OnReleaseT() override;
    void OnKeyFront() override;
    void OnKeyBack() override;
    bool SetWorkMode(int nCmd, int nMid) override;

    // The jump filter compares with the previous report's B of any UI
    // worker; tests start from a known value.
    static void ResetPreviousB(double b = 0);

    double m_dA;
    double m_dB;
    // Set by ReadPenKeySet (worker at start, then serialised commands).
    wxString m_strFront;
    wxString m_strBack;
    // Changed by WM_SPEED from command threads, read per report.
    std::atomic<bool> m_bSpeedFirst;

private:
    unsigned char Event() const { return m_pData[6]; }
    void TellSoftware();
};
