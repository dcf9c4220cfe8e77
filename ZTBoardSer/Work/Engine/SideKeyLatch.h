// The side-key latches of a worker. A key touched on a strip acts once and
// not again until the contact lifts, however many reports the touch lasts.
// Two channels: 1 for the local pointer's strip, 2 for the peer's half of
// the board in split mode.
//
// The latch values are the worker's own m_bKeyDown1 and m_bKeyDown2 (its
// release handlers and the return to neutral clear them too); this class
// holds the rules, the worker keeps the state. Used only inside the worker's
// serialised handling: its own reports, or another thread's call (the
// release timer's OnReleaseT) through CZTBoardWorkBase::Serialised.
#pragma once

enum class SideKeyState {
    Released, // the contact on the key lifted
    Pressed,  // the key is touched
    Other,    // anything else the board reports: no change
};

class CSideKeyLatch {
public:
    // Keys from this index on belong to the second strip (the peer's half)
    // in split mode.
    static constexpr int kFirstSecondStripKey = 14;

    CSideKeyLatch(int& nDown1, int& nDown2) : m_pDown{&nDown1, &nDown2} {}

    // The channel of key k.
    static int Channel(int nKey, bool bSplit) { return bSplit && nKey >= kFirstSecondStripKey ? 2 : 1; }

    // One report of key k in state st: the channel (1 or 2) whose key is to
    // be sent now, or 0 when nothing is sent.
    int Update(int nKey, SideKeyState st, bool bSplit);
    // Sets the latch of a channel; true when it was clear (send the key).
    bool Press(int nChannel);
    void Lift(int nChannel) { Latch(nChannel) = 0; }
    bool IsDown(int nChannel) const { return *m_pDown[nChannel == 2 ? 1 : 0] != 0; }

private:
    int& Latch(int nChannel) { return *m_pDown[nChannel == 2 ? 1 : 0]; }
    int* m_pDown[2];
};
