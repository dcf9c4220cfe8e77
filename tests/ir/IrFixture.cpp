/*
 * Builds the byte frames the infrared worker reads and writes, and a test fixture that starts that
 * worker over a scripted board. Report, Touch and Reply each end in a checksum byte that is the
 * XOR of the first fifteen bytes. Sent formats a command with the worker's own MakeCommand, so it
 * matches the board log's "write" lines exactly. SetUp speeds up the handshake and TearDown
 * restores it. StartIr queues the start-up replies before InitWork, because the handshake reads
 * them inside InitWork.
 */
#include "IrFixture.h"

#include <wx/utils.h>

#include <chrono>
#include <regex>
#include <thread>

#include "Pointer/Conversion.h"

namespace ir {

// Bytes 0 and 1 hold the 0x5A 0xA5 header and byte 2 the code. Then x1, x2, y1 and y2 each take a
// big-endian 16-bit beam followed by its weight byte.
Bytes Report(unsigned char code, int x1, int w1, int x2, int w2, int y1, int w3, int y2, int w4)
{
    Bytes b(16, 0);
    b[0] = 0x5A;
    b[1] = 0xA5;
    b[2] = code;
    b[3] = (unsigned char)(x1 >> 8);
    b[4] = (unsigned char)x1;
    b[5] = (unsigned char)w1;
    b[6] = (unsigned char)(x2 >> 8);
    b[7] = (unsigned char)x2;
    b[8] = (unsigned char)w2;
    b[9] = (unsigned char)(y1 >> 8);
    b[10] = (unsigned char)y1;
    b[11] = (unsigned char)w3;
    b[12] = (unsigned char)(y2 >> 8);
    b[13] = (unsigned char)y2;
    b[14] = (unsigned char)w4;
    // b[15] starts at zero, so this loop leaves it equal to the XOR of bytes 0 to 14.
    for (int i = 0; i < 15; ++i)
        b[15] ^= b[i];
    return b;
}

Bytes Touch(unsigned char code, int bx, int by, int size)
{
    // With all weights zero, Touch(0xB1, 40, 40, 3) gives X beams 40 to 43 and both Y beams at 40.
    return Report(code, bx, 0, bx + size, 0, by, 0, by, 0);
}

Bytes Reply(unsigned char code, unsigned char sub, unsigned char v4, unsigned char v5)
{
    // Unlike Report, bytes 0 and 1 stay zero.
    Bytes b(16, 0);
    b[2] = code;
    b[3] = sub;
    b[4] = v4;
    b[5] = v5;
    for (int i = 0; i < 15; ++i)
        b[15] ^= b[i];
    return b;
}

std::string Hex(const Bytes& b)
{
    std::string s;
    char t[4];
    for (unsigned char c : b) {
        snprintf(t, sizeof t, "%02X", c);
        s += t;
    }
    return s;
}

std::string Sent(unsigned char code, unsigned char p3, unsigned char p4)
{
    unsigned char f[16];
    CZTBoardWorkIR::MakeCommand(code, f, p3, p4);
    return "write " + Hex(Bytes(f, f + 16));
}

std::vector<Step> QuickHandshake()
{
    // The first read returns 0 with no bytes, and the second is a 16-byte REPLY_DONE.
    return {{0, {}}, {16, Reply(CZTBoardWorkIR::REPLY_DONE)}};
}

void IrFixture::SetUp()
{
    zt::BoardFixture::SetUp();
    // The pace is static in the worker class. Saving it here lets TearDown put it back for later
    // tests in the same process.
    m_oldPace = CZTBoardWorkIR::GetHandshakePace();
    CZTBoardWorkIR::HandshakePace fast;
    fast.nBeforeMs = 0;
    fast.nAfterMs = 0;
    fast.nLimitMs = 3000;
    CZTBoardWorkIR::SetHandshakePace(fast);
    Configure(DriverSet());
}

void IrFixture::TearDown()
{
    // The base teardown runs before the pace is restored.
    zt::BoardFixture::TearDown();
    CZTBoardWorkIR::SetHandshakePace(m_oldPace);
}

void IrFixture::Configure(const DriverSet& d, bool bSideKeys, int limitCount)
{
    std::string text = ShippedConfig();
    size_t begin = text.find("<ZTBoardWorkIR>");
    size_t end = text.find("</ZTBoardWorkIR>");
    ASSERT_NE(std::string::npos, begin);
    // The section runs up to, but not including, its closing tag. text.substr(end) adds that tag
    // back when the file is written.
    std::string sec = text.substr(begin, end - begin);
    sec = std::regex_replace(sec, std::regex("<DriverSet [^/]*/>"),
                             "<DriverSet VALUE1_T=\"" + std::to_string(d.value1) + "\" VALUE2_T=\"" +
                                 std::to_string(d.value2) + "\" GESTURE_T=\"" + std::to_string(d.gesture) +
                                 "\"/>");
    // The default limitCount of 0 is what the header calls no hold-to-click.
    sec = std::regex_replace(sec, std::regex("LIMIT_COUNT=\"[0-9]*\""),
                             "LIMIT_COUNT=\"" + std::to_string(limitCount) + "\"");
    if (bSideKeys) {
        sec = std::regex_replace(sec, std::regex("Enable_Soft_Sidekey=\"[0-9]*\""), "Enable_Soft_Sidekey=\"1\"");
        std::string keys = "<HOTKEY";
        char b[80];
        // There are 28 keys. Keys 0 to 13 sit at KeyBeam(i), and keys 14 to 27 repeat the same Y
        // values at X beam 124. Values are in 1/256 beam, so key 15 becomes (31744, 4608).
        for (int i = 0; i < 28; ++i) {
            std::pair<int, int> k = KeyBeam(i % 14);
            int x = i < 14 ? k.first : 124;
            snprintf(b, sizeof b, " key%d=\"(%d.000000,%d.000000)\"", i, x * 256, k.second * 256);
            keys += b;
        }
        keys += "/>";
        sec = std::regex_replace(sec, std::regex("<HOTKEY [^/]*/>"), keys);
    }
    WriteConfig(text.substr(0, begin) + sec + text.substr(end));
}

void IrFixture::StartIr(const std::vector<Step>& first, int nDevType)
{
    static char path[] = "/devices/pci0000:00/usb1/1-1/1-1:1.0";
    DeviceInfo info;
    info.nVendorID = 0x1314;
    info.nDevType = (uint32_t)nDevType;
    info.nBoardType = 7;
    info.pDevPath = path;
    m_worker = CZTBoardWorkBase::CreateWorkThread(7);
    ASSERT_NE(nullptr, m_worker);
    m_board = new zt::ScriptedHidBoard(m_log, info);
    // The replies must be queued before InitWork, since the handshake reads them from inside it.
    for (const Step& s : first)
        m_board->QueueResult(s.result, s.bytes);
    m_exited = std::make_shared<wxSemaphore>(0, 1);
    m_worker->SetExitSignal(m_exited);
    ASSERT_EQ(wxTHREAD_NO_ERROR, m_worker->Create());
    ASSERT_TRUE(m_worker->InitWork(m_board));
    ASSERT_EQ(wxTHREAD_NO_ERROR, m_worker->Run());
}

bool IrFixture::Command(int nCmd, int nMid)
{
    bool r = false;
    m_worker->Serialised([&] { r = m_worker->SetWorkMode(nCmd, nMid); });
    return r;
}

std::string IrFixture::MoveTo(int bx, int by)
{
    // A fresh conversion from the worker's own "coordinate" settings. The board point is in 1/256
    // beam.
    std::unique_ptr<CConversionBase> c(CreateConversion("ZTBoardWorkIR", "coordinate"));
    InitConversion(c.get());
    BoardPoint p;
    p.x = bx * 256.0;
    p.y = by * 256.0;
    ScreenPoint s = c->Convert(&p);
    return "move " + std::to_string(s.x) + " " + std::to_string(s.y);
}

bool IrFixture::WaitCount(const std::string& e, int n, int ms)
{
    // Polls every 20 ms. It succeeds once the log holds at least n matching entries, and returns
    // false at the deadline.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (m_log.Count(e) >= n)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace ir
