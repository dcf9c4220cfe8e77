/*
 * Assigns tracker ids to slots: slot 0 to the pointer, the rest to forwarded touches, each array
 * indexed by slot with -1 for free.
 */
#include "Work/Engine/PointerSlots.h"

#include <algorithm>

CPointerSlots::CPointerSlots(int nSlots)
    : m_nSlots(std::max(1, std::min(nSlots, (int)kMaxSlots))), m_nLimit(m_nSlots), m_bTouchStarted(),
      m_ptSlot()
{
    std::fill(std::begin(m_iTouchId), std::end(m_iTouchId), -1);
}

void CPointerSlots::SetLimit(int n)
{
    m_nLimit = std::max(1, std::min(n, m_nSlots));
}

bool CPointerSlots::HeldByTouchSlot(int id) const
{
    for (int k = 1; k < m_nLimit; ++k)
        if (m_iTouchId[k] == id)
            return true;
    return false;
}

void CPointerSlots::TakePointer(const std::vector<TrackPoint>& points, bool bFirstOnly)
{
    if (PointerId() != -1)
        return;
    for (const TrackPoint& p : points) {
        if (!HeldByTouchSlot(p.id)) {
            m_iTouchId[kPointerSlot] = p.id;
            return;
        }
        // With bFirstOnly, a first contact held by a touch slot leaves the pointer free for this
        // frame.
        if (bFirstOnly)
            return;
    }
}

int CPointerSlots::FindSlot(int id) const
{
    // A slot already holding the id wins; otherwise the lowest free slot is taken.
    for (int k = 1; k < m_nLimit; ++k)
        if (m_iTouchId[k] == id)
            return k;
    for (int k = 1; k < m_nLimit; ++k)
        if (m_iTouchId[k] == -1)
            return k;
    return -1;
}

bool CPointerSlots::Touch(int id, int state, int x, int y, TouchRecord* pRec)
{
    int k = FindSlot(id);
    if (k < 0)
        return false;
    int event;
    if (state == 1) {
        m_iTouchId[k] = id;
        event = m_bTouchStarted[k] ? TOUCH_MOVE : TOUCH_BEGIN;
        m_bTouchStarted[k] = true;
    } else {
        m_iTouchId[k] = -1;
        m_bTouchStarted[k] = false;
        event = TOUCH_END;
    }
    m_ptSlot[k] = ScreenPoint{x, y};
    *pRec = TouchRecord{k, event, x, y};
    return true;
}

bool CPointerSlots::AnyHeld() const
{
    // Slots above the limit are checked too, up to all slots.
    for (int k = 0; k < m_nSlots; ++k)
        if (m_iTouchId[k] != -1 || m_bTouchStarted[k])
            return true;
    return false;
}
