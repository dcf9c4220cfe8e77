// DVTQ frame: four contacts; in the dual-screen modes the pointer contact and three touch slots.
// Everything else is the family's pipeline (CZTBoardWorkDVT, row g_dvtModelDVTQ).
#pragma once
#include "Work/DVT/ZTBoardWorkDVT.h"

class CZTBoardWorkDVTQ : public CZTBoardWorkDVT {
public:
    CZTBoardWorkDVTQ() : CZTBoardWorkDVT(g_dvtModelDVTQ) {}
};
