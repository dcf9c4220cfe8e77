// The IRX frame (two contacts, report id 5) and the IRHKC frame (7-byte
// single-contact reports), as the multi-touch family's pipeline runs them.
#include <gtest/gtest.h>

#include <regex>

#include "Pointer/SidekeyProcess.h"
#include "Work/WorkCommands.h"
#include "Work/ZEZ/ZTBoardWorkIRHKC.h"
#include "Work/ZEZ/ZTBoardWorkIRX.h"
#include "ZezHarness.h"

using namespace zez;
using Strings = std::vector<std::string>;

namespace {

// The family's test settings, moved into the model's own section.
std::string ConfigFor(const IRQModel& model, const Settings& s)
{
    // Copies the body of the first ZTBoardWorkIRQ section over the body of the section named by
    // the model's pWorkType, keeping that section's own tags. If either section is missing, the
    // text comes back unchanged.
    std::string text = ConfigText(s);
    std::smatch m;
    // [\s\S] also matches newlines, which . does not in ECMAScript. The lazy *? stops at the first
    // closing tag.
    std::regex irq("<ZTBoardWorkIRQ>([\\s\\S]*?)</ZTBoardWorkIRQ>");
    if (!std::regex_search(text, m, irq))
        return text;
    std::string body = m[1];
    std::string open = std::string("<") + model.pWorkType + ">";
    std::string close = std::string("</") + model.pWorkType + ">";
    size_t b = text.find(open), e = text.find(close);
    if (b == std::string::npos || e == std::string::npos)
        return text;
    // Keeps everything up to and including the open tag, then the copied body, then everything
    // from the close tag on.
    return text.substr(0, b + open.size()) + body + text.substr(e);
}

class FrameTest : public ZezTest {
protected:
    // The configuration is written before InitWork, so the worker reads these settings. Each
    // worker stays in m_workers until the test ends, while m_pBoard is replaced with a new
    // scripted board on every call.
    Probe* MakeModel(const IRQModel& model, const Settings& s = Settings())
    {
        m_dir->WriteConfig(ConfigFor(model, s));
        m_workers.emplace_back(new Probe(model, m_log));
        Probe* w = m_workers.back().get();
        m_pBoard = new ScriptedBoard(m_log);
        EXPECT_TRUE(w->InitWork(m_pBoard));
        return w;
    }
};

// ---------------------------------------------------------------- IRX

struct IrxContact {
    int id;
    Contact c;
};

// A report of the IRX frame: id 5 and the two records with their ids.
Bytes IrxReport(IrxContact a, IrxContact b = {0, Lift()}, int reportId = 5)
{
    Bytes r = Report({a.c, b.c});
    r[0] = (unsigned char)reportId;
    r[2] = (unsigned char)a.id;
    r[12] = (unsigned char)b.id;
    return r;
}

class Irx : public FrameTest {};

TEST_F(Irx, FactoryMakesItForBothCodes)
{
    for (int code : {10, 11}) {
        std::unique_ptr<CZTBoardWorkBase> w(CZTBoardWorkBase::CreateWorkThread(code));
        ASSERT_NE(nullptr, dynamic_cast<CZTBoardWorkIRX*>(w.get())) << code;
        EXPECT_EQ("ZTBoardWorkIRX", w->m_strWorkType);
    }
}

// Ids 0, 1, 4, 6 and 0xFF produce no pointer events at all. Only the id 5 reports after them press
// and release.
TEST_F(Irx, OnlyReportsWithIdFiveAreRead)
{
    Probe* w = MakeModel(g_irqModelIRX);
    for (int id : {0, 1, 4, 6, 0xFF})
        w->Feed(IrxReport({1, Touch(8000, 8000)}, {}, id));
    EXPECT_EQ(Strings{}, PointerEvents());
    w->Feed(IrxReport({1, Touch(8000, 8000)}));
    w->Feed(IrxReport({1, Lift()}));
    EXPECT_EQ((Strings{"press 1", "release 1"}), Events(0, {"press", "release"}));
}

// In dual-full mode, ids 3 and 4 are bound to slots 0 and 1 on their first frame. The binding
// follows the ids, not the record positions.
TEST_F(Irx, DualFullKeepsEachPointerOnItsFinger)
{
    Probe* w = MakeModel(g_irqModelIRX);
    ASSERT_TRUE(w->SetWorkMode(WM_DUAL_FULL, 5000));
    w->Feed(IrxReport({3, Touch(6000, 8000)}, {4, Touch(20000, 8000)}));
    EXPECT_EQ(Strings{"press 1"}, Events(0, {"press", "release"}));
    EXPECT_TRUE(w->m_pMouse->IsDualPressed());
    EXPECT_EQ(3, w->m_iBoundId[0]);
    EXPECT_EQ(4, w->m_iBoundId[1]);

    // The first finger lifts; the frame now reports the second in record 0.
    size_t mark = Mark();
    w->Feed(IrxReport({4, Touch(20100, 8000)}, {3, Lift()}));
    EXPECT_EQ(Strings{"release 1"}, Events(mark, {"press", "release"}));
    Strings peer = Events(mark, {"point"});
    ASSERT_FALSE(peer.empty());
    ScreenPoint s = w->Screen(20100, 8000);
    // The peer's pointer moved on with its finger and was not lifted.
    EXPECT_NE(std::string::npos, peer.back().find(" " + std::to_string(s.x) + " " + std::to_string(s.y)))
        << peer.back();
    EXPECT_TRUE(w->m_pMouse->IsDualPressed());
    EXPECT_EQ(4, w->m_iBoundId[1]);

    // Both gone: the peer's pointer lifts and the binding is forgotten.
    mark = Mark();
    w->Feed(IrxReport({4, Lift()}, {3, Lift()}));
    EXPECT_EQ(0, w->m_iBoundId[0]);
    EXPECT_EQ(0, w->m_iBoundId[1]);
    EXPECT_FALSE(w->m_pMouse->IsDualPressed());
}

// Record 0 changes from id 3 to id 5 while id 4 stays, so slot 0 releases before the new finger
// presses and is rebound.
TEST_F(Irx, ANewFingerTakesTheLocalPointerOnlyAfterItsRelease)
{
    Probe* w = MakeModel(g_irqModelIRX);
    ASSERT_TRUE(w->SetWorkMode(WM_DUAL_FULL, 5000));
    w->Feed(IrxReport({3, Touch(6000, 8000)}, {4, Touch(20000, 8000)}));
    size_t mark = Mark();
    // Finger 3 has gone, finger 4 stays, finger 5 lands in record 0.
    w->Feed(IrxReport({5, Touch(7000, 9000)}, {4, Touch(20000, 8000)}));
    EXPECT_EQ((Strings{"release 1", "press 1"}), Events(mark, {"press", "release"}));
    EXPECT_EQ(5, w->m_iBoundId[0]);
    EXPECT_EQ(4, w->m_iBoundId[1]);
}

TEST_F(Irx, SilenceInDualFullReleasesBothPointersAndTheBinding)
{
    Probe* w = MakeModel(g_irqModelIRX);
    ASSERT_TRUE(w->SetWorkMode(WM_DUAL_FULL, 5000));
    w->Feed(IrxReport({3, Touch(6000, 8000)}, {4, Touch(20000, 8000)}));
    // A read of zero bytes counts as silence and clears both pointers and both bindings.
    w->ReadResult(0);
    EXPECT_FALSE(w->m_pMouse->IsPressed());
    EXPECT_FALSE(w->m_pMouse->IsDualPressed());
    EXPECT_EQ(0, w->m_iBoundId[0]);
    EXPECT_EQ(0, w->m_iBoundId[1]);
}

// The three scaled sizes fall below value1 = 50, between 50 and value2 = 100, and above 100,
// giving pen, mouse and eraser. Only the eraser also posts 0.
TEST_F(Irx, StrokesAreClassifiedByATenthOfTheSize)
{
    Settings s;
    s.gesture = 1;
    s.value1 = 50;
    s.value2 = 100;
    // 5 * (size / 10) against the limits: 40 pen, 75 mouse, 150 eraser.
    const struct {
        int size;
        Strings words;
    } cases[] = {{80, {"send pend"}}, {150, {"send moue"}}, {300, {"post 0", "send earh"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Probe* w = MakeModel(g_irqModelIRX, s);
        size_t mark = Mark();
        for (int i = 0; i < 3; ++i)
            w->Feed(IrxReport({1, Touch(8000, 8000, c.size, c.size)}));
        EXPECT_EQ(c.words, Events(mark, {"send", "post"}));
        // Three touching reports give a single press.
        EXPECT_EQ(3u, Events(mark, {"press"}).size() + 2) << "one press, held twice";
        w->Feed(IrxReport({1, Lift()}));
    }
}

TEST_F(Irx, SizeReportModeReportsTheTenth)
{
    Probe* w = MakeModel(g_irqModelIRX);
    ASSERT_TRUE(w->SetWorkMode(WM_SIZE_REPORT, 1));
    for (int i = 0; i < 3; ++i)
        w->Feed(IrxReport({1, Touch(8000, 8000, 120, 100)}));
    // Sizes 120 and 100 give tenths 12 and 10, and the advised 11 equals (12 + 10) / 2.
    EXPECT_EQ(Strings{"advise 11"}, Events(0, {"advise"}));
}

// Gestures are enabled, yet a dual mode presses on the first report and sends no classification
// word.
TEST_F(Irx, DualModesPressAtOnceUnclassified)
{
    Settings s;
    s.gesture = 1;
    s.value1 = 50;
    s.value2 = 100;
    Probe* w = MakeModel(g_irqModelIRX, s);
    ASSERT_TRUE(w->SetWorkMode(WM_DUAL_SPLIT, 5000));
    w->Feed(IrxReport({1, Touch(3000, 8000, 80, 80)}));
    EXPECT_EQ(Strings{"press 1"}, Events(0, {"press"}));
    EXPECT_EQ(Strings{}, Events(0, {"send"}));
}

// Two reports with the second contact on side key 3 post the key once, and the first contact then
// moves nothing. Lifting over the key clears m_bKeyDown1.
TEST_F(Irx, ASideKeyUnderTheSecondContactConsumesTheReport)
{
    Settings s;
    s.sideKeys = true;
    Probe* w = MakeModel(g_irqModelIRX, s);
    w->Feed(IrxReport({1, Touch(16000, 16000)}, {2, Touch(SideKeyX(3), SideKeyY(3))}));
    w->Feed(IrxReport({1, Touch(16000, 16000)}, {2, Touch(SideKeyX(3), SideKeyY(3))}));
    EXPECT_EQ(Strings{"post 3"}, Events(0, {"post"}));
    EXPECT_EQ(Strings{}, PointerEvents());
    w->Feed(IrxReport({1, Touch(16000, 16000)}, {2, Lift(SideKeyX(3), SideKeyY(3))}));
    EXPECT_EQ(0, w->m_bKeyDown1);
}

// ---------------------------------------------------------------- IRHKC

// A 7-byte report of the IRHKC frame.
Bytes Hkc(int status, int x, int y)
{
    // x >> 8 keeps bits 8 to 15 for values below 65536.
    return {0x01, (unsigned char)status, (unsigned char)(x & 0xFF), (unsigned char)(x >> 8),
            (unsigned char)(y & 0xFF), (unsigned char)(y >> 8), 0};
}

class Irhkc : public FrameTest {
protected:
    void FeedShort(Probe* w, const Bytes& r)
    {
        // The whole buffer is zeroed first, so bytes past a short report hold no stale data;
        // ReadResult is then given the short length.
        memset(w->m_pData, 0, (size_t)w->m_iDataLen);
        memcpy(w->m_pData, r.data(), r.size());
        w->ReadResult((int)r.size());
    }
};

TEST_F(Irhkc, FactoryMakesIt)
{
    std::unique_ptr<CZTBoardWorkBase> w(CZTBoardWorkBase::CreateWorkThread(27));
    ASSERT_NE(nullptr, dynamic_cast<CZTBoardWorkIRHKC*>(w.get()));
    EXPECT_EQ("ZTBoardWorkIRHKC", w->m_strWorkType);
}

// Each status value gets a fresh worker. Two status-1 reports press, and 0, 7, 2, 0x20 or 0xFF
// releases.
TEST_F(Irhkc, StatusOnePressesAnyOtherReleases)
{
    for (int other : {0, 7, 2, 0x20, 0xFF}) {
        SCOPED_TRACE(other);
        Probe* w = MakeModel(g_irqModelIRHKC);
        size_t mark = Mark();
        FeedShort(w, Hkc(1, 8000, 8000));
        FeedShort(w, Hkc(1, 9000, 8000));
        EXPECT_TRUE(w->m_pMouse->IsPressed());
        FeedShort(w, Hkc(other, 9000, 8000));
        EXPECT_FALSE(w->m_pMouse->IsPressed());
        EXPECT_EQ((Strings{"press 1", "release 1"}), Events(mark, {"press", "release"}));
    }
}

TEST_F(Irhkc, TheContactGoesWhereItsBytesSay)
{
    Probe* w = MakeModel(g_irqModelIRHKC);
    FeedShort(w, Hkc(1, 0x1234, 0x2345));
    // Bytes 2-3 (0x1234) are x and bytes 4-5 (0x2345) are y, giving one move to their screen
    // point.
    EXPECT_EQ(Strings{Move(w->Screen(0x1234, 0x2345))}, Events(0, {"move"}));
}

// A 64-byte family report, an 8-byte read and a 6-byte read all yield no pointer events.
TEST_F(Irhkc, OnlySevenByteReadsAreUsed)
{
    Probe* w = MakeModel(g_irqModelIRHKC);
    // A well-formed 64-byte report of the family.
    w->Feed(Report({Touch(8000, 8000)}));
    Bytes longer = Hkc(1, 8000, 8000);
    longer.push_back(0);
    FeedShort(w, longer);
    longer.resize(6);
    FeedShort(w, longer);
    EXPECT_EQ(Strings{}, PointerEvents());
}

// Status codes 0x0A to 0x0D send a pen-tray word instead of pressing. With keyPen 1, 0x0D sends
// "eare" instead of "lpen".
TEST_F(Irhkc, PenTrayWords)
{
    const struct {
        int code, keyPen;
        const char* word;
    } cases[] = {{0x0A, 0, "send bpen"}, {0x0B, 0, "send rpen"}, {0x0C, 0, "send gpen"},
                 {0x0D, 0, "send lpen"}, {0x0D, 1, "send eare"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Settings s;
        s.keyPen = c.keyPen;
        Probe* w = MakeModel(g_irqModelIRHKC, s);
        size_t mark = Mark();
        FeedShort(w, Hkc(c.code, 8000, 8000));
        EXPECT_EQ(Strings{c.word}, Events(mark, {"send", "press", "release"}));
    }
}

// IRHKC reports carry no size, so the gesture setting leaves m_bGesture at 0 and the size-report
// mode is refused.
TEST_F(Irhkc, NoSizeSoNoClassificationAndNoSizeReports)
{
    Settings s;
    s.gesture = 1;
    s.value1 = 50;
    s.value2 = 100;
    Probe* w = MakeModel(g_irqModelIRHKC, s);
    EXPECT_EQ(0, w->m_bGesture.load());
    EXPECT_FALSE(w->SetWorkMode(WM_SIZE_REPORT, 1));
    FeedShort(w, Hkc(1, 8000, 8000));
    EXPECT_EQ(Strings{"press 1"}, Events(0, {"press", "send", "advise"}));
}

TEST_F(Irhkc, StatusOnePressesASideKey)
{
    Settings s;
    s.sideKeys = true;
    Probe* w = MakeModel(g_irqModelIRHKC, s);
    FeedShort(w, Hkc(1, SideKeyX(3), SideKeyY(3)));
    FeedShort(w, Hkc(1, SideKeyX(3), SideKeyY(3)));
    EXPECT_EQ(Strings{"post 3"}, Events(0, {"post"}));
    FeedShort(w, Hkc(0, SideKeyX(3), SideKeyY(3)));
    EXPECT_EQ(0, w->m_bKeyDown1);
    EXPECT_EQ(Strings{}, PointerEvents());
}

TEST_F(Irhkc, DualFullDrivesThePointerWithoutTheEndWord)
{
    Probe* w = MakeModel(g_irqModelIRHKC);
    ASSERT_TRUE(w->SetWorkMode(WM_DUAL_FULL, 5000));
    FeedShort(w, Hkc(1, 8000, 8000));
    FeedShort(w, Hkc(1, 8100, 8000));
    EXPECT_TRUE(w->m_pMouse->IsPressed());
    // Up reports are fed, at most ten, until the pointer lets go.
    for (int i = 0; i < 10 && w->m_pMouse->IsPressed(); ++i)
        FeedShort(w, Hkc(0, 0, 0));
    EXPECT_FALSE(w->m_pMouse->IsPressed());
    EXPECT_EQ(Strings{}, Events(0, {"send ssup", "touch"}));
}

TEST_F(Irhkc, DualSplitSendsTheContactToItsSide)
{
    Probe* w = MakeModel(g_irqModelIRHKC);
    ASSERT_TRUE(w->SetWorkMode(WM_DUAL_SPLIT, 5000));
    // The contact lands on the side that drives the dual pointer, so the local pointer stays up.
    int right = w->BoardXFor(1500, 8000);
    FeedShort(w, Hkc(1, right, 8000));
    EXPECT_TRUE(w->m_pMouse->IsDualPressed());
    EXPECT_FALSE(w->m_pMouse->IsPressed());
    FeedShort(w, Hkc(0, 0, 0));
    EXPECT_FALSE(w->m_pMouse->IsDualPressed());
}

TEST_F(Irhkc, SilenceReleases)
{
    Probe* w = MakeModel(g_irqModelIRHKC);
    FeedShort(w, Hkc(1, 8000, 8000));
    w->ReadResult(0);
    EXPECT_FALSE(w->m_pMouse->IsPressed());
    FeedShort(w, Hkc(1, 8000, 8000));
    // A failed read (-1) releases just as an empty one does.
    w->ReadResult(-1);
    EXPECT_FALSE(w->m_pMouse->IsPressed());
}

} // namespace
