// Reports and settings of the DVT frames for their tests.
#pragma once
#include <string>
#include <vector>

#include "Common.h"
#include "ScriptedBoard.h"
#include "Work/DVT/DVTModel.h"

namespace dvt {

using zt::Bytes;

// One contact record of a report: status, position, size.
struct Contact {
    int status = 0;
    int x = 0, y = 0;
    int w = 0, h = 0;
};

// A contact that touches on this model, and one lifted.
inline Contact Down(const DVTModel& m, int x, int y, int w = 0, int h = 0) { return {m.nDownStatus, x, y, w, h}; }
inline Contact Up(int x = 0, int y = 0) { return {0, x, y, 0, 0}; }

// A 64-byte touch report of the model; count (byte 53 of the counted
// frames) is the number of touching records unless given.
Bytes TouchReport(const DVTModel& m, const std::vector<Contact>& records, int count = -1);
// A 16-byte key report: state 0xFF pressed, 0x00 released.
Bytes KeyReport(int state, int x, int y, int status = 1);

// The model's mode command as the board receives it: 64 bytes in hex.
std::string ModeHex(const DVTModel& m);

// Settings of a model's section for a test.
struct Settings {
    int limitCount = 0; // 0: no hold-to-right-click
    int value1 = 0, value2 = 0, gesture = 0;
    bool sideKeys = false; // soft side keys along both board edges
};
// The shipped configuration with the section of the work type edited.
std::string ConfigText(const std::string& shipped, const char* pWorkType, const Settings& s);
// Where soft side key i lies on the board with Settings::sideKeys.
int SideKeyX(int i);
int SideKeyY(int i);

// The screen point of a board point, through the conversion of the work
// type as configured in the current directory.
ScreenPoint Screen(const char* pWorkType, int x, int y);
// Smallest board X (at board Y y) converting to screen X sx or more.
int BoardXFor(const char* pWorkType, int sx, int y = 16000);

extern const DVTModel* const kModels[4];

} // namespace dvt
