// DVTQYX frame: up to ten contacts over one or two reports and 16-byte key reports; in the dual-screen modes the pointer contact and nine touch slots.
// Everything else is the family's pipeline (CZTBoardWorkDVT, row g_dvtModelDVTQYX).
#pragma once
#include "Work/DVT/ZTBoardWorkDVT.h"

class CZTBoardWorkDVTQYX : public CZTBoardWorkDVT {
public:
    CZTBoardWorkDVTQYX() : CZTBoardWorkDVT(g_dvtModelDVTQYX) {}
};
