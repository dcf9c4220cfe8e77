/*
 * Holds the two ET model rows and decodes a report's coordinates by the row's axis layout.
 */
#include "Work/ET/ETModel.h"

const ETModel g_etModelETPD = {
    .pName = "ETPD",
    .axes = ETAxes::Reversed14,
    .cPress = 0x81,
    .cRelease = 0x83,
    .bTwoPens = true,
    .bMoveToLift = false,
};

const ETModel g_etModelET = {
    .pName = "ET",
    .axes = ETAxes::Plain12,
    .cPress = 0x51,
    .cRelease = 0x61,
    .bTwoPens = false,
    .bMoveToLift = true,
};

void ETDecodePoint(const ETModel& model, const unsigned char* p, double* pX, double* pY)
{
    // Example: bytes 3 and 4 of 1 and 0 give 128, so x is 16384 - 128 = 16256; the top bit of each
    // byte is masked off first.
    if (model.axes == ETAxes::Reversed14) {
        *pX = 16384 - ((p[3] & 0x7F) * 128 + (p[4] & 0x7F));
        *pY = 16384 - ((p[5] & 0x7F) * 128 + (p[6] & 0x7F));
        return;
    }
    *pX = ((p[3] & 0x3F) << 6) | (p[4] & 0x3F);
    *pY = ((p[5] & 0x3F) << 6) | (p[6] & 0x3F);
}
