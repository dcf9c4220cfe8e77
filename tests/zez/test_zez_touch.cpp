// The multi-touch frame workers in the dual-screen modes: the split line
// with its decision table and band, the tracked contacts of dual-full mode
// with their slots and touch records, frames spanning several reports,
// contact sizes, and the release of contacts whose lift never came.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "ZezHarness.h"

using namespace zez;
using Strings = std::vector<std::string>;

namespace {

// Fixture for the dual-screen tests; it adds only a filtered view of the shared event log.
class ZezDual : public ZezTest {
protected:
    // Returns the logged lines from the given mark whose kind is one of these six, so other lines
    // logged during the same feeds, such as post or advise, stay out of the comparisons.
    Strings Dual(size_t from = 0)
    {
        return Events(from, {"move", "press", "release", "point", "touch", "send"});
    }
};

// Expected text of a point record for the peer screen: action, then screen X and Y. Below, a peer
// contact newly down is expected as action 1 then action 0, a continuing one as action 1 alone,
// and a lift as action 2.
std::string Point(int action, const ScreenPoint& s)
{
    return "point " + std::to_string(action) + " " + std::to_string(s.x) + " " + std::to_string(s.y);
}

// Where the tracker puts a contact seen at cur after prev.
ScreenPoint Sm(const ScreenPoint& cur, const ScreenPoint& prev)
{
    // Builds a point at cur whose previous position is prev, so GetX and GetY return what the
    // tracker makes of a contact with a history; both are cut to int because ScreenPoint holds
    // ints.
    TrackPoint p(cur.x, cur.y);
    p.prevX = prev.x;
    p.prevY = prev.y;
    // Cleared because every use stands for a contact's second or later frame; a contact's first
    // frame is expected at its plain converted position, without passing through here.
    p.fresh = false;
    return ScreenPoint{(int)p.GetX(), (int)p.GetY()};
}

// Expected text of a touch record: slot, state, then screen X and Y. The pointer's own contact
// gets none; the other contacts in these tests take slot 1 and up.
std::string TouchRec(int slot, int state, const ScreenPoint& s)
{
    return "touch " + std::to_string(slot) + " " + std::to_string(state) + " " + std::to_string(s.x) + " " +
           std::to_string(s.y);
}

// Reads the state back out of a touch record; it stays -1 when the line lacks the touch prefix or
// two integers, since sscanf then leaves it unwritten.
int TouchState(const std::string& e)
{
    int slot = -1, state = -1;
    sscanf(e.c_str(), "touch %d %d", &slot, &state);
    return state;
}

// ---------------------------------------------------------------- split

// Screen X positions relative to the split line at 960, and the board X of
// each (board Y 8000).
struct SplitPoints {
    // Board X values, not screen X: left and right lie well to either side of 960, band lies 5
    // pixels left of it and mid exactly on it.
    int left, right, mid, band;
};

// Converts each screen X at board Y 8000. The values mean left, right, band and line only when the
// split line is at 960, and both callers set it there first.
SplitPoints Find(Probe* w)
{
    SplitPoints p;
    p.left = w->BoardXFor(400, 8000);
    p.right = w->BoardXFor(1500, 8000);
    p.band = w->BoardXFor(955, 8000);
    p.mid = w->BoardXFor(960, 8000);
    return p;
}

// Status 7 is a contact down, 0 a lift and 4 neither. The table shows the worker assigning
// contacts by side, not by record order: in A right B left, A still becomes the peer. Two contacts
// on one side lift that side, so both left releases the local button.
TEST_F(ZezDual, SplitDecisionTable)
{
    enum Who { L, R, M, B, N }; // left, right, on the line, in the band, no contact
    struct Case {
        const char* name;
        int statusA;
        Who a;
        int statusB;
        Who b;
        // A report first, to have pointers down: none, local (A left), peer
        // (A right) or both (A left, B right).
        const char* before;
        // Expected, as a list of "local X", "peer X", "upT", "upS".
        Strings actions;
    } cases[] = {
        {"A left B right", 7, L, 7, R, "", {"local L", "peer R"}},
        {"A right B left", 7, R, 7, L, "", {"local L", "peer R"}},
        {"A right B on the line", 7, R, 7, M, "", {"local R", "peer M"}},
        {"both left", 7, L, 7, L, "local", {"upT"}},
        {"both right", 7, R, 7, R, "peer", {"upS"}},
        {"A left alone", 7, L, 0, N, "peer", {"local L", "upS"}},
        {"A right alone", 7, R, 0, N, "local", {"upT", "peer R"}},
        {"A in the band", 7, B, 0, N, "both", {}},
        {"B left alone", 0, N, 7, L, "peer", {"local L", "upS"}},
        {"B right alone", 0, N, 7, R, "local", {"upT", "peer R"}},
        {"both lifted", 0, N, 0, N, "both", {"upT", "upS"}},
        {"neither lifted nor touching", 4, N, 4, N, "both", {}},
        {"B in an odd state", 7, L, 4, N, "both", {"local L"}},
    };
    // Each case gets a fresh worker, so no button, peer point or slot carries over from the case
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe* w = Make(g_irqModelZEZ);
        // Mode 9 enters split mode, and its argument is the number its dualsock log line carries;
        // mode 11 places the split line at screen X 960.
        w->SetWorkMode(9, 5000);
        w->SetWorkMode(11, 960);
        SplitPoints p = Find(w);
        // Guards the on-the-line case: if 960 did not survive the trip through board coordinates,
        // M would test a point a pixel off the line.
        ASSERT_EQ(960, w->Screen(p.mid, 8000).x);
        // N maps to board X 0; a record with status 0 or 4 needs no real place.
        auto bx = [&](Who who) {
            switch (who) {
            case L: return p.left;
            case R: return p.right;
            case M: return p.mid;
            case B: return p.band;
            default: return 0;
            }
        };
        // Expectations use the worker's own conversion back to screen, so they hold even when 400
        // or 1500 comes back a pixel off.
        auto scr = [&](Who who) { return w->Screen(bx(who), 8000); };
        std::string before = c.before;
        // This setup report is logged before the mark. It leaves the local button, a peer point or
        // both down, so that lifts in the case report have something to release.
        if (before == "local")
            w->Feed(Report({Touch(p.left, 8000)}));
        else if (before == "peer")
            w->Feed(Report({Touch(p.right, 8000)}));
        else if (before == "both")
            w->Feed(Report({Touch(p.left, 8000), Touch(p.right, 8000)}));
        // Only what the case report causes is compared.
        size_t mark = Mark();
        // Read after the setup report, because a peer lift is expected at the position the peer
        // contact last had, not at anything in the case report.
        ScreenPoint peerAt = {w->m_iScreenX2, w->m_iScreenY2};
        bool localDown = before == "local" || before == "both";
        bool peerDown = before == "peer" || before == "both";

        // Two records, A then B, each with its case's status.
        w->Feed(Report({Contact{c.statusA, bx(c.a), 8000}, Contact{c.statusB, bx(c.b), 8000}}));

        Strings expected;
        for (const std::string& act : c.actions) {
            // The last letter picks the position; upT and upS fall through to M but never use it.
            Who who = act.back() == 'L' ? L : act.back() == 'R' ? R : M;
            // In A left alone the setup only put the peer down, so a move and press 1 are both
            // expected; with the local button already down only the move is.
            if (act.rfind("local", 0) == 0) {
                expected.push_back(Move(scr(who)));
                if (!localDown)
                    expected.push_back("press 1");
            } else if (act.rfind("peer", 0) == 0) {
                if (!peerDown)
                    expected.push_back(Point(1, scr(who)));
                expected.push_back(peerDown ? Point(1, scr(who)) : Point(0, scr(who)));
            } else if (act == "upT" && localDown) {
                expected.push_back("release 1");
            } else if (act == "upS" && peerDown) {
                // The peer lift is expected as action 2 at peerAt.
                expected.push_back(Point(2, peerAt));
            }
        }
        EXPECT_EQ(expected, Dual(mark));
    }
}

TEST_F(ZezDual, SplitLineDefaultsToHalfTheScreen)
{
    Probe* w = Make(g_irqModelIRQT);
    // Only split mode is entered; mode 11 never is, so the line is left where the worker puts it
    // by default.
    w->SetWorkMode(9, 5000);
    // 300 pixels right of the middle is the peer's side without a work area.
    int bx = w->BoardXFor(kScreenW / 2 + 300, 8000);
    w->Feed(Report({Touch(bx, 8000)}));
    ScreenPoint s = w->Screen(bx, 8000);
    // The contact is new to the peer, so it gives action 1 then action 0 at its converted
    // position, and there is no local output at all.
    EXPECT_EQ((Strings{Point(1, s), Point(0, s)}), Dual());
}

// ---------------------------------------------------------------- full

TEST_F(ZezDual, FirstContactDrivesThePointerOthersBecomeTouches)
{
    // Every model runs the same four frames. The mark is taken before Make, so only this model's
    // output is compared.
    for (const IRQModel* m : {&g_irqModelZEZ, &g_irqModelIRQT, &g_irqModelIRQH, &g_irqModelIRQ16}) {
        SCOPED_TRACE(m->pName);
        size_t mark = Mark();
        Probe* w = Make(*m);
        // Mode 8 enters dual-full mode: the first contact drives the pointer and the others go out
        // as touch records.
        w->SetWorkMode(8, 5000);
        const ScreenPoint a = w->Screen(6000, 6000), b = w->Screen(20000, 20000);
        // Frames with a count byte carry it; the others ignore it.
        int cb = m->records == IRQRecordSource::FrameCount ? m->nCountByte : 63;
        // The third argument is the frame's contact count: 2, then 2, then 1, then 0 as the
        // contacts lift.
        w->Feed(Report({Touch(6000, 6000), Touch(20000, 20000)}, cb, 2));
        w->Feed(Report({Touch(6000, 6000), Touch(20000, 20000)}, cb, 2));
        w->Feed(Report({Touch(6000, 6000), Lift()}, cb, 1));
        w->Feed(Report({Lift(), Lift()}, cb, 0));
        // Second-frame positions: each contact stood still, so the tracker sees cur equal to prev.
        const ScreenPoint a2 = Sm(a, a), b2 = Sm(b, b);
        // Frame one gives a move and press for A and a begin record for B at its raw position.
        // Frame two puts both at tracked positions. In frame three A moves again and B ends at its
        // last tracked position. Frame four raises the button, and send ssup follows.
        Strings expected = {Move(a),  "press 1", TouchRec(1, TOUCH_BEGIN, b), Move(a2),
                            TouchRec(1, TOUCH_MOVE, b2), Move(a2), TouchRec(1, TOUCH_END, b2),
                            "release 1", "send ssup"};
        EXPECT_EQ(expected, Dual(mark));
    }
}

TEST_F(ZezDual, PointerPassesOnWhenItsContactLifts)
{
    Probe* w = Make(g_irqModelZEZ);
    w->SetWorkMode(8, 5000);
    const ScreenPoint a = w->Screen(6000, 6000), b = w->Screen(20000, 20000);
    w->Feed(Report({Touch(6000, 6000), Touch(20000, 20000)}));
    w->Feed(Report({Lift(), Touch(20000, 20000)}));
    // The mark follows the frame in which A lifted, so only the two later frames are compared.
    size_t mark = Mark();
    // The remaining contact keeps its touch slot; the pointer slot stays
    // free until a new contact comes.
    w->Feed(Report({Lift(), Touch(20000, 20000)}));
    // C arrives in the first record, where the pointer slot was left free. It is new, so its move
    // is at the converted c, not at a tracked position.
    w->Feed(Report({Touch(8000, 8000), Touch(20000, 20000)}));
    const ScreenPoint c = w->Screen(8000, 8000), b2 = Sm(b, b);
    // B gets a move record in both frames, before and after C takes the pointer, and its slot
    // stays 1 throughout.
    Strings expected = {TouchRec(1, TOUCH_MOVE, b2), Move(c), "press 1", TouchRec(1, TOUCH_MOVE, b2)};
    EXPECT_EQ(expected, Dual(mark));
    (void)a;
}

// How many contact records of one report each model reads.
TEST_F(ZezDual, RecordsReadPerReport)
{
    // pointCount 0 leaves the model's default, which is 4 for ZEZ.
    struct Case {
        const IRQModel* model;
        int pointCount; // 0: not set
        int contacts;
    } cases[] = {
        {&g_irqModelZEZ, 0, 4},  {&g_irqModelZEZ, 4, 4},   {&g_irqModelZEZ, 6, 6},
        {&g_irqModelIRQT, 0, 6}, {&g_irqModelIRQ16, 0, 6}, {&g_irqModelIRQH, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model->pName) + " " + std::to_string(c.pointCount));
        size_t mark = Mark();
        Probe* w = Make(*c.model);
        if (c.pointCount)
            w->SetPointCount(c.pointCount);
        w->SetWorkMode(8, 5000);
        // Six contacts spaced along a diagonal, so no two share a place.
        std::vector<Contact> six;
        for (int k = 0; k < 6; ++k)
            six.push_back(Touch(3000 + 4500 * k, 4000 + 3000 * k));
        int cb = c.model->records == IRQRecordSource::FrameCount ? c.model->nCountByte : 63;
        // The report always holds six records with a count of 6; only how many the model reads
        // varies.
        w->Feed(ReportOf(six, cb, 6));
        // Each read contact beyond the first becomes a touch record. ZEZ reads m_iPointCount
        // records, 4 by default and so 3 touches, while the other models read all six and give 5.
        EXPECT_EQ(1u, Events(mark, {"press"}).size());
        EXPECT_EQ((size_t)c.contacts - 1, Events(mark, {"touch"}).size());
    }
}

// A frame of more than six contacts spans several reports; it is tracked
// once, when its last report has come.
TEST_F(ZezDual, FramesOverSeveralReports)
{
    // Only these two models are given frames of more than six contacts here.
    for (const IRQModel* m : {&g_irqModelIRQ16, &g_irqModelIRQH}) {
        SCOPED_TRACE(m->pName);
        size_t mark = Mark();
        Probe* w = Make(*m);
        w->SetWorkMode(8, 5000);
        // Two rows of six contacts, the first at board Y 4000 and the second at 20000.
        std::vector<Contact> first, second;
        for (int k = 0; k < 6; ++k) {
            first.push_back(Touch(2000 + 4500 * k, 4000));
            second.push_back(Touch(2000 + 4500 * k, 20000));
        }
        // A count of 12 over reports of six: nothing is logged while the frame is incomplete.
        w->Feed(ReportOf(first, m->nCountByte, 12));
        w->Feed(ReportOf(second, m->nCountByte, 12));
        EXPECT_EQ(Strings{}, Dual(mark));
        w->Feed(ReportOf({}, m->nCountByte, 12)); // 12 mod 6: no records
        // One press for the first contact and eleven begin records, in slots 1 to 11 in order,
        // each with state 0.
        EXPECT_EQ(1u, Events(mark, {"press"}).size());
        Strings touches = Events(mark, {"touch"});
        ASSERT_EQ(11u, touches.size());
        // Checks the prefix "touch k 0 ", so slot and state must both match while the position is
        // not compared.
        for (int k = 1; k <= 11; ++k)
            EXPECT_EQ(0u, touches[k - 1].rfind("touch " + std::to_string(k) + " 0 ", 0)) << touches[k - 1];

        // Eight contacts: six, then two in the second report.
        size_t eight = Mark();
        // Frame of eight: the first report is read in full, and nothing is logged yet.
        w->Feed(ReportOf(first, m->nCountByte, 8));
        EXPECT_EQ(Strings{}, Dual(eight));
        // Only the first two records of this report belong to the frame. The pointer contact
        // stands still and gives one move.
        w->Feed(ReportOf(second, m->nCountByte, 8));
        EXPECT_EQ(1u, Events(eight, {"move"}).size());
        Strings moved = Events(eight, {"touch"});
        // Of the earlier eleven touches, first[1..5] remain and second[0..1] stay, 7 in all, while
        // second[2..5] end, 4 in all; that makes 11 records.
        EXPECT_EQ(11u, moved.size()); // seven still there, four gone
        EXPECT_EQ(4, std::count_if(moved.begin(), moved.end(),
                                   [](const std::string& e) { return TouchState(e) == TOUCH_END; }));
    }
}

TEST_F(ZezDual, FrameWhoseCountChangesStartsOver)
{
    Probe* w = Make(g_irqModelIRQ16);
    w->SetWorkMode(8, 5000);
    std::vector<Contact> six;
    for (int k = 0; k < 6; ++k)
        six.push_back(Touch(2000 + 4500 * k, 4000));
    // First report of a twelve-contact frame; the count byte is 61 throughout.
    w->Feed(ReportOf(six, 61, 12));
    // The rest of that frame was lost; a frame of eight begins.
    w->Feed(ReportOf(six, 61, 8));
    // The eight-contact frame completes here: six records from the previous report and two from
    // this one.
    w->Feed(ReportOf(six, 61, 8));
    // Only that frame is tracked, giving one press and seven touch records; the six records of the
    // abandoned frame add nothing.
    EXPECT_EQ(1u, Events(0, {"press"}).size());
    EXPECT_EQ(7u, Events(0, {"touch"}).size());
}

TEST_F(ZezDual, CorruptContactCountNeverOverrunsTheTracker)
{
    Probe* w = Make(g_irqModelIRQH);
    w->SetWorkMode(8, 5000);
    std::vector<Contact> six;
    for (int k = 0; k < 6; ++k)
        six.push_back(Touch(2000 + 4500 * k, 4000 + 500 * k));
    // Every report claims 255 contacts. By the rule above, a frame of 255 needs 42 reports of six
    // and one more carrying 255 mod 6 = 3, so these hundred reports complete two frames.
    for (int i = 0; i < 100; ++i)
        w->Feed(ReportOf(six, 62, 255));
    // Sixteen slots: the pointer and at most fifteen touches per frame.
    EXPECT_LE(Events(0, {"touch"}).size(), 2u * 15u);
    // The pointer contact stays down across frames and presses only once.
    EXPECT_EQ(1u, Events(0, {"press"}).size());
}

TEST_F(ZezDual, EdgePointsInDualFullMode)
{
    for (const IRQModel* m : {&g_irqModelZEZ, &g_irqModelIRQT}) {
        SCOPED_TRACE(m->pName);
        size_t mark = Mark();
        Probe* w = Make(*m);
        w->SetWorkMode(8, 5000);
        // Board X that converts exactly to the right edge; the assert makes sure it is not a pixel
        // short.
        int bx = w->BoardXFor(kScreenW, 8000);
        ASSERT_EQ(kScreenW, w->Screen(bx, 8000).x);
        w->Feed(Report({Touch(bx, 8000)}));
        // In dual-full mode only models with bInclusiveArea accept the edge; the others log no
        // press.
        EXPECT_EQ(m->bInclusiveArea ? 1u : 0u, Events(mark, {"press"}).size());
    }
}

// ---------------------------------------------------------------- sizes

TEST_F(ZezDual, ContactSizeIsReportedOncePerStroke)
{
    struct Case {
        const IRQModel* model;
        int size;
        Strings words;
    } cases[] = {
        // 8 a against VALUE1 100 and VALUE2 300.
        {&g_irqModelZEZ, 5, {"send pend"}},
        {&g_irqModelZEZ, 20, {"send moue"}},
        {&g_irqModelIRQT, 50, {"post 0", "send earh"}},
        // IRQH: pen when VALUE1 > 0.07 a, eraser when VALUE2 < 0.1 a.
        {&g_irqModelIRQH, 1000, {"send pend"}},
        {&g_irqModelIRQH, 2000, {"send moue"}},
        {&g_irqModelIRQH, 4000, {"post 0", "send earh"}},
    };
    // Gesture is on, so each stroke is classified against the two limits.
    Settings s;
    s.gesture = 1;
    s.value1 = 100;
    s.value2 = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model->pName) + " " + std::to_string(c.size));
        size_t mark = Mark();
        Probe* w = Make(*c.model, s);
        w->SetWorkMode(8, 5000);
        int cb = c.model->records == IRQRecordSource::FrameCount ? c.model->nCountByte : 63;
        // Three frames of one contact, then a lift. The word is sent once, not per frame, and send
        // ssup ends the stroke. For example, ZEZ size 20 gives 8 x 20 = 160, between 100 and 300.
        // IRQH 2000 gives 0.07 x 2000 = 140, not under 100, and 0.1 x 2000 = 200, not over 300.
        for (int i = 0; i < 3; ++i)
            w->Feed(Report({Touch(8000, 8000, c.size, c.size)}, cb, 1));
        w->Feed(Report({Lift()}, cb, 0));
        Strings expected = c.words;
        expected.push_back("send ssup");
        EXPECT_EQ(expected, Events(mark, {"send", "post"}));
        // A new stroke is classified again.
        w->Feed(Report({Touch(8000, 8000, c.size, c.size)}, cb, 1));
        // For the cases that also post, the send comes after the post, so the last send line is
        // still the stroke's word.
        EXPECT_EQ(c.words.back(), Events(mark, {"send"}).back());
    }
}

TEST_F(ZezDual, ContactSizeInSizeReportMode)
{
    Probe* w = Make(g_irqModelZEZ);
    w->SetWorkMode(8, 5000);
    // Mode 6 with 1 turns size reports on, here inside dual-full mode.
    w->SetWorkMode(6, 1);
    w->Feed(Report({Touch(8000, 8000, 30, 50)}));
    w->Feed(Report({Touch(8000, 8000, 30, 50)}));
    // One advise for the stroke, after two frames: 40 is the mean of 30 and 50.
    EXPECT_EQ(Strings{"advise 40"}, Events(0, {"advise"}));
}

// ---------------------------------------------------------------- releasing

TEST_F(ZezDual, DualContactsAreReleasedWhenTheLiftNeverComes)
{
    // Case read 0 hands a zero result to ReadResult, the time-out; case 1 calls End instead.
    struct Case {
        const char* what;
        int read; // 1: worker ends
    } cases[] = {{"time-out", 0}, {"worker ends", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            size_t mark = Mark();
            Probe* w = Make(g_irqModelZEZ);
            w->SetWorkMode(8, 5000);
            const ScreenPoint a = w->Screen(6000, 6000), b = w->Screen(20000, 20000);
            // One frame only, so B's end comes at its raw position b.
            w->Feed(Report({Touch(6000, 6000), Touch(20000, 20000)}));
            size_t down = Mark();
            // Both paths must raise the button, send ssup and end slot 1.
            c.read == 1 ? w->End() : w->ReadResult(c.read);
            EXPECT_EQ((Strings{"release 1", "send ssup", TouchRec(1, TOUCH_END, b)}), Dual(down));
            (void)a;
            (void)mark;
            // A new contact starts afresh.
            w->Feed(Report({Touch(6000, 6000), Lift()}));
            EXPECT_EQ("press 1", Dual(down).back());
        }
        {
            Probe* w = Make(g_irqModelZEZ);
            w->SetWorkMode(9, 5000);
            w->SetWorkMode(11, 960);
            SplitPoints p = Find(w);
            // Split mode, with one contact on each side of the line.
            w->Feed(Report({Touch(p.left, 8000), Touch(p.right, 8000)}));
            size_t down = Mark();
            c.read == 1 ? w->End() : w->ReadResult(c.read);
            // The local button comes up and the peer point lifts at its last position; split mode
            // sends no ssup.
            EXPECT_EQ((Strings{"release 1", Point(2, w->Screen(p.right, 8000))}), Dual(down));
        }
    }
}

TEST_F(ZezDual, LeavingDualFullModeEndsItsTouches)
{
    Probe* w = Make(g_irqModelIRQT);
    w->SetWorkMode(8, 5000);
    const ScreenPoint b = w->Screen(20000, 20000);
    w->Feed(Report({Touch(6000, 6000), Touch(20000, 20000)}));
    // The touches end at the command, while the peer's socket is still
    // there to carry their end.
    size_t mark = Mark();
    // Mode 10 leaves the dual modes, and the touches end at once, before any further report.
    w->SetWorkMode(10, 0);
    // Back in common mode the same contact is a new press, and the lifted second record gives no
    // touch record.
    w->Feed(Report({Touch(6000, 6000), Lift()}));
    Strings expected = {"release 1", "send ssup", TouchRec(1, TOUCH_END, b), Move(w->Screen(6000, 6000)),
                        "press 1"};
    EXPECT_EQ(expected, Dual(mark));
}

} // namespace
