// The infrared frame's report handling and its start-up conversation,
// through a fake board and a pointer output that records what it would have
// done on the X server.
//
// Input: a header (stroke classification and its thresholds, size reports,
// automatic measurement, side keys, HID or serial bridge, calibration), the
// frame's replies to the start-up conversation, then the stream: before each
// read a byte says what the read returned: a whole 16-byte report (with its
// checksum made valid, or as it comes), a time-out, a failure (as after an
// unplug), a short report, or a command of the settings tools.
//
// Invariants, besides the sanitizers': after a time-out, a failed read and
// when the worker ends, no button is down.

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "App/ZTBoardHost.h"
#include "ConfigXML.h"
#include "Device/DeviceBase.h"
#include "FuzzBoard.h"
#include "FuzzSupport.h"
#include "Pointer/MouseCtrlBase.h"
#include "Work/IR/ZTBoardWorkIR.h"

namespace {

const int kScreenW = 1920, kScreenH = 1080;
const int kLen = CZTBoardWorkIR::kReportLen;

ztfuzz::XButtons g_x;
using Buttons = ztfuzz::XButtons;

class Probe;
Probe* g_worker = nullptr;

class Host : public CZTBoardQuietHost {
public:
    void ReloadConversion() override;
    bool IsWorkRun() override { return true; }
    void GetScreenSize(int* w, int* h) override { *w = kScreenW, *h = kScreenH; }
};
Host g_host;

// Serves the conversation's replies; once they are used up the mode command
// fails, which ends the conversation.
class FuzzBoard : public CDeviceBase {
public:
    explicit FuzzBoard(const DeviceInfo& info) : CDeviceBase(info) {}
    bool Open() override { return true; }
    bool Init() override { return m_bInit = true; }
    void Close() override {}
    int Read(unsigned char* buf, int len) override
    {
        if (m_steps.empty())
            return 0;
        std::pair<int, std::vector<unsigned char>> s = m_steps.front();
        m_steps.pop_front();
        if (s.first > 0)
            memcpy(buf, s.second.data(), (size_t)std::min<int>(len, (int)s.second.size()));
        return s.first > len ? len : s.first;
    }
    int Write(const unsigned char* buf, int n) override
    {
        return m_steps.empty() && n >= 3 && buf[2] == CZTBoardWorkIR::CMD_MODE ? -1 : n;
    }
    bool DetectBoardType() override { return true; }
    std::deque<std::pair<int, std::vector<unsigned char>>> m_steps;
};

class Probe : public CZTBoardWorkIR {
public:
    void Feed(const unsigned char* report)
    {
        memcpy(m_pData, report, (size_t)kLen);
        OnBaseRead(kLen, &m_silent, &m_online);
    }
    void Result(int n)
    {
        memset(m_pData, 0, (size_t)kLen);
        OnBaseRead(n, &m_silent, &m_online);
    }
    // A read as the loop makes it: a conversation that is due runs first.
    void LoopRead()
    {
        memset(m_pData, 0, (size_t)kLen);
        OnBaseRead(ReadData(m_pData, kLen), &m_silent, &m_online);
    }
    void End() { OnExit(); }

protected:
    CMouseCtrlBase* CreateMouse() override { return new ztfuzz::ButtonMouse(g_x, "ZTBoardWorkIR"); }

private:
    int m_silent = 0;
    bool m_online = true;
};

void Host::ReloadConversion()
{
    if (g_worker)
        g_worker->ReloadConversion();
}

void CheckReleased(const char* when)
{
    ZT_FUZZ_CHECK(!g_x.left && !g_x.right, "button %s left down %s", g_x.left ? "1" : "3", when);
}

std::string ConfigText(int limitCount, int value1, int value2, int gesture, bool sideKeys, int recvSize)
{
    char head[1024];
    snprintf(head, sizeof head,
             "<?xml version=\"1.0\"?>\n<ZTBoard>\n<Global><port num=\"4869\"/><CurrentRun TYPE=\"\"/>"
             "<Device path=\"\"/></Global>\n<ZTBoardWorkIR>\n"
             "<coordinate dotNum=\"4\" dot0=\"(1000.000000,500.000000)\" "
             "dot1=\"(1000.000000,32000.000000)\" dot2=\"(32000.000000,500.000000)\" "
             "dot3=\"(32000.000000,32000.000000)\"/>\n"
             "<Constants LIMIT_COUNT=\"%d\" LIMIT_MOVE=\"3\" RC1=\"0.4\" RC2=\"0.6\" "
             "ORIENT_RECV_DATA_SIZE=\"%d\"/>\n<HOTKEY",
             limitCount, recvSize);
    std::string text = head;
    text += ztfuzz::HotkeyAttributes(1024, 31744, 2560, 2048);
    char tail[512];
    snprintf(tail, sizeof tail,
             "/>\n<Flag Enable_Soft_Sidekey=\"%d\" Is_Had_Hand=\"0\" bKeyPen=\"0\" "
             "Is_SpeedFirst=\"0\"/>\n<DriverSet VALUE1_T=\"%d\" VALUE2_T=\"%d\" GESTURE_T=\"%d\"/>\n"
             "</ZTBoardWorkIR>\n</ZTBoard>\n",
             sideKeys ? 1 : 0, value1, value2, gesture);
    return text + tail;
}

// Report codes worth reaching often: touches, the release, handshake replies.
const unsigned char kCodes[] = {0xB1, 0xB1, 0xB2, 0xAA, 0xB0, 0xCF, 0xF8, 0xD0};

void MakeReport(ztfuzz::ByteSource& in, uint8_t c, unsigned char* r)
{
    in.Take(r, kLen);
    if (c >= 0x70)
        return;
    r[2] = kCodes[c & 7];
    unsigned char x = 0;
    for (int i = 0; i < kLen - 1; ++i)
        x ^= r[i];
    r[kLen - 1] = x;
}

void Command(Probe& w, uint8_t c, ztfuzz::ByteSource& in, int orientPoints)
{
    uint8_t arg = in.Byte();
    switch (c & 7) {
    case 0: w.SetWorkMode(6, arg % 3); break;
    case 1: w.SetWorkMode(7, arg % 5); break;
    case 2: w.SetWorkMode(1 + (arg & 1), orientPoints); break;
    case 3: w.SetWorkMode(0, arg & 1); break;
    case 4: w.SetWorkMode(5, 0); break;
    case 5: w.SetWorkMode(14, 0); break;
    case 6: w.LoopRead(); break;
    default: w.OnReleaseT(); break; // the release timer
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ztfuzz::StartBoardTarget("ir", argc, argv, &g_host);
    CZTBoardWorkIR::HandshakePace pace;
    pace.nBeforeMs = 0;
    pace.nAfterMs = 0;
    pace.nLimitMs = 2000;
    CZTBoardWorkIR::SetHandshakePace(pace);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ztfuzz::ByteSource in(data, size);
    uint8_t b0 = in.Byte(), b1 = in.Byte();
    int value1 = 4 * in.Byte(), value2 = 4 * in.Byte();
    uint8_t orient = in.Byte();
    int nSteps = in.Byte() % 16;

    int gesture = (b0 & 0x08) ? 1 : (b0 & 0x10) ? 2 : 0;
    g_bSoftOnline = (b0 & 0x80) != 0;
    int orientPoints = orient % 8;
    std::string cfg = ConfigText(b1 & 0x0F, value1, value2, gesture, b0 & 0x20, 3 + ((b1 >> 4) & 7));
    if (!ztfuzz::WriteFile(ZT_CONFIG_FILE, cfg.data(), cfg.size()))
        ztfuzz::Fail("cannot write the configuration");
    g_x = Buttons();

    static char path[] = "/devices/pci0000:00/usb1/1-1/1-1:1.0";
    DeviceInfo info;
    info.nVendorID = 0x1314;
    info.nProductID = 0x0007;
    info.nDevType = (b0 & 0x40) ? DEVTYPE_COM : DEVTYPE_HID;
    info.nBoardType = 7;
    info.pDevPath = path;
    FuzzBoard* board = new FuzzBoard(info);
    for (int i = 0; i < nSteps; ++i) {
        uint8_t k = in.Byte();
        std::vector<unsigned char> r(kLen);
        int result = k % 4 == 0 ? 0 : k % 4 == 1 ? kLen : k % 4 == 2 ? -1 : 1 + k % (kLen - 1);
        if (result > 0)
            MakeReport(in, in.Byte(), r.data());
        board->m_steps.emplace_back(result, r);
    }

    std::unique_ptr<Probe> w(new Probe);
    g_worker = w.get();
    if (!w->InitWork(board)) {
        w.reset();
        g_worker = nullptr;
        return 0;
    }
    board->m_steps.clear();
    if (b0 & 0x04)
        w->SetWorkMode(6, 1);
    w->SetWorkMode(7, b0 & 3);
    if (b1 & 0x80)
        w->SetWorkMode(orient & 0x80 ? 2 : 1, orientPoints);

    unsigned char report[kLen];
    while (!in.Empty()) {
        uint8_t c = in.Byte();
        if (c < 0xE0) {
            MakeReport(in, c, report);
            w->Feed(report);
        } else if (c < 0xEC) {
            w->Result(0);
            CheckReleased("after a read time-out");
        } else if (c < 0xF0) {
            w->Result(-1);
            CheckReleased("after a failed read");
        } else if (c < 0xF4) {
            w->Result(1 + in.Byte() % (kLen - 1));
        } else {
            Command(*w, c, in, orientPoints);
        }
    }
    w->End();
    CheckReleased("after the worker ended");
    w.reset();
    g_worker = nullptr;
    return 0;
}
