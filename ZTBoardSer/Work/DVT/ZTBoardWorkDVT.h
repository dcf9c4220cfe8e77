// The DVT touch frames: 64-byte reports of contact records with width and
// height. CZTBoardWorkDVT is the DVT frame and the pipeline of the whole
// family; the other models differ only by their row of DVTModel.
//
// Outside the dual-screen modes every model is a single-pointer frame with
// stroke classification by contact size. In the dual-screen modes DVT
// drives two pointers (one per contact, or one per screen half), the others
// put every contact through the tracker: the first drives the local
// pointer, the rest go to the peer as touch records.
#pragma once
#include <atomic>
#include <vector>

#include "Track/TouchTracker.h"
#include "Work/DVT/DVTModel.h"
#include "Work/DVT/DVTSplit.h"
#include "Work/Engine/PointerSlots.h"
#include "Work/Engine/SideKeyLatch.h"
#include "Work/Engine/StrokeClassifier.h"
#include "Work/ZTBoardWorkBase.h"

class CZTBoardWorkDVT : public CZTBoardWorkBase {
public:
    static constexpr int kReportLen = 64;
    static constexpr int kRecordLen = 10;
    // Records that fit in a report before the count byte.
    static constexpr int kRecordsPerReport = 5;
    // Mode command writes tried at start before the read loop takes over.
    static constexpr int kModeTries = 5;
    static constexpr int kModeRetryMs = 200;

    CZTBoardWorkDVT();

    ExitCode Entry() override;
    bool InitWork(CDeviceBase* pDev) override;
    bool CheckData() override;
    int GetDataType() override { return RC_KEYS; }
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
    bool CheckSideKey(int x, int y, int nKind) override;
    bool SetWorkMode(int nCmd, int nMid) override;

    bool CheckKeyReport();
    void OnMultiTouch();
    void ReportContactSize(int size);

    const DVTModel& Model() const { return m_model; }

    // Stroke classification; its settings and size-report mode are changed
    // by command threads, the rest is the worker's.
    CStrokeClassifier m_strokes;
    CStrokeSettingField m_iValue1;
    CStrokeSettingField m_iValue2;
    CStrokeSettingField m_bGesture;


    // From here on only inside the serialised handling.
    int m_is[2], m_ix[2], m_iy[2];
    int m_iScreenWidth, m_iScreenHeight;
    double m_x2, m_y2;
    int m_iScreenX2, m_iScreenY2;
    int m_iRole[2];
    std::vector<TrackPoint> m_vecPoints;
    CTouchTracker m_tracker;
    // Contact count of the last first half of a counted frame (at most the
    // contacts a frame may have).
    int m_iLastCount;

protected:
    explicit CZTBoardWorkDVT(const DVTModel& model);

    // One read's result. A whole touch or key report goes through the
    // pipeline; a time-out or failed read releases whatever is down (a
    // touched frame reports continuously, so its lift report was lost); a
    // failed read pauses so that the loop never spins on an unplugged board.
    void OnReadResult(int nRead);
    void HandleReport(bool bKey);
    bool AnythingDown() const override;
    void ReleaseContacts() override;

    int Status(int k) const { return m_pData[1 + kRecordLen * k]; }
    int Word(int offset) const { return m_pData[offset] | (m_pData[offset + 1] << 8); }
    int RecordX(int k) const { return Word(3 + kRecordLen * k); }
    int RecordY(int k) const { return Word(5 + kRecordLen * k); }
    int RecordW(int k) const { return Word(7 + kRecordLen * k); }
    int RecordH(int k) const { return Word(9 + kRecordLen * k); }
    bool IsKeyReport() const { return m_model.keyReportId && m_pData[0] == m_model.keyReportId; }

private:
    void LogEntry();
    void DumpReport(int nRead);
    void OnSilentRead();
    int SilenceLimit() const;
    void OnOrientDone();
    bool IsOrientSample() const;

    ScreenPoint ToScreen(double x, double y);
    bool OnScreen(const ScreenPoint& s, bool bInclusive) const;
    void PressDown(const ScreenPoint& s);
    int StrokeSize() const;
    void ClassifyStroke(int size, const StrokeSettings& set);
    StrokeWords Words() const { return m_model.bOnlineRules ? StrokeWords::WhileOnline : StrokeWords::Always; }

    void RunSplitStep(DVTSplitStep st);
    void Local(double x, double y);
    void Peer(double x, double y);

    bool CollectFrame(bool* pSingle);
    void AddRecords(int n);
    void TrackAndDeliver(bool bReportSize);
    void DeliverContact(const TrackPoint& p);
    void ReleasePointerContact();
    void FinishTouches();

    const DVTModel& m_model;
    CSideKeyLatch m_keyLatch;
    CPointerSlots m_slots;
    bool m_bPeerDown;
    bool m_bTrackerLive;
    // The first half of a counted frame arrived; its second is awaited.
    bool m_bFramePending;
    // Silence rule: consecutive silent reads, and whether the board is on line.
    int m_iSilent;
    bool m_bOnline;
    // Diagnostics once per streak, not once per read.
    bool m_bReadFailing;
    // Tracker id in touch slot 1, for the slot log.
    int m_iFirstTouchId;
};
