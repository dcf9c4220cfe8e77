// The infrared frame's worker made by the factory (code 7) over a scripted
// board. The frame's start-up conversation runs inside InitWork, so the
// replies it reads are queued before the worker starts; the conversation's
// pauses are shortened for the tests.
#pragma once
#include <string>
#include <vector>

#include "BoardFixture.h"
#include "Work/IR/ZTBoardWorkIR.h"

namespace ir {

using zt::Bytes;
using Strings = std::vector<std::string>;

// One step of a scripted board: a read result with its bytes.
struct Step {
    int result;
    Bytes bytes;
};

// A 16-byte frame report with its checksum.
Bytes Report(unsigned char code, int x1, int w1, int x2, int w2, int y1, int w3, int y2, int w4);
// A contact centred on beam (bx, by) whose shadow is `size` beams wide on X.
Bytes Touch(unsigned char code, int bx, int by, int size = 0);
// A handshake reply: code, sub-code, two values.
Bytes Reply(unsigned char code, unsigned char sub = 0, unsigned char v4 = 0, unsigned char v5 = 0);
// A command frame as the board sees it written ("write <HEX>").
std::string Sent(unsigned char code, unsigned char p3 = 0, unsigned char p4 = 0);
std::string Hex(const Bytes& b);

// The shortest conversation: nothing to drain, then the frame says it is done.
std::vector<Step> QuickHandshake();

struct DriverSet {
    int value1 = 0, value2 = 0, gesture = 0;
};

class IrFixture : public zt::BoardFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The shipped settings with this worker's DriverSet, no hold-to-click,
    // and optionally soft side keys (key i at KeyBeam(i)).
    void Configure(const DriverSet& d, bool bSideKeys = false, int limitCount = 0);
    static std::pair<int, int> KeyBeam(int i) { return {4, 10 + 8 * i}; }

    // Starts the worker of code 7 on a board of nDevType whose first reads
    // are `first` (the conversation at start-up).
    void StartIr(const std::vector<Step>& first = QuickHandshake(), int nDevType = DEVTYPE_HID);
    CZTBoardWorkIR* Ir() { return static_cast<CZTBoardWorkIR*>(m_worker); }

    // Runs a command on the worker as the driver IPC server does.
    bool Command(int nCmd, int nMid);
    void Feed(const Bytes& r) { zt::BoardFixture::Feed(r); }
    void Queue(int result, const Bytes& b = {}) { m_board->QueueResult(result, b); }

    // Screen point of a board point, through the worker's own conversion.
    std::string MoveTo(int bx, int by);
    Strings Writes(size_t from = 0) { return Events(from, {"write"}); }
    bool WaitEvent(const std::string& e, int ms = 10000) { return WaitCount(e, 1, ms); }
    bool WaitCount(const std::string& e, int n, int ms = 10000);

    CZTBoardWorkIR::HandshakePace m_oldPace;
};

} // namespace ir
