// One replay: the service binary beside a simulated board, with the
// whiteboard software's port, the X server's pointer events and, when
// asked, the dual-screen peer watched from before the service starts until
// it has ended.
#pragma once
#include <string>
#include <vector>

#include "Presenter.h"
#include "Transcript.h"

namespace zt {
namespace replay {

struct SessionOptions {
    // After the whole recording has reached the service, how long to watch
    // before the board is unplugged (a release timer, a right click).
    int lingerMs = 1000;
    // Print the demo's human form while events arrive.
    bool live = false;
    // The service's output is written here at the end (empty: nowhere).
    std::string logPath;
    // Non-empty: the whiteboard software's command that switches a dual
    // mode on ("#ZT@StartDual@"), sent with the peer's port once the board
    // is on line.
    std::string dual;
    // Non-empty: "TOPIC:ITEM" a settings tool advises on once the board is
    // on line, on the IPC port (the toolkit's base must be initialised).
    std::string advise;
    int ipcPort = 4869;
};

// Plugs the board, starts the service in workDir, plays the recording and
// collects everything that arrived; false (with a diagnostic printed) when
// the service could not be watched or never took the board.
bool RunSession(const SessionOptions& opt, CPresenter& board, const std::string& workDir, double speed,
                std::vector<Event>* pEvents);

} // namespace replay
} // namespace zt
