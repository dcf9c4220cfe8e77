// The multi-touch frame family's report handling: the four models (ZEZ,
// IRQT, IRQH, IRQ16) each in common, dual-split, dual-full and calibration
// mode, through a fake board and a pointer output that records what it would
// have done on the X server.
//
// Input: a header (model, mode, stroke classification, settings of the
// worker's section, the split line, the calibration run), then the stream:
// before each read a byte says what the read returned: a whole 64-byte report
// (the next 64 bytes), a time-out, a failure (as after an unplug), a short
// report, or a change of mode by the whiteboard software.
//
// Invariants, besides the sanitizers': after a time-out, a failed read and
// when the worker ends, no button of either pointer is down and no touch of
// the dual-screen peer is left begun.

#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "App/ZTBoardHost.h"
#include "ConfigXML.h"
#include "Device/DeviceBase.h"
#include "FuzzBoard.h"
#include "FuzzSupport.h"
#include "Pointer/MouseCtrlBase.h"
#include "Work/ZEZ/ZTBoardWorkIRQ.h"

namespace {

const IRQModel* const kModels[] = {&g_irqModelZEZ, &g_irqModelIRQT, &g_irqModelIRQH,
                                   &g_irqModelIRQ16};
ztfuzz::XButtons g_x;
using Buttons = ztfuzz::XButtons;

class Probe;
Probe* g_worker = nullptr;

class Host : public ztfuzz::PeerHost {
public:
    void ReloadConversion() override;
};
Host g_host;

using ztfuzz::NullBoard;

class Probe : public CZTBoardWorkIRQ {
public:
    explicit Probe(const IRQModel& model) : CZTBoardWorkIRQ(model) {}
    void Feed(const unsigned char* report)
    {
        memcpy(m_pData, report, (size_t)kReportLen);
        OnReadResult(kReportLen);
    }
    void Result(int n)
    {
        memset(m_pData, 0, (size_t)kReportLen);
        OnReadResult(n);
    }
    void End() { OnExit(); }

protected:
    CMouseCtrlBase* CreateMouse() override { return new ztfuzz::ButtonMouse(g_x, "ZTBoardWorkIRQ"); }
};

void Host::ReloadConversion()
{
    // The application has the worker rebuild its grid on its own thread.
    if (g_worker)
        g_worker->ReloadConversion();
}

void CheckReleased(const char* when)
{
    ZT_FUZZ_CHECK(!g_x.left && !g_x.right, "button %s left down %s", g_x.left ? "1" : "3", when);
    ZT_FUZZ_CHECK(!g_host.peerDown, "the peer's pointer left down %s", when);
    ZT_FUZZ_CHECK(g_host.touches.empty(), "%zu peer touches left begun %s", g_host.touches.size(),
                  when);
}

// The worker's section with the settings of the header. Soft side keys lie
// along both board edges.
std::string ConfigText(int limitCount, int value1, int value2, int gesture, int keyPen,
                       bool sideKeys, int recvSize)
{
    char head[1024];
    snprintf(head, sizeof head,
             "<?xml version=\"1.0\"?>\n<ZTBoard>\n<Global><port num=\"4869\"/><CurrentRun TYPE=\"\"/>"
             "<Device path=\"\"/></Global>\n<ZTBoardWorkIRQ>\n"
             "<coordinate dotNum=\"4\" dot0=\"(1000.000000,500.000000)\" "
             "dot1=\"(1000.000000,32000.000000)\" dot2=\"(32000.000000,500.000000)\" "
             "dot3=\"(32000.000000,32000.000000)\"/>\n"
             "<Constants LIMIT_COUNT=\"%d\" LIMIT_MOVE=\"3\" RC1=\"0.4\" RC2=\"0.6\" "
             "ORIENT_RECV_DATA_SIZE=\"%d\"/>\n<HOTKEY",
             limitCount, recvSize);
    std::string text = head;
    text += ztfuzz::HotkeyAttributes(300, 32400, 1000, 960);
    char tail[512];
    snprintf(tail, sizeof tail,
             "/>\n<Flag Enable_Soft_Sidekey=\"%d\" Is_Had_Hand=\"0\" bKeyPen=\"%d\" "
             "Is_SpeedFirst=\"0\"/>\n<DriverSet VALUE1_T=\"%d\" VALUE2_T=\"%d\" GESTURE_T=\"%d\"/>\n"
             "</ZTBoardWorkIRQ>\n</ZTBoard>\n",
             sideKeys ? 1 : 0, keyPen, value1, value2, gesture);
    return text + tail;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ztfuzz::StartBoardTarget("zez", argc, argv, &g_host);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ztfuzz::ByteSource in(data, size);
    uint8_t b0 = in.Byte(), b1 = in.Byte();
    int value1 = in.Byte(), value2 = in.Byte();
    int pointCount = (int8_t)in.Byte();
    int mid = in.I32();
    uint8_t orient = in.Byte();

    const IRQModel& model = *kModels[b0 & 3];
    int mode = (b0 >> 2) & 3;
    bool sizeReport = b0 & 0x10;
    g_bSoftOnline = (b0 & 0x80) != 0;
    int orientPoints = orient % 8;
    int orientKind = orient & 0x80 ? 2 : 1;
    std::string cfg = ConfigText(b1 & 0x0F, value1, value2, (b0 >> 5) & 1, (b0 >> 6) & 1,
                                 b1 & 0x10, 3 + (b1 >> 5));
    if (!ztfuzz::WriteFile(ZT_CONFIG_FILE, cfg.data(), cfg.size()))
        ztfuzz::Fail("cannot write the configuration");

    g_x = Buttons();
    g_host.peerDown = false;
    g_host.touches.clear();

    static char path[] = "/devices/pci0000:00/usb1/1-1/1-1:1.0";
    DeviceInfo info;
    info.nVendorID = 0x1314;
    info.nProductID = 0x1104;
    info.nDevType = DEVTYPE_HID;
    info.nBoardType = (uint32_t)model.nBoardType;
    info.pDevPath = path;
    NullBoard* board = new NullBoard(info);
    board->m_bHadHand = (b1 & 0x80) != 0;

    std::unique_ptr<Probe> w(new Probe(model));
    g_worker = w.get();
    if (!w->InitWork(board))
        ztfuzz::Fail("InitWork failed");
    w->SetPointCount(pointCount);
    if (sizeReport)
        w->SetWorkMode(6, 1);
    ztfuzz::EnterMode(*w, mode, orientPoints, orientKind, &mid);

    unsigned char report[CZTBoardWorkIRQ::kReportLen];
    while (!in.Empty()) {
        uint8_t c = in.Byte();
        if (c < 0xE0) {
            in.Take(report, sizeof report);
            w->Feed(report);
        } else if (c < 0xEC) {
            w->Result(0);
            CheckReleased("after a read time-out");
        } else if (c < 0xF4) {
            w->Result(-1);
            CheckReleased("after a failed read");
        } else if (c < 0xF8) {
            w->Result(1 + in.Byte() % (CZTBoardWorkIRQ::kReportLen - 1));
        } else {
            ztfuzz::EnterMode(*w, c & 3, orientPoints, orientKind, &mid);
        }
    }
    w->End();
    CheckReleased("after the worker ended");
    w.reset();
    g_worker = nullptr;
    return 0;
}
