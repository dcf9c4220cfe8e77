// The pen boards of the ET family share one report format and one
// pipeline; what differs between the models is data, one row per model.
#pragma once

enum class ETAxes {
    Reversed14, // 7 bits per byte, 14-bit values counted from the far edge
    Plain12,    // 6 bits per byte, 12-bit values
};

struct ETModel {
    const char* pName;
    ETAxes axes;
    // Byte 2 of a pen moving or touching, and of a pen lifted.
    unsigned char cPress;
    unsigned char cRelease;
    // Byte 0 tells the pens apart (0xEE first, 0xAA second); otherwise both
    // pens are the first one.
    bool bTwoPens;
    // After the lift the pointer moves to where the pen left the board.
    bool bMoveToLift;
};

extern const ETModel g_etModelETPD;
extern const ETModel g_etModelET;

// Coordinates of a report (bytes 3..6) as the model encodes them.
void ETDecodePoint(const ETModel& model, const unsigned char* pReport, double* pX, double* pY);
