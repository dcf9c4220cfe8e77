// The camera board: the image processing turns the pens' light into pen
// samples; each read of the camera device delivers one. The first pen
// drives the system pointer, the second the dual-screen peer's in the dual
// modes; the pens' light patterns are the front and back buttons.
#pragma once
#include <wx/string.h>

#include <vector>

#include "Track/ProcessImage.h"
#include "Track/TouchTracker.h"
#include "Work/ZTBoardWorkBase.h"

class CZTBoardWorkLT : public CZTBoardWorkBase {
public:
    CZTBoardWorkLT();
    ~CZTBoardWorkLT() override;

    ExitCode Entry() override;
    int GetDataType() override { return 10; }
    bool ParseData() override { return true; }
    bool ReadPenKeySet() override;
    bool InitWork(CDeviceBase* pDev) override;
    void OnOrient() override;
    void OnCommon() override;
    void OnDualFull() override;
    void OnDualSplit() override;
    void OnPressT() override;
    void OnPressS() override;
    void OnReleaseT() override;
    void OnReleaseS() override;
    void OnKeyFront() override;
    void OnKeyBack() override;
    bool SetWorkMode(int nCmd, int nMid) override;

    // One read's result, serialised by the caller: the read loop's body,
    // public so that a test drives the worker sample by sample.
    void OnSample(int nRead);

    CTouchTracker m_tracker;
    std::vector<TrackPoint> m_vecPoints;
    double m_x2, m_y2;
    int m_iScreenX2, m_iScreenY2;
    int m_iFirstId, m_iSecondId;
    PenSample m_sample;
    wxString m_strFront;
    wxString m_strBack;

protected:
    void ReleaseContacts() override;

private:
    // The camera rectangle of the calibration as the search area.
    void LimitArea();
    // The whole picture as the search area (calibration).
    void WidenArea();
    bool ToScreen(double x, double y, int* pScreen);
    // Side keys: true when the sample was a pen on a key (consumed).
    bool SideKeyCheck();
    void PenOnKey(int nKey, int nState);
};
