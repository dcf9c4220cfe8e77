// The board registry: board type codes, the worker class, work type and
// style name of each, and the traits that shared components ask of a board
// instead of its name.
#pragma once
#include <wx/string.h>

class CZTBoardWorkBase;

// Codes the device layer replaces by asking the board for its model.
enum { BOARD_PROVISIONAL_ET = 30, BOARD_PROVISIONAL_ETD = 31, BOARD_PROVISIONAL_ETP = 32 };

// What differs between boards in the shared components and the base read
// loop. Boards of one work type share one set (they share their settings
// sections too).
struct BoardTraits {
    // Calibration samples skipped at the start of each point before any is
    // kept: the first ones are taken while the contact is still settling.
    int nOrientSkip = 8;
    // Side-key hit tolerances of the wide frames.
    bool bWideSideKeys = false;
    // Board coordinates are camera pixels: the camera conversion applies.
    bool bCameraConversion = false;
    // The base read loop sends the start command when it begins and again
    // while the board is silent.
    bool bStartCommand = true;
    // The base read loop counts silent reads and announces the board off
    // line; boards without it never go off line.
    bool bSilenceRule = true;
    // When the board speaks again after a silence the worker is told
    // (WM_BOARD_RETURNED) before the report is handled.
    bool bReturnCommand = false;
    // Reads and writes carry the whole HID report, report id included,
    // rather than what follows the device's two header bytes.
    bool bWholeReports = false;
};

// Traits of a work type; the defaults for a name the registry does not know.
const BoardTraits& ZTBoardTraits(const wxString& strWorkType);

// Style name of a board type code for the whiteboard software, or null when
// the code has none (above 28, or -1 for no board).
const char* ZTStyleName(int nCode);
// Whether a board of this code is announced in the watcher's log.
bool ZTLogsArrival(int nCode);
// Whether a worker class exists for the code.
bool ZTHasWorkerClass(int nCode);
bool ZTIsProvisional(int nCode);
