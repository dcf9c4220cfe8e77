// Live view of what the service does (the --debug switch): each report a
// board sends, each board point the conversion maps, each contact the tracker
// names, each pointer request sent to the X server, each text sent to the
// whiteboard software and each record sent to the dual-screen peer, one line
// each as it happens, flushed at once:
//
//   debug: report +1.234s board 12 64 bytes: 01 07 01 40 1f ...
//   debug: report +1.234s board 17 pens 1600,1200 state 1 and 0,0 state 0
//   debug: contact +1.234s board 8000,8000 screen 475,279
//   debug: track +1.234s id 3 state 1 at 475,279
//   debug: pointer +1.235s motion 475,279
//   debug: pointer +1.235s press 1 at 475,279
//   debug: word +1.300s pend
//   debug: peer +1.310s -1 -1 0 1563 771      a record to the dual-screen peer
//
// Times are seconds since the switch was turned on. Every hook tests
// ZTDebugOn() first, so that without the switch the whole cost is one branch.
#pragma once
#include <atomic>

// Set once by the application's start-up, before the watcher and any worker
// exist, and read by every thread afterwards: relaxed atomic, as no other
// data is published through it.
extern std::atomic<bool> g_bDebug;

inline bool ZTDebugOn() { return g_bDebug.load(std::memory_order_relaxed); }
void ZTDebugEnable(bool bOn);

// One line "debug: <kind> +<seconds>s <text>".
void ZTDebugLine(const char* pKind, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// A report as the device delivered it, bytes in hex (long reports cut short).
void ZTDebugReport(int nBoardType, const unsigned char* pData, int nLen);
// A text sent to the whiteboard software, control characters escaped.
void ZTDebugWord(const void* pData, int nLen);
