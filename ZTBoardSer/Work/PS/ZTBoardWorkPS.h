// Pressure boards: 8-byte reports of a pen down or moving ('Q'), lifted
// ('a'), a contact value that tells pen, mouse and eraser apart ('P') and
// side-key codes. CZTBoardWorkPS has one pen and keeps the base read loop;
// CZTBoardWorkPSD tells two pens apart, reads in a loop of its own and
// releases some strokes on a timer.
#pragma once
#include "Work/ET/ZTBoardWorkPen.h"
#include "Work/Engine/StrokeClassifier.h"

class CZTBoardWorkPS : public CZTBoardWorkPen {
public:
    // Byte 2 of a report.
    static constexpr unsigned char kPenDown = 0x51;  // 'Q'
    static constexpr unsigned char kPenUp = 0x61;    // 'a'
    static constexpr unsigned char kContact = 0x50;  // 'P'
    static constexpr unsigned char kPenTimed = 0x62; // 'b' (PSD)

    CZTBoardWorkPS();

    bool InitWork(CDeviceBase* pDev) override;
    bool CheckData() override;
    int GetDataType() override;
    bool ParseData() override;
    bool ReadDriverSet() override;
    void OnPressT() override;
    void OnReleaseT() override;
    void OnExtData() override;
    bool SetWorkMode(int nCmd, int nMid) override;

    // VALUE1_T, VALUE2_T and GESTURE_T, and the size-report mode: changed by
    // command threads, read per report (see CStrokeClassifier).
    CStrokeClassifier m_strokes;
    CStrokeSettingField m_iEara;
    CStrokeSettingField m_iMouse;
    CStrokeSettingField m_bGesture;

protected:
    // Pen at or below VALUE1_T is an eraser, above VALUE2_T a pen, a mouse
    // between them.
    static StrokeKind ContactKind(int nValue, const StrokeSettings& s);
    // The board's pen codes that keep a finished calibration waiting.
    virtual bool IsPenDownCode(unsigned char c) const { return c == kPenDown; }
};
