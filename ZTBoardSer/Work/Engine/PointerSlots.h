// The slots of a multi-touch frame in dual-full mode. The tracker gives
// every contact an id; slot 0 holds the contact that drives the local
// pointer, slots 1 and up hold contacts forwarded to the dual-screen peer as
// touch records (begin, moves, end). A contact keeps its slot until the
// tracker reports it lost; a slot remembers where its contact was last seen,
// so that an end record can be sent for a contact whose lift never came.
// Used only inside the worker's serialised handling of reports and of the
// return to neutral.
#pragma once
#include <vector>

#include "Common.h"
#include "Track/TouchTracker.h"

// One touch record for the peer: slot, TOUCH_BEGIN / TOUCH_MOVE / TOUCH_END
// and the screen point.
struct TouchRecord {
    int nSlot;
    int nEvent;
    int x, y;
};

class CPointerSlots {
public:
    static constexpr int kMaxSlots = 16;
    static constexpr int kPointerSlot = 0;

    // nSlots slots in all, slot 0 included (at most kMaxSlots).
    explicit CPointerSlots(int nSlots);

    int Slots() const { return m_nSlots; }
    // Slots searched for touch contacts: 1 to n - 1. Frames that read fewer
    // records than they have slots use fewer; at most Slots().
    void SetLimit(int n);
    int Limit() const { return m_nLimit; }

    // Id held by the pointer slot, -1 when free.
    int PointerId() const { return m_iTouchId[kPointerSlot]; }
    bool IsPointer(int id) const { return id == PointerId(); }
    void FreePointer() { m_iTouchId[kPointerSlot] = -1; }
    // When the pointer slot is free, the first contact of a tracked frame
    // that no touch slot holds takes it; with bFirstOnly only the frame's
    // first contact may.
    void TakePointer(const std::vector<TrackPoint>& points, bool bFirstOnly);

    // A tracked contact that is not the pointer's, at screen point (x, y):
    // state 1 keeps or takes a touch slot (begin once, then moves), any
    // other state frees the slot (end). False when no slot is free for it:
    // the contact is not forwarded.
    bool Touch(int id, int state, int x, int y, TouchRecord* pRec);

    // Whether any slot holds a contact or a begun touch.
    bool AnyHeld() const;
    // Frees every touch slot; for each begun touch an end record at its
    // last point goes to fn. The pointer slot is the caller's.
    template <class F>
    void EndTouches(F&& fn)
    {
        for (int k = 1; k < m_nSlots; ++k) {
            if (m_bTouchStarted[k])
                fn(TouchRecord{k, TOUCH_END, m_ptSlot[k].x, m_ptSlot[k].y});
            m_bTouchStarted[k] = false;
            m_iTouchId[k] = -1;
        }
    }

private:
    bool HeldByTouchSlot(int id) const;
    int FindSlot(int id) const;

    int m_nSlots;
    int m_nLimit;
    int m_iTouchId[kMaxSlots];
    bool m_bTouchStarted[kMaxSlots];
    ScreenPoint m_ptSlot[kMaxSlots];
};
