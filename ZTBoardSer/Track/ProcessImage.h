// The camera board's vision: tunes the camera dark, learns the background,
// finds the pens' light spots in every frame, recognises the pens' button
// light patterns and lifts, and queues pen samples for the camera device.
#pragma once
#include "Device/CameraBase.h"

#include <wx/thread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// One read of the camera device: two pens, positions in tenths of a camera
// pixel. States: 0 no pen, 1 down or moving, 2 lifted (once), 8 and 9 the
// two button light patterns.
struct PenSample {
    int x1, y1, s1;
    int x2, y2, s2;
};

enum {
    PEN_NONE = 0,
    PEN_DOWN = 1,
    PEN_LIFTED = 2,
    PEN_KEY_A = 8,
    PEN_KEY_B = 9,
};

// The CAMERSET values of the camera board's configuration section.
struct CamSettings {
    int nBkUpV = 150;
    int nNewV = 400;
    int nSqrV = 8;
    int nSqrLtV = 500;
    int nSqrPenVMax = 400;
    int nSqrPenVMin = 3;
    int nSqrPenHWV = 5;
    int nBkUdV = 40;
    int nBkAreaV = 30;
    int nKeyMax = 38;
    int nExposure = -7;
    int nBright = 60;
    int nContrast = 85;
    int nGain = 100;
    int nExpCount = 80;

    // From Config/config.xml; missing keys keep their defaults.
    void Load();
};

// One processed frame, or a marker of the blink detector.
struct PenRecord {
    enum Kind : uint8_t { PENS = 0, LIFT = 7, KEY_A = 8, KEY_B = 9 };
    double x[2] = {0, 0};
    double y[2] = {0, 0};
    bool present[2] = {false, false};
    Kind kind = PENS;
};

// Spot rectangle, camera pixels.
struct SpotRect {
    int right, left, top, bottom;
};

class CProcessImage : public wxThread {
public:
    explicit CProcessImage(CCameraBase* pCamera);
    ~CProcessImage() override;

    // Worker thread: the next pen sample; false when none is waiting.
    bool GetPoints(PenSample* pOut);
    // Worker thread: waits up to ms for the next pen sample (woken by the
    // frame that queues it, so nothing polls); false when none came or the
    // wait was cut short by WakeReaders.
    bool WaitPoints(PenSample* pOut, int ms);
    // Ends every wait of WaitPoints now and refuses new ones: the thread is
    // about to go.
    void WakeReaders();
    // Posted by the thread's object as its last act, so that the owner of
    // the camera knows when nothing uses it any more.
    void SetExitSignal(std::shared_ptr<wxSemaphore> sig) { m_exitSignal = std::move(sig); }
    // Worker thread: the part of the picture searched for pens (right,
    // left, top, bottom), held to the picture.
    void SetArea(int right, int left, int top, int bottom);

    // One pass of the thread's loop without its pause: wait for a frame and
    // advance the start-up sequence or process the frame.
    void RunPass();
    void SetSettings(const CamSettings& s);
    const CamSettings& Settings() const { return m_set; }
    int Step() const { return m_iStep; }
    int StillCount() const { return m_iStill; }

    // The per-frame vision on the current picture (RGB, 320 x 240): spots,
    // pens, centres and the blink detector. Public for the benchmark.
    void ProcessFrame();
    unsigned char* CurrentPicture() { return m_cur.data(); }
    unsigned char* Background() { return m_bg.data(); }
    void BackgroundChanged() { m_bThreshDirty = true; }
    // Spots of the last processed frame.
    const std::vector<SpotRect>& Spots() const { return m_spots; }

    static constexpr int kWidth = kCamWidth;
    static constexpr int kHeight = kCamHeight;
    static constexpr int kRing = 100;
    // Spots kept per frame: a pen is two at most, a hand one or two more; a
    // noisy picture would otherwise make hundreds and the frame time with
    // them.
    static constexpr int kMaxSpots = 64;
    // Darkening rounds before the sequence goes on with a bright picture.
    static constexpr int kMaxDarkRounds = 16;
    static constexpr int kDarkMean = 30;
    static constexpr int kWindow = 19;

    // Exposure control value for an exponent: 10000 x 2^e, truncated.
    static int ExposureValue(int e);
    // Mean R+G+B of an RGB picture as the start-up sequence measures it.
    static int MeanBrightness(const unsigned char* rgb);

    // The two-pen tracker's record of a pen, tenths of a camera pixel.
    struct PenTrack {
        int px = 0, py = 0, cx = 0, cy = 0;
        int count = 0;
        int state = 0;  // 0 idle, 1 down, 2 lifted and not yet reported
    };
    struct TrackPt {
        int x, y;
    };

protected:
    ExitCode Entry() override;

private:
    struct Period {
        int dur;
        bool on;
    };

    void StartupStep();
    void DarkStep();
    void MergeBackground();
    void UpdateThresholds();
    void ExtractSpots(const SpotRect& area);
    void Classify(const SpotRect& area, PenRecord* pRec);
    void Centre(const SpotRect& r, const SpotRect& area, double* pX, double* pY) const;
    void Blink(const PenRecord& rec);
    void PatternTest();
    void PushPeriod(int dur, bool on);
    void Queue(const PenRecord& rec);
    bool Take(PenRecord* pRec);
    void TrackPens(const PenRecord& rec);
    void TrackNone();
    void TrackOne(TrackPt P);
    void TrackTwo(TrackPt P, TrackPt Q);
    void SetExposure(int e);
    SpotRect Area() const;

    CCameraBase* m_pCamera;  // not owned

    // The ring is the only state shared with the worker thread (GetPoints):
    // both ends copy a record and move the indexes under m_ringLock.
    std::mutex m_ringLock;
    std::condition_variable m_ringCond;
    bool m_bNoWaits;
    std::shared_ptr<wxSemaphore> m_exitSignal;
    int m_iRingHead;
    int m_iRingCount;
    PenRecord m_ring[kRing];
    bool m_bSaidRingFull;

    // Worker thread only (GetPoints).
    PenTrack m_track[2];

    // Set by the worker thread, read once a frame here: the four edges
    // travel as one value so that a frame never sees half of a new area.
    std::atomic<uint64_t> m_area;

    CamSettings m_set;
    int m_iStep;
    int m_iGeneration;
    int m_iDarkRounds;
    bool m_bBrightGiven;

    SpotRect m_large;
    bool m_bLargeWatched;
    int m_iStill;

    // Blink detector.
    int m_iOn, m_iOff;
    Period m_hist[5];
    bool m_bLifted, m_bSeen;

    std::vector<unsigned char> m_bg, m_cur, m_work;
    // Per pixel: the R+G+B a current pixel must exceed to be lit, from the
    // background and both thresholds; rebuilt when the background changes.
    std::vector<int16_t> m_thresh;
    bool m_bThreshDirty;
    std::vector<SpotRect> m_spots;
    bool m_bSaidNoisy;
};
