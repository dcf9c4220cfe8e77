// The camera board's worker over scripted pen samples: the pointer, the
// pens' buttons, split mode, side-key and screen calibration and the
// search area, the run loop and a camera that stops with a pen down.
#include <gtest/gtest.h>
#include <wx/utils.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BoardFixture.h"
#include "Pointer/Conversion.h"
#include "Pointer/OrientProcess.h"
#include "Work/LT/ZTBoardWorkLT.h"

namespace {

using zt::EventLog;

// A camera device that records the search areas it is given.
class AreaBoard : public zt::ScriptedBoard {
public:
    // The empty script means the board has no scripted data of its own; the log is kept so the
    // search areas land in the same event list as the pointer events.
    AreaBoard(EventLog& log, const DeviceInfo& info) : ScriptedBoard(log, {}, info), m_log(log) {}
    // Logs the arguments in the order they arrive, so "area 320 0 0 240" reads as r=320, l=0, t=0,
    // b=240.
    void SetArea(int r, int l, int t, int b) override
    {
        m_log.Add("area " + std::to_string(r) + " " + std::to_string(l) + " " + std::to_string(t) + " " +
                  std::to_string(b));
    }

private:
    EventLog& m_log;
};

DeviceInfo CameraInfo()
{
    // Static so that the pointer stored in pDevPath still points at live storage after this
    // function returns; a local array would leave it dangling.
    static char path[] = "/dev/video0";
    DeviceInfo info;
    info.nDevType = DEVTYPE_CAMERA;
    info.nBoardType = 17;
    info.pDevPath = path;
    return info;
}

// The peer's pointer as the dual-screen link carries it.
const char* const kPeerDown = "point 0 ";
// The tests match these as prefixes with rfind(p, 0) == 0, so any coordinates after the space are
// ignored.
const char* const kPeerUp = "point 2 ";

// Formats a screen point exactly as the host logs a pointer move, so expected and logged events
// compare as strings.
std::string Move(const int s[2])
{
    return "move " + std::to_string(s[0]) + " " + std::to_string(s[1]);
}

// The worker driven sample by sample on the test's thread.
class LtWorker : public zt::BoardFixture {
protected:
    // Both pointers start null, so a test that never calls Make still tears down without effect
    // from these deletes.
    void TearDown() override
    {
        delete m_lt;
        delete m_conv;
        BoardFixture::TearDown();
    }

    // The shipped settings with a calibration of the camera: the screen's
    // target points seen at these camera points (tenths of a pixel).
    std::string Calibrated()
    {
        std::string cfg = ShippedConfig();
        // Only the coordinate element after the worker's section opens is changed; other sections
        // keep their own calibration.
        size_t at = cfg.find("<ZTBoardWorkLT>");
        size_t c = cfg.find("<coordinate", at);
        // The length runs from the element's start up to and including "/>", so the whole element
        // is swapped for the four-point calibration.
        cfg.replace(c, cfg.find("/>", c) + 2 - c,
                    "<coordinate dotNum=\"4\" dot0=\"(400.0,300.0)\" dot1=\"(400.0,2100.0)\" "
                    "dot2=\"(2800.0,300.0)\" dot3=\"(2800.0,2100.0)\"/>");
        return cfg;
    }

    // Pass false when the test has already written its own edited settings, so they are not
    // overwritten with the plain calibrated ones.
    void Make(bool bWrite = true)
    {
        if (bWrite)
            WriteConfig(Calibrated());
        m_lt = new CZTBoardWorkLT();
        // ASSERT_TRUE inside a helper returns only from Make; the calling test goes on with a
        // worker whose InitWork failed.
        ASSERT_TRUE(m_lt->InitWork(new AreaBoard(m_log, CameraInfo())));
        // A separate conversion over the same section, used to predict the screen points the
        // worker should produce.
        m_conv = CreateConversion("ZTBoardWorkLT", "coordinate");
        InitConversion(m_conv);
    }

    void Sample(int x1, int y1, int s1, int x2 = 0, int y2 = 0, int s2 = 0)
    {
        PenSample s{x1, y1, s1, x2, y2, s2};
        // The byte count passed is the size of one whole sample.
        Read(&s, (int)sizeof s);
    }
    // A null sample leaves the worker's buffer untouched, so n alone decides what OnSample sees;
    // the stop tests pass 0 and -1 this way.
    void Read(const PenSample* s, int n)
    {
        if (s)
            memcpy(m_lt->m_pData, s, sizeof *s);
        // Serialised runs OnSample as the worker's own loop would, so the worker's state is not
        // touched concurrently.
        m_lt->Serialised([&] { m_lt->OnSample(n); });
    }
    bool Mode(int cmd, int value)
    {
        bool r = false;
        m_lt->Serialised([&] { r = m_lt->SetWorkMode(cmd, value); });
        return r;
    }

    // Where the worker's own calibration puts a camera point.
    void Screen(int x, int y, int s[2])
    {
        BoardPoint bp;
        bp.x = x, bp.y = y;
        ASSERT_TRUE(m_conv->ConvertPoint(&bp, s));
    }
    // A camera X on row y whose screen X is exactly X.
    int CameraXFor(int X, int y)
    {
        // Scans every camera X from 0 to 3200 on the row and returns the first that converts to
        // exactly X; when none does, the test fails and 0 is returned.
        for (int x = 0; x <= 3200; ++x) {
            int s[2];
            BoardPoint bp;
            bp.x = x, bp.y = y;
            if (m_conv->ConvertPoint(&bp, s) && s[0] == X)
                return x;
        }
        ADD_FAILURE() << "no camera X for screen X " << X;
        return 0;
    }
    std::vector<std::string> Out(size_t from)
    {
        // Keeps only pointer, link and send events from index from on, so area and post events do
        // not disturb the comparisons.
        return Events(from, {"move", "press", "release", "point", "send"});
    }

    CZTBoardWorkLT* m_lt = nullptr;
    CConversionBase* m_conv = nullptr;
};

TEST_F(LtWorker, OnePenPressesDragsAndLifts)
{
    Make();
    int a[2], b[2];
    Screen(1600, 1200, a);
    Screen(1700, 1250, b);
    size_t m = Mark();
    Sample(1600, 1200, PEN_DOWN);
    Sample(1700, 1250, PEN_DOWN);
    Sample(1700, 1250, PEN_LIFTED);
    std::vector<std::string> out = Out(m);
    // The drag goes through the pointer's smoothing: towards b, not onto it.
    ASSERT_EQ(4u, out.size());
    EXPECT_EQ(Move(a), out[0]);
    EXPECT_EQ("press 1", out[1]);
    int x = 0, y = 0;
    ASSERT_EQ(2, sscanf(out[2].c_str(), "move %d %d", &x, &y));
    // Strictly past a in X but not beyond b: the smoothed move has started towards b without
    // necessarily reaching it.
    EXPECT_TRUE(x > a[0] && x <= b[0] && y >= a[1] && y <= b[1]) << out[2];
    EXPECT_EQ("release 1", out[3]);
}

TEST_F(LtWorker, TwoPensOutsideTheDualModesDriveOnePointerAtTheirMidpoint)
{
    Make();
    int mid[2];
    // The midpoint of the two pens: ((1000+2000)/2, (800+1200)/2) = (1500, 1000).
    Screen(1500, 1000, mid);
    size_t m = Mark();
    Sample(1000, 800, PEN_DOWN, 2000, 1200, PEN_DOWN);
    EXPECT_EQ((std::vector<std::string>{Move(mid), "press 1"}), Out(m));
}

TEST_F(LtWorker, APositionOffTheGridMovesNothing)
{
    Make();
    size_t m = Mark();
    // Far outside the calibrated camera range, so no screen point comes out and nothing is sent.
    Sample(90000, 1200, PEN_DOWN);
    EXPECT_TRUE(Out(m).empty());
}

TEST_F(LtWorker, ButtonsWithoutConfigurationAreTheDefaultWordsAndFrontClicks)
{
    std::string cfg = Calibrated();
    size_t at = cfg.find("<ZTBoardWorkLT>");
    ASSERT_NE(std::string::npos, at);
    size_t pen = cfg.find("<ETPANSET", at);
    // With the ETPANSET element gone, the worker falls back to the words checked below.
    cfg.erase(pen, cfg.find("/>", pen) + 2 - pen);
    WriteConfig(cfg);
    Make(false);
    EXPECT_EQ("elfc", m_lt->m_strFront);
    EXPECT_EQ("elbc", m_lt->m_strBack);

    size_t m = Mark();
    Sample(0, 0, PEN_KEY_A, 0, 0, PEN_KEY_A);
    // One click for a pattern, however often it is reported.
    Sample(0, 0, PEN_KEY_A, 0, 0, PEN_KEY_A);
    EXPECT_EQ((std::vector<std::string>{"send elfc", "press 1", "release 1"}), Out(m));
    // The latch stays set after the repeated pattern, which is why the second report sent nothing.
    EXPECT_TRUE(m_lt->m_bKeyDown1);

    // The back pattern runs its word and clicks nothing itself.
    Sample(0, 0, PEN_NONE);
    m = Mark();
    // Only the no-pen sample before it lets this pattern act; it sends its word and clicks
    // nothing.
    Sample(0, 0, PEN_KEY_B, 0, 0, PEN_KEY_B);
    EXPECT_TRUE(m_lt->m_bKeyDown1);
    EXPECT_EQ((std::vector<std::string>{"send elbc"}), Out(m));
}

TEST_F(LtWorker, SplitModeKeepsALonePenNearTheLineStill)
{
    Make();
    // 9999 is passed on to the link, as the "dualsock 9999" event in the commands test shows.
    ASSERT_TRUE(Mode(WM_DUAL_SPLIT, 9999));
    ASSERT_TRUE(Mode(WM_WORK_RECT_MID, 640));
    const int y = 1200;
    size_t m = Mark();
    // Screen X 635 lies five pixels from the line at 640: a lone pen there produces nothing, while
    // 630 below moves and presses.
    Sample(CameraXFor(635, y), y, PEN_DOWN);
    EXPECT_TRUE(Out(m).empty());

    const int x = CameraXFor(630, y);
    int s[2];
    Screen(x, y, s);
    m = Mark();
    Sample(x, y, PEN_DOWN);
    std::vector<std::string> out = Out(m);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(Move(s), out[0]);
    EXPECT_EQ("press 1", out[1]);
}

TEST_F(LtWorker, SplitModeWithNoPenDownReleasesBothPointers)
{
    Make();
    ASSERT_TRUE(Mode(WM_DUAL_SPLIT, 9999));
    ASSERT_TRUE(Mode(WM_WORK_RECT_MID, 960));
    Sample(400, 1200, PEN_DOWN, 2800, 1200, PEN_DOWN);
    std::vector<std::string> down = Out(0);
    ASSERT_NE(std::find(down.begin(), down.end(), "press 1"), down.end());
    size_t m = Mark();
    Sample(0, 0, PEN_NONE);
    std::vector<std::string> out = Out(m);
    EXPECT_NE(std::find(out.begin(), out.end(), "release 1"), out.end());
    bool peerUp = false;
    for (const std::string& e : out)
        peerUp = peerUp || e.rfind(kPeerUp, 0) == 0;
    EXPECT_TRUE(peerUp);
}

TEST_F(LtWorker, DualFullDrivesBothPointersAndReleasesALostPen)
{
    Make();
    ASSERT_TRUE(Mode(WM_DUAL_FULL, 9999));
    size_t m = Mark();
    Sample(400, 1200, PEN_DOWN, 2800, 1200, PEN_DOWN);
    Sample(410, 1200, PEN_DOWN, 2810, 1200, PEN_DOWN);
    std::vector<std::string> out = Out(m);
    EXPECT_NE(std::find(out.begin(), out.end(), "press 1"), out.end());
    bool peerDown = false;
    for (const std::string& e : out)
        peerDown = peerDown || e.rfind(kPeerDown, 0) == 0;
    EXPECT_TRUE(peerDown);
    m = Mark();
    Sample(0, 0, PEN_NONE, 0, 0, PEN_NONE);
    out = Out(m);
    EXPECT_NE(std::find(out.begin(), out.end(), "release 1"), out.end());
    // Losing both pens resets both pen ids to -1.
    EXPECT_EQ(-1, m_lt->m_iFirstId);
    EXPECT_EQ(-1, m_lt->m_iSecondId);
}

TEST_F(LtWorker, CalibrationSearchesTheWholePictureUntilItEnds)
{
    Make();
    size_t m = Mark();
    ASSERT_TRUE(Mode(WM_ORIENT, 4));
    // At the start of calibration the whole 320 by 240 picture is searched.
    EXPECT_EQ((std::vector<std::string>{"area 320 0 0 240"}), Events(m, {"area"}));

    // Each point is held for 40 samples and then lifted; after the fourth lift the state is
    // expected back at 0.
    const int pts[4][2] = {{800, 600}, {800, 1800}, {2400, 600}, {2400, 1800}};
    for (const auto& p : pts) {
        for (int i = 0; i < 40; ++i)
            Sample(p[0], p[1], PEN_DOWN);
        Sample(0, 0, PEN_NONE);
    }
    EXPECT_EQ(0, m_lt->m_state.load());
    std::vector<std::string> areas = Events(m, {"area"});
    ASSERT_EQ(2u, areas.size());
    int r, l, t, b;
    ASSERT_EQ(4, sscanf(areas[1].c_str(), "area %d %d %d %d", &r, &l, &t, &b));
    // The calibrated points and a margin around them, not the whole picture.
    EXPECT_TRUE(l <= 80 && r >= 240 && t <= 60 && b >= 180) << areas[1];
    // At least one side must be narrower than the whole picture.
    EXPECT_TRUE(l > 0 || r < 320 || t > 0 || b < 240) << areas[1];
}

TEST_F(LtWorker, EndOfCalibrationByCommandLimitsTheSearchAgain)
{
    Make();
    ASSERT_TRUE(Mode(WM_ORIENT, 4));
    size_t m = Mark();
    ASSERT_TRUE(Mode(WM_END_ORIENT, 0));
    std::array<int, 4> rc = m_conv->GetCameraRect();
    char want[64];
    // Expects the area in the same order as the four values of the conversion's camera rect.
    snprintf(want, sizeof want, "area %d %d %d %d", rc[0], rc[1], rc[2], rc[3]);
    EXPECT_EQ((std::vector<std::string>{want}), Events(m, {"area"}));
    EXPECT_EQ(0, m_lt->m_state.load());
}

TEST_F(LtWorker, DualModeCommandsAndTheSplitLine)
{
    Make();
    size_t m = Mark();
    EXPECT_TRUE(Mode(WM_DUAL_SPLIT, 9999));
    EXPECT_TRUE(Mode(WM_WORK_RECT_MID, 700));
    EXPECT_EQ(700, m_lt->m_iMid);
    EXPECT_TRUE(m_lt->m_bDualSplit);
    EXPECT_TRUE(Mode(WM_DUAL_OFF, 0));
    EXPECT_FALSE(m_lt->m_bDualSplit);
    EXPECT_FALSE(m_lt->m_bDualFull);
    EXPECT_EQ(-1, m_lt->m_iMid);
    EXPECT_EQ((std::vector<std::string>{"dualsock 9999", "stopdual"}), Events(m, {"dualsock", "stopdual"}));
    // Any value but 0 leaves a calibration running.
    EXPECT_TRUE(Mode(WM_ORIENT, 4));
    // A value of 1 leaves the state at 1 rather than ending the calibration.
    EXPECT_TRUE(Mode(WM_END_ORIENT, 1));
    EXPECT_EQ(1, m_lt->m_state.load());
}

TEST_F(LtWorker, APenOnASideKeyActsOncePerPressAndMovesNothing)
{
    // The keys are stored as screen points: key 2 where this calibration
    // puts the camera point (1600, 1200).
    WriteConfig(Calibrated());
    // Built before the worker exists, to find where this calibration puts the camera point (1600,
    // 1200) on the screen.
    std::unique_ptr<CConversionBase> conv(CreateConversion("ZTBoardWorkLT", "coordinate"));
    InitConversion(conv.get());
    BoardPoint bp;
    bp.x = 1600, bp.y = 1200;
    int k[2];
    ASSERT_TRUE(conv->ConvertPoint(&bp, k));
    // Two strips of keys 60 pixels apart, the second far to the right.
    std::string keys = "<HOTKEY";
    for (int i = 0; i < 28; ++i) {
        // Example: key 2 gets offset (2-2)*60 = 0 and so sits exactly on k; key 16 sits 1000
        // pixels to its right.
        const int x = k[0] + (i < 14 ? 0 : 1000), y = k[1] + (i % 14 - 2) * 60;
        keys += " key" + std::to_string(i) + "=\"(" + std::to_string(x) + ".000000," + std::to_string(y) +
                ".000000)\"";
    }
    keys += "/>";
    std::string cfg = Calibrated();
    size_t at = cfg.find("<ZTBoardWorkLT>");
    size_t h = cfg.find("<HOTKEY", at);
    cfg.replace(h, cfg.find("/>", h) + 2 - h, keys);
    const std::string off = "Enable_Soft_Sidekey=\"0\"";
    // Side keys are switched on here, otherwise the HOTKEY points would not be used.
    cfg.replace(cfg.find(off, at), off.size(), "Enable_Soft_Sidekey=\"1\"");
    WriteConfig(cfg);
    Make(false);
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        size_t m = Mark();
        Sample(1600, 1200, PEN_DOWN);
        // A two-unit drift stays on the key and must not turn into a pointer move.
        Sample(1602, 1201, PEN_DOWN);
        Sample(1602, 1201, PEN_LIFTED);
        EXPECT_TRUE(Events(m, {"move", "press", "release", "point"}).empty());
        // The key's timer is armed once per press, not once per sample.
        EXPECT_EQ((std::vector<std::string>{"post 3"}), Events(m, {"post"}));
    }
    // Off the key the pen is a pointer again.
    size_t m = Mark();
    // Far from every key, so this press must reach the pointer.
    Sample(2400, 1800, PEN_DOWN);
    EXPECT_EQ((std::vector<std::string>{"press 1"}), Events(m, {"press"}));
}

TEST_F(LtWorker, SideKeyCalibrationSkipsSamplesOffTheGrid)
{
    Make();
    ASSERT_TRUE(Mode(WM_SIDEKEY_ORIENT, 2));
    Sample(1600, 1200, PEN_DOWN);
    Sample(1600, 1200, PEN_DOWN);
    // Both on-grid samples are counted.
    EXPECT_EQ(2, m_lt->m_pOrient->m_nRecvCount.load());
    // No screen point: not stored, whatever the last converted one was.
    Sample(90000, 1200, PEN_DOWN);
    EXPECT_EQ(2, m_lt->m_pOrient->m_nRecvCount.load());
}

TEST_F(LtWorker, ACameraThatStopsWithAPenDownReleasesIt)
{
    Make();
    Sample(1600, 1200, PEN_DOWN);
    size_t m = Mark();
    // A read of zero bytes with a pen down releases it.
    Read(nullptr, 0);
    EXPECT_EQ((std::vector<std::string>{"release 1"}), Out(m));
    m = Mark();
    Sample(1600, 1200, PEN_DOWN);
    // A failing read with n = -1 likewise releases the pen.
    Read(nullptr, -1);
    EXPECT_EQ((std::vector<std::string>{"press 1", "release 1"}), Events(m, {"press", "release"}));
}

// The real read loop over a scripted camera device.
class LtRun : public zt::BoardFixture {};

PenSample Pen(int x, int y, int s)
{
    return PenSample{x, y, s, 0, 0, 0};
}

// The raw bytes of the struct, in the form the scripted camera device hands to the read loop.
zt::Bytes Bytes(const PenSample& s)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&s);
    return zt::Bytes(p, p + sizeof s);
}

TEST_F(LtRun, BothCodesRunTheCameraWorkerOverItsSamples)
{
    // Board codes 17 and 18 both start the camera worker type.
    for (int code : {17, 18}) {
        ASSERT_TRUE(Start(code, false, {}, DEVTYPE_CAMERA)) << code;
        EXPECT_EQ("ZTBoardWorkLT", m_worker->m_strWorkType);
        size_t m = Mark();
        Feed(Bytes(Pen(1600, 1200, PEN_DOWN)));
        Feed(Bytes(Pen(1610, 1200, PEN_DOWN)));
        Feed(Bytes(Pen(1610, 1200, PEN_LIFTED)));
        ASSERT_TRUE(Idle());
        EXPECT_EQ((std::vector<std::string>{"press 1", "release 1"}), Pointer(m));
        Stop();
    }
}

// The wait for the software's answer runs on the worker's own thread.
TEST_F(LtRun, ButtonsTellTheSoftwareWhenItIsOnLine)
{
    ASSERT_TRUE(Start(17, false, {}, DEVTYPE_CAMERA));
    // Set after Start, and read by the worker while it handles the buttons.
    g_bSoftOnline = true;
    size_t m = Mark();
    Feed(Bytes(PenSample{0, 0, PEN_KEY_A, 0, 0, PEN_KEY_A}));
    Feed(Bytes(Pen(0, 0, PEN_NONE)));
    Feed(Bytes(PenSample{0, 0, PEN_KEY_B, 0, 0, PEN_KEY_B}));
    ASSERT_TRUE(Idle());
    // With the software online, each button also sends "bard"; the front one still clicks because
    // nothing answers it here.
    std::vector<std::string> want = {"send elfc", "send bard", "press 1", "release 1",
                                     "send bard", "send elbc"};
    EXPECT_EQ(want, Events(m, {"send", "press", "release"}));
}

TEST_F(LtRun, UnpluggedWithAPenDownNothingStaysPressed)
{
    ASSERT_TRUE(Start(17, false, {}, DEVTYPE_CAMERA));
    // Only the failing reads may release the pen here, not a quiet read.
    m_board->SetIdleTimeout(zt::BoardScript::kWaitForever);
    size_t m = Mark();
    Feed(Bytes(Pen(1600, 1200, PEN_DOWN)));
    ASSERT_TRUE(Idle());
    // Shows the pen stays pressed while reads are merely quiet.
    zt::SleepMs(700);
    EXPECT_EQ((std::vector<std::string>{"press 1"}), Pointer(m));
    m_board->FailReads();
    // Polls for up to 200 × 50 ms = 10 s until the release appears.
    for (int i = 0; i < 200 && Pointer(m).size() < 2; ++i)
        wxMilliSleep(50);
    EXPECT_EQ((std::vector<std::string>{"press 1", "release 1"}), Pointer(m));
}

} // namespace
