/*
 * Turns each side-key report into at most one send per touch, through the worker's latch for the
 * key's channel.
 */
#include "Work/Engine/SideKeyLatch.h"

int CSideKeyLatch::Update(int nKey, SideKeyState st, bool bSplit)
{
    int ch = Channel(nKey, bSplit);
    if (st == SideKeyState::Released)
        Lift(ch);
    else if (st == SideKeyState::Pressed && Press(ch))
        return ch;
    return 0;
}

bool CSideKeyLatch::Press(int nChannel)
{
    int& latch = Latch(nChannel);
    if (latch)
        return false;
    latch = 1;
    return true;
}
