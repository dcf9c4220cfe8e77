// The DVT frames, factory-made and running their read loop over a scripted
// board: the mode command, each model's report layout and single-pointer
// path, held-back samples and words, the silence rule, the dual-screen
// modes, DVTQYX's two-report frames and key reports, and nothing left down
// when a board falls silent, is unplugged or changes mode.
#include <gtest/gtest.h>

#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "BoardFixture.h"
#include "DvtTestUtil.h"
#include "Work/DVT/ZTBoardWorkDVT.h"
#include "Work/WorkCommands.h"

namespace dvt {
namespace {

using Strings = std::vector<std::string>;

std::string MoveTo(const ScreenPoint& s) { return "move " + std::to_string(s.x) + " " + std::to_string(s.y); }

std::string ModelName(const ::testing::TestParamInfo<const DVTModel*>& i) { return i.param->pName; }

class DvtWorker : public zt::BoardFixture {
protected:
    // Reads with nothing to read time out after kQuietMs, as a real board's
    // do after 500 ms; longer by default, so that a loaded machine pausing
    // between two reports of a test does not lift its stroke.
    static constexpr int kQuietMs = 500;
    void Begin(const DVTModel& m, const Settings& s = Settings(), int idleMs = 5000)
    {
        m_model = &m;
        WriteConfig(ConfigText(ShippedConfig(), m.pWorkType, s));
        ASSERT_TRUE(Start(m.nBoardType));
        m_board->SetIdleTimeout(idleMs);
        ASSERT_TRUE(m_board->WaitExhausted());
    }
    // Feeds the reports and waits until the worker has handled them.
    void FeedAll(const std::vector<Bytes>& reports)
    {
        for (const Bytes& r : reports)
            Feed(r);
        ASSERT_TRUE(Idle());
    }
    Bytes R(const std::vector<Contact>& c, int count = -1) { return TouchReport(*m_model, c, count); }
    Contact D(int x, int y, int w = 0, int h = 0) { return Down(*m_model, x, y, w, h); }
    ScreenPoint Scr(int x, int y) { return Screen(m_model->pWorkType, x, y); }
    void Command(int cmd, int value)
    {
        m_worker->Serialised([&] { m_worker->SetWorkMode(cmd, value); });
    }
    bool WaitFor(const std::function<bool()>& pred, int ms = 15000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    size_t Count(const std::string& e)
    {
        Strings all = Events();
        return (size_t)std::count(all.begin(), all.end(), e);
    }
    size_t CountPrefix(const std::string& p, size_t from = 0) { return Events(from, {p.c_str()}).size(); }
    std::string Dump()
    {
        std::string s;
        for (const std::string& e : Events())
            s += "  " + e + "\n";
        return s;
    }

    const DVTModel* m_model = nullptr;
};

class EveryModel : public DvtWorker, public ::testing::WithParamInterface<const DVTModel*> {};

// ---------------------------------------------------------------- mode command

TEST_P(EveryModel, ModeCommandAtStartAndAgainByTheReadLoop)
{
    Begin(*GetParam());
    Strings writes = Events(0, {"write"});
    ASSERT_EQ(2u, writes.size()) << Dump();
    for (const std::string& w : writes)
        EXPECT_EQ("write " + ModeHex(*GetParam()), w);
}

// A board that refuses every write: the start on the watcher's thread gives
// up after a few tries instead of holding the device lock for ever.
class RefusingBoard : public zt::ScriptedBoard {
public:
    explicit RefusingBoard(zt::EventLog& log) : zt::ScriptedBoard(log) {}
    int WriteRaw(const unsigned char* buf, int len) override
    {
        Write(buf, len);
        return -1;
    }
};

TEST_P(EveryModel, ABoardRefusingTheModeCommandDoesNotHoldUpItsStart)
{
    WriteConfig(ShippedConfig());
    std::unique_ptr<CZTBoardWorkBase> w(CZTBoardWorkBase::CreateWorkThread(GetParam()->nBoardType));
    ASSERT_TRUE(w);
    auto* board = new RefusingBoard(m_log);
    auto done = std::async(std::launch::async, [&] { return w->InitWork(board); });
    ASSERT_EQ(std::future_status::ready, done.wait_for(std::chrono::seconds(60)));
    EXPECT_TRUE(done.get());
    EXPECT_EQ((size_t)CZTBoardWorkDVT::kModeTries, CountPrefix("write"));
}

// ---------------------------------------------------------------- single pointer

TEST_P(EveryModel, AStrokePressesDragsAndLiftsOnce)
{
    Begin(*GetParam());
    size_t from = Mark();
    FeedAll({R({D(8000, 8000)}), R({D(12000, 9000)}), R({Up(12000, 9000)})});
    Strings pointer = Events(from, {"move", "press", "release"});
    Strings expected = {MoveTo(Scr(8000, 8000)), "press 1", MoveTo(Scr(12000, 9000)), "release 1"};
    EXPECT_EQ(expected, pointer) << Dump();
}

// What each model makes of two contacts outside the dual modes: DVT and
// DVTH follow contact 0, DVTQ their midpoint, DVTQYX lifts.
TEST_P(EveryModel, TwoContactsOutsideTheDualModes)
{
    const DVTModel& m = *GetParam();
    Begin(m);
    size_t from = Mark();
    FeedAll({R({D(8000, 8000), D(12000, 12000)}), R({Up(), Up()})});
    Strings got = Events(from, {"move", "press", "release"});
    if (m.common == DVTCommon::FirstContact)
        EXPECT_EQ((Strings{MoveTo(Scr(8000, 8000)), "press 1", "release 1"}), got);
    else if (m.common == DVTCommon::MidpointOfTwo)
        EXPECT_EQ((Strings{MoveTo(Scr(10000, 10000)), "press 1", "release 1"}), got);
    else
        EXPECT_EQ(Strings{}, got);
}

// DVT and DVTH drop points at or beyond the screen's edge (board X 65000
// converts far right of it); the others pass them on.
TEST_P(EveryModel, PointsBeyondTheScreenEdge)
{
    const DVTModel& m = *GetParam();
    Begin(m);
    size_t from = Mark();
    FeedAll({R({D(65000, 16000)}), R({D(16000, 16000)}), R({Up()})});
    Strings pointer = Events(from, {"move", "press"});
    ASSERT_GE(pointer.size(), 2u) << Dump();
    if (m.bPressBounds)
        EXPECT_EQ(MoveTo(Scr(16000, 16000)), pointer[0]);
    else
        EXPECT_EQ(MoveTo(Scr(65000, 16000)), pointer[0]);
}

// ---------------------------------------------------------------- strokes

struct StrokeCase {
    int size;          // width and height of contact 0
    bool online;       // the whiteboard software is on line
    Strings words;     // what the host sees before the first press
};

// VALUE1_T 5, VALUE2_T 20. DVT, DVTQ and DVTQYX classify a tenth of the
// contact's mean side, DVTH the mean side itself. DVT and DVTH send words
// only while the software is on line and start it for an eraser while it is
// not; DVTQ and DVTQYX always send, and always start it for an eraser.
TEST_P(EveryModel, HeldBackSamplesAndTheStrokesWord)
{
    const DVTModel& m = *GetParam();
    const int unit = m.nSizeDivisor; // size per classified unit
    const bool onlineRules = m.bOnlineRules;
    std::vector<StrokeCase> cases = {
        {3 * unit, true, {"send pend"}},
        {10 * unit, true, {"send moue"}},
        {25 * unit, true, onlineRules ? Strings{"send earh"} : Strings{"post 0", "send earh"}},
        {3 * unit, false, onlineRules ? Strings{} : Strings{"send pend"}},
        {25 * unit, false, onlineRules ? Strings{"post 0"} : Strings{"post 0", "send earh"}},
    };
    Settings s;
    s.gesture = 1;
    s.value1 = 5;
    s.value2 = 20;
    Begin(m, s);
    for (const StrokeCase& c : cases) {
        SCOPED_TRACE(c.size);
        g_bSoftOnline = c.online;
        size_t from = Mark();
        FeedAll({R({D(8000, 8000, c.size, c.size)}), R({D(8400, 8000, c.size, c.size)})});
        EXPECT_EQ(Strings{}, Events(from, {"move", "press", "send", "post"})) << "held back";
        FeedAll({R({D(8800, 8000, c.size, c.size)}), R({Up(8800, 8000)})});
        Strings words = Events(from, {"send", "post"});
        EXPECT_EQ(c.words, words) << Dump();
        Strings pointer = Events(from, {"move", "press", "release", "send", "post"});
        Strings tail(pointer.begin() + (long)c.words.size(), pointer.end());
        Strings expected = {MoveTo(Scr(8000, 8000)), "press 1", MoveTo(Scr(8400, 8000)), MoveTo(Scr(8800, 8000)),
                            "release 1"};
        EXPECT_EQ(expected, tail) << "the word before the first press";
    }
}

TEST_P(EveryModel, SizeReportModeAdvisesTheThirdSamplesSize)
{
    const DVTModel& m = *GetParam();
    Begin(m);
    bool off = true;
    m_worker->Serialised([&] { off = m_worker->SetWorkMode(WM_SIZE_REPORT, 0); });
    EXPECT_FALSE(off) << "turning off what is off";
    Command(WM_SIZE_REPORT, 1);
    size_t from = Mark();
    const int size = 10 * m.nSizeDivisor;
    FeedAll({R({D(8000, 8000, size, size)}), R({D(8000, 8000, size, size)}), R({D(8000, 8000, size, size)}),
             R({Up()})});
    EXPECT_EQ(Strings{"advise 10"}, Events(from, {"advise", "send"})) << Dump();
}

// ---------------------------------------------------------------- silence

class Silence : public DvtWorker, public ::testing::WithParamInterface<const DVTModel*> {};

TEST_P(Silence, OnlyDvtGoesOffLineAndSendsItsModeAgain)
{
    const DVTModel& m = *GetParam();
    Begin(m, Settings(), kQuietMs);
    // Twelve time-outs of the board's reads: past the ninth.
    ASSERT_TRUE(WaitFor([&] { return m_board->Reads() >= 13; }, 60000));
    if (m.bSilenceRule) {
        EXPECT_EQ(1u, Count("offline")) << Dump();
        EXPECT_GT(CountPrefix("write"), 4u) << "the mode command again while silent";
        FeedAll({R({Up()})});
        EXPECT_EQ(1u, Count("online"));
    } else {
        EXPECT_EQ(0u, Count("offline"));
        EXPECT_EQ(2u, CountPrefix("write"));
    }
}

INSTANTIATE_TEST_SUITE_P(Dvt, Silence, ::testing::Values(&g_dvtModelDVT, &g_dvtModelDVTQYX), ModelName);

// An unplugged board fails every read at once: the loop pauses instead of
// spinning.
TEST_P(EveryModel, FailedReadsPause)
{
    Begin(*GetParam());
    int before = m_board->Reads();
    m_board->FailReads();
    wxMilliSleep(1500);
    EXPECT_LT(m_board->Reads() - before, 30);
}

// ---------------------------------------------------------------- neutral

// A stroke of the multi-touch path is left with both contacts down, then
// the board falls silent, is unplugged, or the mode changes.
enum class Cause { Silence, Unplug, ModeChange };

class Neutral : public DvtWorker, public ::testing::WithParamInterface<std::tuple<const DVTModel*, Cause>> {};

TEST_P(Neutral, ContactsDownAreReleasedAndThePeerTold)
{
    const DVTModel& m = *std::get<0>(GetParam());
    Begin(m, Settings(), kQuietMs);
    Command(WM_DUAL_FULL, 5000);
    FeedAll({R({D(8000, 8000), D(24000, 8000)}), R({D(8100, 8000), D(24100, 8000)})});
    ASSERT_EQ(1u, Count("press 1")) << Dump();
    ASSERT_GE(CountPrefix("point") + CountPrefix("touch 1 0"), 1u) << Dump();
    switch (std::get<1>(GetParam())) {
    case Cause::Silence: break;
    case Cause::Unplug: m_board->FailReads(); break;
    case Cause::ModeChange: Command(WM_DUAL_OFF, 0); break;
    }
    ASSERT_TRUE(WaitFor([&] { return Count("release 1") == 1; })) << Dump();
    if (m.dual == DVTDual::TwoPointers) {
        EXPECT_TRUE(WaitFor([&] { return CountPrefix("point 2") == 1; })) << Dump();
    } else {
        EXPECT_TRUE(WaitFor([&] { return CountPrefix("touch 1 2") == 1; })) << Dump();
        EXPECT_EQ(m.bSsup ? 1u : 0u, Count("send ssup"));
    }
    if (std::get<1>(GetParam()) == Cause::ModeChange) {
        // The peer hears the ends before its socket is closed.
        Strings all = Events();
        auto stop = std::find(all.begin(), all.end(), "stopdual");
        auto end = std::find_if(all.begin(), all.end(), [](const std::string& e) {
            return e.rfind("touch 1 2", 0) == 0 || e.rfind("point 2", 0) == 0;
        });
        EXPECT_LT(end - all.begin(), stop - all.begin()) << Dump();
    }
    Stop();
    EXPECT_EQ(1u, Count("release 1")) << Dump();
}

INSTANTIATE_TEST_SUITE_P(Dvt, Neutral,
                         ::testing::Combine(::testing::ValuesIn(kModels),
                                            ::testing::Values(Cause::Silence, Cause::Unplug, Cause::ModeChange)));

// ---------------------------------------------------------------- DVT's two pointers

TEST_F(DvtWorker, DvtFullModeDrivesOnePointerPerContact)
{
    Begin(g_dvtModelDVT);
    Command(WM_DUAL_FULL, 5000);
    size_t from = Mark();
    FeedAll({R({D(8000, 8000), D(24000, 8000)}), R({Up(8000, 8000), D(24000, 9000)}), R({Up(), Up(24000, 9000)})});
    ScreenPoint b = Scr(24000, 8000), b2 = Scr(24000, 9000);
    Strings expected = {MoveTo(Scr(8000, 8000)), "press 1", "release 1"};
    EXPECT_EQ(expected, Events(from, {"move", "press", "release"}));
    Strings peer = Events(from, {"point"});
    ASSERT_GE(peer.size(), 3u) << Dump();
    EXPECT_EQ("point 0 " + std::to_string(b.x) + " " + std::to_string(b.y), peer[1]);
    EXPECT_EQ("point 2 " + std::to_string(b2.x) + " " + std::to_string(b2.y), peer.back());
}

TEST_F(DvtWorker, DvtSplitModeAtTheWorkRectanglesMiddle)
{
    Begin(g_dvtModelDVT);
    Command(WM_DUAL_SPLIT, 5000);
    Command(WM_WORK_RECT_MID, 960);
    const char* wt = g_dvtModelDVT.pWorkType;
    int inBand = BoardXFor(wt, 958), left = BoardXFor(wt, 900), right = BoardXFor(wt, 964);
    ASSERT_EQ(958, Scr(inBand, 16000).x);
    size_t from = Mark();
    // In the band: nothing.
    FeedAll({R({D(inBand, 16000), Up()})});
    EXPECT_EQ(Strings{}, Events(from, {"press", "point"}));
    // Right of it: the peer's pointer; then left: the local one, the peer lifts.
    FeedAll({R({D(right, 16000), Up()})});
    EXPECT_EQ(Strings{}, Events(from, {"press"}));
    EXPECT_EQ(1u, CountPrefix("point 0", from)) << Dump();
    FeedAll({R({D(left, 16000), Up()})});
    EXPECT_EQ(1u, CountPrefix("point 2", from)) << Dump();
    EXPECT_EQ(Strings{"press 1"}, Events(from, {"press"}));
    FeedAll({R({Up(), Up()})});
    EXPECT_EQ((Strings{"press 1", "release 1"}), Events(from, {"press", "release"}));
}

// ---------------------------------------------------------------- multi-touch

class MultiTouch : public DvtWorker, public ::testing::WithParamInterface<const DVTModel*> {};

TEST_P(MultiTouch, FirstContactLocalOthersAsTouchRecords)
{
    const DVTModel& m = *GetParam();
    Begin(m);
    Command(WM_DUAL_FULL, 5000);
    size_t from = Mark();
    FeedAll({R({D(8000, 8000), D(24000, 8000)})});
    ScreenPoint b = Scr(24000, 8000);
    EXPECT_EQ((Strings{MoveTo(Scr(8000, 8000)), "press 1"}), Events(from, {"move", "press"}));
    EXPECT_EQ(Strings{"touch 1 0 " + std::to_string(b.x) + " " + std::to_string(b.y)}, Events(from, {"touch"}));
    FeedAll({R({D(8000, 8100), D(24000, 8100)})});
    EXPECT_EQ(1u, CountPrefix("touch 1 1", from)) << Dump();
    FeedAll({R({Up(), Up()})});
    EXPECT_EQ(1u, CountPrefix("touch 1 2", from)) << Dump();
    EXPECT_EQ(1u, Count("release 1"));
    EXPECT_EQ(m.bSsup ? 1u : 0u, Count("send ssup"));
    EXPECT_LT(Events(from, {"release"}).size(), 2u);
}

TEST_P(MultiTouch, MoreContactsThanSlotsGetNoRecords)
{
    const DVTModel& m = *GetParam();
    Begin(m);
    Command(WM_DUAL_FULL, 5000);
    size_t from = Mark();
    std::vector<Contact> all;
    for (int k = 0; k < 5; ++k)
        all.push_back(D(4000 + 5000 * k, 8000));
    FeedAll({R(all)});
    int read = std::min(m.nRecords, 5);
    EXPECT_EQ(1u, Count("press 1"));
    EXPECT_EQ((size_t)std::min(read, m.nSlots) - 1, CountPrefix("touch", from)) << Dump();
}

INSTANTIATE_TEST_SUITE_P(Dvt, MultiTouch,
                         ::testing::Values(&g_dvtModelDVTH, &g_dvtModelDVTQ, &g_dvtModelDVTQYX), ModelName);

// ---------------------------------------------------------------- DVTQYX frames

class Qyx : public DvtWorker {
protected:
    void SetUp() override
    {
        DvtWorker::SetUp();
        Begin(g_dvtModelDVTQYX);
        Command(WM_DUAL_FULL, 5000);
    }
    // Contacts k0 .. k0 + n - 1 of a row across the board.
    std::vector<Contact> Row(int k0, int n, int y = 8000)
    {
        std::vector<Contact> c;
        for (int k = k0; k < k0 + n; ++k)
            c.push_back(D(2000 + 3000 * k, y));
        return c;
    }
};

TEST_F(Qyx, SevenContactsOverTwoReportsTrackOnce)
{
    Command(WM_SIZE_REPORT, 1);
    size_t from = Mark();
    FeedAll({R(Row(0, 5), 7)});
    EXPECT_EQ(Strings{}, Events(from, {"press", "touch"})) << "half a frame";
    FeedAll({R(Row(5, 2), 0)});
    EXPECT_EQ(1u, Count("press 1"));
    EXPECT_EQ(6u, CountPrefix("touch", from)) << Dump();
    EXPECT_EQ(6u, Events(from, {"touch 1 0", "touch 2 0", "touch 3 0", "touch 4 0", "touch 5 0", "touch 6 0"}).size());
    EXPECT_EQ(0u, CountPrefix("advise", from)) << "no size for a frame of two reports";
}

TEST_F(Qyx, ACountOf255ReadsOnlyTheReportsRecords)
{
    size_t from = Mark();
    FeedAll({R(Row(0, 5), 255), R(Row(5, 5), 0)});
    EXPECT_EQ(1u, Count("press 1"));
    EXPECT_EQ(9u, CountPrefix("touch", from)) << Dump();
    // A first half of 255 alone, again and again: nothing grows.
    for (int i = 0; i < 50; ++i)
        Feed(R(Row(0, 5, 8000 + 10 * i), 255));
    ASSERT_TRUE(Idle());
    FeedAll({R(Row(0, 5, 9000), 0)});
    EXPECT_LE(CountPrefix("touch", from), 9u + 9u + 9u) << Dump();
}

TEST_F(Qyx, AFrameThatNeverCompletesIsDroppedByTheNext)
{
    size_t from = Mark();
    for (int i = 0; i < 40; ++i)
        Feed(R(Row(0, 5), 7));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Strings{}, Events(from, {"press", "touch"}));
    // A frame of one report with one contact: only it is tracked.
    FeedAll({R({D(16000, 16000)}, 1)});
    EXPECT_EQ(1u, Count("press 1"));
    EXPECT_EQ(0u, CountPrefix("touch", from)) << Dump();
}

// ---------------------------------------------------------------- calibration

// What makes a report a calibration sample: contact 0's status on DVT,
// DVTH and DVTQ; on DVTQYX byte 2 of a touch report for the screen and the
// status of a key report for the side keys.
struct OrientCase {
    const DVTModel* m;
    int state; // WM_ORIENT or WM_SIDEKEY_ORIENT
    Bytes sample, other;
};

Bytes WithByte2(Bytes b, int v)
{
    b[2] = (unsigned char)v;
    return b;
}

class Orient : public DvtWorker, public ::testing::WithParamInterface<int> {};

TEST_P(Orient, SamplesEndTheCalibrationOnce)
{
    const DVTModel& q = g_dvtModelDVTQYX;
    const std::vector<OrientCase> cases = {
        {&g_dvtModelDVT, WM_ORIENT, TouchReport(g_dvtModelDVT, {Down(g_dvtModelDVT, 9000, 9000)}),
         TouchReport(g_dvtModelDVT, {Up(9000, 9000)})},
        {&g_dvtModelDVTH, WM_SIDEKEY_ORIENT, TouchReport(g_dvtModelDVTH, {Down(g_dvtModelDVTH, 9000, 9000)}),
         TouchReport(g_dvtModelDVTH, {Up(9000, 9000)})},
        {&g_dvtModelDVTQ, WM_ORIENT, TouchReport(g_dvtModelDVTQ, {Down(g_dvtModelDVTQ, 9000, 9000)}),
         TouchReport(g_dvtModelDVTQ, {Up(9000, 9000)})},
        {&q, WM_ORIENT, WithByte2(TouchReport(q, {Down(q, 9000, 9000)}), 1), TouchReport(q, {Down(q, 9000, 9000)})},
        {&q, WM_SIDEKEY_ORIENT, KeyReport(0xFF, 300, 2000, 1), KeyReport(0xFF, 300, 2000, 0)},
    };
    const OrientCase& c = cases[(size_t)GetParam()];
    Begin(*c.m);
    Command(c.state, 1);
    size_t from = Mark();
    for (int i = 0; i < 40; ++i)
        Feed(c.other);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(0u, CountPrefix("advise fin", from)) << "no sample";
    for (int i = 0; i < 40; ++i)
        Feed(c.sample);
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(WaitFor([&] { return m_worker->m_state.load() == 0; })) << Dump();
    EXPECT_EQ(1u, CountPrefix("advise fin", from));
    // Only the reports after the last point reach the pointer.
    Strings ev = Events(from, {"press", "advise fin"});
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ("advise fin", ev[0]);
}

INSTANTIATE_TEST_SUITE_P(Dvt, Orient, ::testing::Range(0, 5));

// ---------------------------------------------------------------- keys

TEST_F(DvtWorker, QyxKeyReportsActOncePerPress)
{
    Settings s;
    s.sideKeys = true;
    Begin(g_dvtModelDVTQYX, s);
    size_t from = Mark();
    auto acts = [&] { return Events(from, {"post 3", "send", "stopkeys"}).size(); };
    FeedAll({KeyReport(0xFF, SideKeyX(2), SideKeyY(2)), KeyReport(0xFF, SideKeyX(2), SideKeyY(2))});
    EXPECT_EQ(1u, acts()) << Dump();
    FeedAll({KeyReport(0x00, SideKeyX(2), SideKeyY(2)), KeyReport(0xFF, SideKeyX(2), SideKeyY(2))});
    EXPECT_GT(acts(), 1u) << Dump();
    size_t before = acts();
    // Not on a key: nothing at all, a key report is no touch.
    FeedAll({KeyReport(0xFF, 16000, 16000), KeyReport(0x00, 16000, 16000)});
    EXPECT_EQ(before, acts());
    EXPECT_EQ(Strings{}, Events(from, {"move", "press", "release"}));
}

// In split mode the keys of the second strip (14 on) latch on their own:
// a key held on one strip does not block the other's.
TEST_F(DvtWorker, QyxSplitModeKeepsOneLatchPerStrip)
{
    Settings s;
    s.sideKeys = true;
    Begin(g_dvtModelDVTQYX, s);
    for (bool split : {false, true}) {
        SCOPED_TRACE(split ? "split" : "single");
        if (split)
            Command(WM_DUAL_SPLIT, 5000);
        size_t from = Mark();
        FeedAll({KeyReport(0xFF, SideKeyX(15), SideKeyY(15)), KeyReport(0xFF, SideKeyX(2), SideKeyY(2))});
        EXPECT_EQ(split ? 2u : 1u, CountPrefix("post 3", from)) << Dump();
        FeedAll({KeyReport(0x00, SideKeyX(15), SideKeyY(15)), KeyReport(0x00, SideKeyX(2), SideKeyY(2))});
    }
}

TEST_P(EveryModel, ATouchOnASideKeyIsNoPointer)
{
    const DVTModel& m = *GetParam();
    Settings s;
    s.sideKeys = true;
    Begin(m, s);
    size_t from = Mark();
    FeedAll({R({D(SideKeyX(3), SideKeyY(3))}), R({D(SideKeyX(3), SideKeyY(3))}), R({Up(SideKeyX(3), SideKeyY(3))})});
    EXPECT_EQ(Strings{}, Events(from, {"press"})) << Dump();
    EXPECT_EQ(1u, Events(from, {"post 3"}).size()) << Dump();
}

INSTANTIATE_TEST_SUITE_P(Dvt, EveryModel, ::testing::ValuesIn(kModels), ModelName);

} // namespace
} // namespace dvt
