// The camera board's sample handling: one pen, two pens, the dual modes,
// the button light patterns, side keys and calibration, through a device
// that never delivers and a pointer output that records what it would have
// done on the X server.
//
// Input: a header (mode, settings, flags), then the stream: before each
// read a byte says what the read returned: a whole sample (positions and
// states drawn from the camera's range and its state table, or 24 raw
// bytes), a read without a sample (time-out), a failure (the camera went),
// a short read, the split line, or a change of mode.
//
// Invariants, besides the sanitizers': after a read without a sample, a
// failed read and when the worker ends, no button is down, neither here
// nor at the peer.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "App/ZTBoardHost.h"
#include "ConfigXML.h"
#include "Device/DeviceBase.h"
#include "FuzzBoard.h"
#include "FuzzSupport.h"
#include "Pointer/MouseCtrlBase.h"
#include "Work/LT/ZTBoardWorkLT.h"
#include "Work/WorkCommands.h"

namespace {

ztfuzz::XButtons g_x;
ztfuzz::PeerHost g_host;

class Probe : public CZTBoardWorkLT {
public:
    void Feed(const PenSample& s)
    {
        memcpy(m_pData, &s, sizeof s);
        OnSample((int)sizeof s);
    }
    void Result(int n)
    {
        memset(m_pData, 0, (size_t)m_iDataLen);
        OnSample(n);
    }
    void End() { OnExit(); }

protected:
    CMouseCtrlBase* CreateMouse() override { return new ztfuzz::ButtonMouse(g_x, m_strWorkType); }
};

void CheckReleased(const char* when)
{
    ZT_FUZZ_CHECK(!g_x.left && !g_x.right, "button %s left down %s", g_x.left ? "1" : "3", when);
    ZT_FUZZ_CHECK(!g_host.peerDown, "the peer's pointer left down %s", when);
}

std::string Config(bool softKeys, int isDefault, int front, int back, int recvSize)
{
    // Two strips of side keys 60 pixels apart near the screen's edges.
    std::string keys = "<HOTKEY" + ztfuzz::HotkeyAttributes(40, 1880, 100, 60) + "/>\n";
    char text[4096];
    snprintf(text, sizeof text,
             "<?xml version=\"1.0\"?>\n<ZTBoard>\n<Global><port num=\"4869\"/><CurrentRun TYPE=\"\"/>"
             "<Device path=\"\"/></Global>\n<ZTBoardWorkLT>\n"
             "<coordinate dotNum=\"4\" dot0=\"(400.0,300.0)\" dot1=\"(400.0,2100.0)\" "
             "dot2=\"(2800.0,300.0)\" dot3=\"(2800.0,2100.0)\"/>\n"
             "<Constants LIMIT_COUNT=\"120\" LIMIT_MOVE=\"3\" RC1=\"0.4\" RC2=\"0.6\" ORIENT_RECV_DATA_SIZE=\"%d\"/>\n"
             "%s<Flag Enable_Soft_Sidekey=\"%d\" Is_Had_Hand=\"0\" bKeyPen=\"0\" Is_SpeedFirst=\"0\"/>\n"
             "<ETPANSET Is_Default=\"%d\" FRONT=\"%d\" BACK=\"%d\"/>\n</ZTBoardWorkLT>\n</ZTBoard>\n",
             recvSize, keys.c_str(), softKeys ? 1 : 0, isDefault, front, back);
    return text;
}

// The camera's states, and one no table has.
const int kStates[] = {PEN_NONE, PEN_DOWN, PEN_LIFTED, PEN_KEY_A, PEN_KEY_B, PEN_DOWN, PEN_DOWN, 7};

// A position in tenths of a camera pixel, a little beyond the picture too.
int Coordinate(ztfuzz::ByteSource& in, int range)
{
    int hi = in.Byte(), lo = in.Byte();
    return ((hi << 8) | lo) % (range + 400) - 200;
}

PenSample Sample(ztfuzz::ByteSource& in, uint8_t c)
{
    PenSample s;
    if (c & 1) {
        in.Take((unsigned char*)&s, sizeof s);
        return s;
    }
    s.x1 = Coordinate(in, 3200), s.y1 = Coordinate(in, 2400);
    s.x2 = Coordinate(in, 3200), s.y2 = Coordinate(in, 2400);
    uint8_t st = in.Byte();
    s.s1 = kStates[st & 7];
    s.s2 = kStates[(st >> 3) & 7];
    return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ztfuzz::StartBoardTarget("lt", argc, argv, &g_host);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ztfuzz::ByteSource in(data, size);
    uint8_t b0 = in.Byte(), b1 = in.Byte(), keys = in.Byte();
    int mode = b0 & 3;
    g_bSoftOnline = (b0 & 0x04) != 0;
    bool hand = b0 & 0x08;
    int points = b1 % 4;
    int kind = b1 & 0x80 ? WM_SIDEKEY_ORIENT : WM_ORIENT;
    int recvSize = 1 + ((b1 >> 2) & 7);
    int isDefault = keys % 3, front = (keys >> 2) % 13 - 1, back = (keys >> 5) % 13;
    std::string cfg = Config(b0 & 0x10, isDefault, front, back, recvSize);
    if (!ztfuzz::WriteFile(ZT_CONFIG_FILE, cfg.data(), cfg.size()))
        ztfuzz::Fail("cannot write the configuration");

    g_x = ztfuzz::XButtons();
    g_host.Reset();
    g_bInBoardFrm = false;
    static char path[] = "/dev/video0";
    DeviceInfo info;
    info.nVendorID = 0x1314;
    info.nDevType = DEVTYPE_CAMERA;
    info.nBoardType = 17;
    info.pDevPath = path;
    ztfuzz::NullBoard* board = new ztfuzz::NullBoard(info);
    board->m_bHadHand = hand;

    std::unique_ptr<Probe> w(new Probe());
    if (!w->InitWork(board))
        ztfuzz::Fail("InitWork failed");
    ztfuzz::EnterMode(*w, mode, points, kind);

    while (!in.Empty()) {
        uint8_t c = in.Byte();
        if (c < 0xC0) {
            w->Feed(Sample(in, c));
        } else if (c < 0xE0) {
            w->Result(0);
            CheckReleased("after a read without a sample");
        } else if (c < 0xE8) {
            w->Result(-1);
            CheckReleased("after a failed read");
        } else if (c < 0xF0) {
            w->Result(1 + in.Byte() % 23);
        } else if (c < 0xF8) {
            w->SetWorkMode(WM_WORK_RECT_MID, (c & 7) * 300);
        } else {
            ztfuzz::EnterMode(*w, c & 3, points, kind);
        }
    }
    w->End();
    CheckReleased("after the worker ended");
    return 0;
}
