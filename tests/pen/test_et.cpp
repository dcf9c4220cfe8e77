// The ET family (ET, ETPD and the ETPD codes 25 and 26): report decoding,
// the first pen inside the screen, the lift, the second pen, pen buttons
// with their settings, pen-tray keys and the end of a calibration.
#include <gtest/gtest.h>

#include "PenFixture.h"
#include "Pointer/OrientProcess.h"
#include "Pointer/SidekeyProcess.h"
#include "Work/ET/ZTBoardWorkETPD.h"
#include "Work/WorkCommands.h"

namespace zt {
namespace pen {
namespace {

// ---------------------------------------------------------------- decoding

struct DecodeCase {
    int code;
    Bytes report; // check byte filled in by the test unless bad
    bool bValid;
    int type;
    double x, y;
};

// One table for the four models: what CheckData, GetDataType and ParseData
// make of a report.
const DecodeCase kDecode[] = {
    // ETPD: 14-bit reversed axes; byte 0 chooses the pen.
    {1, {0xEE, 0, 0x81, 0x40, 0x00, 0x20, 0x00}, true, RC_PRESS_T, 8192, 12288},
    {1, {0xAA, 0, 0x81, 0x7F, 0x7F, 0x00, 0x01}, true, RC_PRESS_S, 1, 16383},
    {1, {0xEE, 0, 0x83, 0, 0, 0, 0}, true, RC_RELEASE_T, 16384, 16384},
    {1, {0xAA, 0, 0x83, 0xFF, 0xFF, 0, 0}, true, RC_RELEASE_S, 1, 16384},
    {1, {0xEE, 0, 0x51, 0, 0, 0, 0}, true, RC_KEYS, 16384, 16384},
    {1, {0xEE, 0, 0x85, 0, 0, 0, 0}, true, RC_KEY_FRONT, 16384, 16384},
    {1, {0xAA, 0, 0x87, 0, 0, 0, 0}, true, RC_KEY_BACK, 16384, 16384},
    {1, {0xEE, 0, 0xFC, 0, 0, 0, 0}, true, RC_KEYS, 16384, 16384},
    {1, {0x12, 0, 0x81, 0, 0, 0, 0}, false, 0, 0, 0},
    {25, {0xEE, 0, 0x81, 0x40, 0x00, 0x20, 0x00}, true, RC_PRESS_T, 8192, 12288},
    {26, {0xAA, 0, 0x83, 0x40, 0x00, 0x20, 0x00}, true, RC_RELEASE_S, 8192, 12288},
    // ET: 12-bit axes; either pen is the first; its own codes.
    {0, {0xAA, 0, 0x51, 0x3F, 0x3F, 0x01, 0x02}, true, RC_PRESS_T, 4095, 66},
    {0, {0xEE, 0, 0x61, 0xFF, 0xC1, 0x40, 0x00}, true, RC_RELEASE_T, 4033, 0},
    {0, {0xEE, 0, 0x81, 0, 0, 0, 0}, true, RC_KEYS, 0, 0},
    {0, {0xEE, 0, 0x83, 0, 0, 0, 0}, true, RC_KEYS, 0, 0},
    {0, {0xEE, 0, 0x85, 0, 0, 0, 0}, true, RC_KEY_FRONT, 0, 0},
    // PS: Y in bytes 3 and 4, X in 5 and 6.
    {2, {0xAA, 0, 'Q', 0x01, 0x02, 0x3F, 0x3F}, true, RC_PRESS_T, 4095, 66},
    {2, {0xEE, 0, 'a', 0, 0, 0, 0}, true, RC_RELEASE_T, 0, 0},
    {2, {0xAA, 0, 'P', 0, 0xFF, 0, 0}, true, RC_EXT, 0, 63},
    {2, {0xAA, 0, 0xAA, 0, 0, 0, 0}, true, RC_KEYS, 0, 0},
    {2, {0xAB, 0, 'Q', 0, 0, 0, 0}, false, 0, 0, 0},
    // PSD: byte 0 chooses the pen (0xAA first, 0xEE second).
    {4, {0xAA, 0, 'Q', 0, 1, 0, 2}, true, RC_PRESS_T, 2, 1},
    {4, {0xEE, 0, 'Q', 0, 0, 0, 0}, true, RC_PRESS_S, 0, 0},
    {4, {0xAA, 0, 'a', 0, 0, 0, 0}, true, RC_RELEASE_T, 0, 0},
    {4, {0xEE, 0, 'a', 0, 0, 0, 0}, true, RC_RELEASE_S, 0, 0},
    {4, {0xAA, 0, 'P', 0, 0, 0, 0}, true, RC_EXT, 0, 0},
    {4, {0xEE, 0, 'P', 0, 0, 0, 0}, true, RC_RESERVED7, 0, 0},
    {4, {0xAA, 0, 'b', 0, 0, 0, 0}, true, RC_RESERVED8, 0, 0},
    {4, {0xEE, 0, 'b', 0, 0, 0, 0}, true, RC_RESERVED9, 0, 0},
    {4, {0xEE, 0, 0xB1, 0, 0, 0, 0}, true, RC_KEYS, 0, 0},
};

TEST(PenDecode, EachModelDecodesItsReports)
{
    for (const DecodeCase& c : kDecode) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " byte0 " << (int)c.report[0] << " byte2 "
                                        << (int)c.report[2]);
        std::unique_ptr<CZTBoardWorkBase> w(CZTBoardWorkBase::CreateWorkThread(c.code));
        ASSERT_NE(nullptr, w);
        ASSERT_EQ(8, w->m_iDataLen);
        Bytes r = Sealed(c.report);
        w->m_pData = new unsigned char[8];
        std::copy(r.begin(), r.end(), w->m_pData);
        ASSERT_EQ(c.bValid, w->CheckData());
        // A report whose check byte is wrong is refused too.
        w->m_pData[7] ^= 0x01;
        EXPECT_FALSE(w->CheckData());
        w->m_pData[7] ^= 0x01;
        if (!c.bValid)
            continue;
        ASSERT_TRUE(w->ParseData());
        EXPECT_EQ(c.type, w->GetDataType());
        EXPECT_EQ(c.x, w->m_x);
        EXPECT_EQ(c.y, w->m_y);
    }
}

TEST(PenDecode, TheEtModelsShareOneSettingsSection)
{
    for (int code : {0, 1, 25, 26}) {
        std::unique_ptr<CZTBoardWorkBase> w(CZTBoardWorkBase::CreateWorkThread(code));
        ASSERT_NE(nullptr, w);
        EXPECT_EQ("ZTBoardWorkETPD", w->m_strWorkType);
        // The pen tray's words, both sides of the tray.
        EXPECT_EQ("prev", w->m_mapKeyCmd[0xFC]);
        EXPECT_EQ("board", w->m_mapKeyCmd[0xD9]);
    }
    std::unique_ptr<CZTBoardWorkBase> et(CZTBoardWorkBase::CreateWorkThread(0));
    EXPECT_NE(nullptr, dynamic_cast<CZTBoardWorkET*>(et.get()));
}

// ---------------------------------------------------------------- strokes

class EtBoard : public PenFixture {};

TEST_F(EtBoard, TheFirstPenActsOnlyInsideTheScreen)
{
    // The screen spans the middle half of the board.
    SetAttributes("ZTBoardWorkETPD", "coordinate",
                  {{"dot0", "(4000.000000,4000.000000)"}, {"dot1", "(4000.000000,12000.000000)"},
                   {"dot2", "(12000.000000,4000.000000)"}, {"dot3", "(12000.000000,12000.000000)"}});
    ASSERT_TRUE(Start(1));
    // Board x 1 lies left of the first calibration point: off the screen.
    Feed(Etpd(0xEE, 0x81, 1, 8000));
    Feed(Etpd(0xEE, 0x81, 2, 8000));
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(Events(0, {"move", "press"}).empty()) << Dump();
    Feed(Etpd(0xEE, 0x81, 8000, 8000));
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(Down()) << Dump();
}

TEST_F(EtBoard, EtLiftReleasesWherePressedThenFollowsToTheLiftPoint)
{
    ASSERT_TRUE(Start(0));
    for (int i = 0; i < 3; ++i)
        Feed(Et(0xEE, 0x51, 2000, 2000));
    Feed(Et(0xEE, 0x61, 3000, 3000));
    ASSERT_TRUE(Idle());
    Strings ev = Events(0, {"move", "press", "release"});
    auto rel = std::find(ev.begin(), ev.end(), "release 1");
    ASSERT_NE(ev.end(), rel) << Dump();
    ASSERT_NE(ev.begin(), rel);
    ASSERT_EQ(ev.end(), rel + 2) << Dump();
    EXPECT_EQ("move", (rel + 1)->substr(0, 4));
    // The release came before the move, at the pressed point.
    EXPECT_NE(*(rel - 1), *(rel + 1)) << Dump();
}

TEST_F(EtBoard, EtpdLiftOnlyReleases)
{
    ASSERT_TRUE(Start(1));
    for (int i = 0; i < 3; ++i)
        Feed(Etpd(0xEE, 0x81, 8000, 8000));
    Feed(Etpd(0xEE, 0x83, 9000, 9000));
    ASSERT_TRUE(Idle());
    Strings ev = Events(0, {"move", "press", "release"});
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ("release 1", ev.back()) << Dump();
}

TEST_F(EtBoard, TheSecondPenDrivesTheLocalPointerOutsideTheDualModesAndThePeerInThem)
{
    ASSERT_TRUE(Start(1));
    Feed(Etpd(0xAA, 0x81, 8000, 8000));
    Feed(Etpd(0xAA, 0x83, 8000, 8000));
    ASSERT_TRUE(Idle());
    EXPECT_EQ((Strings{"press 1", "release 1"}), Pointer()) << Dump();

    for (int mode : {WM_DUAL_FULL, WM_DUAL_SPLIT}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(Command(mode, 4869));
        size_t mark = Mark();
        Feed(Etpd(0xAA, 0x81, 8000, 8000));
        Feed(Etpd(0xAA, 0x81, 8100, 8000));
        Feed(Etpd(0xAA, 0x83, 8100, 8000));
        ASSERT_TRUE(Idle());
        EXPECT_TRUE(Pointer(mark).empty()) << Dump(mark);
        Strings peer = Events(mark, {"point"});
        ASSERT_GE(peer.size(), 2u) << Dump(mark);
        // The first pen still drives the local pointer.
        mark = Mark();
        Feed(Etpd(0xEE, 0x81, 8000, 8000));
        Feed(Etpd(0xEE, 0x83, 8000, 8000));
        ASSERT_TRUE(Idle());
        EXPECT_EQ((Strings{"press 1", "release 1"}), Pointer(mark)) << Dump(mark);
        ASSERT_TRUE(Command(WM_DUAL_OFF, 0));
        EXPECT_EQ(1u, Events(mark, {"stopdual"}).size());
    }
}

// ---------------------------------------------------------------- side keys

// Soft side keys along both edges of the board: keys 0..13 on the left,
// 14..27 on the right.
class EtSideKeys : public PenFixture {
protected:
    static int KeyX(int i) { return i < 14 ? 300 : 16000; }
    static int KeyY(int i) { return 1000 + (i % 14) * 960; }
    void SetUp() override
    {
        PenFixture::SetUp();
        std::string keys = "<HOTKEY";
        for (int i = 0; i < 28; ++i)
            keys += " key" + std::to_string(i) + "=\"(" + std::to_string(KeyX(i)) + ".000000," +
                    std::to_string(KeyY(i)) + ".000000)\"";
        std::string text = ShippedConfig();
        size_t sec = text.find("<ZTBoardWorkETPD>");
        size_t at = text.find("<HOTKEY", sec);
        text.replace(at, text.find("/>", at) - at, keys);
        const std::string off = "Enable_Soft_Sidekey=\"0\"";
        at = text.find(off, sec);
        text.replace(at, off.size(), "Enable_Soft_Sidekey=\"1\"");
        m_edited = text;
        WriteConfig(text);
    }
    std::pair<int, int> Latches()
    {
        std::pair<int, int> l;
        m_worker->Serialised([&] { l = {m_worker->m_bKeyDown1, m_worker->m_bKeyDown2}; });
        return l;
    }
};

TEST_F(EtSideKeys, AKeyActsOnceUntilThePenLiftsAndNeverReachesThePointer)
{
    ASSERT_TRUE(Start(1));
    for (int i = 0; i < 3; ++i)
        Feed(Etpd(0xEE, 0x81, KeyX(3), KeyY(3)));
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(Pointer().empty()) << Dump();
    EXPECT_EQ(1u, Events(0, {"post 3"}).size()) << Dump();
    EXPECT_EQ(std::make_pair(1, 0), Latches());
    Feed(Etpd(0xEE, 0x83, KeyX(3), KeyY(3)));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(std::make_pair(0, 0), Latches());
}

TEST_F(EtSideKeys, InDualFullModeTheRightStripBelongsToTheSecondPen)
{
    ASSERT_TRUE(Start(1));
    ASSERT_TRUE(Command(WM_DUAL_FULL, 4869));
    // The first pen on the right strip, the second on the left one: keys,
    // so no pointer moves, but neither presses.
    Feed(Etpd(0xEE, 0x81, KeyX(17), KeyY(17)));
    Feed(Etpd(0xAA, 0x81, KeyX(3), KeyY(3)));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(std::make_pair(0, 0), Latches());
    EXPECT_TRUE(Events(0, {"press", "point"}).empty()) << Dump();
    // The second pen on the right strip presses its key.
    Feed(Etpd(0xAA, 0x81, KeyX(17), KeyY(17)));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(std::make_pair(0, 1), Latches());
    Feed(Etpd(0xAA, 0x83, KeyX(17), KeyY(17)));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(0, Latches().second);
}

// ---------------------------------------------------------------- keys

class EtKeys : public PenFixture, public testing::WithParamInterface<bool> {};

TEST_P(EtKeys, PenTrayKeysActOnlyOnABoardWithATray)
{
    bool hand = GetParam();
    ASSERT_TRUE(Start(1, hand));
    Feed(Key(0xEE, 0xFC));
    Feed(Key(0xEE, 0x42)); // not in the map
    ASSERT_TRUE(Idle());
    EXPECT_EQ(hand ? "prev" : "", m_worker->m_pSidekey->GetPendingCmd());
    EXPECT_EQ(hand ? 1u : 0u, Events(0, {"post 3"}).size()) << Dump();
}

INSTANTIATE_TEST_SUITE_P(Hand, EtKeys, testing::Bool());

// The whiteboard software answers "bard" at once with "InBoardFrm".
class AnsweringHost : public RecordingHost {
public:
    using RecordingHost::RecordingHost;
    void OnSend(const char* p, int n) override
    {
        RecordingHost::OnSend(p, n);
        if (std::string(p, (size_t)n) == "bard")
            g_bInBoardFrm = true;
    }
};

struct FrontCase {
    bool bOnline;
    bool bAnswers;
    bool bClick;
};

class EtFront : public PenFixture, public testing::WithParamInterface<FrontCase> {};

TEST_P(EtFront, TheFrontButtonClicksUnlessTheSoftwareTakesIt)
{
    const FrontCase& c = GetParam();
    if (c.bAnswers) {
        m_host.reset(new AnsweringHost(m_log));
        ZTSetHost(m_host.get());
    }
    g_bSoftOnline = c.bOnline;
    ASSERT_TRUE(Start(1));
    Feed(Etpd(0xEE, 0x85, 8000, 8000));
    // Held: the button acts once until the pen lifts.
    Feed(Etpd(0xEE, 0x85, 8000, 8000));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(c.bOnline ? 1u : 0u, Events(0, {"send bard"}).size()) << Dump();
    EXPECT_EQ(c.bClick ? (Strings{"press 1", "release 1"}) : Strings{}, Pointer()) << Dump();
    EXPECT_EQ("front", m_worker->m_pSidekey->GetPendingCmd());
    g_bInBoardFrm = false;
}

INSTANTIATE_TEST_SUITE_P(Online, EtFront,
                         testing::Values(FrontCase{false, false, true}, FrontCase{true, false, true},
                                         FrontCase{true, true, false}));

TEST_F(EtBoard, TheButtonsActAgainOnlyAfterTheLiftAndTheBackOneNeverClicks)
{
    g_bSoftOnline = true;
    ASSERT_TRUE(Start(1));
    Feed(Etpd(0xEE, 0x87, 8000, 8000));
    Feed(Etpd(0xEE, 0x85, 8000, 8000));
    // The second pen's buttons belong to the peer's software.
    Feed(Etpd(0xAA, 0x87, 8000, 8000));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(1u, Events(0, {"send bard"}).size()) << Dump();
    EXPECT_TRUE(Pointer().empty()) << Dump();
    Feed(Etpd(0xEE, 0x83, 8000, 8000));
    Feed(Etpd(0xEE, 0x85, 8000, 8000));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(2u, Events(0, {"send bard"}).size()) << Dump();
}

struct PenKeySetCase {
    const char* pIsDefault; // null: the attribute is missing
    const char* pFront;
    const char* pBack;
    const char* pWantFront;
    const char* pWantBack;
};

class EtPenKeySet : public PenFixture, public testing::WithParamInterface<PenKeySetCase> {};

TEST_P(EtPenKeySet, TheButtonWordsFollowTheSettings)
{
    const PenKeySetCase& c = GetParam();
    std::string text = ShippedConfig();
    std::string el = "<ETPANSET Is_Default=\"0\" FRONT=\"0\" BACK=\"0\"/>";
    size_t at = text.find(el, text.find("<ZTBoardWorkETPD>"));
    ASSERT_NE(std::string::npos, at);
    std::string mine = "<ETPANSET";
    if (c.pIsDefault)
        mine += std::string(" Is_Default=\"") + c.pIsDefault + "\"";
    if (c.pFront)
        mine += std::string(" FRONT=\"") + c.pFront + "\"";
    if (c.pBack)
        mine += std::string(" BACK=\"") + c.pBack + "\"";
    WriteConfig(text.replace(at, el.size(), mine + "/>"));
    ASSERT_TRUE(Start(26));
    auto* w = dynamic_cast<CZTBoardWorkETPD*>(m_worker);
    ASSERT_NE(nullptr, w);
    m_worker->Serialised([&] {
        EXPECT_EQ(c.pWantFront, w->m_strFront);
        EXPECT_EQ(c.pWantBack, w->m_strBack);
    });
}

INSTANTIATE_TEST_SUITE_P(Table, EtPenKeySet,
                         testing::Values(PenKeySetCase{"1", "4", "6", "elfc", "elbc"},
                                         PenKeySetCase{"0", "4", "6", "moue", "earh"},
                                         PenKeySetCase{"0", "0", "10", "anew", "pend"},
                                         PenKeySetCase{"0", "11", "0", "", ""},
                                         PenKeySetCase{"0", "3", "-1", "", ""},
                                         PenKeySetCase{"2", "1", "1", "", ""},
                                         PenKeySetCase{nullptr, nullptr, nullptr, "anew", "anew"}));

TEST_F(EtBoard, PenSettingsChangedAreReadAgainAndBadOnesKeepTheWords)
{
    SetAttributes("ZTBoardWorkETPD", "ETPANSET", {{"FRONT", "2"}, {"BACK", "3"}});
    ASSERT_TRUE(Start(1));
    auto* w = dynamic_cast<CZTBoardWorkETPD*>(m_worker);
    SetAttributes("ZTBoardWorkETPD", "ETPANSET", {{"FRONT", "1"}, {"BACK", "5"}});
    ASSERT_TRUE(Command(WM_PENSET, 0));
    m_worker->Serialised([&] { EXPECT_EQ("save", w->m_strFront); });
    SetAttributes("ZTBoardWorkETPD", "ETPANSET", {{"FRONT", "12"}});
    ASSERT_TRUE(Command(WM_PENSET, 0));
    m_worker->Serialised([&] {
        EXPECT_EQ("save", w->m_strFront);
        EXPECT_EQ("pend", w->m_strBack);
    });
}

// ---------------------------------------------------------------- calibration

// A one-point calibration: the last point is taken after the skipped and the
// kept samples; what follows it while the pen stays down belongs to it.
class EtOrient : public PenFixture {
protected:
    // Feeds the last point and n more reports of the pen still down.
    void TakeLastPoint(int nMore)
    {
        ASSERT_TRUE(Command(WM_ORIENT, 1));
        for (int i = 0; i < 29 + nMore; ++i)
            Feed(Etpd(0xEE, 0x81, 8000 + i, 8000));
    }
};

TEST_F(EtOrient, TheCalibrationEndsWhenThePenLiftsAndNothingIsDrawnMeanwhile)
{
    ASSERT_TRUE(Start(1));
    TakeLastPoint(20);
    Feed(Etpd(0xEE, 0x83, 8000, 8000));
    ASSERT_TRUE(Idle(20000));
    EXPECT_TRUE(WaitFor([&] { return m_worker->m_state.load() == 0; }));
    EXPECT_EQ(1u, Events(0, {"advise fin"}).size()) << Dump();
    EXPECT_TRUE(Pointer().empty()) << Dump();
}

TEST_F(EtOrient, AnUnpluggedBoardEndsTheWaitForTheLift)
{
    ASSERT_TRUE(Start(1));
    TakeLastPoint(3);
    ASSERT_TRUE(Idle(20000));
    m_board->FailReads();
    EXPECT_TRUE(WaitFor([&] { return m_worker->m_state.load() == 0; })) << Dump();
    // The worker still reads (slowly) rather than spinning or hanging.
    int reads = m_board->Reads();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_LE(m_board->Reads() - reads, 4);
    Stop();
}

} // namespace
} // namespace pen
} // namespace zt
