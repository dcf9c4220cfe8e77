// The frame's report as numbers: beams and weights to a board point in
// 1/256 beam and a contact size, the checksum, the command frames and the
// module split the handshake sends.
#include <gtest/gtest.h>

#include "IrFixture.h"

using namespace ir;

namespace {

// Beams and weights go in; the expected board point comes out in 1/256 beam, along with the
// expected contact size.
struct DecodeCase {
    const char* what;
    int x1, w1, x2, w2, y1, w3, y2, w4;
    double x, y;
    int size;
};

// The expected sizes match the truncated root of the X width squared plus the Y width squared.
// Widths 3 and 4 give 5, and two widths of 65535 give 92680.
const DecodeCase kDecode[] = {
    {"odd X width takes the weight fraction", 100, 100, 103, 155, 50, 0, 50, 0, 101 * 256 + 100, 50 * 256, 3},
    {"even X width, fraction past the middle", 100, 200, 104, 55, 50, 0, 50, 0, 102 * 256 + 74, 50 * 256, 4},
    {"even X width, fraction before the middle", 100, 50, 104, 205, 50, 0, 50, 0, 101 * 256 + 176, 50 * 256, 4},
    {"even X width without weights", 100, 0, 102, 0, 50, 0, 50, 0, 100 * 256 + 126, 50 * 256, 2},
    {"no X width: no fraction whatever the weights", 100, 200, 100, 55, 50, 0, 50, 0, 100 * 256, 50 * 256, 0},
    {"Y takes its fraction without the odd/even rule", 100, 0, 100, 0, 50, 100, 54, 155, 100 * 256, 52 * 256 + 100, 4},
    {"Y without width keeps its fraction", 100, 0, 100, 0, 50, 100, 50, 155, 100 * 256, 50 * 256 + 100, 0},
    {"all weight on the end beam", 100, 0, 101, 255, 50, 0, 50, 0, 100 * 256, 50 * 256, 1},
    {"all weight on the start beam", 100, 255, 101, 0, 50, 0, 50, 0, 100 * 256 + 255, 50 * 256, 1},
    {"size from both axes", 100, 0, 103, 0, 50, 0, 54, 0, 101 * 256 + 0, 52 * 256, 5},
    // Half a width of 300 beams wraps at 256.
    {"half width wraps at 256 beams", 1000, 0, 1600, 0, 50, 0, 50, 0, (1000 + 44 - 1) * 256 + 126, 50 * 256, 600},
    // The squares of two 16-bit widths do not fit an int.
    {"widest shadow", 0, 0, 65535, 0, 0, 0, 65535, 0, 255 * 256, 255 * 256, 92680},
};

TEST(IrDecode, BeamsAndWeightsGiveTheBoardPointAndSize)
{
    for (const DecodeCase& c : kDecode) {
        SCOPED_TRACE(c.what);
        // Every row is encoded with code 0xB1. Decode is static, so no worker is started.
        Bytes r = Report(0xB1, c.x1, c.w1, c.x2, c.w2, c.y1, c.w3, c.y2, c.w4);
        CZTBoardWorkIR::Decoded d = CZTBoardWorkIR::Decode(r.data());
        EXPECT_DOUBLE_EQ(c.x, d.x);
        EXPECT_DOUBLE_EQ(c.y, d.y);
        EXPECT_EQ(c.size, d.size);
    }
}

TEST(IrDecode, ChecksumIsTheXorOfTheFirstFifteenBytes)
{
    Bytes r = Touch(0xB1, 40, 40, 3);
    EXPECT_TRUE(CZTBoardWorkIR::ChecksumOk(r.data()));
    // XOR with 0x10 flips one bit in each byte in turn, the checksum byte included. Every single
    // flip must fail the check.
    for (int i = 0; i < 16; ++i) {
        Bytes bad = r;
        bad[i] ^= 0x10;
        EXPECT_FALSE(CZTBoardWorkIR::ChecksumOk(bad.data())) << "byte " << i;
    }
}

// Each frame is EE CC, then the code and two parameters, then zeros. The last byte is the XOR of
// the fifteen before it. For example, 0xEE ^ 0xCC ^ 0xF0 gives 0xD2.
TEST(IrDecode, CommandFrames)
{
    const struct {
        unsigned char code;
        const char* frame;
    } kFrames[] = {
        {0xF0, "EECCF0000000000000000000000000D2"},
        {0x40, "EECC4000000000000000000000000062"},
        {0xEB, "EECCEB000000000000000000000000C9"},
        {0xAB, "EECCAB00000000000000000000000089"},
        {0xAC, "EECCAC0000000000000000000000008E"},
    };
    for (const auto& f : kFrames)
        EXPECT_EQ(std::string("write ") + f.frame, Sent(f.code)) << std::hex << (int)f.code;
    // 0x22 ^ 0xF5 ^ 0x8C ^ 0x08 gives the closing 0x53.
    EXPECT_EQ("write EECCF58C080000000000000000000053", Sent(0xF5, 0x8C, 0x08));
}

// The inputs are n, w4 and w5 from the frame's reply, plus sentBefore. The outputs are whether to
// send and the two command parameters.
struct SplitCase {
    const char* what;
    int n, w4, w5;
    bool sentBefore;
    bool send;
    int p3, p4;
};

// In these rows, a parameter shows 128 added when the frame's values already carry that half of
// the split.
const SplitCase kSplits[] = {
    {"19 is not in the table: always 12 and 7", 19, 3, 4, false, true, 12, 7},
    {"19 whatever the frame has", 19, 0, 0, false, true, 12, 7},
    {"no split yet: the first row", 11, 0, 0, false, true, 6, 5},
    {"first half already set", 12, 7, 0, false, true, 7 + 128, 5},
    {"both halves already set", 14, 8, 14, false, true, 8 + 128, 6 + 128},
    {"the count in the first value", 17, 17, 3, false, true, 7 + 128, 7},
    {"20: the second row matches (12, 0)", 20, 12, 0, false, true, 12 + 128, 8},
    {"20: the first row matches (13, 0)", 20, 13, 0, false, true, 13 + 128, 7},
    {"20: nothing matches, nothing sent before", 20, 5, 5, false, false, 0, 0},
    {"24: nothing matches, sent before: again as left", 24, 5, 5, true, true, 15, 9},
    {"a count without a row", 15, 0, 0, false, false, 0, 0},
};

TEST(IrDecode, ModuleSplitFollowsTheTable)
{
    for (const SplitCase& c : kSplits) {
        SCOPED_TRACE(c.what);
        int p3 = 0, p4 = 0;
        EXPECT_EQ(c.send, CZTBoardWorkIR::ModuleSplit(c.n, c.w4, c.w5, c.sentBefore, &p3, &p4));
        // The parameters are only checked when a send is expected, because otherwise they carry no
        // result.
        if (c.send) {
            EXPECT_EQ(c.p3, p3);
            EXPECT_EQ(c.p4, p4);
        }
    }
}

} // namespace
