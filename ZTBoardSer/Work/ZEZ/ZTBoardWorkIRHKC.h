// IRHKC frame (code 27): 7-byte reports of a single contact without a
// size. The family's pipeline (CZTBoardWorkIRQ, row g_irqModelIRHKC).
#pragma once
#include "Work/ZEZ/ZTBoardWorkIRQ.h"

class CZTBoardWorkIRHKC : public CZTBoardWorkIRQ {
public:
    CZTBoardWorkIRHKC() : CZTBoardWorkIRQ(g_irqModelIRHKC) {}
};
