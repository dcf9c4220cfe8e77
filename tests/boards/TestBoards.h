// The boards every generic board test runs on: one row of data per board
// model, saying what the board can do and how its reports are made. A new
// board model adds its row here and gets the tests of its features.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "ScriptedBoard.h"

namespace zt {

enum BoardFeature : unsigned {
    kTouch = 1u << 0,      // one contact drives the pointer
    kMultiTouch = 1u << 1, // several contacts in one report
    kSideKeys = 1u << 2,   // soft side keys along the board edges
    kPenTray = 1u << 3,    // pen-tray keys
    kDual = 1u << 4,       // dual-screen modes
    kHold = 1u << 5,       // holding still right-clicks (LIMIT_COUNT)
};

struct TestBoard {
    const char* pName;
    int nCode; // board type code the factory makes the worker from
    unsigned features;
    // The configuration section of the board's settings.
    const char* pSection;
    // A report with one contact down at board point (x, y), and one with
    // it lifted there.
    Bytes (*down)(int x, int y);
    Bytes (*up)(int x, int y);
    // A board point near the middle of the screen, and a step that moves
    // the pointer visibly.
    int nX, nY, nStep;
    // What the board says while its worker initialises (a start-up
    // conversation); none when null.
    std::vector<BoardScript::Step> (*startUp)() = nullptr;
    // Run before the worker starts and after it ended: settings of the
    // model's own that tests shorten (a conversation's pauses).
    void (*prepare)() = nullptr;
    void (*restore)() = nullptr;
};

const std::vector<TestBoard>& TestBoards();
std::vector<TestBoard> TestBoardsWith(unsigned features);
const TestBoard* FindTestBoard(int nCode);

// For test names, and for gtest's messages about a parameter.
std::string TestBoardName(const TestBoard& b);
inline void PrintTo(const TestBoard& b, std::ostream* os) { *os << TestBoardName(b); }

} // namespace zt
