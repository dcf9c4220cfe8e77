// Reports of the pen and pressure boards, made the way each model encodes
// them, with the XOR check byte filled in.
#pragma once
#include "ScriptedBoard.h"

namespace zt {
namespace pen {

inline Bytes Sealed(Bytes b)
{
    b.resize(8);
    unsigned char x = 0;
    for (int i = 0; i < 7; ++i)
        x ^= b[i];
    b[7] = x;
    return b;
}

// ETPD: 14-bit axes counted from the far edge, 7 bits per byte.
inline Bytes Etpd(unsigned char pen, unsigned char code, int x, int y)
{
    int rx = (16384 - x) & 0x3FFF, ry = (16384 - y) & 0x3FFF;
    return Sealed({pen, 0, code, (unsigned char)(rx >> 7), (unsigned char)(rx & 0x7F), (unsigned char)(ry >> 7),
                   (unsigned char)(ry & 0x7F), 0});
}

// ET: 12-bit axes, 6 bits per byte, X first.
inline Bytes Et(unsigned char pen, unsigned char code, int x, int y)
{
    x &= 0xFFF, y &= 0xFFF;
    return Sealed({pen, 0, code, (unsigned char)(x >> 6), (unsigned char)(x & 0x3F), (unsigned char)(y >> 6),
                   (unsigned char)(y & 0x3F), 0});
}

// PS and PSD: 12-bit axes, 6 bits per byte, Y first.
inline Bytes Ps(unsigned char pen, unsigned char code, int x, int y)
{
    x &= 0xFFF, y &= 0xFFF;
    return Sealed({pen, 0, code, (unsigned char)(y >> 6), (unsigned char)(y & 0x3F), (unsigned char)(x >> 6),
                   (unsigned char)(x & 0x3F), 0});
}

// A contact value report: PS reads byte 4, PSD bytes 4 (high) and 5 (low).
inline Bytes PsContact(unsigned char pen, unsigned char b4, unsigned char b5 = 0)
{
    return Sealed({pen, 0, 0x50, 0, b4, b5, 0, 0});
}

inline Bytes Key(unsigned char pen, unsigned char code) { return Sealed({pen, 0, code, 0, 0, 0, 0, 0}); }

} // namespace pen
} // namespace zt
