// The watcher's table of boards it recognises by USB ids: the built-in rows,
// then rows of the configuration file ("Board0", "Board1", ... in section
// "Global"), so that a board of other ids reaches the service without a new
// build.
#pragma once
#include <string>
#include <vector>

#include "Common.h"

class CConfigXML;

struct KnownBoard {
    DeviceInfo info;  // ids, device type, board type code, line speed; no path
    // Contacts per report the worker is told after opening (0: nothing).
    int nPointCount = 0;
};

// The five frames every build knows.
std::vector<KnownBoard> ZTBuiltinBoards();

// Configuration rows are read until the first missing index, at most this
// many.
constexpr int kMaxBoardRows = 32;

// Reads the rows of a loaded configuration file. A malformed row is skipped
// with one line saying which and why; an accepted one is announced.
std::vector<KnownBoard> ZTReadBoardRows(const CConfigXML& cfg);

// One row's attributes; false (with the reason) when it cannot describe a
// board. Exposed for tests.
bool ZTParseBoardRow(const char* vid, const char* pid, const char* devtype,
                     const char* boardtype, const char* baud, KnownBoard* pOut,
                     std::string* pWhy);
