// Pen boards of the ET family: one or two pens, their lift, the front and
// back buttons of the pen and the pen tray's keys, in 8-byte reports on the
// base read loop. CZTBoardWorkETPD is the pipeline of the family; the
// models differ only by their row of ETModel. The first pen drives the
// system pointer, the second the dual-screen peer's in the dual modes.
#pragma once
#include <wx/string.h>

#include "Work/ET/ETModel.h"
#include "Work/ET/ZTBoardWorkPen.h"

class CZTBoardWorkETPD : public CZTBoardWorkPen {
public:
    // Byte 0 of a report: which pen.
    static constexpr unsigned char kFirstPen = 0xEE;
    static constexpr unsigned char kSecondPen = 0xAA;
    static constexpr unsigned char kKeyFront = 0x85;
    static constexpr unsigned char kKeyBack = 0x87;

    CZTBoardWorkETPD() : CZTBoardWorkETPD(g_etModelETPD) {}
    ~CZTBoardWorkETPD() override;

    bool InitWork(CDeviceBase* pDev) override;
    bool CheckData() override;
    int GetDataType() override;
    bool ParseData() override;
    bool ReadPenKeySet() override;
    void OnPressT() override;
    void OnPressS() override;
    void OnReleaseT() override;
    void OnReleaseS() override;
    void OnKeyFront() override;
    void OnKeyBack() override;
    bool CheckSideKey(int x, int y, int nKind) override;
    bool SetWorkMode(int nCmd, int nMid) override;

    const ETModel& Model() const { return m_model; }

    // Set by ReadPenKeySet (worker thread at start, then serialised commands).
    wxString m_strFront;
    wxString m_strBack;
    int m_iScreenWidth;
    int m_iScreenHeight;

protected:
    explicit CZTBoardWorkETPD(const ETModel& model);

private:
    bool IsPenDownCode(unsigned char c) const { return c == m_model.cPress; }
    bool OnScreen(const ScreenPoint& s) const;
    // The whiteboard software is told that a pen button was pressed; while
    // it is on line it may answer that it takes the button itself.
    void TellSoftware();

    const ETModel& m_model;
};

// The ET board: 12-bit coordinates, its own pen and lift codes, both pens
// act as the first.
class CZTBoardWorkET : public CZTBoardWorkETPD {
public:
    CZTBoardWorkET() : CZTBoardWorkETPD(g_etModelET) {}
};
