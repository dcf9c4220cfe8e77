// Pointer and touch slots of dual-full mode: who takes the pointer slot,
// begin / move / end records per slot, the lowest free slot, a full set of
// slots, the limit of slots searched, and end records for contacts whose
// lift never came.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Work/Engine/PointerSlots.h"

namespace {

using Strings = std::vector<std::string>;

std::vector<TrackPoint> Frame(const std::vector<int>& ids)
{
    std::vector<TrackPoint> f;
    for (int id : ids) {
        TrackPoint p(10.0 * id, 20.0 * id);
        p.id = id;
        f.push_back(p);
    }
    return f;
}

std::string Rec(const TouchRecord& r)
{
    static const char* const kEvent[] = {"begin", "move", "end"};
    return std::to_string(r.nSlot) + " " + kEvent[r.nEvent] + " " + std::to_string(r.x) + "," + std::to_string(r.y);
}

// One touch; the record as text, or "skip" when no slot was free.
std::string Touch(CPointerSlots& s, int id, int state, int x = 0, int y = 0)
{
    TouchRecord r;
    return s.Touch(id, state, x, y, &r) ? Rec(r) : "skip";
}

TEST(PointerSlots, PointerSlotTakenByTheFirstContactNoTouchSlotHolds)
{
    struct Case {
        const char* name;
        std::vector<int> held; // ids already in touch slots
        std::vector<int> frame;
        bool firstOnly;
        int pointer;
    } cases[] = {
        {"empty frame", {}, {}, false, -1},
        {"first contact", {}, {4, 5}, false, 4},
        {"first is a touch slot's", {4}, {4, 5}, false, 5},
        {"first only: it is a touch slot's", {4}, {4, 5}, true, -1},
        {"all are touch slots'", {4, 5}, {4, 5}, false, -1},
    };
    for (const Case& c : cases) {
        CPointerSlots s(6);
        for (int id : c.held)
            Touch(s, id, 1);
        s.TakePointer(Frame(c.frame), c.firstOnly);
        EXPECT_EQ(c.pointer, s.PointerId()) << c.name;
    }

    // A taken pointer slot stays with its contact.
    CPointerSlots s(6);
    s.TakePointer(Frame({7}), false);
    s.TakePointer(Frame({8, 7}), false);
    EXPECT_EQ(7, s.PointerId());
    EXPECT_TRUE(s.IsPointer(7));
    s.FreePointer();
    s.TakePointer(Frame({8}), false);
    EXPECT_EQ(8, s.PointerId());
}

TEST(PointerSlots, TouchRecordsFromBeginToEnd)
{
    CPointerSlots s(4);
    Strings got;
    got.push_back(Touch(s, 5, 1, 100, 200));
    got.push_back(Touch(s, 6, 1, 300, 400));
    got.push_back(Touch(s, 5, 1, 110, 210));
    got.push_back(Touch(s, 7, 1, 1, 2));
    got.push_back(Touch(s, 8, 1, 3, 4)); // three touch slots, all taken
    got.push_back(Touch(s, 5, 0, 120, 220));
    got.push_back(Touch(s, 8, 1, 5, 6)); // the lowest free slot
    got.push_back(Touch(s, 6, 2, 310, 410)); // any state but 1 ends
    got.push_back(Touch(s, 9, 0, 7, 8)); // lost before it ever began: the free slot says so
    EXPECT_EQ((Strings{"1 begin 100,200", "2 begin 300,400", "1 move 110,210", "3 begin 1,2", "skip",
                       "1 end 120,220", "1 begin 5,6", "2 end 310,410", "2 end 7,8"}),
              got);
}

TEST(PointerSlots, LimitNarrowsTheSlotsSearched)
{
    CPointerSlots s(6);
    s.SetLimit(3); // a frame of three records: slots 1 and 2
    EXPECT_EQ("1 begin 0,0", Touch(s, 1, 1));
    EXPECT_EQ("2 begin 0,0", Touch(s, 2, 1));
    EXPECT_EQ("skip", Touch(s, 3, 1));
    s.SetLimit(6);
    EXPECT_EQ("3 begin 0,0", Touch(s, 3, 1));
    s.SetLimit(0);
    EXPECT_EQ(1, s.Limit()); // at least the pointer slot
    s.SetLimit(99);
    EXPECT_EQ(6, s.Limit());
    EXPECT_EQ(16, CPointerSlots(40).Slots());
}

TEST(PointerSlots, EndTouchesAtTheirLastPoints)
{
    CPointerSlots s(16);
    EXPECT_FALSE(s.AnyHeld());
    s.TakePointer(Frame({1}), false);
    EXPECT_TRUE(s.AnyHeld());
    Touch(s, 2, 1, 10, 10);
    Touch(s, 2, 1, 15, 16);
    Touch(s, 3, 1, 30, 30);
    for (int id = 4; id <= 16; ++id)
        Touch(s, id, 1, id, id);
    Strings ends;
    s.EndTouches([&](const TouchRecord& r) { ends.push_back(Rec(r)); });
    ASSERT_EQ(15u, ends.size());
    EXPECT_EQ("1 end 15,16", ends[0]);
    EXPECT_EQ("2 end 30,30", ends[1]);
    EXPECT_EQ("15 end 16,16", ends[14]);
    // The pointer slot is left to the caller, which releases the pointer.
    EXPECT_EQ(1, s.PointerId());
    EXPECT_TRUE(s.AnyHeld());
    s.FreePointer();
    EXPECT_FALSE(s.AnyHeld());
    // Nothing begun: nothing to end, and the slots are free again.
    ends.clear();
    s.EndTouches([&](const TouchRecord& r) { ends.push_back(Rec(r)); });
    EXPECT_TRUE(ends.empty());
    EXPECT_EQ("1 begin 0,0", Touch(s, 40, 1));
}

} // namespace
