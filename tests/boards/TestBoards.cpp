#include "TestBoards.h"

#include <cmath>

#include "Work/IR/ZTBoardWorkIR.h"

namespace zt {

namespace {

// The multi-touch infrared frames: 64-byte reports, report id in byte 0,
// six 10-byte contact records from byte 1 (status 7 touching, 0 lifted;
// contact id; X, Y, width, height as little-endian 16-bit words). Some
// models carry the frame's contact count in a byte near the end.
template <int kCountByte>
Bytes ZezReport(int status, int x, int y)
{
    Bytes b(64, 0);
    b[0] = 0x01;
    b[1] = (unsigned char)status;
    b[2] = 1;
    int v[4] = {x, y, 40, 40};
    for (int i = 0; i < 4; ++i) {
        b[3 + 2 * i] = (unsigned char)(v[i] & 0xFF);
        b[4 + 2 * i] = (unsigned char)((v[i] >> 8) & 0xFF);
    }
    if (kCountByte > 0)
        b[kCountByte] = 1;
    return b;
}
template <int kCountByte>
Bytes ZezDown(int x, int y)
{
    return ZezReport<kCountByte>(7, x, y);
}
template <int kCountByte>
Bytes ZezUp(int x, int y)
{
    return ZezReport<kCountByte>(0, x, y);
}

// The pen and pressure boards: 8-byte reports, byte 0 the pen, byte 2 the
// event, the point in bytes 3 to 6, byte 7 the XOR of bytes 0 to 6.
Bytes PenReport(unsigned char pen, unsigned char code, const unsigned char xy[4])
{
    Bytes b = {pen, 0, code, xy[0], xy[1], xy[2], xy[3], 0};
    for (int i = 0; i < 7; ++i)
        b[7] ^= b[i];
    return b;
}
// ETPD: 14-bit axes counted from the far edge, 7 bits per byte.
template <unsigned char kCode>
Bytes EtpdReport(int x, int y)
{
    int rx = (16384 - x) & 0x3FFF, ry = (16384 - y) & 0x3FFF;
    const unsigned char xy[4] = {(unsigned char)(rx >> 7), (unsigned char)(rx & 0x7F), (unsigned char)(ry >> 7),
                                 (unsigned char)(ry & 0x7F)};
    return PenReport(0xEE, kCode, xy);
}
// ET (X first) and PS/PSD (Y first): 12-bit axes, 6 bits per byte.
template <unsigned char kPen, unsigned char kCode, bool kYFirst>
Bytes Pen12Report(int x, int y)
{
    x &= 0xFFF, y &= 0xFFF;
    int a = kYFirst ? y : x, b = kYFirst ? x : y;
    const unsigned char xy[4] = {(unsigned char)(a >> 6), (unsigned char)(a & 0x3F), (unsigned char)(b >> 6),
                                 (unsigned char)(b & 0x3F)};
    return PenReport(kPen, kCode, xy);
}

const unsigned kZez = kTouch | kMultiTouch | kSideKeys | kDual | kHold;

// The IRX frame: the family's report with report id 5.
Bytes IrxDown(int x, int y)
{
    Bytes b = ZezDown<0>(x, y);
    b[0] = 5;
    return b;
}
Bytes IrxUp(int x, int y)
{
    Bytes b = ZezUp<0>(x, y);
    b[0] = 5;
    return b;
}

// The IRHKC frame: 7 bytes, status in byte 1 (1 touching, 0 lifted), X and
// Y as little-endian 16-bit words from byte 2.
Bytes IrhkcReport(int status, int x, int y)
{
    return {0x01, (unsigned char)status, (unsigned char)(x & 0xFF), (unsigned char)((x >> 8) & 0xFF),
            (unsigned char)(y & 0xFF), (unsigned char)((y >> 8) & 0xFF), 0};
}
Bytes IrhkcDown(int x, int y) { return IrhkcReport(1, x, y); }
Bytes IrhkcUp(int x, int y) { return IrhkcReport(0, x, y); }

// The UI pen board: 8 bytes, report id 3, raw A and B + 0x4000 as
// little-endian words, the event in byte 6 (0x60 down, 0x61 up) and the
// quality byte last. The board point is (A, B) turned by about a quarter
// of pi; the rows give it and the report carries the raw pair.
template <unsigned char kEvent>
Bytes UiReport(int x, int y)
{
    const double kTurn = 0.7853975;
    double r = std::hypot((double)x, (double)y);
    double t = kTurn - std::atan2((double)x, (double)y);
    int a = (int)std::lround(r * std::cos(t)) & 0xFFFF;
    int b = ((int)std::lround(r * std::sin(t)) + 0x4000) & 0xFFFF;
    return {3, (unsigned char)(a & 0xFF), (unsigned char)(a >> 8), (unsigned char)(b & 0xFF),
            (unsigned char)(b >> 8), 0, kEvent, 0xFF};
}

// The infrared frame: 16-byte frames (after the HID header), 0x5A 0xA5, a
// code (0xB1 while down, 0xAA lifted), then the start and end beam of the
// shadow on X and on Y as 16-bit words in 1/256 beam with a weight byte
// each, and an XOR of the first 15 bytes.
Bytes IrFrame(unsigned char code, int bx, int by)
{
    Bytes b(16, 0);
    b[0] = 0x5A;
    b[1] = 0xA5;
    b[2] = code;
    int v[4] = {bx * 256, bx * 256, by * 256, by * 256};
    for (int i = 0; i < 4; ++i) {
        b[3 + 3 * i] = (unsigned char)(v[i] >> 8);
        b[4 + 3 * i] = (unsigned char)v[i];
    }
    for (int i = 0; i < 15; ++i)
        b[15] ^= b[i];
    return b;
}
Bytes IrDown(int x, int y) { return IrFrame(0xB1, x, y); }
Bytes IrUp(int x, int y) { return IrFrame(0xAA, x, y); }
// Nothing to drain, then the frame says the conversation is done.
std::vector<BoardScript::Step> IrStartUp()
{
    Bytes done(16, 0);
    done[2] = CZTBoardWorkIR::REPLY_DONE;
    done[15] = CZTBoardWorkIR::REPLY_DONE;
    return {{0, {}}, {16, done}};
}
CZTBoardWorkIR::HandshakePace g_irPace;
void IrFastStartUp()
{
    g_irPace = CZTBoardWorkIR::GetHandshakePace();
    CZTBoardWorkIR::HandshakePace fast = g_irPace;
    fast.nBeforeMs = fast.nAfterMs = 0;
    CZTBoardWorkIR::SetHandshakePace(fast);
}
void IrRestore() { CZTBoardWorkIR::SetHandshakePace(g_irPace); }

// The DVT frames: 64-byte reports, report id in byte 0, 10-byte contact
// records from byte 1 (status, a second byte, X, Y, width, height as
// little-endian 16-bit words). DVTQYX's contacts touch with status 1 and
// its frames carry their contact count in byte 53.
template <unsigned char kId, int kDown, int kCountByte>
Bytes DvtReport(bool down, int x, int y)
{
    Bytes b(64, 0);
    b[0] = kId;
    b[1] = (unsigned char)(down ? kDown : 0);
    int v[4] = {x, y, 40, 40};
    for (int i = 0; i < 4; ++i) {
        b[3 + 2 * i] = (unsigned char)(v[i] & 0xFF);
        b[4 + 2 * i] = (unsigned char)((v[i] >> 8) & 0xFF);
    }
    if (kCountByte > 0)
        b[kCountByte] = down ? 1 : 0;
    return b;
}
template <unsigned char kId, int kDown, int kCountByte>
Bytes DvtDown(int x, int y)
{
    return DvtReport<kId, kDown, kCountByte>(true, x, y);
}
template <unsigned char kId, int kDown, int kCountByte>
Bytes DvtUp(int x, int y)
{
    return DvtReport<kId, kDown, kCountByte>(false, x, y);
}

const unsigned kDvt = kTouch | kMultiTouch | kSideKeys | kDual | kHold;

const std::vector<TestBoard> kBoards = {
    {.pName = "ZEZ", .nCode = 12, .features = kZez, .pSection = "ZTBoardWorkIRQ",
     .down = ZezDown<0>, .up = ZezUp<0>, .nX = 16000, .nY = 16000, .nStep = 1000},
    {.pName = "IRQT", .nCode = 13, .features = kZez | kPenTray, .pSection = "ZTBoardWorkIRQ",
     .down = ZezDown<0>, .up = ZezUp<0>, .nX = 16000, .nY = 16000, .nStep = 1000},
    {.pName = "IRQH", .nCode = 14, .features = kZez | kPenTray, .pSection = "ZTBoardWorkIRQ",
     .down = ZezDown<62>, .up = ZezUp<62>, .nX = 16000, .nY = 16000, .nStep = 1000},
    {.pName = "IRQ16", .nCode = 15, .features = kZez | kPenTray, .pSection = "ZTBoardWorkIRQ",
     .down = ZezDown<61>, .up = ZezUp<61>, .nX = 16000, .nY = 16000, .nStep = 1000},
    {.pName = "IRX", .nCode = 10, .features = kZez | kPenTray, .pSection = "ZTBoardWorkIRX",
     .down = IrxDown, .up = IrxUp, .nX = 16000, .nY = 16000, .nStep = 1000},
    {.pName = "IRX", .nCode = 11, .features = kZez | kPenTray, .pSection = "ZTBoardWorkIRX",
     .down = IrxDown, .up = IrxUp, .nX = 16000, .nY = 16000, .nStep = 1000},
    {.pName = "IRHKC", .nCode = 27, .features = kTouch | kSideKeys | kDual | kHold | kPenTray,
     .pSection = "ZTBoardWorkIRHKC", .down = IrhkcDown, .up = IrhkcUp, .nX = 16000, .nY = 16000,
     .nStep = 1000},
    {.pName = "UI", .nCode = 16, .features = kTouch | kHold, .pSection = "ZTBoardWorkUI",
     .down = UiReport<0x60>, .up = UiReport<0x61>, .nX = 16000, .nY = 16000, .nStep = 1000},
    {.pName = "IR", .nCode = 7, .features = kTouch | kSideKeys | kHold, .pSection = "ZTBoardWorkIR",
     .down = IrDown, .up = IrUp, .nX = 64, .nY = 40, .nStep = 6, .startUp = IrStartUp,
     .prepare = IrFastStartUp, .restore = IrRestore},
    {.pName = "DVT", .nCode = 20, .features = kDvt, .pSection = "ZTBoardWorkDVT",
     .down = DvtDown<0x01, 7, 0>, .up = DvtUp<0x01, 7, 0>, .nX = 16000, .nY = 16000, .nStep = 1000},
    {.pName = "DVTH", .nCode = 21, .features = kDvt, .pSection = "ZTBoardWorkDVT",
     .down = DvtDown<0x0B, 7, 0>, .up = DvtUp<0x0B, 7, 0>, .nX = 16000, .nY = 16000, .nStep = 1000},
    {.pName = "DVTQ", .nCode = 22, .features = kDvt, .pSection = "ZTBoardWorkDVTQ",
     .down = DvtDown<0x01, 7, 0>, .up = DvtUp<0x01, 7, 0>, .nX = 16000, .nY = 16000, .nStep = 1000},
    {.pName = "DVTQYX", .nCode = 23, .features = kDvt, .pSection = "ZTBoardWorkDVTQ",
     .down = DvtDown<0x0A, 1, 53>, .up = DvtUp<0x0A, 1, 53>, .nX = 16000, .nY = 16000, .nStep = 1000},
    {.pName = "ET", .nCode = 0, .features = kTouch | kHold, .pSection = "ZTBoardWorkETPD",
     .down = Pen12Report<0xEE, 0x51, false>, .up = Pen12Report<0xEE, 0x61, false>, .nX = 2000, .nY = 2000,
     .nStep = 100},
    {.pName = "ETPD", .nCode = 1, .features = kTouch | kHold, .pSection = "ZTBoardWorkETPD",
     .down = EtpdReport<0x81>, .up = EtpdReport<0x83>, .nX = 8000, .nY = 8000, .nStep = 500},
    {.pName = "ETP", .nCode = 25, .features = kTouch | kHold, .pSection = "ZTBoardWorkETPD",
     .down = EtpdReport<0x81>, .up = EtpdReport<0x83>, .nX = 8000, .nY = 8000, .nStep = 500},
    {.pName = "ETPD", .nCode = 26, .features = kTouch | kHold, .pSection = "ZTBoardWorkETPD",
     .down = EtpdReport<0x81>, .up = EtpdReport<0x83>, .nX = 8000, .nY = 8000, .nStep = 500},
    {.pName = "PS", .nCode = 2, .features = kTouch | kHold, .pSection = "ZTBoardWorkPS",
     .down = Pen12Report<0xAA, 'Q', true>, .up = Pen12Report<0xAA, 'a', true>, .nX = 2000, .nY = 2000,
     .nStep = 100},
    {.pName = "PSD", .nCode = 4, .features = kTouch | kHold, .pSection = "ZTBoardWorkPSD",
     .down = Pen12Report<0xAA, 'Q', true>, .up = Pen12Report<0xAA, 'a', true>, .nX = 2000, .nY = 2000,
     .nStep = 100},
};

} // namespace

const std::vector<TestBoard>& TestBoards() { return kBoards; }

std::vector<TestBoard> TestBoardsWith(unsigned features)
{
    std::vector<TestBoard> out;
    for (const TestBoard& b : kBoards)
        if ((b.features & features) == features)
            out.push_back(b);
    return out;
}

const TestBoard* FindTestBoard(int nCode)
{
    for (const TestBoard& b : kBoards)
        if (b.nCode == nCode)
            return &b;
    return nullptr;
}

std::string TestBoardName(const TestBoard& b) { return std::string(b.pName) + "_" + std::to_string(b.nCode); }

} // namespace zt
