// Multi-touch infrared frames that report like a HID multi-touch digitizer:
// 64-byte reports of six contact records. CZTBoardWorkIRQ is the ZEZ frame
// and the pipeline of the whole family; the other models differ only by
// their row of IRQModel: the IRQ frames, the two-contact IRX frame (its
// own dual-full binding) and the single-contact IRHKC frame (its short
// report rewritten into the family's layout on arrival).
//
// Three ways of using a frame: common mode (one pointer, with stroke
// classification by contact size), dual-split mode (left of a vertical line
// the local pointer, right of it the dual-screen peer's pointer) and
// dual-full mode (every contact through the tracker; the first drives the
// local pointer, the others go to the peer as touch records).
#pragma once
#include <atomic>
#include <vector>

#include "Track/TouchTracker.h"
#include "Work/Engine/PointerSlots.h"
#include "Work/Engine/SideKeyLatch.h"
#include "Work/Engine/SplitDecision.h"
#include "Work/Engine/StrokeClassifier.h"
#include "Work/ZEZ/IRQModel.h"
#include "Work/ZTBoardWorkBase.h"

class CZTBoardWorkIRQ : public CZTBoardWorkBase {
public:
    static constexpr int kReportLen = 64;
    static constexpr int kRecords = 6;
    static constexpr int kRecordLen = 10;
    static constexpr int kStatusTouching = 7;
    // Half width of the band around the split line in which a lone contact
    // moves neither pointer.
    static constexpr int kSplitBand = 9;

    CZTBoardWorkIRQ();

    ExitCode Entry() override;
    void SetPointCount(int n) override;
    bool InitWork(CDeviceBase* pDev) override;
    bool CheckData() override;
    int GetDataType() override { return 10; }
    bool ParseData() override;
    int SendWorkMode() override;
    bool ReadDriverSet() override;
    void OnOrient() override;
    void OnCommon() override;
    void OnDualFull() override;
    void OnDualSplit() override;
    void OnPressT() override;
    void OnPressS() override;
    void OnReleaseT() override;
    void OnReleaseS() override;
    bool SetWorkMode(int nCmd, int nMid) override;

    bool CheckKeyReport();
    void OnMultiTouch();
    void ReportContactSize(int size);

    const IRQModel& Model() const { return m_model; }

    // Stroke classification; its settings (VALUE1_T, VALUE2_T, GESTURE_T)
    // and size-report mode are changed by command threads, the rest is the
    // worker's.
    CStrokeClassifier m_strokes;
    // The three settings one by one, read and written through m_strokes.
    CStrokeSettingField m_iValue1;
    CStrokeSettingField m_iValue2;
    CStrokeSettingField m_bGesture;

    // SetWorkMode and SetPointCount run on the callers' threads (driver IPC
    // server, companion socket, hot-plug watcher), serialised with the
    // handling of reports; atomics as well, because tests and diagnostics
    // read them from other threads without the lock.
    std::atomic<int> bKeyPen;
    std::atomic<int> m_iPointCount;

    // From here on only inside the serialised handling (the worker's
    // reports, other threads' calls through Serialised).
    int m_is[2], m_ix[2], m_iy[2];
    int m_iScreenWidth, m_iScreenHeight;
    double m_x2, m_y2;
    int m_iScreenX2, m_iScreenY2;
    std::vector<TrackPoint> m_vecPoints;
    CTouchTracker m_tracker;
    int m_iFrameReports;
    // Frame contact ids bound to the local ([0]) and the peer's ([1])
    // pointer in dual-full mode of the models that bind them; 0: none.
    int m_iBoundId[2];

protected:
    explicit CZTBoardWorkIRQ(const IRQModel& model);

    // One read's result: a full report goes through the pipeline; a time-out
    // (0) or a failed read (-1: unplugged) releases whatever is still down,
    // because a touched frame reports continuously and its lift report is
    // then lost; a failed read also pauses, so that the loop never spins.
    void OnReadResult(int nRead);
    void HandleReport();
    void ReleaseContacts() override;
    bool AnythingDown() const override;

    // Report fields.
    int Status(int k) const { return m_pData[1 + kRecordLen * k]; }
    int Word(int offset) const { return m_pData[offset] | (m_pData[offset + 1] << 8); }
    int RecordX(int k) const { return Word(3 + kRecordLen * k); }
    int RecordY(int k) const { return Word(5 + kRecordLen * k); }
    int RecordW(int k) const { return Word(7 + kRecordLen * k); }
    int RecordH(int k) const { return Word(9 + kRecordLen * k); }

private:
    void LogEntry();
    // A single-contact report rewritten as record 0 of the family's layout,
    // so that every path after the read is the family's.
    void SingleToRecords();
    void OnBoundFull();
    // Which record (0 or 1) the local pointer takes; updates nothing.
    int BindContacts(int i0, int i1);
    void DumpReport();
    bool OnPenTray();
    void ReadKeyPen();
    void PauseUnlessEnding(int ms);

    ScreenPoint ToScreen(double x, double y);
    void Local(const BoardPoint& p);
    void Peer(const BoardPoint& p);
    void RunSplitStep(SplitStep st, const BoardPoint& pa, const BoardPoint& pb);
    void PressDown(const ScreenPoint& s);

    int StrokeSize() const;
    void ClassifyStroke(int size, const StrokeSettings& set);
    void Send(const char* pWord);

    bool CollectFrame();
    bool CollectCountedFrame();
    void StartFrame();
    void AddRecords(int n);
    bool InArea(const ScreenPoint& s) const;
    void TrackAndDeliver(bool bReportSize);
    int SlotLimit() const;
    void DeliverContact(const TrackPoint& p);
    void FinishTouches();

    const IRQModel& m_model;
    // Contact state beyond the pointer object's own: the side-key latches,
    // whether the peer's pointer is down, whether the tracker still holds
    // live contacts, and the pointer and touch slots of dual-full mode.
    CSideKeyLatch m_keyLatch;
    bool m_bPeerDown;
    bool m_bTrackerLive;
    CPointerSlots m_slots;
    // The frame being collected over several reports: its count, and the
    // status and size of record 0 of its first report.
    int m_iFrameCount;
    int m_iFrameStatus0;
    int m_iFrameSize;
    // Diagnostics once per streak, not once per read.
    bool m_bReadFailing;
    bool m_bShortReported;
};
