// The pen and pressure boards' report handling: ET, ETPD, PS and PSD, each
// in common, dual-split, dual-full and calibration mode, with and without
// keys, through a board that never answers and a pointer output that
// records what it would have done on the X server.
//
// Input: a header (model, mode, settings, flags), then the stream: before
// each read a byte says what the read returned: a whole 8-byte report (the
// next 8 bytes, with the check byte made right when the selector asks for
// it), a time-out, a failure (as after an unplug), a short report, an
// expiry of the release timer, or a change of mode.
//
// Invariants, besides the sanitizers': after a time-out, a failed read and
// when the worker ends, no button of either pointer is down.

#include <cstdio>
#include <memory>
#include <string>

#include "App/ZTBoardHost.h"
#include "ConfigXML.h"
#include "Device/DeviceBase.h"
#include "FuzzBoard.h"
#include "FuzzSupport.h"
#include "Pointer/MouseCtrlBase.h"
#include "Work/ET/ZTBoardWorkETPD.h"
#include "Work/PS/ZTBoardWorkPS.h"
#include "Work/PS/ZTBoardWorkPSD.h"

namespace {

ztfuzz::XButtons g_x;
using Buttons = ztfuzz::XButtons;

using Host = ztfuzz::PeerHost;
Host g_host;

using ztfuzz::NullBoard;

// A worker of model W fed read by read on this thread.
template <class W>
class Probe : public W {
public:
    void Feed(const unsigned char* report)
    {
        memcpy(this->m_pData, report, 8);
        this->OnReadResult(8);
    }
    void Result(int n)
    {
        memset(this->m_pData, 0, 8);
        this->OnReadResult(n);
    }
    void End() { this->OnExit(); }

protected:
    CMouseCtrlBase* CreateMouse() override { return new ztfuzz::ButtonMouse(g_x, this->m_strWorkType); }
};

void CheckReleased(const char* when)
{
    ZT_FUZZ_CHECK(!g_x.left && !g_x.right, "button %s left down %s", g_x.left ? "1" : "3", when);
    ZT_FUZZ_CHECK(!g_host.peerDown, "the peer's pointer left down %s", when);
}

std::string Section(const char* name, int value1, int value2, int gesture, int isDefault, int front, int back,
                    int recvSize)
{
    char text[2048];
    snprintf(text, sizeof text,
             "<%s>\n<coordinate dotNum=\"4\" dot0=\"(100.000000,100.000000)\" dot1=\"(100.000000,4000.000000)\" "
             "dot2=\"(4000.000000,100.000000)\" dot3=\"(4000.000000,4000.000000)\"/>\n"
             "<Constants LIMIT_COUNT=\"20\" LIMIT_MOVE=\"3\" RC1=\"0.4\" RC2=\"0.6\" ORIENT_RECV_DATA_SIZE=\"%d\"/>\n"
             "<HOTKEY key0=\"(50.000000,50.000000)\" key1=\"(50.000000,500.000000)\" key20=\"(4050.000000,50.000000)\"/>\n"
             "<Flag Enable_Soft_Sidekey=\"1\" Is_Had_Hand=\"0\" bKeyPen=\"0\" Is_SpeedFirst=\"0\"/>\n"
             "<DriverSet VALUE1_T=\"%d\" VALUE2_T=\"%d\" GESTURE_T=\"%d\"/>\n"
             "<ETPANSET Is_Default=\"%d\" FRONT=\"%d\" BACK=\"%d\"/>\n</%s>\n",
             name, recvSize, value1, value2, gesture, isDefault, front, back, name);
    return text;
}

template <class W>
void Run(ztfuzz::ByteSource& in, int code, bool hand, int mode, int points, int kind, bool sizeReport)
{
    static char path[] = "/devices/pci0000:00/usb1/1-1/1-1:1.0";
    DeviceInfo info;
    info.nVendorID = 0x1314;
    info.nDevType = DEVTYPE_HID;
    info.nBoardType = (uint32_t)code;
    info.pDevPath = path;
    NullBoard* board = new NullBoard(info);
    board->m_bHadHand = hand;

    std::unique_ptr<Probe<W>> w(new Probe<W>());
    if (!w->InitWork(board))
        ztfuzz::Fail("InitWork failed");
    if (sizeReport)
        w->SetWorkMode(6, 1);
    ztfuzz::EnterMode(*w, mode, points, kind);

    unsigned char report[8];
    while (!in.Empty()) {
        uint8_t c = in.Byte();
        if (c < 0xD0) {
            in.Take(report, sizeof report);
            if (c & 1) {
                // A report that passes the check: what the handlers see.
                report[0] = c & 2 ? 0xAA : 0xEE;
                report[7] = 0;
                for (int i = 0; i < 7; ++i)
                    report[7] ^= report[i];
            }
            w->Feed(report);
        } else if (c < 0xE0) {
            w->Result(0);
            CheckReleased("after a read time-out");
        } else if (c < 0xE8) {
            w->Result(-1);
            CheckReleased("after a failed read");
        } else if (c < 0xF0) {
            w->Result(1 + in.Byte() % 7);
        } else if (c < 0xF8) {
            w->OnReleaseT();
        } else {
            ztfuzz::EnterMode(*w, c & 3, points, kind);
        }
    }
    w->End();
    CheckReleased("after the worker ended");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ztfuzz::StartBoardTarget("pen", argc, argv, &g_host);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ztfuzz::ByteSource in(data, size);
    uint8_t b0 = in.Byte(), b1 = in.Byte();
    int value1 = in.Byte(), value2 = in.Byte();
    uint8_t keys = in.Byte();

    int model = b0 & 3;
    int mode = (b0 >> 2) & 3;
    bool sizeReport = b0 & 0x10;
    g_bSoftOnline = (b0 & 0x20) != 0;
    bool hand = b0 & 0x40;
    int gesture = (b0 >> 7) & 1;
    int points = b1 % 4;
    int kind = b1 & 0x80 ? 2 : 1;
    int recvSize = 1 + ((b1 >> 2) & 7);
    int isDefault = keys % 3, front = (keys >> 2) % 13 - 1, back = (keys >> 5) % 13;

    std::string cfg = "<?xml version=\"1.0\"?>\n<ZTBoard>\n<Global><port num=\"4869\"/><CurrentRun TYPE=\"\"/>"
                      "<Device path=\"\"/></Global>\n";
    for (const char* name : {"ZTBoardWorkETPD", "ZTBoardWorkPS", "ZTBoardWorkPSD"})
        cfg += Section(name, value1, value2, gesture, isDefault, front, back, recvSize);
    cfg += "</ZTBoard>\n";
    if (!ztfuzz::WriteFile(ZT_CONFIG_FILE, cfg.data(), cfg.size()))
        ztfuzz::Fail("cannot write the configuration");

    g_x = Buttons();
    g_host.peerDown = false;
    g_bInBoardFrm = false;
    switch (model) {
    case 0: Run<CZTBoardWorkET>(in, 0, hand, mode, points, kind, sizeReport); break;
    case 1: Run<CZTBoardWorkETPD>(in, 1, hand, mode, points, kind, sizeReport); break;
    case 2: Run<CZTBoardWorkPS>(in, 2, hand, mode, points, kind, sizeReport); break;
    default: Run<CZTBoardWorkPSD>(in, 4, hand, mode, points, kind, sizeReport); break;
    }
    return 0;
}
