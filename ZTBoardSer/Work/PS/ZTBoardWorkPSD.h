// The two-pen pressure board: byte 0 tells the pens apart (0xAA first,
// 0xEE second). Strokes of 'b' reports end without a lift report: the
// pointer is released about 100 ms after the last one, by the
// application's release timer. In split mode the second pen drives the
// dual-screen peer's pointer.
#pragma once
#include <chrono>

#include "Work/PS/ZTBoardWorkPS.h"

class CZTBoardWorkPSD : public CZTBoardWorkPS {
public:
    static constexpr unsigned char kFirstPen = 0xAA;
    static constexpr unsigned char kSecondPen = 0xEE;
    // How long after the last report of a timed stroke the pen is taken as
    // lifted (the application's release timer).
    static constexpr int kReleaseDelayMs = 100;

    CZTBoardWorkPSD();
    ~CZTBoardWorkPSD() override;

    ExitCode Entry() override;
    int GetDataType() override;
    void OnOrient() override;
    void OnCommon() override;
    void OnDualSplit() override;
    // The release timer's expiry, on the main thread through Serialised.
    void OnReleaseT() override;
    bool CheckSideKey(int x, int y, int nKind) override;
    bool SetWorkMode(int nCmd, int nMid) override;

    // Report class of the report being handled.
    int m_iType;
    // The current stroke ends by the release timer rather than a lift
    // report (set by 'b', cleared by 'Q').
    bool m_bTimedRelease;

protected:
    void PenEvent(int x, int y, int nType) override;
    void OnReadResult(int nRead) override;
    bool IsPenDownCode(unsigned char c) const override { return c == kPenDown || c == kPenTimed; }
    void ReleaseContacts() override;

private:
    void OnSilence();
    // The loop's silence limit, computed once per process.
    int SilenceLimit() const;
    void HandleReport();
    void OnContactValue();
    void ArmRelease();
    void SendSplitCommand(unsigned char cmd);

    // A timed release is due: set by each 'b' report, cleared by a 'Q'
    // report, by the release itself and by a return to neutral. A timer
    // expiry that finds it clear, or finds a 'b' report newer than the
    // delay (the timer was re-armed after it), does nothing. Only inside
    // the serialised handling.
    bool m_bReleaseDue;
    std::chrono::steady_clock::time_point m_tLastTimed;
};
