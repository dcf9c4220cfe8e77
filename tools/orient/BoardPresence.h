// Which known board is plugged in, and whether it has been pulled out since:
// the service tells its calibration companion nothing when the board goes.
#pragma once
#include <string>
#include <vector>

#include "Device/KnownBoards.h"

struct udev;
struct udev_monitor;

class CBoardPresence {
public:
    CBoardPresence();
    ~CBoardPresence();
    CBoardPresence(const CBoardPresence&) = delete;
    CBoardPresence& operator=(const CBoardPresence&) = delete;

    // Looks for a USB device of one of the rows; true when one is present.
    bool Find(const std::vector<KnownBoard>& rows);
    int BoardType() const { return m_nBoardType; }
    // True once a removal of the board found has been heard; never blocks.
    bool Removed();

private:
    struct udev* m_pUdev = nullptr;
    struct udev_monitor* m_pMon = nullptr;
    std::string m_strSysPath;
    int m_nBoardType = -1;
    bool m_bRemoved = false;
};
