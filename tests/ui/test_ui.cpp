// The UI pen board: the plausibility of a report, the turn of (A, B) into a
// board point, the drag weights by pen position, the pen buttons with their
// settings, and that nothing stays down whatever the board sends.
#include <gtest/gtest.h>

#include <cmath>

#include "../pen/PenFixture.h"
#include "Pointer/MouseCtrlBase.h"
#include "Pointer/OrientProcess.h"
#include "Work/UI/ZTBoardWorkUI.h"
#include "Work/WorkCommands.h"

namespace zt {
namespace pen {
namespace {

// A whole report: id 3, A, B + 0x4000, byte 5, the event, q.
Bytes Ui(unsigned char event, int a, int b, int q = 100, unsigned char id = 3, unsigned char b5 = 0)
{
    // B is shifted by 0x4000 and cut to 16 bits, then written little-endian, like A. For example,
    // B = -400 gives 15984 = 0x3E70, which is sent as 0x70, 0x3E.
    int rb = (b + 0x4000) & 0xFFFF;
    return {id, (unsigned char)(a & 0xFF), (unsigned char)(a >> 8), (unsigned char)(rb & 0xFF),
            (unsigned char)(rb >> 8), b5, event, (unsigned char)q};
}

// ---------------------------------------------------------------- filter

struct FilterCase {
    // Shown by SCOPED_TRACE when a row fails.
    const char* pWhat;
    // prevB is the B of the report before; the filter's jump is measured from it.
    double a, b, prevB;
    int q;
    bool bSpeedFirst;
    // The expected verdict of UITransform for this row.
    bool bAccepted;
};

// Neighbouring rows differ in one input, so each pair pins one boundary. A of 2100 passes only
// with the speed setting, while 2047 passes without it. For a jump of 300 at A 5000, a q of 32
// passes and 31 fails. A jump of 600 with a q of 50 fails at A 5000 but passes at A 2000.
const FilterCase kFilter[] = {
    {"near the board edge with the speed setting", 2100, 9000, 0, 0, true, true},
    {"the same without it", 2100, 9000, 0, 0, false, false},
    {"below 2048 always", 2047, 9000, 0, 0, false, true},
    {"small jump, fair q", 5000, 300, 0, 32, false, true},
    {"small jump, poor q", 5000, 300, 0, 31, false, false},
    {"jump of 600, good q", 5000, 600, 0, 90, false, true},
    {"jump of 600, fair q", 5000, 600, 0, 50, false, false},
    {"jump of 600, fair q, near", 2000, 600, 0, 50, false, true},
    {"jump of 1000, best q", 5000, 1000, 0, 255, false, false},
    {"jump back down", 5000, -400, 300, 90, false, true},
};

TEST(UiFilter, EachRuleAcceptsWhatItShould)
{
    for (const FilterCase& c : kFilter) {
        SCOPED_TRACE(c.pWhat);
        EXPECT_EQ(c.bAccepted, UITransform(c.a, c.b, c.prevB, c.q, c.bSpeedFirst).bAccepted);
    }
}

// With B and the previous B at 0, an A of 4000 must give x and y both within 0.5 of 2828.4. The
// second call checks that (3000, 4000) keeps its length of 5000.
TEST(UiTransform, TheRawPairIsTurnedByAlmostAQuarter)
{
    UIPoint p = UITransform(4000, 0, 0, 100, false);
    ASSERT_TRUE(p.bAccepted);
    EXPECT_NEAR(4000 * 0.70710678, p.x, 0.5);
    EXPECT_NEAR(4000 * 0.70710678, p.y, 0.5);
    // The length of the pair is kept.
    p = UITransform(3000, 4000, 4000, 100, false);
    EXPECT_NEAR(5000, std::hypot(p.x, p.y), 1e-6);
}

TEST(UiTransform, AZeroAGivesAFinitePoint)
{
    // The values include both ends of the range the 16-bit shifted B can carry, -16384 and 16383.
    // An A of 0 must give a finite point whose length equals |B|.
    for (double b : {0.0, 5000.0, -5000.0, 16383.0, -16384.0}) {
        SCOPED_TRACE(b);
        UIPoint p = UITransform(0, b, b, 0, false);
        ASSERT_TRUE(p.bAccepted);
        EXPECT_TRUE(std::isfinite(p.x));
        EXPECT_TRUE(std::isfinite(p.y));
        EXPECT_NEAR(std::fabs(b), std::hypot(p.x, p.y), 1e-6);
    }
}

// The weight is 0.4 at B 0 and 0.1 at ±9500, so it depends on |B| only. Beyond that it stays at
// 0.1, which 13334, 16384 and -20000 check.
TEST(UiDragWeight, FallsWithBAndStopsAtTheEndOfItsRange)
{
    EXPECT_FLOAT_EQ(0.4f, UIDragWeight(0));
    EXPECT_FLOAT_EQ(0.1f, UIDragWeight(9500));
    EXPECT_FLOAT_EQ(0.1f, UIDragWeight(-9500));
    for (double b : {13334.0, 16384.0, -20000.0}) {
        SCOPED_TRACE(b);
        EXPECT_FLOAT_EQ(0.1f, UIDragWeight(b));
    }
}

// ---------------------------------------------------------------- decoding

struct DecodeCase {
    Bytes report;
    bool bValid;
    int type;
};

TEST(UiDecode, IdByteFiveAndEvent)
{
    // Events 0x60, 0x61, 0x65, 0x69 and 0x62 each map to one report type. A first byte of 2, or a
    // byte five of 0xA0, makes CheckData reject the report.
    const DecodeCase cases[] = {
        {Ui(0x60, 1000, 0), true, RC_PRESS_T},
        {Ui(0x61, 1000, 0), true, RC_RELEASE_T},
        {Ui(0x65, 1000, 0), true, RC_KEY_BACK},
        {Ui(0x69, 1000, 0), true, RC_KEY_FRONT},
        {Ui(0x62, 1000, 0), true, RC_KEYS},
        {Ui(0x60, 1000, 0, 100, 2), false, 0},
        {Ui(0x60, 1000, 0, 100, 3, 0xA0), false, 0},
    };
    // Board type 16 must produce the UI worker with 8-byte reports. The test gives it an 8-byte
    // buffer and copies each report into it.
    std::unique_ptr<CZTBoardWorkBase> w(CZTBoardWorkBase::CreateWorkThread(16));
    ASSERT_NE(nullptr, dynamic_cast<CZTBoardWorkUI*>(w.get()));
    EXPECT_EQ("ZTBoardWorkUI", w->m_strWorkType);
    ASSERT_EQ(8, w->m_iDataLen);
    w->m_pData = new unsigned char[8];
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte0 " << (int)c.report[0] << " byte6 " << (int)c.report[6]);
        std::copy(c.report.begin(), c.report.end(), w->m_pData);
        ASSERT_EQ(c.bValid, w->CheckData());
        // GetDataType is only checked on reports that CheckData accepted.
        if (c.bValid) {
            EXPECT_EQ(c.type, w->GetDataType());
        }
    }
}

TEST(UiDecode, ARejectedReportStillBecomesThePreviousB)
{
    // Resetting the previous B to 0 first means the first report's jump is its whole B.
    CZTBoardWorkUI::ResetPreviousB(0);
    std::unique_ptr<CZTBoardWorkBase> w(CZTBoardWorkBase::CreateWorkThread(16));
    w->m_pData = new unsigned char[8];
    // A jump of 3000 with a q of 50 is rejected, yet its B of 3000 becomes the previous B.
    Bytes far = Ui(0x60, 5000, 3000, 50);
    std::copy(far.begin(), far.end(), w->m_pData);
    EXPECT_FALSE(w->ParseData());
    // The next report lies near the rejected one's B: plausible.
    Bytes near = Ui(0x60, 5000, 3100, 50);
    std::copy(near.begin(), near.end(), w->m_pData);
    EXPECT_TRUE(w->ParseData());
    // A lift is never dropped by the filter.
    Bytes lift = Ui(0x61, 5000, -9000, 0);
    std::copy(lift.begin(), lift.end(), w->m_pData);
    EXPECT_TRUE(w->ParseData());
}

// ---------------------------------------------------------------- strokes

class UiBoard : public PenFixture {
protected:
    void SetUp() override
    {
        PenFixture::SetUp();
        // Each stroke test starts from a previous B of 0 and with the whiteboard software off
        // line.
        CZTBoardWorkUI::ResetPreviousB(0);
        g_bSoftOnline = false;
    }
    // The cast holds because every test here starts the worker with board type 16, which the
    // decode test shows is the UI worker.
    CZTBoardWorkUI* Worker() { return static_cast<CZTBoardWorkUI*>(m_worker); }
};

TEST_F(UiBoard, AStrokePressesDragsAndLiftsOnce)
{
    ASSERT_TRUE(Start(16));
    // Five pen-down reports at B 0, with A stepping by 100, make one press, and the lift makes one
    // release.
    for (int i = 0; i < 5; ++i)
        Feed(Ui(0x60, 10000 + 100 * i, 0));
    Feed(Ui(0x61, 10400, 0));
    ASSERT_TRUE(Idle());
    EXPECT_EQ((Strings{"press 1", "release 1"}), Pointer()) << Dump();
    // No start command: the board is only read.
    EXPECT_TRUE(Events(0, {"write", "feature", "query"}).empty()) << Dump();
}

TEST_F(UiBoard, AnImplausibleLiftStillReleases)
{
    ASSERT_TRUE(Start(16));
    Feed(Ui(0x60, 10000, 0));
    // After a jump of 100, the lift jumps to 9000 with a q of 0; the release must still reach the
    // pointer.
    Feed(Ui(0x60, 10000, 100));
    Feed(Ui(0x61, 10000, 9000, 0));
    ASSERT_TRUE(Idle());
    EXPECT_EQ((Strings{"press 1", "release 1"}), Pointer()) << Dump();
}

TEST_F(UiBoard, AZeroAMovesThePointerToAFinitePoint)
{
    ASSERT_TRUE(Start(16));
    Feed(Ui(0x60, 0, 0));
    Feed(Ui(0x60, 0, 100));
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(Down()) << Dump();
    // The worker's coordinates are read inside Serialised.
    m_worker->Serialised([&] {
        EXPECT_TRUE(std::isfinite(m_worker->m_x));
        EXPECT_TRUE(std::isfinite(m_worker->m_y));
    });
}

TEST_F(UiBoard, TheDragWeightsFollowThePen)
{
    ASSERT_TRUE(Start(16));
    const struct {
        int b;
        float rc1;
    } cases[] = {{0, 0.4f}, {300, 0.4f - 300 * 0.3f / 9500}, {-9500 + 600, 0.1f + 600 * 0.3f / 9500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.b);
        // Approach in small steps so that the filter passes every report.
        Feed(Ui(0x60, 1000, c.b));
        ASSERT_TRUE(Idle());
        m_worker->Serialised([&] {
            EXPECT_NEAR(c.rc1, m_worker->m_pMouse->m_fRC1, 1e-5);
            EXPECT_NEAR(1 - c.rc1, m_worker->m_pMouse->m_fRC2, 1e-5);
        });
    }
}

TEST_F(UiBoard, SilenceOrUnplugWithThePenDownReleases)
{
    // The same stroke is ended once by silence and once by failing reads. Stop between passes, so
    // the second pass starts a fresh worker.
    for (bool unplug : {false, true}) {
        SCOPED_TRACE(unplug);
        ASSERT_TRUE(Start(16));
        Feed(Ui(0x60, 10000, 0));
        ASSERT_TRUE(Idle());
        if (unplug)
            m_board->FailReads();
        EXPECT_TRUE(WaitFor([&] { return !Down(); })) << Dump();
        Stop();
    }
}

// ---------------------------------------------------------------- buttons

TEST_F(UiBoard, TheFrontButtonActsOncePerContact)
{
    // With FRONT 4, two front-button reports in one contact must send a single "moue" and a single
    // press and release.
    SetAttributes("ZTBoardWorkUI", "ETPANSET", {{"Is_Default", "0"}, {"FRONT", "4"}, {"BACK", "2"}});
    ASSERT_TRUE(Start(16));
    Feed(Ui(0x69, 10000, 0));
    Feed(Ui(0x69, 10000, 0));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(1u, Events(0, {"send moue"}).size()) << Dump();
    EXPECT_EQ((Strings{"press 1", "release 1"}), Pointer()) << Dump();
    // A lift ends the contact: the button acts again.
    size_t mark = Mark();
    Feed(Ui(0x61, 10000, 0));
    Feed(Ui(0x69, 10000, 0));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(1u, Events(mark, {"send moue"}).size()) << Dump(mark);
}

TEST_F(UiBoard, PenButtonWordsComeFromTheSettings)
{
    // FRONT 1 gives "save" and BACK 9 gives "pend".
    SetAttributes("ZTBoardWorkUI", "ETPANSET", {{"Is_Default", "0"}, {"FRONT", "1"}, {"BACK", "9"}});
    ASSERT_TRUE(Start(16));
    m_worker->Serialised([&] {
        EXPECT_EQ("save", Worker()->m_strFront);
        EXPECT_EQ("pend", Worker()->m_strBack);
    });
    // An index outside the table keeps both words.
    SetAttributes("ZTBoardWorkUI", "ETPANSET", {{"FRONT", "4"}, {"BACK", "11"}});
    ASSERT_TRUE(Command(WM_PENSET, 0));
    m_worker->Serialised([&] {
        EXPECT_EQ("save", Worker()->m_strFront);
        EXPECT_EQ("pend", Worker()->m_strBack);
    });
    // With Is_Default 1 the words are "elfc" and "elbc", whatever the indices.
    SetAttributes("ZTBoardWorkUI", "ETPANSET", {{"Is_Default", "1"}});
    ASSERT_TRUE(Command(WM_PENSET, 0));
    m_worker->Serialised([&] {
        EXPECT_EQ("elfc", Worker()->m_strFront);
        EXPECT_EQ("elbc", Worker()->m_strBack);
    });
}

TEST_F(UiBoard, TheSpeedCommandTakesOnlyZeroOrOne)
{
    ASSERT_TRUE(Start(16));
    EXPECT_FALSE(Worker()->m_bSpeedFirst.load());
    EXPECT_TRUE(Command(WM_SPEED, 1));
    EXPECT_TRUE(Worker()->m_bSpeedFirst.load());
    // A value other than 0 or 1 still succeeds as a command, but leaves the setting as it was.
    EXPECT_TRUE(Command(WM_SPEED, 7));
    EXPECT_TRUE(Worker()->m_bSpeedFirst.load());
    EXPECT_TRUE(Command(WM_SPEED, 0));
    EXPECT_FALSE(Worker()->m_bSpeedFirst.load());
}

// ---------------------------------------------------------------- calibration

class UiOrient : public UiBoard {
protected:
    void TakeLastPoint(int nMore)
    {
        // WM_ORIENT 1 starts calibration; then 29 + nMore pen-down reports follow at B 0, with A
        // rising by one each time.
        ASSERT_TRUE(Command(WM_ORIENT, 1));
        for (int i = 0; i < 29 + nMore; ++i)
            Feed(Ui(0x60, 8000 + i, 0));
    }
};

TEST_F(UiOrient, TheCalibrationEndsWhenThePenLifts)
{
    ASSERT_TRUE(Start(16));
    TakeLastPoint(10);
    Feed(Ui(0x61, 8000, 0));
    // A calibration run must end with m_state back at 0 and no pointer event at all; the longer
    // Idle limit gives it time.
    ASSERT_TRUE(Idle(20000));
    EXPECT_TRUE(WaitFor([&] { return m_worker->m_state.load() == 0; })) << Dump();
    EXPECT_TRUE(Pointer().empty()) << Dump();
}

TEST_F(UiOrient, SilenceEndsTheWaitForTheLift)
{
    ASSERT_TRUE(Start(16));
    TakeLastPoint(3);
    ASSERT_TRUE(Idle(20000));
    // No more reports: the board read times out.
    EXPECT_TRUE(WaitFor([&] { return m_worker->m_state.load() == 0; }, 20000)) << Dump();
    EXPECT_TRUE(Pointer().empty()) << Dump();
}

} // namespace
} // namespace pen
} // namespace zt
