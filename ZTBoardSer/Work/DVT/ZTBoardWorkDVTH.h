// DVTH frame: two contacts; in the dual-screen modes the pointer contact and one touch slot.
// Everything else is the family's pipeline (CZTBoardWorkDVT, row g_dvtModelDVTH).
#pragma once
#include "Work/DVT/ZTBoardWorkDVT.h"

class CZTBoardWorkDVTH : public CZTBoardWorkDVT {
public:
    CZTBoardWorkDVTH() : CZTBoardWorkDVT(g_dvtModelDVTH) {}
};
