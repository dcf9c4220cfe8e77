// Reports in, pointer events, words and advises out: strokes, their
// classification by contact size, size reports and the automatic size
// measurement, hold runs, side keys, calibration, and a frame that goes
// silent or away with a contact down.
#include <gtest/gtest.h>

#include <wx/utils.h>

#include "IrFixture.h"

using namespace ir;
using IR = CZTBoardWorkIR;

namespace {

class IrStrokes : public IrFixture {
protected:
    // One stroke: n reports of size `size` at a beam, then the release.
    void Stroke(int size, int n = 2, int bx = 60, int by = 60)
    {
        for (int i = 0; i < n; ++i)
            Feed(Touch(IR::CODE_STROKE, bx + i, by, size));
        Feed(Touch(IR::CODE_RELEASE, 0, 0));
    }
    Strings Words(size_t from = 0) { return Events(from, {"send", "post 0", "advise"}); }
};

TEST_F(IrStrokes, FingerLandsDragsAndLiftsWhereItWasLastSeen)
{
    StartIr();
    ASSERT_TRUE(Idle());
    size_t from = Mark();
    Feed(Touch(IR::CODE_STROKE, 40, 40));
    Feed(Touch(IR::CODE_STROKE, 50, 45));
    Feed(Touch(IR::CODE_STROKE, 60, 50));
    // The release report's own position is not used.
    Feed(Touch(IR::CODE_RELEASE, 100, 100));
    ASSERT_TRUE(Idle());
    Strings ev = Events(from, {"move", "press", "release"});
    ASSERT_GE(ev.size(), 3u);
    EXPECT_EQ(MoveTo(40, 40), ev[0]);
    EXPECT_EQ("press 1", ev[1]);
    EXPECT_EQ("release 1", ev.back());
    EXPECT_EQ(0, m_log.Count(MoveTo(100, 100)));
    EXPECT_EQ((Strings{"press 1", "release 1"}), Pointer(from));
}

TEST_F(IrStrokes, OtherTouchCodesPressToo)
{
    StartIr();
    size_t from = Mark();
    Feed(Touch(0xB0, 40, 40));
    Feed(Touch(0xBF, 41, 40));
    Feed(Touch(IR::CODE_RELEASE, 0, 0));
    // Handshake replies outside the conversation are ignored.
    Feed(Reply(IR::REPLY_DONE));
    Feed(Reply(IR::REPLY_STATE, 0x35));
    ASSERT_TRUE(Idle());
    EXPECT_EQ((Strings{"press 1", "release 1"}), Pointer(from));
}

TEST_F(IrStrokes, ClassificationThresholdsAtTheirEdges)
{
    DriverSet d;
    d.value1 = 100;
    d.value2 = 300;
    d.gesture = 2;
    Configure(d);
    StartIr();
    const struct {
        int size;
        Strings words;
    } kCases[] = {
        {0, {"send pend"}},
        {20, {"send pend"}}, // 5 x 20 = VALUE1
        {21, {"send moue"}},
        {60, {"send moue"}}, // 5 x 60 = VALUE2
        {61, {"post 0", "send earh"}},
        {2000, {"post 0", "send earh"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.size);
        size_t from = Mark();
        // Only the first report of a stroke is classified.
        Stroke(c.size, 3);
        ASSERT_TRUE(Idle());
        EXPECT_EQ(c.words, Words(from));
        EXPECT_EQ((Strings{"press 1", "release 1"}), Pointer(from));
    }
}

TEST_F(IrStrokes, NoWordsWithoutGestureOrSizeReports)
{
    DriverSet d;
    d.value1 = 100;
    d.value2 = 300;
    Configure(d);
    StartIr();
    for (int size : {0, 21, 61})
        Stroke(size);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Strings{}, Words());
}

TEST_F(IrStrokes, SizeReportsTheFirstReportOfEachStroke)
{
    DriverSet d;
    d.gesture = 1;
    Configure(d);
    StartIr();
    EXPECT_FALSE(Command(WM_SIZE_REPORT, 2));
    ASSERT_TRUE(Command(WM_SIZE_REPORT, 1));
    Stroke(7, 3);
    Stroke(12, 3);
    ASSERT_TRUE(Idle());
    // Size reports replace the words.
    EXPECT_EQ((Strings{"advise 7", "advise 12"}), Words());
    ASSERT_TRUE(Command(WM_SIZE_REPORT, 0));
    size_t from = Mark();
    Stroke(0);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Strings{"send pend"}, Words(from));
}

TEST_F(IrStrokes, AutomaticMeasurementAveragesThirtySamplesOfOneContact)
{
    StartIr();
    EXPECT_FALSE(Command(WM_AUTO_VALUE, 4));
    ASSERT_TRUE(Command(WM_AUTO_VALUE, 2)); // sizes 3..20
    // Out of range only: nothing collected.
    for (int i = 0; i < 40; ++i)
        Feed(Touch(IR::CODE_STROKE, 60, 60, i % 2 ? 2 : 21));
    Feed(Touch(IR::CODE_RELEASE, 0, 0));
    // Lifting discards what was collected.
    Stroke(10, 29);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Strings{}, Words());
    // Thirty samples (15 x 10, 15 x 11: 10.5), reported on the next report
    // whatever its size.
    for (int i = 0; i < 30; ++i)
        Feed(Touch(IR::CODE_STROKE, 60, 60, i < 15 ? 10 : 11));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Strings{}, Words());
    Feed(Touch(IR::CODE_STROKE, 60, 60, 200));
    Feed(Touch(IR::CODE_RELEASE, 0, 0));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Strings{"advise 10"}, Words());
    // The measurement ended itself.
    size_t from = Mark();
    Stroke(10, 40);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Strings{}, Words(from));
}

TEST_F(IrStrokes, MeasurementCancelled)
{
    StartIr();
    ASSERT_TRUE(Command(WM_AUTO_VALUE, 3));
    ASSERT_TRUE(Command(WM_AUTO_VALUE, 0));
    Stroke(20, 40);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Strings{}, Words());
}

// The run counter is one for the process: a run of three or more leaves it
// at 0, so the next run's first report is dropped; a run of two leaves it
// raised, so the next run presses at once.
TEST_F(IrStrokes, HoldRuns)
{
    StartIr();
    const struct {
        const char* what;
        int reports;
        int firstPressed; // index of the report that presses
    } kRuns[] = {
        {"a long run settles the counter", 5, -1},
        {"after a long run the first report is dropped", 3, 1},
        {"a run of two", 2, 1},
        {"after a run of two the first report presses", 3, 0},
    };
    for (const auto& r : kRuns) {
        SCOPED_TRACE(r.what);
        size_t from = Mark();
        for (int i = 0; i < r.reports; ++i)
            Feed(Touch(IR::CODE_HOLD, 40 + 10 * i, 40));
        Feed(Touch(IR::CODE_RELEASE, 0, 0));
        ASSERT_TRUE(Idle());
        EXPECT_EQ((Strings{"press 1", "release 1"}), Pointer(from));
        if (r.firstPressed >= 0) {
            EXPECT_EQ(MoveTo(40 + 10 * r.firstPressed, 40), Events(from, {"move"}).at(0));
        }
    }
}

TEST_F(IrStrokes, ASideKeyActsOnceAndPressesNothing)
{
    Configure(DriverSet(), true);
    StartIr();
    const std::pair<int, int> k = KeyBeam(2);
    for (int stroke = 0; stroke < 2; ++stroke) {
        size_t from = Mark();
        for (int i = 0; i < 5; ++i)
            Feed(Touch(IR::CODE_STROKE, k.first, k.second));
        Feed(Touch(IR::CODE_RELEASE, 0, 0));
        ASSERT_TRUE(Idle());
        EXPECT_EQ(Strings{}, Pointer(from));
        // Once per stroke: the key timer is armed once (a second stroke
        // within its time is the key's double press).
        EXPECT_EQ(Strings{"post 3"}, Events(from, {"post"}));
    }
}

TEST_F(IrStrokes, NothingStaysPressedWhenTheFrameFallsSilentOrGoesAway)
{
    DriverSet d;
    d.gesture = 1;
    d.value1 = 1000;
    Configure(d);
    StartIr();
    size_t from = Mark();
    Feed(Touch(IR::CODE_STROKE, 40, 40));
    Feed(Touch(IR::CODE_STROKE, 41, 40));
    // No lift report: the next read times out.
    ASSERT_TRUE(WaitEvent("release 1"));
    // The next contact is a new stroke.
    Feed(Touch(IR::CODE_STROKE, 40, 40));
    ASSERT_TRUE(WaitCount("press 1", 2));
    m_board->FailReads();
    ASSERT_TRUE(WaitCount("release 1", 2));
    EXPECT_EQ((Strings{"press 1", "release 1", "press 1", "release 1"}), Pointer(from));
    EXPECT_EQ((Strings{"send pend", "send pend"}), Words(from));
}

TEST_F(IrStrokes, CalibrationCapturesThePointThenWaitsForTheLift)
{
    StartIr();
    ASSERT_TRUE(Command(WM_ORIENT, 1));
    // 12 settling samples, 20 kept, then the point is complete.
    for (int i = 0; i < 33; ++i)
        Feed(Touch(IR::CODE_STROKE, 40, 40));
    ASSERT_TRUE(WaitEvent("advise fin"));
    // The same contact goes on: nothing reaches the pointer.
    for (int i = 0; i < 5; ++i)
        Feed(Touch(IR::CODE_STROKE, 40, 40));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Strings{}, Pointer());
    EXPECT_EQ(1, m_log.Count("advise fin"));
    // The lift ends it; normal use again.
    Feed(Touch(IR::CODE_RELEASE, 0, 0));
    Feed(Touch(IR::CODE_STROKE, 40, 40));
    Feed(Touch(IR::CODE_RELEASE, 0, 0));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(0, m_worker->m_state.load());
    EXPECT_EQ((Strings{"press 1", "release 1"}), Pointer());
}

TEST_F(IrStrokes, AnUnpluggedFrameEndsTheWaitForTheLift)
{
    StartIr();
    ASSERT_TRUE(Command(WM_ORIENT, 1));
    for (int i = 0; i < 33; ++i)
        Feed(Touch(IR::CODE_STROKE, 40, 40));
    ASSERT_TRUE(WaitEvent("advise fin"));
    ASSERT_TRUE(Idle());
    m_board->FailReads();
    for (int i = 0; i < 500 && m_worker->m_state.load() != 0; ++i)
        wxMilliSleep(20);
    EXPECT_EQ(0, m_worker->m_state.load());
    EXPECT_EQ(Strings{}, Pointer());
}

TEST_F(IrStrokes, SavedDriverSettingsAreReadAgainAndTold)
{
    StartIr();
    ASSERT_TRUE(Idle());
    DriverSet d;
    d.gesture = 1;
    Configure(d);
    size_t from = Mark();
    ASSERT_TRUE(Command(WM_DRIVERSET, 0));
    EXPECT_EQ(Strings{Sent(IR::CMD_GESTURE_ON)}, Writes(from));
    Stroke(0);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Strings{"send pend"}, Words(from));
}

// Behind a serial bridge the reports are a byte stream: a stray byte puts
// every later report out of step until the worker finds a valid one again.
TEST_F(IrStrokes, ASerialStreamOutOfStepIsResynchronised)
{
    StartIr(QuickHandshake(), DEVTYPE_COM);
    ASSERT_TRUE(Idle());
    size_t from = Mark();
    Bytes a = Touch(IR::CODE_STROKE, 40, 40), b = Touch(IR::CODE_STROKE, 41, 40);
    Bytes stream = {0x33};
    stream.insert(stream.end(), a.begin(), a.end());
    stream.insert(stream.end(), b.begin(), b.end());
    // 16 bytes out of step, then the stream byte by byte as the worker asks.
    Queue(16, Bytes(stream.begin(), stream.begin() + 16));
    Queue(1, Bytes(stream.begin() + 16, stream.begin() + 17));
    Queue(16, Bytes(stream.begin() + 17, stream.end()));
    Feed(Touch(IR::CODE_RELEASE, 0, 0));
    ASSERT_TRUE(Idle());
    Strings ev = Events(from, {"move", "press", "release"});
    ASSERT_GE(ev.size(), 2u);
    EXPECT_EQ(MoveTo(40, 40), ev[0]);
    EXPECT_EQ((Strings{"press 1", "release 1"}), Pointer(from));
}

} // namespace
