// Stroke classification: the pen / mouse / eraser limits at their edges,
// the words each rule set sends on and off line, the held-back samples of a
// stroke, size reports, and the settings group changing in one step while
// another thread reads it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "App/ZTBoardHost.h"
#include "Work/Engine/StrokeClassifier.h"

namespace {

using Strings = std::vector<std::string>;

// Records what the classifier tells the application.
class RecordingHost : public CZTBoardQuietHost {
public:
    void OnSend(const char* pData, int nLen) override { events.push_back("send " + std::string(pData, nLen)); }
    void PostAppCommand(int nWhich) override { events.push_back("post " + std::to_string(nWhich)); }
    void AdviseData(const wxString& s) override { events.push_back("advise " + s.ToStdString()); }
    Strings events;
};

class StrokeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZTSetHost(&m_host);
        m_wasOnline = g_bSoftOnline.load();
    }
    void TearDown() override
    {
        ZTSetHost(nullptr);
        g_bSoftOnline = m_wasOnline;
    }
    RecordingHost m_host;
    bool m_wasOnline = false;
};

StrokeSettings Limits(int v1, int v2, int gesture = 1)
{
    StrokeSettings s;
    s.nValue1 = v1;
    s.nValue2 = v2;
    s.nGesture = gesture;
    return s;
}

const char* Name(StrokeKind k)
{
    switch (k) {
    case StrokeKind::Pen: return "pen";
    case StrokeKind::Mouse: return "mouse";
    case StrokeKind::Eraser: return "eraser";
    }
    return "?";
}

TEST(StrokeClassify, LimitsAtTheirEdges)
{
    struct Case {
        double pen, eraser;
        int v1, v2;
        bool penAtLimit;
        StrokeKind expected;
    } cases[] = {
        {29, 29, 30, 90, false, StrokeKind::Pen},
        {30, 30, 30, 90, false, StrokeKind::Mouse},   // VALUE1 itself is not a pen
        {30, 30, 30, 90, true, StrokeKind::Pen},      // unless the board counts it as one
        {29.99, 29.99, 30, 90, false, StrokeKind::Pen},
        {90, 90, 30, 90, false, StrokeKind::Mouse},   // VALUE2 itself is a mouse
        {90.01, 90.01, 30, 90, false, StrokeKind::Eraser},
        {91, 91, 30, 90, true, StrokeKind::Eraser},
        // Separately scaled values: the pen test and the eraser test each
        // look at their own.
        {20, 100, 30, 90, false, StrokeKind::Pen},
        {40, 100, 30, 90, false, StrokeKind::Eraser},
        {40, 80, 30, 90, false, StrokeKind::Mouse},
        // Overlapping limits: pen is tested first.
        {50, 50, 60, 40, false, StrokeKind::Pen},
        {70, 70, 60, 40, false, StrokeKind::Eraser},
        // Limits of 0 (settings never written): any positive size is an
        // eraser.
        {0, 0, 0, 0, false, StrokeKind::Mouse},
        {1, 1, 0, 0, false, StrokeKind::Eraser},
        {0, 0, 0, 0, true, StrokeKind::Pen},
    };
    for (const Case& c : cases) {
        StrokeKind k = ClassifyStroke(c.pen, c.eraser, Limits(c.v1, c.v2), c.penAtLimit);
        EXPECT_STREQ(Name(c.expected), Name(k))
            << c.pen << "/" << c.eraser << " against " << c.v1 << "/" << c.v2 << (c.penAtLimit ? " at limit" : "");
    }
}

TEST_F(StrokeTest, WordsOfEachRuleSetOnAndOffLine)
{
    struct Case {
        StrokeKind kind;
        StrokeWords rules;
        bool online;
        Strings expected;
    } cases[] = {
        {StrokeKind::Pen, StrokeWords::Always, false, {"send pend"}},
        {StrokeKind::Mouse, StrokeWords::Always, false, {"send moue"}},
        {StrokeKind::Eraser, StrokeWords::Always, false, {"post 0", "send earh"}},
        {StrokeKind::Eraser, StrokeWords::Always, true, {"post 0", "send earh"}},
        {StrokeKind::Pen, StrokeWords::WhileOnline, true, {"send pend"}},
        {StrokeKind::Mouse, StrokeWords::WhileOnline, true, {"send moue"}},
        {StrokeKind::Pen, StrokeWords::WhileOnline, false, {}},
        {StrokeKind::Mouse, StrokeWords::WhileOnline, false, {}},
        {StrokeKind::Eraser, StrokeWords::WhileOnline, true, {"send earh"}},
        {StrokeKind::Eraser, StrokeWords::WhileOnline, false, {"post 0"}},
    };
    for (const Case& c : cases) {
        m_host.events.clear();
        g_bSoftOnline = c.online;
        SendStrokeWord(c.kind, c.rules, false);
        EXPECT_EQ(c.expected, m_host.events)
            << Name(c.kind) << (c.rules == StrokeWords::Always ? " always" : " while online") << " online "
            << c.online;
    }
}

TEST_F(StrokeTest, LoggedWordsNameTheKindFirst)
{
    struct Case {
        StrokeKind kind;
        const char* line;
    } cases[] = {
        {StrokeKind::Pen, "****pen****\n"},
        {StrokeKind::Mouse, "****mouse****\n"},
        {StrokeKind::Eraser, "earh\n"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        SendStrokeWord(c.kind, StrokeWords::Always, true);
        EXPECT_EQ(c.line, ::testing::internal::GetCapturedStdout());
        ::testing::internal::CaptureStdout();
        SendStrokeWord(c.kind, StrokeWords::Always, false);
        EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
    }
}

TEST_F(StrokeTest, SizesAreAdvisedAsDecimalText)
{
    for (int v : {0, 7, 123, -4})
        AdviseStrokeSize(v);
    EXPECT_EQ((Strings{"advise 0", "advise 7", "advise 123", "advise -4"}), m_host.events);
}

ScreenPoint At(int x, int y)
{
    return ScreenPoint{x, y};
}

TEST(StrokeSamples, TwoHeldThenClassifiedThenPassed)
{
    CStrokeClassifier c;
    using S = CStrokeClassifier;
    EXPECT_TRUE(c.NewStroke());
    EXPECT_EQ(S::STEP_HOLD, c.AddSample(At(1, 1)));
    EXPECT_EQ(S::STEP_HOLD, c.AddSample(At(2, 2)));
    EXPECT_EQ(S::STEP_CLASSIFY, c.AddSample(At(3, 3)));
    EXPECT_EQ(1, c.Held(0).x);
    EXPECT_EQ(2, c.Held(1).x);
    c.MarkClassified();
    EXPECT_FALSE(c.NewStroke());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(S::STEP_PASS, c.AddSample(At(4 + i, 4))) << i;
    // The count stops one past classification: a long stroke never wraps
    // round to holding again.
    EXPECT_EQ(4, c.SampleCount());

    // A lift starts over; the held points are the new stroke's.
    c.EndStroke();
    EXPECT_TRUE(c.NewStroke());
    EXPECT_EQ(0, c.SampleCount());
    EXPECT_EQ(S::STEP_HOLD, c.AddSample(At(10, 10)));
    EXPECT_EQ(S::STEP_HOLD, c.AddSample(At(11, 11)));
    EXPECT_EQ(S::STEP_CLASSIFY, c.AddSample(At(12, 12)));
    EXPECT_EQ(10, c.Held(0).x);
    EXPECT_EQ(11, c.Held(1).y);
}

TEST(StrokeSamples, StrokeEndingBeforeItsThirdSampleLeavesNothingBehind)
{
    CStrokeClassifier c;
    c.AddSample(At(1, 1));
    EXPECT_EQ(1, c.SampleCount()); // something is held: the worker counts it as down
    c.EndStroke();
    EXPECT_EQ(0, c.SampleCount());
    EXPECT_EQ(CStrokeClassifier::STEP_HOLD, c.AddSample(At(5, 5)));
    EXPECT_EQ(5, c.Held(0).x);
}

TEST(StrokeSamples, AFrameWithoutContactsRenewsTheStrokeButKeepsTheCount)
{
    CStrokeClassifier c;
    c.AddSample(At(1, 1));
    c.AddSample(At(2, 2));
    c.AddSample(At(3, 3));
    c.MarkClassified();
    c.MarkNewStroke();
    EXPECT_TRUE(c.NewStroke());
    EXPECT_EQ(CStrokeClassifier::STEP_PASS, c.AddSample(At(4, 4)));
}

// What Feed presses and when it classifies, as one line per sample.
TEST(StrokeSamples, FeedPressesHeldSamplesInOrderAfterClassifying)
{
    struct Case {
        const char* name;
        StrokeSettings set;
        bool sizeReport;
        Strings expected; // per sample
    } cases[] = {
        {"classification off", Limits(10, 20, 0), false, {"p1", "p2", "p3", "p4"}},
        {"classification on", Limits(10, 20, 1), false, {"", "", "c p1 p2 p3", "p4"}},
        {"size reports", Limits(10, 20, 0), true, {"", "", "c p1 p2 p3", "p4"}},
    };
    for (const Case& c : cases) {
        CStrokeClassifier k;
        k.SetSizeReport(c.sizeReport);
        Strings got;
        for (int i = 1; i <= 4; ++i) {
            std::string line;
            k.Feed(
                c.set, At(i, i),
                [&](const ScreenPoint& p) { line += (line.empty() ? "p" : " p") + std::to_string(p.x); },
                [&] {
                    EXPECT_TRUE(k.NewStroke()) << c.name; // classified once, before the presses
                    line += "c";
                });
            got.push_back(line);
        }
        EXPECT_EQ(c.expected, got) << c.name;
        EXPECT_EQ(c.set.nGesture == 0 && !c.sizeReport, k.NewStroke()) << c.name;
    }
}

TEST(StrokeModes, ActiveWithClassificationOrSizeReports)
{
    CStrokeClassifier c;
    EXPECT_FALSE(c.Active(Limits(10, 20, 0)));
    EXPECT_TRUE(c.Active(Limits(10, 20, 1)));
    EXPECT_TRUE(c.Active(Limits(10, 20, 2))); // any non-zero GESTURE_T
    c.SetSizeReport(true);
    EXPECT_TRUE(c.Active(Limits(10, 20, 0)));
    EXPECT_TRUE(c.StopSizeReport());
    EXPECT_FALSE(c.StopSizeReport()); // already off: says so
    EXPECT_FALSE(c.Active(Limits(10, 20, 0)));
}

TEST(StrokeSettingsGroup, FieldsReadAndWriteTheOneGroup)
{
    CStrokeClassifier c;
    CStrokeSettingField v1(c, &StrokeSettings::nValue1);
    CStrokeSettingField v2(c, &StrokeSettings::nValue2);
    CStrokeSettingField g(c, &StrokeSettings::nGesture);
    c.SetSettings(Limits(31, 93, 1));
    EXPECT_EQ(31, v1.load());
    EXPECT_EQ(93, v2.load());
    EXPECT_EQ(1, g.load());
    v2 = 120;
    StrokeSettings s = c.Settings();
    EXPECT_EQ(31, s.nValue1);
    EXPECT_EQ(120, s.nValue2);
    EXPECT_EQ(1, s.nGesture);
}

// A reader on another thread sees either the old group or the new one,
// never a mix: the worker classifies with both limits of one setting.
TEST(StrokeSettingsGroup, ReplacedInOneStepWhileAnotherThreadReads)
{
    CStrokeClassifier c;
    c.SetSettings(Limits(1, 1, 1));
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0}, reads{0};
    std::thread reader([&] {
        while (!stop) {
            StrokeSettings s = c.Settings();
            if (s.nValue1 != s.nValue2 || s.nValue2 != s.nGesture)
                ++mixed;
            ++reads;
        }
    });
    // Writes go on until the reader has read often enough to have met some
    // of them half way, had they been made field by field.
    for (int i = 0; i < 200000 || reads.load() < 2000; ++i) {
        int v = 1 + i % 7;
        c.SetSettings(Limits(v, v, v));
    }
    stop = true;
    reader.join();
    EXPECT_EQ(0, mixed.load());
}

} // namespace
