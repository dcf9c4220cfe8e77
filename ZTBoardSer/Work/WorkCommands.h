// The numbers that cross component boundaries, named once: the worker's
// command interface, the application's command events and the report
// classes of the base dispatch.
#pragma once

// SetWorkMode(nCmd, nMid): what the IPC server, the companion socket and the
// read loops ask of a worker.
enum WorkCommand {
    WM_END_ORIENT = 0,      // nMid 0: back to normal use
    WM_ORIENT = 1,          // nMid points: screen calibration
    WM_SIDEKEY_ORIENT = 2,  // nMid points: side-key strip calibration
    WM_RELOAD_SOFTKEY = 3,  // re-read the soft side-key flag
    WM_PENSET = 4,          // pen settings changed
    WM_DRIVERSET = 5,       // driver settings saved: re-read them
    WM_SIZE_REPORT = 6,     // nMid 1 on, 0 off
    WM_AUTO_VALUE = 7,      // nMid 0..3: one of the DriversSet "auto" selections
    WM_DUAL_FULL = 8,       // nMid port
    WM_DUAL_SPLIT = 9,      // nMid port
    WM_DUAL_OFF = 10,
    WM_WORK_RECT_MID = 11,  // nMid: horizontal centre of the work rectangle
    WM_SPEED = 12,          // nMid: pointer speed
    WM_PENTRAY = 13,        // pen tray settings changed
    WM_BOARD_RETURNED = 14, // the board answered again after a silence
};

// PostAppCommand(n): work that belongs on the main thread.
enum AppCommand {
    APP_START_SOFTWARE = 0, // start the whiteboard software unless it runs
    APP_RUN_ORIENT = 1,     // run "Orient_Run"
    APP_ARM_RELEASE = 2,    // arm the 100 ms release timer
    APP_ARM_KEY = 3,        // arm the 500 ms key timer
    APP_RUN_NOTTOUCH = 4,   // run "NotTouch_Run"
};

// The application's event ids.
enum {
    ID_SOCKET_SOFT = 2000,
    ID_CMD_START_SOFTWARE = 6001,
    ID_CMD_RUN_ORIENT = 6002,
    ID_TIMER_RELEASE = 6004,
    ID_TIMER_KEY = 6005,
    ID_CMD_ARM_RELEASE = 6007,
    ID_CMD_ARM_KEY = 6008,
    ID_CMD_RUN_NOTTOUCH = 6010,
};

// GetDataType(): which handler the base dispatch calls for a report.
enum ReportClass {
    RC_PRESS_T = 0,   // first pointer down or moving
    RC_PRESS_S = 1,   // second pointer down or moving
    RC_RELEASE_T = 2, // first pointer up
    RC_RELEASE_S = 3, // second pointer up
    RC_KEY_FRONT = 4, // "front" pen key
    RC_KEY_BACK = 5,  // "back" pen key
    RC_EXT = 6,
    RC_RESERVED7 = 7,
    RC_RESERVED8 = 8,
    RC_RESERVED9 = 9,
    RC_KEYS = 10,     // this and above: a key report, no point
};
