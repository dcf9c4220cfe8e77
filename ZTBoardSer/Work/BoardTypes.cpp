/*
 * Maps a numeric board type code to its style name, its arrival-logging flag and a factory for its
 * worker class, and maps a work type name to its board traits. Codes are looked up by position in
 * a table, so a code is valid only if it is between 0 and the table's last index. Work type names
 * are looked up by a linear string search, and unlisted names fall back to default traits.
 * CreateWorkThread uses the same code lookup to build the worker.
 */
#include "BoardTypes.h"

#include "Work/DVT/ZTBoardWorkDVT.h"
#include "Work/DVT/ZTBoardWorkDVTH.h"
#include "Work/DVT/ZTBoardWorkDVTQ.h"
#include "Work/DVT/ZTBoardWorkDVTQYX.h"
#include "Work/ET/ZTBoardWorkETPD.h"
#include "Work/IR/ZTBoardWorkIR.h"
#include "Work/LT/ZTBoardWorkLT.h"
#include "Work/PS/ZTBoardWorkPS.h"
#include "Work/PS/ZTBoardWorkPSD.h"
#include "Work/UI/ZTBoardWorkUI.h"
#include "Work/ZEZ/ZTBoardWorkIRHKC.h"
#include "Work/ZEZ/ZTBoardWorkIRQ.h"
#include "Work/ZEZ/ZTBoardWorkIRQ16.h"
#include "Work/ZEZ/ZTBoardWorkIRQH.h"
#include "Work/ZEZ/ZTBoardWorkIRQT.h"
#include "Work/ZEZ/ZTBoardWorkIRX.h"
#include "Work/ZTBoardWorkBase.h"

namespace {

// Gives each worker class a plain function that the table can point to; the object comes from new,
// so whoever receives it from CreateWorkThread must delete it.
template <class W>
CZTBoardWorkBase* Make()
{
    return new W();
}

// The value in nCode is only for reading; FindCode indexes kCodes by the code itself, so each row
// must sit at the index equal to its nCode, with no gaps and no reordering.
struct CodeRow {
    int nCode;
    const char* pStyle = nullptr;               // null: no style name
    CZTBoardWorkBase* (*create)() = nullptr;    // null: no worker class
    bool bLogArrival = false;                   // the watcher announces its arrival
};

// Indexed by code. Codes without a class yield no worker; the style names
// still name them to the whiteboard software. A row names only what it has:
// the rest keeps its default, which this compiler would warn about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
const CodeRow kCodes[] = {
    {.nCode = 0, .pStyle = "StyleET", .create = Make<CZTBoardWorkET>},
    {.nCode = 1, .pStyle = "StyleETD", .create = Make<CZTBoardWorkETPD>},
    {.nCode = 2, .pStyle = "StylePS", .create = Make<CZTBoardWorkPS>},
    {.nCode = 3, .pStyle = "StylePSG"},
    {.nCode = 4, .pStyle = "StylePSD", .create = Make<CZTBoardWorkPSD>},
    {.nCode = 5, .pStyle = "StylePSDG"},
    {.nCode = 6, .pStyle = "StyleIR"},
    {.nCode = 7, .pStyle = "StyleIRG", .create = Make<CZTBoardWorkIR>},
    {.nCode = 8, .pStyle = "StyleIRD"},
    {.nCode = 9, .pStyle = "StyleIRDG"},
    {.nCode = 10, .pStyle = "StyleIRXG", .create = Make<CZTBoardWorkIRX>, .bLogArrival = true},
    {.nCode = 11, .pStyle = "StyleIRXDG", .create = Make<CZTBoardWorkIRX>, .bLogArrival = true},
    {.nCode = 12, .pStyle = "StyleIRQ", .create = Make<CZTBoardWorkIRQ>, .bLogArrival = true},
    {.nCode = 13, .pStyle = "StyleIRQ", .create = Make<CZTBoardWorkIRQT>, .bLogArrival = true},
    {.nCode = 14, .pStyle = "StyleIRQ", .create = Make<CZTBoardWorkIRQH>, .bLogArrival = true},
    {.nCode = 15, .pStyle = "StyleIRQ", .create = Make<CZTBoardWorkIRQ16>, .bLogArrival = true},
    {.nCode = 16, .pStyle = "StyleUI", .create = Make<CZTBoardWorkUI>},
    {.nCode = 17, .pStyle = "StyleLT", .create = Make<CZTBoardWorkLT>},
    {.nCode = 18, .pStyle = "StyleLTFD", .create = Make<CZTBoardWorkLT>},
    {.nCode = 19, .pStyle = "StyleLTTD"},
    {.nCode = 20, .pStyle = "StyleDVT", .create = Make<CZTBoardWorkDVT>, .bLogArrival = true},
    {.nCode = 21, .pStyle = "StyleDVT", .create = Make<CZTBoardWorkDVTH>, .bLogArrival = true},
    {.nCode = 22, .pStyle = "StyleDVTQ", .create = Make<CZTBoardWorkDVTQ>, .bLogArrival = true},
    {.nCode = 23, .pStyle = "StyleDVTQ", .create = Make<CZTBoardWorkDVTQYX>, .bLogArrival = true},
    {.nCode = 24, .pStyle = "StyleOI"},
    {.nCode = 25, .pStyle = "StyleETP", .create = Make<CZTBoardWorkETPD>},
    {.nCode = 26, .pStyle = "StyleETPD", .create = Make<CZTBoardWorkETPD>},
    {.nCode = 27, .pStyle = "StyleIRHKC", .create = Make<CZTBoardWorkIRHKC>, .bLogArrival = true},
    {.nCode = 28, .pStyle = "StylePenHolder", .bLogArrival = true},
};
#pragma GCC diagnostic pop
// Twenty-nine rows, so codes 0 through 28 are valid.
constexpr int kCodeCount = (int)(sizeof kCodes / sizeof kCodes[0]);

// Fields not named in a row keep BoardTraits' defaults, so a row lists only where that work type
// differs.
struct WorkTypeRow {
    const char* pWorkType;
    BoardTraits traits;
};

// Names must match exactly; the first match wins, and any name not listed here gets the defaults.
const WorkTypeRow kWorkTypes[] = {
    {.pWorkType = "ZTBoardWorkIRQ", .traits = {.bWholeReports = true}},
    {.pWorkType = "ZTBoardWorkIRX", .traits = {.bWholeReports = true}},
    {.pWorkType = "ZTBoardWorkIRHKC", .traits = {.bWholeReports = true}},
    {.pWorkType = "ZTBoardWorkIR", .traits = {.nOrientSkip = 12, .bReturnCommand = true}},
    {.pWorkType = "ZTBoardWorkUI", .traits = {.bStartCommand = false, .bSilenceRule = false, .bWholeReports = true}},
    {.pWorkType = "ZTBoardWorkDVT", .traits = {.bWideSideKeys = true, .bWholeReports = true}},
    {.pWorkType = "ZTBoardWorkDVTQ", .traits = {.bWideSideKeys = true, .bWholeReports = true}},
    {.pWorkType = "ZTBoardWorkLT", .traits = {.bCameraConversion = true}},
};

// Bounds check before indexing: for example, -1 or 29 gives null, and every public lookup then
// reports no style, no logging and no worker.
const CodeRow* FindCode(int nCode)
{
    if (nCode < 0 || nCode >= kCodeCount)
        return nullptr;
    return &kCodes[nCode];
}

} // namespace

const BoardTraits& ZTBoardTraits(const wxString& strWorkType)
{
    // Static, so the returned reference stays valid after the call.
    static const BoardTraits defaults;
    for (const WorkTypeRow& r : kWorkTypes)
        if (strWorkType == r.pWorkType)
            return r.traits;
    return defaults;
}

const char* ZTStyleName(int nCode)
{
    const CodeRow* r = FindCode(nCode);
    // Every row has a style name, so null here means only that the code is out of range.
    return r ? r->pStyle : nullptr;
}

bool ZTLogsArrival(int nCode)
{
    const CodeRow* r = FindCode(nCode);
    return r && r->bLogArrival;
}

bool ZTHasWorkerClass(int nCode)
{
    const CodeRow* r = FindCode(nCode);
    // A code can have a row but no worker: code 3 returns false, while code 2 returns true.
    return r && r->create;
}

// Compares against named constants rather than the table, so these codes need no row.
bool ZTIsProvisional(int nCode)
{
    return nCode == BOARD_PROVISIONAL_ET || nCode == BOARD_PROVISIONAL_ETD ||
           nCode == BOARD_PROVISIONAL_ETP;
}

// Several codes share a class (10 and 11 both build CZTBoardWorkIRX), and code 6 builds nothing. A
// null return is logged, and the caller must handle it.
CZTBoardWorkBase* CZTBoardWorkBase::CreateWorkThread(int nBoardType)
{
    ZTPrintLine("CreateWorkThread");
    const CodeRow* r = FindCode(nBoardType);
    if (r && r->create)
        return r->create();
    ZTPrintLine("**ZTLog**No worker class for board type %d", nBoardType);
    return nullptr;
}
