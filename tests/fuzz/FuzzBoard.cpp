/*
 * Shared setup for the board fuzz targets: StartBoardTarget prepares the process at
 * initialisation, EnterMode sends mode commands to a worker, and HotkeyAttributes builds side-key
 * text for the configuration.
 */
#include "FuzzBoard.h"

#include <wx/init.h>

#include <cstdio>

#include "FuzzSupport.h"
#include "Work/WorkCommands.h"
#include "Work/ZTBoardWorkBase.h"

namespace ztfuzz {

void StartBoardTarget(const char* pName, int* argc, char*** argv, CZTBoardHost* pHost)
{
    QuietStdout();
    // Static, so the toolkit is initialised once and stays up for every input.
    static wxInitializer wx;
    if (!wx.IsOk())
        Fail("the toolkit did not initialise");
    InstallAssertPrinter();
    SkipSleepsOnThisThread();
    EnterWorkDir(pName, argc, argv);
    ZTSetHost(pHost);
}

void EnterMode(CZTBoardWorkBase& w, int mode, int orientPoints, int orientKind, const int* pSplitMid)
{
    // Leaving dual modes and calibration first keeps a new mode from stacking on the previous one.
    w.SetWorkMode(WM_DUAL_OFF, 0);
    w.SetWorkMode(WM_END_ORIENT, 0);
    switch (mode) {
    case MODE_SPLIT:
        w.SetWorkMode(WM_DUAL_SPLIT, 5000);
        if (pSplitMid)
            w.SetWorkMode(WM_WORK_RECT_MID, *pSplitMid);
        break;
    case MODE_FULL: w.SetWorkMode(WM_DUAL_FULL, 5000); break;
    case MODE_ORIENT: w.SetWorkMode(orientKind, orientPoints); break;
    default: break;
    }
}

std::string HotkeyAttributes(int left, int right, int top, int step)
{
    std::string text;
    for (int i = 0; i < 28; ++i) {
        char k[64];
        // Keys 0 to 13 sit at X left and keys 14 to 27 at X right; with top 100 and step 60, key15
        // is at (right, 160).
        snprintf(k, sizeof k, " key%d=\"(%d.000000,%d.000000)\"", i, i < 14 ? left : right, top + (i % 14) * step);
        text += k;
    }
    return text;
}

} // namespace ztfuzz
