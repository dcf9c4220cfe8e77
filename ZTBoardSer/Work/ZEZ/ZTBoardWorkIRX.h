// IRX frame (codes 10 and 11): two contacts per report with report id 5;
// in dual-full mode each of the two pointers stays bound to the frame's
// contact id. The family's pipeline (CZTBoardWorkIRQ, row g_irqModelIRX).
#pragma once
#include "Work/ZEZ/ZTBoardWorkIRQ.h"

class CZTBoardWorkIRX : public CZTBoardWorkIRQ {
public:
    CZTBoardWorkIRX() : CZTBoardWorkIRQ(g_irqModelIRX) {}
};
