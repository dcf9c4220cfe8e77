// The UI pen board's report handling: the jump filter, the turn of the raw
// pair, the pen buttons and the calibration's wait for the lift, through a
// board that never answers and a pointer output that records what it would
// have done on the X server.
//
// Input: a header (mode, settings, flags), then the stream: before each
// read a byte says what the read returned: a whole 8-byte report (the next
// 8 bytes, made to carry report id 3 and a known event when the selector
// asks for it), a time-out, a failure (as after an unplug), a short report,
// a speed command, or a change of mode.
//
// Invariants, besides the sanitizers': the board point is always finite;
// after a time-out, a failed read and when the worker ends, no button is
// down.

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "App/ZTBoardHost.h"
#include "ConfigXML.h"
#include "Device/DeviceBase.h"
#include "FuzzBoard.h"
#include "FuzzSupport.h"
#include "Pointer/MouseCtrlBase.h"
#include "Work/UI/ZTBoardWorkUI.h"

namespace {

ztfuzz::XButtons g_x;
using Buttons = ztfuzz::XButtons;

using Host = ztfuzz::PeerHost;
Host g_host;

using ztfuzz::NullBoard;

class Probe : public CZTBoardWorkUI {
public:
    void Feed(const unsigned char* report)
    {
        memcpy(m_pData, report, 8);
        OnReadResult(8);
    }
    void Result(int n)
    {
        memset(m_pData, 0, 8);
        OnReadResult(n);
    }
    void End() { OnExit(); }

protected:
    CMouseCtrlBase* CreateMouse() override { return new ztfuzz::ButtonMouse(g_x, m_strWorkType); }
};

void CheckReleased(const char* when)
{
    ZT_FUZZ_CHECK(!g_x.left && !g_x.right, "button %s left down %s", g_x.left ? "1" : "3", when);
}

std::string Config(int speedFirst, int isDefault, int front, int back, int recvSize)
{
    char text[2048];
    snprintf(text, sizeof text,
             "<?xml version=\"1.0\"?>\n<ZTBoard>\n<Global><port num=\"4869\"/><CurrentRun TYPE=\"\"/>"
             "<Device path=\"\"/></Global>\n<ZTBoardWorkUI>\n"
             "<coordinate dotNum=\"4\" dot0=\"(1000.000000,500.000000)\" dot1=\"(1000.000000,32000.000000)\" "
             "dot2=\"(32000.000000,500.000000)\" dot3=\"(32000.000000,32000.000000)\"/>\n"
             "<Constants LIMIT_COUNT=\"20\" LIMIT_MOVE=\"3\" RC1=\"0.4\" RC2=\"0.6\" ORIENT_RECV_DATA_SIZE=\"%d\"/>\n"
             "<HOTKEY key0=\"(500.000000,500.000000)\" key1=\"(500.000000,5000.000000)\"/>\n"
             "<Flag Enable_Soft_Sidekey=\"1\" Is_Had_Hand=\"0\" bKeyPen=\"0\" Is_SpeedFirst=\"%d\"/>\n"
             "<ETPANSET Is_Default=\"%d\" FRONT=\"%d\" BACK=\"%d\"/>\n</ZTBoardWorkUI>\n</ZTBoard>\n",
             recvSize, speedFirst, isDefault, front, back);
    return text;
}

const unsigned char kEvents[] = {0x60, 0x61, 0x65, 0x69};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ztfuzz::StartBoardTarget("ui", argc, argv, &g_host);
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
    int kind = b1 & 0x80 ? 2 : 1;
    int recvSize = 1 + ((b1 >> 2) & 7);
    int isDefault = keys % 3, front = (keys >> 2) % 13 - 1, back = (keys >> 5) % 13;
    std::string cfg = Config((b0 >> 4) & 1, isDefault, front, back, recvSize);
    if (!ztfuzz::WriteFile(ZT_CONFIG_FILE, cfg.data(), cfg.size()))
        ztfuzz::Fail("cannot write the configuration");

    g_x = Buttons();
    g_bInBoardFrm = false;
    CZTBoardWorkUI::ResetPreviousB(0);
    static char path[] = "/devices/pci0000:00/usb1/1-1/1-1:1.0";
    DeviceInfo info;
    info.nVendorID = 0x1314;
    info.nDevType = DEVTYPE_HID;
    info.nBoardType = 16;
    info.pDevPath = path;
    NullBoard* board = new NullBoard(info);
    board->m_bHadHand = hand;

    std::unique_ptr<Probe> w(new Probe());
    if (!w->InitWork(board))
        ztfuzz::Fail("InitWork failed");
    ztfuzz::EnterMode(*w, mode, points, kind);

    unsigned char report[8];
    while (!in.Empty()) {
        uint8_t c = in.Byte();
        if (c < 0xD0) {
            in.Take(report, sizeof report);
            if (c & 1) {
                // A report the handlers see: id 3, byte 5 allowed, a known
                // event.
                report[0] = 3;
                report[5] = 0;
                report[6] = kEvents[(c >> 1) & 3];
            }
            w->Feed(report);
            ZT_FUZZ_CHECK(std::isfinite(w->m_x) && std::isfinite(w->m_y), "board point not finite");
        } else if (c < 0xE0) {
            w->Result(0);
            CheckReleased("after a read time-out");
        } else if (c < 0xE8) {
            w->Result(-1);
            CheckReleased("after a failed read");
        } else if (c < 0xF0) {
            w->Result(1 + in.Byte() % 7);
        } else if (c < 0xF8) {
            w->SetWorkMode(12, c & 3);
        } else {
            ztfuzz::EnterMode(*w, c & 3, points, kind);
        }
    }
    w->End();
    CheckReleased("after the worker ended");
    return 0;
}
