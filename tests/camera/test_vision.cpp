// The camera board's vision in process: conversions, the start-up sequence,
// spots, pens and centres, light patterns and lifts, the two-pen tracker,
// the background relearn and the sample ring.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "VisionFixture.h"

using zt::sim::CamPicture;
using zt::sim::CamSequence;
using zt::sim::RenderYuyv;

namespace {

// ------------------------------------------------------------ conversions

struct ConvCase {
    uint8_t yuyv[4];
    uint8_t rgb[6];
};

TEST(CameraConversion, YuyvToRgbTable)
{
    // Each YUYV pair gives two pixels that share U and V. In the last case U' = -128 and V' = 127,
    // so R = Y + (381 >> 1) = Y + 190, G = Y - ((-384 + 762) >> 3) = Y - 47 and B = Y + (-16512 >>
    // 6) = Y - 258. After clamping, Y = 0 gives 190, 0, 0 and Y = 255 gives 255, 208, 0.
    const ConvCase cases[] = {
        {{100, 128, 200, 128}, {100, 100, 100, 200, 200, 200}},
        // U' = 127: G = 100 - (381 >> 3), B = 100 + (16383 >> 6) clamped.
        {{100, 255, 100, 128}, {100, 53, 255, 100, 53, 255}},
        // V' = -128: R below 0 clamped, G raised by the arithmetic shift.
        {{100, 128, 100, 0}, {0, 196, 100, 0, 196, 100}},
        {{0, 0, 255, 255}, {190, 0, 0, 255, 208, 0}},
    };
    for (const ConvCase& c : cases) {
        uint8_t out[6];
        ZTYuyvToRGB(c.yuyv, 2, 1, out);
        EXPECT_EQ(0, memcmp(out, c.rgb, 6))
            << (int)c.yuyv[0] << " " << (int)c.yuyv[1] << " " << (int)c.yuyv[2] << " "
            << (int)c.yuyv[3] << " -> " << (int)out[0] << " " << (int)out[1] << " "
            << (int)out[2] << " " << (int)out[3] << " " << (int)out[4] << " " << (int)out[5];
    }
}

// This is the reference the frames are checked against: R = Y + 3V'/2, G = Y - (3U' + 6V')/8 and B
// = Y + 129U'/64, using arithmetic right shifts, each clamped to 0..255.
int FormulaChannel(int y, int u, int v, int ch)
{
    const int U = u - 128, V = v - 128;
    const int c = ch == 0 ? y + ((3 * V) >> 1)
                          : (ch == 1 ? y - ((3 * U + 6 * V) >> 3) : y + ((129 * U) >> 6));
    return c < 0 ? 0 : (c > 255 ? 255 : c);
}

// Frames whose widths run the conversion's wide path and its tail, against
// the formula written out: every U and V with the extreme Y values, and
// random bytes.
TEST(CameraConversion, FramesAgainstTheFormula)
{
    std::vector<uint8_t> every;
    for (int u = 0; u < 256; ++u)
        for (int v = 0; v < 256; ++v)
            every.insert(every.end(), {0, (uint8_t)u, 255, (uint8_t)v});
    std::vector<uint8_t> random(320 * 240 * 2 + 12);
    uint32_t seed = 12345;
    for (uint8_t& b : random)
        b = (uint8_t)((seed = seed * 1103515245 + 12345) >> 16);
    const struct {
        const std::vector<uint8_t>* in;
        int width, height;
    } frames[] = {{&every, 512, 128}, {&random, 320, 240}, {&random, 326, 1}, {&random, 14, 3}};
    for (const auto& f : frames) {
        SCOPED_TRACE(std::to_string(f.width) + " x " + std::to_string(f.height));
        // Three spare bytes of 0xEE follow the picture, and the first of them must be left as it
        // is.
        std::vector<uint8_t> out((size_t)f.width * f.height * 3 + 3, 0xEE);
        ZTYuyvToRGB(f.in->data(), f.width, f.height, out.data());
        const uint8_t* p = f.in->data();
        // Each 4-byte group Y0 U Y1 V gives 6 output bytes, with pixel k taking its Y from byte
        // 2k.
        for (int i = 0; i < f.width * f.height / 2; ++i, p += 4) {
            for (int k = 0; k < 2; ++k)
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(FormulaChannel(p[2 * k], p[1], p[3], ch), out[6 * i + 3 * k + ch])
                        << "pair " << i;
        }
        EXPECT_EQ(0xEE, out[(size_t)f.width * f.height * 3]) << "nothing past the picture";
    }
}

TEST(CameraConversion, GreyAndWholeFrame)
{
    const uint8_t in[8] = {100, 7, 200, 9, 1, 2, 3, 4};
    uint8_t out[12];
    memset(out, 0xAA, sizeof out);
    // Grey copies each pixel's Y into all three channels and ignores the chroma bytes 7, 9, 2 and
    // 4.
    ZTYuyvToGrey(in, 4, 1, out);
    const uint8_t want[12] = {100, 100, 100, 200, 200, 200, 1, 1, 1, 3, 3, 3};
    EXPECT_EQ(0, memcmp(out, want, 12));

    // A whole frame writes exactly 320 x 240 x 3 bytes.
    std::vector<uint8_t> rgb(230400 + 16, 0xEE);
    ZTYuyvToRGB(RenderYuyv(CamPicture()).data(), 320, 240, rgb.data());
    EXPECT_EQ(4, rgb[0]);
    EXPECT_EQ(4, rgb[230399]);
    EXPECT_EQ(0xEE, rgb[230400]);
}

TEST(CameraExposure, ValuesAndMean)
{
    // -7 gives half of -6's 156 and -14 gives 0, while 1000 gives INT_MAX rather than an
    // overflowed number.
    EXPECT_EQ(156, CProcessImage::ExposureValue(-6));
    EXPECT_EQ(78, CProcessImage::ExposureValue(-7));
    EXPECT_EQ(0, CProcessImage::ExposureValue(-14));
    EXPECT_EQ(INT_MAX, CProcessImage::ExposureValue(1000));
    std::vector<uint8_t> rgb(230400);
    CamPicture p;
    p.dark = 8;
    ZTYuyvToRGB(RenderYuyv(p).data(), 320, 240, rgb.data());
    EXPECT_EQ(28, CProcessImage::MeanBrightness(rgb.data()));
    p.dark = 9;
    ZTYuyvToRGB(RenderYuyv(p).data(), 320, 240, rgb.data());
    EXPECT_EQ(31, CProcessImage::MeanBrightness(rgb.data()));
}

// ------------------------------------------------------- start-up sequence

CamPicture Level(int y)
{
    CamPicture p;
    p.dark = y;
    return p;
}

TEST(CameraStartup, ControlAndExposureWritesPerFrame)
{
    // Bright (mean 49) until the exposure is at most 78.
    FakeCamera cam([](int, int exposure) { return RenderYuyv(Level(exposure > 78 ? 14 : 4)); });
    std::unique_ptr<CProcessImage, ProcessDeleter> proc(new CProcessImage(&cam));
    proc->SetSettings(CamSettings());
    // 81 steps and the six of the one darkening round.
    for (int i = 0; i < 88; ++i)
        proc->RunPass();
    // Brightness, contrast and gain go out together on frame 2, and the first exposure, 156, on
    // frame 5. The darkening writes halve it to 78 on frame 11 and to 39 on frame 26, and the
    // settings end with nExposure -8.
    const std::vector<ControlWrite> want = {
        {2, CAMCTRL_BRIGHTNESS, 60}, {2, CAMCTRL_CONTRAST, 85}, {2, CAMCTRL_GAIN, 100},
        {5, CAMCTRL_EXPOSURE, 156},  {11, CAMCTRL_EXPOSURE, 78}, {26, CAMCTRL_EXPOSURE, 39},
    };
    EXPECT_EQ(want, cam.m_writes);
    EXPECT_EQ(-8, proc->Settings().nExposure);
    EXPECT_GT(proc->Step(), 80) << "frames are processed after the sequence";
}

struct BrightCase {
    const char* name;
    int min, max;  // exposure control range
};

TEST(CameraStartup, PictureThatCannotGetDarkEndsTheLoop)
{
    // A picture at level 40 stays bright whatever the exposure. Whether the exposure can go no
    // lower, starts high or has no range at all, the darkening must give up, and the sequence must
    // pass step 80 within 6 passes per allowed round plus 100.
    const BrightCase cases[] = {
        {"exposure down to its minimum", 1, 10000},
        {"high minimum", 100, 10000},
        {"exposure control missing", 0, 0},
    };
    for (const BrightCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCamera cam([](int, int) { return RenderYuyv(Level(40)); });
        cam.m_min[CAMCTRL_EXPOSURE] = c.min;
        cam.m_max[CAMCTRL_EXPOSURE] = c.max;
        std::unique_ptr<CProcessImage, ProcessDeleter> proc(new CProcessImage(&cam));
        proc->SetSettings(CamSettings());
        int passes = 0;
        while (proc->Step() <= 80 && passes < 1000) {
            proc->RunPass();
            ++passes;
        }
        EXPECT_GT(proc->Step(), 80) << "the sequence must go on with a bright picture";
        EXPECT_LE(passes, 6 * CProcessImage::kMaxDarkRounds + 100);
    }
}

TEST(CameraStartup, CameraOpenedAgainIsSetUpAgain)
{
    FakeCamera cam{CamSequence(CamPicture())};
    std::unique_ptr<CProcessImage, ProcessDeleter> proc(new CProcessImage(&cam));
    proc->SetSettings(CamSettings());
    for (int i = 0; i < 90; ++i)
        proc->RunPass();
    ASSERT_GT(proc->Step(), 80);
    cam.m_writes.clear();
    // A new generation tells the processor that the camera was opened again. Within four passes it
    // writes brightness, contrast and gain again, brightness first.
    cam.m_gen++;
    for (int i = 0; i < 4; ++i)
        proc->RunPass();
    ASSERT_EQ(3u, cam.m_writes.size()) << "brightness, contrast and gain written again";
    EXPECT_EQ(CAMCTRL_BRIGHTNESS, cam.m_writes[0].index);
}

TEST(CameraStartup, StoppedCameraOnlyWaits)
{
    FakeCamera cam{CamSequence(CamPicture())};
    // WaitFrame returns false, so no pass advances the step or writes a control.
    cam.m_bStopped = true;
    std::unique_ptr<CProcessImage, ProcessDeleter> proc(new CProcessImage(&cam));
    for (int i = 0; i < 10; ++i)
        proc->RunPass();
    EXPECT_EQ(0, proc->Step());
    EXPECT_TRUE(cam.m_writes.empty());
}

// ------------------------------------------------------------ spots, pens

using Vision = VisionFixture;

struct SpotCase {
    const char* name;
    std::vector<zt::sim::CamSpot> spots;
    int pens;  // pens in the sample; -1 no sample at all
    PenSample want;
};

TEST_F(Vision, SpotClassificationTable)
{
    // A 5 x 5 spot at (100, 50) has its centre at (102, 52), reported in tenths as 1020, 520 with
    // state 1. A 5 x 9 spot spans rows 50..58 with centre 54, hence 540. Spots at (58, 58) and
    // (198, 148) give 600, 600 and 2000, 1500. Spots that are too small, too narrow, too large or
    // too dim give no sample, and a third pen or a large area is left out of the sample.
    const SpotCase cases[] = {
        {"5 x 5 is a pen at its centre", {{100, 50, 5, 5, 255}}, 1, {1020, 520, 1, 0, 0, 0}},
        {"5 x 9 is square enough", {{100, 50, 5, 9, 255}}, 1, {1020, 540, 1, 0, 0, 0}},
        {"2 x 2 is too small", {{100, 50, 2, 2, 255}}, -1, {}},
        {"4 x 12 is not square", {{100, 50, 4, 12, 255}}, -1, {}},
        {"5 x 10 is not square", {{100, 50, 5, 10, 255}}, -1, {}},
        {"21 x 21 is too large for a pen", {{100, 50, 21, 21, 255}}, -1, {}},
        {"30 x 30 is a large area", {{100, 50, 30, 30, 255}}, -1, {}},
        {"dim spot is not lit", {{100, 50, 5, 5, 120}}, -1, {}},
        {"two pens", {{58, 58, 5, 5, 255}, {198, 148, 5, 5, 255}}, 2, {600, 600, 1, 2000, 1500, 1}},
        {"a third pen is ignored",
         {{58, 58, 5, 5, 255}, {198, 148, 5, 5, 255}, {98, 198, 5, 5, 255}},
         2,
         {600, 600, 1, 2000, 1500, 1}},
        {"a large area beside a pen", {{10, 10, 30, 30, 255}, {198, 148, 5, 5, 255}}, 1,
         {2000, 1500, 1, 0, 0, 0}},
    };
    for (const SpotCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        CamPicture pic;
        pic.spots = c.spots;
        Show(pic);
        auto got = Drain();
        if (c.pens < 0) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(1u, got.size());
        // memcmp compares all six fields of the sample: x1, y1 and s1 of the first track, then x2,
        // y2 and s2.
        EXPECT_EQ(0, memcmp(&c.want, &got[0], sizeof(PenSample)))
            << got[0].x1 << "," << got[0].y1 << " s" << got[0].s1 << "  " << got[0].x2 << ","
            << got[0].y2 << " s" << got[0].s2;
    }
}

TEST_F(Vision, CentreToATenthOfAPixel)
{
    // On a black background: the weights are the spot's alone.
    LearnBackground(Level(0));
    // A 6 x 5 spot spans x 100..105, whose middle, 102.5, gives 1025.
    CamPicture pic = Level(0);
    pic.spots = {{100, 50, 6, 5, 255}};
    Show(pic);
    auto got = Drain();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(1025, got[0].x1);
    EXPECT_EQ(520, got[0].y1);

    // A dim column beside the spot (not lit itself) pulls the centre:
    // (765 x 5 x 510 + 255 x 5 x 105) / (765 x 25 + 255 x 5) = 102.1875.
    SetUp();
    LearnBackground(Level(0));
    pic.spots = {{100, 50, 5, 5, 255}, {105, 50, 1, 5, 85}};
    Show(pic);
    got = Drain();
    ASSERT_EQ(1u, got.size());
    // The 102.1875 above is 1021.875 tenths, reported as 1022.
    EXPECT_EQ(1022, got[0].x1);
}

TEST_F(Vision, ThinAreaAtTheCornerKeepsTheWindowInThePicture)
{
    // The arguments run right, left, top, bottom, as the empty area further down shows. This is a
    // 5 x 5 area in the picture's last corner, and its search window must stay inside the 320 x
    // 240 picture.
    m_proc->SetArea(320, 315, 235, 240);
    CamPicture pic;
    pic.spots = {{315, 235, 5, 5, 255}};
    Show(pic);
    auto got = Drain();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(1, got[0].s1);
    EXPECT_GE(got[0].x1, 3150);
    EXPECT_LE(got[0].x1, 3190);
    EXPECT_GE(got[0].y1, 2350);
    EXPECT_LE(got[0].y1, 2390);
}

TEST_F(Vision, AreaIsHeldToThePicture)
{
    CamPicture corner;
    corner.spots = {{0, 0, 5, 5, 255}};
    // Right 1000 and bottom 9999 lie past the picture, and left -50 and top -5 lie before it. Held
    // to the picture, the area becomes all of it, so a pen in the corner is seen.
    m_proc->SetArea(1000, -50, -5, 9999);
    Show(corner);
    EXPECT_EQ(1u, Drain().size()) << "an area past the edges searches the whole picture";

    // The area is columns 50..100: the pen at x 200 stays outside it for twelve frames, and the
    // pen at x 70 is inside.
    m_proc->SetArea(100, 50, 0, 240);
    Show(PenPicture({{200, 100}}), 12);
    for (const PenSample& p : Drain())
        EXPECT_NE(PEN_DOWN, p.s1) << "a pen outside the area is not seen";
    Show(PenPicture({{70, 100}}));
    EXPECT_EQ(1u, Drain().size());

    m_proc->SetArea(10, 20, 100, 50);  // empty: right of left, bottom above top
    Show(PenPicture({{15, 70}}));
    EXPECT_TRUE(m_proc->Spots().empty());
}

TEST_F(Vision, SpotWithoutBrightnessGetsItsRectangleCentre)
{
    CamSettings s;
    // Negative thresholds count every pixel as lit, and a black picture gives no weight to
    // average. The 5 x 5 area therefore becomes one spot centred on its rectangle, (102, 52), or
    // 1020, 520.
    s.nNewV = -1;
    s.nBkUpV = -1;  // every pixel lit, even black ones
    m_proc->SetSettings(s);
    LearnBackground(Level(0));
    m_proc->SetArea(105, 100, 50, 55);
    Show(Level(0));
    auto got = Drain();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(1020, got[0].x1);
    EXPECT_EQ(520, got[0].y1);
}

TEST_F(Vision, NoisyPictureKeepsABoundedSpotList)
{
    CamPicture pic;
    // One lit pixel every 10 in each direction gives 24 rows of 32. The spot list stops at
    // kMaxSpots, and single pixels make no pen.
    for (int y = 0; y < 240; y += 10)
        for (int x = 0; x < 320; x += 10)
            pic.spots.push_back({x, y, 1, 1, 255});  // 768 isolated lit pixels
    Show(pic);
    EXPECT_EQ((size_t)CProcessImage::kMaxSpots, m_proc->Spots().size());
    EXPECT_TRUE(Drain().empty());
    CamPicture noise;
    noise.noise = 3000;
    Show(noise);
    EXPECT_LE(m_proc->Spots().size(), (size_t)CProcessImage::kMaxSpots);
}

// ------------------------------------------------- light patterns, lifts

struct BlinkCase {
    const char* name;
    std::vector<int> periods;  // on, off, on, ... frame counts
    int keyMax;
    int wantState;  // 8, 9 or 0 for no button
};

TEST_F(Vision, ButtonLightPatterns)
{
    // Periods alternate lit and dark, starting lit. Pattern A has a gap twice its other periods (8
    // after 4s) and B four times (12 after 3s). The 40-frame gap of the long B fits a key maximum
    // of 41 but not 38, and a gap of 18 for A is too long although its ratios fit.
    const BlinkCase cases[] = {
        {"pattern A: ratios 2", {4, 4, 4, 8, 4}, 38, PEN_KEY_A},
        {"pattern B: ratios 4", {3, 3, 3, 12, 3}, 38, PEN_KEY_B},
        {"pattern B with long periods", {10, 10, 10, 40, 10}, 41, PEN_KEY_B},
        {"gap too long for the button", {10, 10, 10, 40, 10}, 38, 0},
        {"ratios fit neither", {4, 4, 4, 4, 4}, 38, 0},
        {"A's ratios with a gap above 16", {9, 9, 9, 18, 9}, 38, 0},
    };
    for (const BlinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        CamSettings s;
        s.nKeyMax = c.keyMax;
        m_proc->SetSettings(s);
        bool on = true;
        for (int n : c.periods) {
            if (on)
                Show(PenPicture({{100, 100}}), n);
            else
                ShowDark(n);
            on = !on;
        }
        ShowDark(1);
        int a = 0, b = 0;
        for (const PenSample& p : Drain()) {
            // A button shows as a sample with both states equal to the button's state. Exactly one
            // such sample is expected for the matching pattern and none otherwise.
            a += p.s1 == PEN_KEY_A && p.s2 == PEN_KEY_A;
            b += p.s1 == PEN_KEY_B && p.s2 == PEN_KEY_B;
        }
        EXPECT_EQ(c.wantState == PEN_KEY_A ? 1 : 0, a);
        EXPECT_EQ(c.wantState == PEN_KEY_B ? 1 : 0, b);
    }
}

TEST_F(Vision, PenLiftAfterThreeDarkFrames)
{
    Show(PenPicture({{100, 100}}), 5);
    // Two dark frames are not yet a lift, so only the five lit samples come out, each with state
    // 1.
    ShowDark(2);
    auto got = Drain();
    ASSERT_EQ(5u, got.size());
    for (const PenSample& p : got)
        EXPECT_EQ(1, p.s1);
    ShowDark(1);
    got = Drain();
    ASSERT_EQ(1u, got.size()) << "the lift marker";
    EXPECT_EQ(PEN_LIFTED, got[0].s1);
    // The lift marker keeps the last position, x 100 or 1000 in tenths, and leaves the second
    // track at PEN_NONE.
    EXPECT_EQ(1000, got[0].x1);
    EXPECT_EQ(PEN_NONE, got[0].s2);
    ShowDark(20);
    EXPECT_TRUE(Drain().empty()) << "a lift is reported once";
}

TEST_F(Vision, ShortFlashIsLiftedAfterElevenDarkFrames)
{
    // A pen lit for only two frames goes ten dark frames without a lift, and the eleventh reports
    // it.
    Show(PenPicture({{100, 100}}), 2);
    ShowDark(10);
    EXPECT_EQ(2u, Drain().size());
    ShowDark(1);
    auto got = Drain();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(PEN_LIFTED, got[0].s1);
}

// --------------------------------------------------------- two-pen tracker

struct TrackCase {
    const char* name;
    std::vector<std::vector<std::pair<int, int>>> frames;  // pen centres per frame
    PenSample want;  // sample of the last frame
};

TEST_F(Vision, TwoPenTrackerTable)
{
    // Centres are in tenths of a pixel, so (60, 100) is 600, 1000. As the case names show, state 1
    // is a pen down, 2 a lifted track and 0 a track left empty after its lift. In the far-jump
    // case the pen at (250, 200) is far from (62, 100), so the first track keeps 620, 1000 and the
    // second starts at 2500, 2000.
    const TrackCase cases[] = {
        {"pens keep their tracks when the scan order changes",
         {{{60, 100}, {200, 100}}, {{62, 120}, {198, 90}}},
         {620, 1200, 1, 1980, 900, 1}},
        {"a far jump of the only pen starts the second track",
         {{{60, 100}}, {{62, 100}}, {{250, 200}}},
         {620, 1000, 1, 2500, 2000, 1}},
        {"a near pen continues the first track", {{{60, 100}}, {{62, 100}}, {{64, 100}}},
         {640, 1000, 1, 0, 0, 0}},
        {"both pens gone: both lifted by the third dark frame",
         {{{60, 100}, {200, 100}}, {{60, 100}, {200, 100}}, {{60, 100}, {200, 100}}, {}, {}, {}},
         {600, 1000, 2, 2000, 1000, 2}},
        {"one of two pens gone: the nearer track goes on",
         {{{60, 100}, {200, 100}}, {{61, 100}, {201, 100}}, {{202, 100}}},
         {610, 1000, 2, 2020, 1000, 1}},
        {"second pen joins a first one",
         {{{60, 100}}, {{61, 100}, {200, 150}}},
         {610, 1000, 1, 2000, 1500, 1}},
        {"a second pen found first in the picture gets the second track",
         {{{100, 100}}, {{200, 50}, {100, 101}}},
         {1000, 1010, 1, 2000, 500, 1}},
        {"the pen left after a lift continues the second track",
         {{{60, 100}, {200, 100}}, {{61, 100}, {201, 100}}, {{202, 100}}, {{204, 100}}},
         {610, 1000, 0, 2040, 1000, 1}},
        {"a far pen after a lift takes the first track and lifts the second",
         {{{60, 100}, {200, 100}}, {{61, 100}, {201, 100}}, {{202, 100}}, {{204, 100}}, {{60, 200}}},
         {600, 2000, 1, 2040, 1000, 2}},
    };
    for (const TrackCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::vector<PenSample> got;
        for (const auto& f : c.frames) {
            Show(PenPicture(f));
            auto s = Drain();
            got.insert(got.end(), s.begin(), s.end());
        }
        ASSERT_FALSE(got.empty());
        const PenSample& last = got.back();
        EXPECT_EQ(0, memcmp(&c.want, &last, sizeof last))
            << last.x1 << "," << last.y1 << " s" << last.s1 << "  " << last.x2 << "," << last.y2
            << " s" << last.s2;
    }
}

// ------------------------------------------------- background, the ring

TEST(CameraBackground, LargeAreaStillFor41FramesRelearns)
{
    bool large = false;
    CamPicture area;
    area.spots = {{100, 100, 30, 30, 255}};
    // The area stays in place while large is set. After the start-up sequence it is held for 40
    // passes, counted by StillCount, and the 41st pass sends the processor back to step 4 to learn
    // the background again.
    const auto dark = RenderYuyv(CamPicture()), lit = RenderYuyv(area);
    FakeCamera cam([&](int, int) { return large ? lit : dark; });
    std::unique_ptr<CProcessImage, ProcessDeleter> proc(new CProcessImage(&cam));
    proc->SetSettings(CamSettings());
    while (proc->Step() <= 80)
        proc->RunPass();
    large = true;
    for (int i = 0; i < 40; ++i)
        proc->RunPass();
    EXPECT_GT(proc->Step(), 80);
    EXPECT_EQ(40, proc->StillCount());
    proc->RunPass();
    EXPECT_EQ(4, proc->Step()) << "background learning starts again";
}

TEST_F(Vision, MovingLargeAreaIsNotStill)
{
    for (int i = 0; i < 60; ++i) {
        CamPicture p;
        // The area moves 40 pixels every frame, so its still count stays at 30 or less over 60
        // frames.
        p.spots = {{10 + (i % 2) * 40, 100, 30, 30, 255}};
        Show(p);
    }
    EXPECT_LE(m_proc->StillCount(), 30);
}

TEST_F(Vision, FullRingDropsTheOldest)
{
    for (int i = 0; i < 150; ++i)
        Show(PenPicture({{20 + i, 100}}));
    auto got = Drain();
    ASSERT_EQ((size_t)CProcessImage::kRing, got.size());
    EXPECT_EQ(700, got.front().x1) << "the 50 oldest samples were dropped";
    EXPECT_EQ(1690, got.back().x1);
    for (const PenSample& p : got)
        EXPECT_EQ(1, p.s1);
}

} // namespace

// ------------------------------------------------------------- the thread

// Tells the test when the detached thread's body has returned: the object
// deletes itself right after, and the camera is no longer used.
class ObservedProcess : public CProcessImage {
public:
    // The flag belongs to the test, so it outlives the object that sets it.
    ObservedProcess(CCameraBase* cam, std::atomic<bool>* pEnded) : CProcessImage(cam), m_pEnded(pEnded) {}
    void OnExit() override { *m_pEnded = true; }

private:
    std::atomic<bool>* m_pEnded;
};

TEST(CameraThread, RunsUntilAskedToEndAndHandsSamplesToAnotherThread)
{
    // The pen at (102, 52) appears only from frame 150 on.
    const auto dark = RenderYuyv(CamPicture()), pen = RenderYuyv(PenPicture({{102, 52}}));
    // The camera is the thread's alone from the start until its body returned.
    FakeCamera cam([&](int n, int) { return n < 150 ? dark : pen; });
    std::atomic<bool> ended{false};
    auto* proc = new ObservedProcess(&cam, &ended);
    // Posted once the thread object is gone: only then may the camera go.
    auto gone = std::make_shared<wxSemaphore>(0, 1);
    // The semaphore is shared, so it still exists when the thread object that posts it is gone.
    proc->SetExitSignal(gone);
    ASSERT_EQ(wxTHREAD_NO_ERROR, proc->Create());
    ASSERT_EQ(wxTHREAD_NO_ERROR, proc->Run());
    PenSample s{};
    bool got = false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!got && std::chrono::steady_clock::now() < end) {
        // GetPoints is called from the test's thread while the vision thread fills the ring.
        // Polling ends at the first PEN_DOWN sample or after 30 s.
        got = proc->GetPoints(&s) && s.s1 == PEN_DOWN;
        if (!got)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(got);
    EXPECT_EQ(1020, s.x1);
    EXPECT_EQ(520, s.y1);
    // Delete asks the detached thread to end; the object deletes itself afterwards, so proc is not
    // used again.
    proc->Delete();
    end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ended && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(ended) << "the thread ends when asked";
    // The camera is destroyed at the end of this scope, which is allowed only after the semaphore
    // reports the thread object gone.
    EXPECT_EQ(wxSEMA_NO_ERROR, gone->WaitTimeout(30000));
}
