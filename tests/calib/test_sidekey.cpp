// The side-key process without the application: key positions and sizes,
// hit tests, the messages sent, and the press state machine with the key
// timer's expiry played by the test.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CalibTestUtil.h"
#include "Pointer/SidekeyProcess.h"

namespace {

using zt::CalibDirTest;
using zt::ScopedHost;

// Keys 80 board units apart: the key size is trunc(6 * 80 * 5 / 48) = 50.
// Strip one at x = 0, strip two at x = 30000.
std::vector<double> EvenKeys(double gap = 80)
{
    // Returns a flat x, y list of 28 keys, 14 per strip. Key i of strip s is the pair at index 2 *
    // (14 * s + i), so key 14 opens strip two at (30000, 200) and key 27 ends it at (30000, 1240).
    std::vector<double> xy;
    for (int strip = 0; strip < 2; ++strip)
        for (int i = 0; i < 14; ++i) {
            xy.push_back(strip * 30000.0);
            xy.push_back(200 + gap * i);
        }
    return xy;
}

class SidekeyTest : public CalibDirTest {
protected:
    // Writes the positions and the soft-key flag into the section named by the work type, which is
    // the section that a CSidekeyProcess built with that work type is then given.
    void WriteKeys(const char* section, int flag, const std::vector<double>& xy = EvenKeys())
    {
        SetPoints(section, "HOTKEY", "key", xy);
        SetInt(section, "Flag", "Enable_Soft_Sidekey", flag);
    }
    // The tests read its log with Take after each call or step and compare it whole with the
    // messages they expect.
    ScopedHost m_host;
};

TEST_F(SidekeyTest, TolerancesFollowTheWorkType)
{
    struct Case {
        const char* workType;
        int tolX, tolY;
    };
    // The X tolerance depends on the work type: 18 for the IRQ, IR and ETPD sections and 26 for
    // the two DVT ones. The Y tolerance is 24 and the key size 50 for all five.
    const Case cases[] = {{"ZTBoardWorkIRQ", 18, 24}, {"ZTBoardWorkIR", 18, 24},
                          {"ZTBoardWorkETPD", 18, 24}, {"ZTBoardWorkDVT", 26, 24},
                          {"ZTBoardWorkDVTQ", 26, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workType);
        WriteKeys(c.workType, 1);
        CSidekeyProcess k(false, c.workType);
        k.LoadConfig();
        EXPECT_EQ(50, k.m_nPointSize);
        EXPECT_EQ(c.tolX, k.m_nTolX);
        EXPECT_EQ(c.tolY, k.m_nTolY);
        EXPECT_TRUE(k.m_bSoftKey);
    }
}

TEST_F(SidekeyTest, HitTestFindsTheKeyWithinTheTolerances)
{
    WriteKeys("ZTBoardWorkIRQ", 1);
    CSidekeyProcess k(false, "ZTBoardWorkIRQ");
    k.LoadConfig();
    struct Case {
        int x, y, key;
    };
    // Key 0 sits at (0, 200) and the IRQ tolerances are 18 by 24. A hit needs the distance below
    // both, so 17 and 23 off still hit while 18 in x or 24 in y miss. An x of 65530 is taken as
    // 65530 - 65535 = -5 and hits key 0; 65518 gives -17 and hits, while 65517 gives -18 and
    // misses.
    const Case cases[] = {
        {0, 200, 0},        {17, 223, 0},       {-17, 177, 0},     {18, 200, -1},
        {0, 224, -1},       {0, 280, 1},        {0, 200 + 80 * 13, 13},
        {30000, 200, 14},   {29983, 1240, 27},  {15000, 600, -1},
        // Just left of the board's edge: tested as x - 65535.
        {65530, 200, 0},    {65518, 200, 0},    {65517, 200, -1},
        {60000, 200, -1},   {60001, 200, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.key, k.HitTest(c.x, c.y)) << c.x << "," << c.y;
}

TEST_F(SidekeyTest, SoftKeysNeedTheFlagAndABoardWithoutKeys)
{
    struct Case {
        bool hadHand;
        int flag;
        bool on;
    };
    // Soft keys come on only for a process built with hadHand false and with the flag set. When
    // they are off, HitTest answers -1 even on a key's exact position.
    const Case cases[] = {{false, 1, true}, {false, 0, false}, {true, 1, false}, {true, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hand " << c.hadHand << " flag " << c.flag);
        WriteKeys("ZTBoardWorkIRQ", c.flag);
        CSidekeyProcess k(c.hadHand, "ZTBoardWorkIRQ");
        k.LoadConfig();
        EXPECT_EQ(c.on, k.m_bSoftKey.load());
        EXPECT_EQ(c.on ? 0 : -1, k.HitTest(0, 200));
    }

    // The flag alone is re-read when the settings tool changes it.
    WriteKeys("ZTBoardWorkIRQ", 0);
    CSidekeyProcess k(false, "ZTBoardWorkIRQ");
    k.LoadConfig();
    EXPECT_EQ(-1, k.HitTest(0, 200));
    SetInt("ZTBoardWorkIRQ", "Flag", "Enable_Soft_Sidekey", 1);
    // LoadSoftKeyFlag re-reads only the flag, so the positions loaded while the flag was off still
    // serve once it is turned on.
    k.LoadSoftKeyFlag();
    EXPECT_EQ(0, k.HitTest(0, 200));
    SetInt("ZTBoardWorkIRQ", "Flag", "Enable_Soft_Sidekey", 0);
    k.LoadSoftKeyFlag();
    EXPECT_EQ(-1, k.HitTest(0, 200));
}

TEST_F(SidekeyTest, UnloadableFileKeepsPositionsAndTurnsSoftKeysOff)
{
    WriteKeys("ZTBoardWorkIRQ", 1);
    CSidekeyProcess k(false, "ZTBoardWorkIRQ");
    k.LoadConfig();
    ASSERT_TRUE(k.m_bSoftKey);
    // With the file gone, the second LoadConfig turns soft keys off but keeps the positions and
    // key size of the first load: key 1 is still at y = 200 + 80 = 280.
    ASSERT_EQ(0, unlink(m_dir.ConfigPath().c_str()));
    k.LoadConfig();
    EXPECT_FALSE(k.m_bSoftKey);
    EXPECT_DOUBLE_EQ(280.0, k.m_key[1].y);
    EXPECT_EQ(50, k.m_nPointSize);
    EXPECT_EQ(-1, k.HitTest(0, 200));
}

TEST_F(SidekeyTest, BrokenPositionsGiveNoKeysInsteadOfOverflowing)
{
    std::vector<double> xy = EvenKeys();
    // Index 2 * 2 + 1 is the y of key 2. One absurd coordinate leaves the key size at 0, and then
    // no key is hit at all.
    xy[2 * 2 + 1] = 1e300; // key 2
    WriteKeys("ZTBoardWorkIRQ", 1, xy);
    CSidekeyProcess k(false, "ZTBoardWorkIRQ");
    k.LoadConfig();
    EXPECT_EQ(0, k.m_nPointSize);
    EXPECT_EQ(-1, k.HitTest(0, 200));
}

TEST_F(SidekeyTest, SendCmdBuildsTheMessage)
{
    struct Case {
        const char* word;
        int keyType;
        bool direct;
        const char* sent; // nullptr: nothing
    };
    // With key type 2 and no direct flag, the words mous, bped and eare gain the #ZT@Stu prefix
    // and anew does not. Key types 1 and 0, or the direct flag, send the word as it is. orient is
    // cut to orie, the two-letter word goes as it is, and an empty word sends nothing.
    const Case cases[] = {
        {"mous", 2, false, "#ZT@Stumous"}, {"mous", 1, false, "mous"},
        {"mous", 2, true, "mous"},         {"bped", 2, false, "#ZT@Stubped"},
        {"eare", 2, false, "#ZT@Stueare"}, {"anew", 2, false, "anew"},
        {"gped", 0, false, "gped"},        {"orient", 1, false, "orie"},
        {"ab", 1, false, "ab"},            {"", 2, false, nullptr},
    };
    CSidekeyProcess k(false, "ZTBoardWorkIRQ");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // One process serves every case; only the key type changes between them.
        k.m_nKeyType = c.keyType;
        k.SendCmd(c.word, c.direct);
        std::vector<std::string> expect;
        if (c.sent)
            expect.push_back(std::string("send ") + c.sent);
        EXPECT_EQ(expect, m_host.log.Take());
    }
}

// The state machine, step by step. Steps: "touch N" / "pen N" press soft key
// N; "word W" a word from a key map or a pen button; "fire" the key timer
// expires; "pens F B" sets the pen-button words; "inboard" sets
// g_bInBoardFrm. Each step lists what the application is asked for, in
// order; "press 3" stands for the right click of the pointer.
struct Step {
    const char* action;
    std::vector<std::string> expect;
};
struct Script {
    const char* name;
    std::vector<Step> steps;
};
// gtest prints a parameter through this PrintTo, so a failing script shows its name rather than
// its bytes.
void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }

class SidekeyScriptTest : public SidekeyTest, public testing::WithParamInterface<Script> {
protected:
    // The inboard step sets a global, and clearing it after each script keeps it out of the
    // scripts that follow.
    void TearDown() override { g_bInBoardFrm = false; }
    // A touch passes 1 and a pen passes 2 as the second argument of OnSoftKey. The record returned
    // holds what this step alone asked for and is compared whole by the test.
    std::vector<std::string> Run(CSidekeyProcess& k, const std::string& step)
    {
        std::istringstream in(step);
        std::string verb, a, b;
        in >> verb >> a >> b;
        if (verb == "touch" || verb == "pen")
            k.OnSoftKey(std::stoi(a), verb == "pen" ? 2 : 1);
        else if (verb == "word")
            k.StartSoftKey(a);
        else if (verb == "fire")
            k.ExecuteKey();
        else if (verb == "pens")
            k.SetPenKeyWords(a, b);
        else if (verb == "inboard")
            g_bInBoardFrm = true;
        return m_host.log.Take();
    }
};

// Puts its right clicks into the host's record, so that their order among
// the messages shows.
class ClickRecordingMouse : public zt::NullMouse {
public:
    explicit ClickRecordingMouse(zt::EventLog& log) : m_log(log) {}
    // The right click is logged in the same record as the messages, so a script shows where it
    // falls among them.
    int RightDown() override
    {
        m_log.Add("press 3");
        return 0;
    }

private:
    zt::EventLog& m_log;
};

TEST_P(SidekeyScriptTest, Runs)
{
    ClickRecordingMouse mouse(m_host.log);
    CSidekeyProcess k(false, "ZTBoardWorkIRQ");
    // The scripts' right clicks go through this mouse, and the lambda supplies the pointer
    // position that the process asks for.
    k.AttachPointer(&mouse, [] { return ScreenPoint{640, 360}; });
    for (const Step& s : GetParam().steps)
        EXPECT_EQ(s.expect, Run(k, s.action)) << "step " << s.action;
}

// This is the expectation for a step that asks for nothing, such as a fire with no press pending
// or the setting of pen words. A pen press of key 4 sends with the prefix and a touch press
// without, just as key types 2 and 1 do in SendCmd.
const std::vector<std::string> kNothing;
// Each press that waits for the key timer asks for this first, and a fire then performs the press.
// A press that performs a pending one asks for it again after that earlier press.
const std::string kArm = "post 3";

// A press is performed once, either by fire or by the next press. Another key within the period
// performs the pending word first (stopkeys, send, then arm). A plain key pressed twice runs its
// word twice, while key 5 and the default front and back words send a double word and stop without
// arming. Keys 12 and 27 post 1 and 0 on fire. The default front and back words are sent at once,
// and back right clicks on fire unless g_bInBoardFrm is set. Words set with pens are sent on fire,
// like a key's word.
INSTANTIATE_TEST_SUITE_P(
    Presses, SidekeyScriptTest,
    testing::Values(
        Script{"SinglePress", {{"touch 0", {kArm}}, {"fire", {"send anew"}}, {"fire", kNothing}}},
        Script{"SecondStripSameWord", {{"touch 14", {kArm}}, {"fire", {"send anew"}}}},
        Script{"PenDoubleSendsOnlyTheDoubleWord",
               {{"touch 5", {kArm}}, {"touch 5", {"send bped", "stopkeys"}}, {"fire", kNothing}}},
        Script{"PenDoubleByPenHasThePrefix",
               {{"pen 5", {kArm}}, {"pen 5", {"send #ZT@Stubped", "stopkeys"}}, {"fire", kNothing}}},
        Script{"PenPressOfMouseHasThePrefix",
               {{"pen 4", {kArm}}, {"fire", {"send #ZT@Stumous"}}, {"touch 4", {kArm}},
                {"fire", {"send mous"}}}},
        Script{"OtherKeyWithinThePeriod",
               {{"touch 6", {kArm}}, {"touch 3", {"stopkeys", "send rpen", kArm}},
                {"fire", {"send next"}}}},
        Script{"SameKeyAfterThePeriodIsANewPress",
               {{"touch 5", {kArm}}, {"fire", {"send bpen"}}, {"touch 5", {kArm}},
                {"fire", {"send bpen"}}}},
        Script{"PlainDoublePressRunsTheWordTwice",
               {{"touch 1", {kArm}}, {"touch 1", {"stopkeys", "send save", kArm}},
                {"fire", {"send save"}}}},
        Script{"OrientRunsTheCalibrationProgram", {{"touch 12", {kArm}}, {"fire", {"post 1"}}}},
        Script{"BoardStartsTheSoftware", {{"touch 27", {kArm}}, {"fire", {"post 0"}}}},
        Script{"FrontDefault",
               {{"word front", {"send elfc", kArm}}, {"fire", kNothing},
                {"word front", {"send elfc", kArm}}, {"word front", {"send elfd", "stopkeys"}},
                {"fire", kNothing}}},
        Script{"BackDefaultRightClicks",
               {{"word back", {"send elbc", kArm}}, {"fire", {"press 3"}}}},
        Script{"BackInBoardFrameDoesNotRightClick",
               {{"inboard", kNothing}, {"word back", {"send elbc", kArm}}, {"fire", kNothing}}},
        Script{"BackDefaultDouble",
               {{"word back", {"send elbc", kArm}}, {"word back", {"send elbd", "stopkeys", "post 0"}},
                {"fire", kNothing}}},
        Script{"FrontWithItsOwnWord",
               {{"pens save prev", kNothing}, {"word front", {kArm}}, {"fire", {"send save"}},
                {"word front", {kArm}}, {"word front", {"stopkeys", "send save", kArm}},
                {"fire", {"send save"}}}},
        Script{"BackWithItsOwnWord",
               {{"pens save bpen", kNothing}, {"pen 0", {kArm}}, {"fire", {"send anew"}},
                {"word back", {kArm}}, {"fire", {"press 3", "send bpen"}},
                {"word back", {kArm}},
                {"word back", {"stopkeys", "send bpen", "send bpen", "post 0"}},
                {"fire", kNothing}}},
        Script{"KeyMapWordThenSoftKey",
               {{"word gpen", {kArm}}, {"touch 9", {"stopkeys", "send gpen", kArm}},
                {"fire", {"send eare"}}}}),
    [](const testing::TestParamInfo<Script>& info) { return std::string(info.param.name); });

TEST_F(SidekeyTest, EveryPressIsPerformedOnceWhenTheTimerFiresMeanwhile)
{
    // The worker presses two keys in turn while the main thread's timer keeps
    // firing: each press is performed exactly once, either by the timer or by
    // the next press, never by both and never by neither.
    CSidekeyProcess k(false, "ZTBoardWorkIRQ");
    // The count is even and keys 1 and 2 alternate, so each press differs from the one before.
    // Each press performs the pending one itself unless the timer got there first, and each word
    // is expected kPresses / 2 times.
    const int kPresses = 20000;
    std::atomic<bool> stop{false};
    std::thread timer([&] {
        // The timer thread calls ExecuteKey without pause, racing each OnSoftKey of the main
        // thread.
        while (!stop)
            k.ExecuteKey();
    });
    for (int i = 0; i < kPresses; ++i)
        k.OnSoftKey(1 + i % 2, 1); // "save", "prev"
    stop = true;
    timer.join();
    k.ExecuteKey(); // the last press, if still pending
    int save = 0, prev = 0;
    for (const std::string& e : m_host.log.Take()) {
        save += e == "send save";
        prev += e == "send prev";
        // Only the arm message, stopkeys and the two words may appear. The counts catch a press
        // performed twice or lost.
        EXPECT_TRUE(e == "post 3" || e == "stopkeys" || e == "send prev" || e == "send save") << e;
    }
    EXPECT_EQ(kPresses / 2, save);
    EXPECT_EQ(kPresses / 2, prev);
}

} // namespace
