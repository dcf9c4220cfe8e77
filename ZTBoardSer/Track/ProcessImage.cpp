/*
 * Detached thread that finds pen light in camera frames. Entry loads the settings and calls
 * RunPass until destroyed; each pass waits for a frame. While the step counter is at most
 * nExpCount, StartupStep sets camera controls, lowers exposure until the picture is dark, and
 * builds a background as the per-channel maximum of several frames. Later frames go to
 * ProcessFrame, which turns bright pixels into spots, keeps up to two pen-sized spots as
 * centroids, and derives blink marks and lifts. Records pass through a fixed ring under m_ringLock
 * to the reader, whose GetPoints assigns them to two pen tracks. A large bright area that stays
 * still sends the sequence back to step 3 to learn the background again.
 */
#include "ProcessImage.h"

#include "Common.h"
#include "ConfigXML.h"
#include "ThreadEnd.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace {

const char kSection[] = "ZTBoardWorkLT";
const char kElement[] = "CAMERSET";
constexpr int kPixels = CProcessImage::kWidth * CProcessImage::kHeight;
constexpr int kPicture = kPixels * 3;
// The start-up sequence's divisor of the picture's R+G+B sum.
constexpr int kMeanDivisor = 65280;

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Four 16-bit fields in one 64-bit value: right in bits 0–15, left 16–31, top 32–47, bottom 48–63.
// Area unpacks the same order.
uint64_t PackArea(const SpotRect& a)
{
    return (uint64_t)(uint16_t)a.right | (uint64_t)(uint16_t)a.left << 16 |
           (uint64_t)(uint16_t)a.top << 32 | (uint64_t)(uint16_t)a.bottom << 48;
}

double Dist(int x0, int y0, int x1, int y1)
{
    return std::hypot((double)x1 - x0, (double)y1 - y0);
}

} // namespace

// Each key is read with the field's current value as its default.
void CamSettings::Load()
{
    struct Key {
        const char* name;
        int* p;
    } keys[] = {
        {"BkUpV", &nBkUpV},         {"NewV", &nNewV},       {"SqrV", &nSqrV},
        {"SqrLtV", &nSqrLtV},       {"SqrPenVMax", &nSqrPenVMax},
        {"SqrPenVMin", &nSqrPenVMin}, {"SqrPenHWV", &nSqrPenHWV}, {"BkUdV", &nBkUdV},
        {"BkAreaV", &nBkAreaV},     {"KeyMax", &nKeyMax},   {"Exposure", &nExposure},
        {"Bright", &nBright},       {"Contrast", &nContrast}, {"Gain", &nGain},
        {"ExpCount", &nExpCount},
    };
    CConfigXML cfg;
    cfg.Load(ZT_CONFIG_FILE);
    for (const Key& k : keys)
        cfg.GetInt(kSection, kElement, k.name, k.p, *k.p);
    cfg.Close();
}

// The area starts as the whole picture, and dirty thresholds make the first processed frame build
// them.
CProcessImage::CProcessImage(CCameraBase* pCamera)
    : wxThread(wxTHREAD_DETACHED), m_pCamera(pCamera), m_bNoWaits(false), m_iRingHead(0),
      m_iRingCount(0), m_bSaidRingFull(false), m_iStep(0), m_iGeneration(pCamera ? pCamera->Generation() : 0),
      m_iDarkRounds(0), m_bBrightGiven(false), m_large{0, 0, 0, 0}, m_bLargeWatched(false),
      m_iStill(0), m_iOn(0), m_iOff(0), m_bLifted(false), m_bSeen(false), m_bg(kPicture),
      m_cur(kPicture), m_work(kPicture), m_thresh(kPixels), m_bThreshDirty(true),
      m_bSaidNoisy(false)
{
    m_area = PackArea({kWidth, 0, 0, kHeight});
    for (Period& p : m_hist)
        p = {0, false};
    m_spots.reserve(kMaxSpots);
}

CProcessImage::~CProcessImage()
{
    ZTPostThreadEnd(m_exitSignal);
}

// Thresholds depend on NewV and BkUpV, so they are rebuilt before the next frame.
void CProcessImage::SetSettings(const CamSettings& s)
{
    m_set = s;
    // A step count past these would never end the sequence in a lifetime.
    m_set.nExpCount = Clamp(m_set.nExpCount, 0, 1000000);
    m_bThreshDirty = true;
}

// Settings are loaded on this thread; TestDestroy is checked between passes, with a 2 ms pause
// after each.
wxThread::ExitCode CProcessImage::Entry()
{
    CamSettings s;
    s.Load();
    SetSettings(s);
    m_iStep = 0;
    while (!TestDestroy()) {
        RunPass();
        usleep(2000);
    }
    return 0;
}

// ------------------------------------------------------------ start-up

int CProcessImage::ExposureValue(int e)
{
    double v = std::trunc(10000.0 * std::ldexp(1.0, Clamp(e, -64, 64)));
    return v > INT_MAX ? INT_MAX : (int)v;
}

int CProcessImage::MeanBrightness(const unsigned char* rgb)
{
    uint64_t sum = 0;
    for (int i = 0; i < kPicture; ++i)
        sum += rgb[i];
    return (int)(sum / kMeanDivisor);
}

void CProcessImage::SetExposure(int e)
{
    m_pCamera->SetControl(CAMCTRL_EXPOSURE, ExposureValue(e));
}

void CProcessImage::RunPass()
{
    if (!m_pCamera->WaitFrame(10000, 500))
        return;
    // A changed generation restarts the sequence at step 0.
    int gen = m_pCamera->Generation();
    if (gen != m_iGeneration) {
        // A camera opened again has its own controls and maybe another
        // picture: set it up from the start.
        m_iGeneration = gen;
        m_iStep = 0;
        ZTPrintLine("**ZTLog**camera started again: setting it up anew");
    }
    const int s = m_iStep, E = m_set.nExpCount;
    if (s > E) {
        m_pCamera->ToRGB(m_cur.data());
        ProcessFrame();
        ++m_iStep;
        return;
    }
    StartupStep();
}

// Step 2 sets brightness, contrast and gain. Step 5 sets exposure nExposure+1. Steps 11–19 darken
// the picture, and step 20 takes the background and sets exposure nExposure. Steps 21 to E-3 merge
// frames into the background, and step E-1 clears the stillness count. Every other step just
// advances, one frame each.
void CProcessImage::StartupStep()
{
    const int s = m_iStep, E = m_set.nExpCount;
    if (s == 2) {
        m_pCamera->SetControl(CAMCTRL_BRIGHTNESS, m_set.nBright);
        m_pCamera->SetControl(CAMCTRL_CONTRAST, m_set.nContrast);
        m_pCamera->SetControl(CAMCTRL_GAIN, m_set.nGain);
        m_iStep = 3;
    } else if (s == 5) {
        m_iDarkRounds = 0;
        m_bBrightGiven = false;
        SetExposure(m_set.nExposure + 1);
        m_iStep = 6;
    } else if (s >= 11 && s <= 19) {
        DarkStep();
    } else if (s == 20) {
        m_pCamera->ToRGB(m_bg.data());
        m_bThreshDirty = true;
        SetExposure(m_set.nExposure);
        usleep(1);
        m_iStep = 21;
    } else if (s > 20 && s < E - 2) {
        m_pCamera->ToRGB(m_work.data());
        MergeBackground();
        ++m_iStep;
    } else if (s == E - 1) {
        m_iStill = 0;
        m_iStep = E;
    } else {
        ++m_iStep;
    }
}

// Lowers the exposure until the picture is dark. A camera that cannot get
// darker (exposure at its minimum, or a control it does not have) would
// keep the sequence here for ever: after kMaxDarkRounds rounds, or at the
// minimum, it goes on with the picture it has.
void CProcessImage::DarkStep()
{
    m_pCamera->ToRGB(m_work.data());
    int mean = MeanBrightness(m_work.data());
    if (mean <= kDarkMean || m_bBrightGiven) {
        ++m_iStep;
        return;
    }
    // Each round sets the current nExposure, then lowers it by one, and returns to step 6. The
    // next measurement therefore comes after steps 6–10 have passed.
    int value = ExposureValue(m_set.nExposure);
    int lo = m_pCamera->GetControlMin(CAMCTRL_EXPOSURE);
    int hi = m_pCamera->GetControlMax(CAMCTRL_EXPOSURE);
    // At the minimum when the value has fallen to 0 (e at -14 or below), or, for a camera
    // reporting a range (hi > lo), when it is below that range.
    bool atMin = value <= 0 || (hi > lo && value < lo);
    if (m_iDarkRounds >= kMaxDarkRounds || atMin) {
        ZTPrintLine("**ZTLog**camera picture stays bright (mean %d) at exposure %d: going on",
                    mean, m_set.nExposure);
        m_bBrightGiven = true;
        ++m_iStep;
        return;
    }
    // Setting the exposure before decrementing means the first round goes one below step 5's
    // nExposure+1.
    SetExposure(m_set.nExposure);
    --m_set.nExposure;
    ++m_iDarkRounds;
    m_iStep = 6;
}

// Each channel keeps the larger of background and frame. A pixel whose sum exceeds BkUpV also has
// each channel raised to BkUpV, held to 0..255. With BkUpV 60, frame (30,20,15) and background
// (10,10,10), the result is (60,60,60).
void CProcessImage::MergeBackground()
{
    const int floor = Clamp(m_set.nBkUpV, 0, 255);
    unsigned char* b = m_bg.data();
    const unsigned char* w = m_work.data();
    for (int i = 0; i < kPicture; i += 3) {
        int sum = w[i] + w[i + 1] + w[i + 2];
        for (int c = 0; c < 3; ++c) {
            int v = std::max(b[i + c], w[i + c]);
            if (sum > m_set.nBkUpV)
                v = std::max(v, floor);
            b[i + c] = (unsigned char)v;
        }
    }
    m_bThreshDirty = true;
}

void CProcessImage::UpdateThresholds()
{
    // Lit: sum > NewV and sum - background sum > BkUpV, i.e. sum above the
    // larger of the two; held to -1..765 (always lit .. never lit).
    const unsigned char* b = m_bg.data();
    for (int i = 0; i < kPixels; ++i, b += 3) {
        // With NewV 150, BkUpV 60 and a background sum of 120, the threshold is max(150, 180) =
        // 180, so a pixel is lit above 180.
        long t = std::max<long>((long)m_set.nNewV, (long)b[0] + b[1] + b[2] + m_set.nBkUpV);
        m_thresh[i] = (int16_t)std::min<long>(std::max<long>(t, -1), 765);
    }
    m_bThreshDirty = false;
}

// ------------------------------------------------------------- the area

void CProcessImage::SetArea(int right, int left, int top, int bottom)
{
    SpotRect a;
    a.right = Clamp(right, 0, kWidth);
    a.left = Clamp(left, 0, kWidth);
    a.top = Clamp(top, 0, kHeight);
    a.bottom = Clamp(bottom, 0, kHeight);
    m_area = PackArea(a);
}

SpotRect CProcessImage::Area() const
{
    uint64_t v = m_area;
    return {(int)(v & 0xFFFF), (int)(v >> 16 & 0xFFFF), (int)(v >> 32 & 0xFFFF),
            (int)(v >> 48 & 0xFFFF)};
}

// ------------------------------------------------------------ per frame

void CProcessImage::ProcessFrame()
{
    if (m_bThreshDirty)
        UpdateThresholds();
    const SpotRect area = Area();
    ExtractSpots(area);
    PenRecord rec;
    Classify(area, &rec);
    Blink(rec);
}

// Rows are scanned top to bottom. A lit pixel grows the first rectangle whose bounds, widened by
// nSqrV, hold it; otherwise it starts a new one. Past kMaxSpots, new spots are dropped. The noise
// message prints again only after a frame that was not full.
void CProcessImage::ExtractSpots(const SpotRect& area)
{
    m_spots.clear();
    bool full = false;
    const int d = m_set.nSqrV;
    const unsigned char* cur = m_cur.data();
    const int16_t* th = m_thresh.data();
    for (int y = area.top; y < area.bottom; ++y) {
        const int row = y * kWidth;
        for (int x = area.left; x < area.right; ++x) {
            const unsigned char* p = cur + (row + x) * 3;
            if (p[0] + p[1] + p[2] <= th[row + x])
                continue;
            bool joined = false;
            for (SpotRect& r : m_spots) {
                if (x >= r.left - d && x <= r.right + d && y >= r.top - d && y <= r.bottom + d) {
                    r.left = std::min(r.left, x);
                    r.right = std::max(r.right, x);
                    r.top = std::min(r.top, y);
                    r.bottom = std::max(r.bottom, y);
                    joined = true;
                    break;
                }
            }
            if (joined)
                continue;
            if ((int)m_spots.size() < kMaxSpots)
                m_spots.push_back({x, x, y, y});
            else
                full = true;
        }
    }
    if (full && !m_bSaidNoisy)
        ZTPrintLine("**ZTLog**camera picture too noisy: more than %d spots, the rest ignored",
                    kMaxSpots);
    m_bSaidNoisy = full;
}

// A spot's size is (right-left)×(bottom-top), so a one-pixel spot has area 0.
void CProcessImage::Classify(const SpotRect& area, PenRecord* pRec)
{
    bool large = false;
    int pens = 0;
    for (const SpotRect& r : m_spots) {
        const long w = r.right - r.left, h = r.bottom - r.top, a = w * h;
        if (a > m_set.nSqrLtV) {
            large = true;
            if (!m_bLargeWatched) {
                m_large = r;
                m_bLargeWatched = true;
                m_iStill = 1;
            } else if (std::abs(r.right - m_large.right) < m_set.nBkAreaV &&
                       std::abs(r.left - m_large.left) < m_set.nBkAreaV &&
                       std::abs(r.top - m_large.top) < m_set.nBkAreaV &&
                       std::abs(r.bottom - m_large.bottom) < m_set.nBkAreaV) {
                ++m_iStill;
            }
            continue;
        }
        // At most two pen spots per frame, taken in scan order; later pen-sized spots are ignored.
        if (pens >= 2)
            continue;
        // Pen: area strictly between SqrPenVMin and SqrPenVMax, and width and height differ by
        // less than SqrPenHWV.
        if (a > m_set.nSqrPenVMin && a < m_set.nSqrPenVMax && std::labs(w - h) < m_set.nSqrPenHWV) {
            int slot = pRec->present[0] ? 1 : 0;
            Centre(r, area, &pRec->x[slot], &pRec->y[slot]);
            pRec->present[slot] = true;
            ++pens;
        }
    }
    if (!large) {
        m_iStill = 0;
        m_bLargeWatched = false;
    }
    // Returning to step 3 repeats the darkening and background capture.
    if (m_iStill > m_set.nBkUdV) {
        ZTPrintLine("**ZTLog**a large bright area stays still: learning the background again");
        m_iStep = 3;
    }
}

// Gives the brightness-weighted centroid of a kWindow-square window around the spot's middle. The
// middle is first kept about 9 pixels inside the area: with area.right 320, cx 315 becomes 310.
void CProcessImage::Centre(const SpotRect& r, const SpotRect& area, double* pX, double* pY) const
{
    const int half = kWindow / 2;
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    if (cx + 8 >= area.right)
        cx = area.right - 10;
    if (cx - 8 <= area.left)
        cx = area.left + 9;
    if (cy + 8 >= area.bottom)
        cy = area.bottom - 10;
    if (cy - 8 <= area.top)
        cy = area.top + 9;
    // A thin area at an edge of the picture puts the window partly outside
    // it: the window stays in the picture.
    cx = Clamp(cx, half, kWidth - 1 - half);
    cy = Clamp(cy, half, kHeight - 1 - half);
    long sum = 0, sx = 0, sy = 0;
    for (int y = cy - half; y <= cy + half; ++y) {
        const unsigned char* p = m_cur.data() + (y * kWidth + cx - half) * 3;
        for (int x = cx - half; x <= cx + half; ++x, p += 3) {
            int w = p[0] + p[1] + p[2];
            sum += w;
            sx += (long)x * w;
            sy += (long)y * w;
        }
    }
    // An all-black window falls back to the rectangle's middle.
    if (sum == 0) {
        *pX = (r.left + r.right) / 2.0;
        *pY = (r.top + r.bottom) / 2.0;
        return;
    }
    *pX = (double)sx / sum;
    *pY = (double)sy / sum;
}

// ---------------------------------------------------- blinks and lifts

void CProcessImage::PushPeriod(int dur, bool on)
{
    // m_hist holds the last five periods, oldest first; the newest goes to index 4.
    std::memmove(m_hist, m_hist + 1, sizeof m_hist - sizeof m_hist[0]);
    m_hist[4] = {dur, on};
}

// Needs on, off, on, off, on with positive lengths, ending with the on period just pushed. d3 is
// the last off gap, and every other period is compared with it. Periods 4,8,4,8,4 give ratios of
// 2, which is KEY_A. Periods 2,8,2,8,2 give ratios of 4, which is KEY_B.
void CProcessImage::PatternTest()
{
    static const bool kOn[5] = {true, false, true, false, true};
    for (int i = 0; i < 5; ++i)
        if (m_hist[i].on != kOn[i] || m_hist[i].dur <= 0)
            return;
    const int d3 = m_hist[3].dur;
    if (d3 >= m_set.nKeyMax)
        return;
    auto all = [&](double lo, double hi) {
        for (int i : {0, 1, 2, 4}) {
            double r = (double)d3 / m_hist[i].dur;
            if (!(r > lo && r < hi))
                return false;
        }
        return true;
    };
    PenRecord mark;
    if (d3 <= 16 && all(1.5, 2.7))
        mark.kind = PenRecord::KEY_A;
    else if (all(3, 5.4))
        mark.kind = PenRecord::KEY_B;
    else
        return;
    Queue(mark);
}

// A frame with a pen counts an on-frame and queues the record. The first on-frame after a gap
// pushes that gap as an off period. The first frame without a pen pushes the on period and tests
// the pattern.
void CProcessImage::Blink(const PenRecord& rec)
{
    if (rec.present[0] || rec.present[1]) {
        ++m_iOn;
        m_bSeen = true;
        if (m_iOff != 0 && m_iOn == 1)
            PushPeriod(m_iOff, false);
        m_iOff = 0;
        m_bLifted = false;
        Queue(rec);
        return;
    }
    ++m_iOff;
    if (m_iOn != 0) {
        if (m_iOff == 1) {
            PushPeriod(m_iOn, true);
            PatternTest();
        }
        // Only an on-run of more than two frames arms a lift and clears m_iOn; shorter runs keep
        // counting into the next one.
        if (m_iOn > 2) {
            m_bLifted = true;
            m_iOn = 0;
        }
    }
    // A lift is queued after more than two dark frames following an armed run, or after more than
    // ten dark frames once any pen was seen.
    if ((m_iOff > 2 && m_bLifted) || (m_bSeen && m_iOff > 10)) {
        PenRecord lift;
        lift.kind = PenRecord::LIFT;
        Queue(lift);
        m_bLifted = false;
        m_bSeen = false;
    }
}

// ---------------------------------------------------------------- ring

void CProcessImage::Queue(const PenRecord& rec)
{
    std::lock_guard<std::mutex> lock(m_ringLock);
    // The notify happens under the lock, so a woken reader can only look after the record is in
    // place.
    m_ringCond.notify_one();
    if (m_iRingCount == kRing) {
        // Nobody reads (the worker is busy or gone): the oldest samples are
        // the least useful.
        m_iRingHead = (m_iRingHead + 1) % kRing;
        --m_iRingCount;
        if (!m_bSaidRingFull)
            ZTPrintLine("**ZTLog**pen samples are not read: dropping the oldest");
        m_bSaidRingFull = true;
    }
    m_ring[(m_iRingHead + m_iRingCount) % kRing] = rec;
    ++m_iRingCount;
}

// Returns the oldest record, and re-enables the ring-full message.
bool CProcessImage::Take(PenRecord* pRec)
{
    std::lock_guard<std::mutex> lock(m_ringLock);
    if (m_iRingCount == 0)
        return false;
    *pRec = m_ring[m_iRingHead];
    m_iRingHead = (m_iRingHead + 1) % kRing;
    --m_iRingCount;
    m_bSaidRingFull = false;
    return true;
}

// ------------------------------------------------------ worker's side

bool CProcessImage::WaitPoints(PenSample* pOut, int ms)
{
    {
        std::unique_lock<std::mutex> lock(m_ringLock);
        m_ringCond.wait_for(lock, std::chrono::milliseconds(ms),
                            [this] { return m_iRingCount > 0 || m_bNoWaits; });
        if (m_iRingCount == 0) {
            memset(pOut, 0, sizeof *pOut);
            return false;
        }
    }
    return GetPoints(pOut);
}

// m_bNoWaits stays set, so later WaitPoints calls return without waiting.
void CProcessImage::WakeReaders()
{
    std::lock_guard<std::mutex> lock(m_ringLock);
    m_bNoWaits = true;
    m_ringCond.notify_all();
}

bool CProcessImage::GetPoints(PenSample* pOut)
{
    memset(pOut, 0, sizeof *pOut);
    PenRecord rec;
    if (!Take(&rec))
        return false;
    // Blink marks carry their kind in both states, with zero coordinates.
    if (rec.kind == PenRecord::KEY_A || rec.kind == PenRecord::KEY_B) {
        pOut->s1 = pOut->s2 = rec.kind;
        return true;
    }
    int states[2] = {PEN_NONE, PEN_NONE};
    // A lift ends each track that is down and reports it as PEN_LIFTED; a track not down reports
    // PEN_NONE.
    if (rec.kind == PenRecord::LIFT) {
        for (int i = 0; i < 2; ++i) {
            if (m_track[i].state == 1) {
                m_track[i].state = 0;
                m_track[i].count = 0;
                states[i] = PEN_LIFTED;
            }
        }
    } else {
        TrackPens(rec);
        for (int i = 0; i < 2; ++i) {
            states[i] = m_track[i].state;
            // State 2 is reported once and then returns to 0, with the count cleared.
            if (m_track[i].state == 2) {
                m_track[i].state = 0;
                m_track[i].count = 0;
            }
        }
    }
    pOut->x1 = m_track[0].cx;
    pOut->y1 = m_track[0].cy;
    pOut->s1 = states[0];
    pOut->x2 = m_track[1].cx;
    pOut->y2 = m_track[1].cy;
    pOut->s2 = states[1];
    return true;
}

namespace {

typedef CProcessImage::TrackPt Pt;

// Keeps the previous position so that Ahead can extrapolate the heading.
void Advance(CProcessImage::PenTrack& t, Pt p)
{
    t.px = t.cx;
    t.py = t.cy;
    t.cx = p.x;
    t.cy = p.y;
    ++t.count;
    t.state = 1;
}

// Leaves px/py as they were; Predict uses the current point while the count is 1.
void Start(CProcessImage::PenTrack& t, Pt p)
{
    t.cx = p.x;
    t.cy = p.y;
    ++t.count;
    t.state = 1;
}

// Where the track heads: one step further along its last move.
Pt Ahead(const CProcessImage::PenTrack& t)
{
    return {2 * t.cx - t.px, 2 * t.cy - t.py};
}

Pt Predict(const CProcessImage::PenTrack& t)
{
    return t.count == 1 ? Pt{t.cx, t.cy} : Ahead(t);
}

double D(Pt a, Pt b)
{
    return Dist(a.x, a.y, b.x, b.y);
}

} // namespace

// Centroids become board units (camera pixels × 10), so the 500 in the tracking tests is 50
// pixels.
void CProcessImage::TrackPens(const PenRecord& rec)
{
    const Pt P = {(int)std::lround(rec.x[0] * 10), (int)std::lround(rec.y[0] * 10)};
    const Pt Q = {(int)std::lround(rec.x[1] * 10), (int)std::lround(rec.y[1] * 10)};
    if (!rec.present[0])
        TrackNone();
    else if (!rec.present[1])
        TrackOne(P);
    else
        TrackTwo(P, Q);
}

// Every track that is down ends (state 2).
void CProcessImage::TrackNone()
{
    PenTrack& t1 = m_track[0];
    PenTrack& t2 = m_track[1];
    if (t1.state == 1) {
        t1.state = 2;
        if (t2.state == 1)
            t2.state = 2;
    } else if (t2.state == 1) {
        t2.state = 2;
    }
}

// GetPoints turns each state 2 back to 0 after every update, so the cases below test only 0 and 1.
// When both tracks are down, the one whose heading lies nearer P takes it and the other ends; a
// tie goes to t1.
void CProcessImage::TrackOne(Pt P)
{
    PenTrack& t1 = m_track[0];
    PenTrack& t2 = m_track[1];
    const int s1 = t1.state, s2 = t2.state;
    if (s1 == 0 && s2 == 0) {
        Start(t1, P);
    } else if (s1 == 1 && s2 == 0) {
        // Far from where the pen was heading: another pen (the first one
        // stays down as it was).
        Advance(t1.count == 1 || D(Ahead(t1), P) < 500 ? t1 : t2, P);
    } else if (s1 == 0 && s2 == 1) {
        // P far from where t2 was heading starts on t1, and t2 ends.
        if (t2.count == 1 || D(Ahead(t2), P) < 500) {
            Advance(t2, P);
        } else {
            Advance(t1, P);
            t2.state = 2;
        }
    } else if (s1 == 1 && s2 == 1) {
        const bool first = D(Ahead(t2), P) >= D(Ahead(t1), P);
        Advance(first ? t1 : t2, P);
        (first ? t2 : t1).state = 2;
    }
}

void CProcessImage::TrackTwo(Pt P, Pt Q)
{
    PenTrack& t1 = m_track[0];
    PenTrack& t2 = m_track[1];
    const int s1 = t1.state, s2 = t2.state;
    if (s1 == 0 && s2 == 0) {
        Start(t1, P);
        Start(t2, Q);
    } else if (s1 == 1 && s2 == 0) {
        // Q nearer t1's prediction: t1 takes Q, and t2 starts at P with Q as its previous point,
        // so Ahead(t2) is 2P - Q.
        Pt p = Predict(t1);
        if (D(p, Q) < D(p, P)) {
            Advance(t1, Q);
            t2.px = Q.x;
            t2.py = Q.y;
            t2.cx = P.x;
            t2.cy = P.y;
            ++t2.count;
            t2.state = 1;
        } else {
            Advance(t1, P);
            Advance(t2, Q);
        }
    } else if (s1 == 0 && s2 == 1) {
        Pt p = Predict(t2);
        // t2 keeps the point nearer its prediction, P on a tie, and t1 takes the other.
        const bool swap = D(p, Q) >= D(p, P);
        Advance(t2, swap ? P : Q);
        Advance(t1, swap ? Q : P);
    } else if (s1 == 1 && s2 == 1) {
        Pt p = Predict(t1);
        // t1 takes the point nearer its prediction, P on a tie, and t2 takes the other.
        const bool swap = D(p, Q) < D(p, P);
        Advance(t1, swap ? Q : P);
        Advance(t2, swap ? P : Q);
    }
}
