/*
 * Builds the raw byte reports, the mode-command hex and the edited configuration text that the DVT
 * tests feed to a simulated or scripted board, and maps board points to screen points through the
 * work type's coordinate conversion. TouchReport and KeyReport pack little-endian 16-bit fields
 * with PutWord. ConfigText rewrites only one work type's section. Screen and BoardXFor build a
 * fresh conversion on every call, so they read whatever configuration is current at that moment.
 */
#include "DvtTestUtil.h"

#include <cstdio>
#include <memory>
#include <regex>

#include "Pointer/Conversion.h"

namespace dvt {

const DVTModel* const kModels[4] = {&g_dvtModelDVT, &g_dvtModelDVTH, &g_dvtModelDVTQ, &g_dvtModelDVTQYX};

namespace {
// Stores the low 16 bits of v, low byte first; for example, 8000 (0x1F40) becomes 0x40 then 0x1F.
void PutWord(Bytes& b, int at, int v)
{
    b[at] = (unsigned char)(v & 0xFF);
    b[at + 1] = (unsigned char)((v >> 8) & 0xFF);
}
} // namespace

Bytes TouchReport(const DVTModel& m, const std::vector<Contact>& records, int count)
{
    Bytes b(64, 0);
    b[0] = m.reportId;
    int touching = 0;
    // Records past the fifth are dropped. Record k takes 10 bytes from byte 1 + 10k, so the fifth
    // ends at byte 50, and byte at+1 stays zero.
    for (size_t k = 0; k < records.size() && k < 5; ++k) {
        const Contact& c = records[k];
        int at = 1 + 10 * (int)k;
        b[at] = (unsigned char)c.status;
        PutWord(b, at + 2, c.x);
        PutWord(b, at + 4, c.y);
        PutWord(b, at + 6, c.w);
        PutWord(b, at + 8, c.h);
        touching += c.status == m.nDownStatus;
    }
    if (m.frame == DVTFrame::Counted)
        b[m.nCountByte] = (unsigned char)(count < 0 ? touching : count);
    return b;
}

Bytes KeyReport(int state, int x, int y, int status)
{
    Bytes b(16, 0);
    b[0] = 0x12;
    b[1] = (unsigned char)status;
    b[2] = (unsigned char)state;
    PutWord(b, 3, x);
    PutWord(b, 5, y);
    return b;
}

std::string ModeHex(const DVTModel& m)
{
    std::string s;
    char b[4];
    for (int i = 0; i < 64; ++i) {
        // Mode bytes past nModeLen are written as "00", giving 128 uppercase hex digits for the
        // zero-padded 64-byte command.
        snprintf(b, sizeof b, "%02X", i < m.nModeLen ? m.mode[i] : 0);
        s += b;
    }
    return s;
}

// Keys 0 to 13 lie at x 300 and keys 14 to 27 at x 32400, 960 apart from y 1000; key 15 is at
// (32400, 1960).
int SideKeyX(int i) { return i < 14 ? 300 : 32400; }
int SideKeyY(int i) { return 1000 + (i % 14) * 960; }

std::string ConfigText(const std::string& text, const char* pWorkType, const Settings& s)
{
    std::string open = std::string("<") + pWorkType + ">", close = std::string("</") + pWorkType + ">";
    size_t begin = text.find(open), end = text.find(close);
    // Without both tags the text comes back unedited.
    if (begin == std::string::npos || end == std::string::npos)
        return text;
    std::string sec = text.substr(begin, end - begin);
    // Drags go exactly where the samples are, so that a test can predict
    // every motion.
    sec = std::regex_replace(sec, std::regex("<Constants [^/]*/>"),
                             "<Constants LIMIT_COUNT=\"" + std::to_string(s.limitCount) +
                                 "\" LIMIT_MOVE=\"3\" RC1=\"1.0\" RC2=\"0.0\" ORIENT_RECV_DATA_SIZE=\"20\"/>");
    sec = std::regex_replace(sec, std::regex("<DriverSet [^/]*/>"),
                             "<DriverSet VALUE1_T=\"" + std::to_string(s.value1) + "\" VALUE2_T=\"" +
                                 std::to_string(s.value2) + "\" GESTURE_T=\"" + std::to_string(s.gesture) +
                                 "\"/>");
    sec = std::regex_replace(sec, std::regex("Enable_Soft_Sidekey=\"[0-9]*\""),
                             std::string("Enable_Soft_Sidekey=\"") + (s.sideKeys ? "1" : "0") + "\"");
    if (s.sideKeys) {
        std::string keys = "<HOTKEY";
        char b[64];
        for (int i = 0; i < 28; ++i) {
            snprintf(b, sizeof b, " key%d=\"(%d.000000,%d.000000)\"", i, SideKeyX(i), SideKeyY(i));
            keys += b;
        }
        keys += "/>";
        sec = std::regex_replace(sec, std::regex("<HOTKEY [^/]*/>"), keys);
    }
    return text.substr(0, begin) + sec + text.substr(end);
}

ScreenPoint Screen(const char* pWorkType, int x, int y)
{
    std::unique_ptr<CConversionBase> c(CreateConversion(pWorkType, "coordinate"));
    InitConversion(c.get());
    BoardPoint p;
    p.x = x;
    p.y = y;
    return c->Convert(&p);
}

int BoardXFor(const char* pWorkType, int sx, int y)
{
    std::unique_ptr<CConversionBase> c(CreateConversion(pWorkType, "coordinate"));
    InitConversion(c.get());
    // Binary search over the 16-bit board range, which relies on screen X growing with board X. If
    // no board X reaches sx, the result is 65535.
    int lo = 0, hi = 65535;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        BoardPoint p;
        p.x = mid;
        p.y = y;
        if (c->Convert(&p).x >= sx)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

} // namespace dvt
