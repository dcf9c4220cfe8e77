/*
 * Builds 64-byte reports from contact lists, rewrites the ZTBoardWorkIRQ section of the source
 * tree's config.xml for a test's settings, and runs the per-test fixture. SetUp moves into a fresh
 * working directory, installs the recording host and writes default settings. Make then rewrites
 * the configuration and starts a Probe over a new ScriptedBoard. TearDown destroys the workers
 * while the host is still installed, then clears it and returns to the earlier directory. Events
 * filters the shared log by position and by prefix.
 */
#include "ZezHarness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace zez {

namespace {
std::string ReadFile(const std::string& path)
{
    // The file is read whole, in binary. A missing file gives an empty string, which ConfigText
    // then returns unchanged, because neither tag is found.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
} // namespace

// ---------------------------------------------------------------- reports

Bytes ReportOf(const std::vector<Contact>& records, int countByte, int count)
{
    // Byte 0 is set to 1. Record k starts at 1 + kRecordLen·k and holds the status, then k + 1,
    // because k++ has already run. After that come x, y, w and h as 16-bit little-endian values.
    Bytes b(CZTBoardWorkIRQ::kReportLen, 0);
    b[0] = 0x01;
    int k = 0;
    for (const Contact& c : records) {
        int o = 1 + CZTBoardWorkIRQ::kRecordLen * k++;
        b[o] = (unsigned char)c.status;
        b[o + 1] = (unsigned char)k;
        int v[4] = {c.x, c.y, c.w, c.h};
        for (int i = 0; i < 4; ++i) {
            b[o + 2 + 2 * i] = (unsigned char)(v[i] & 0xFF);
            b[o + 3 + 2 * i] = (unsigned char)((v[i] >> 8) & 0xFF);
        }
    }
    // The count is written after the records, so it overrides any record byte at countByte.
    if (countByte >= 0)
        b[countByte] = (unsigned char)count;
    return b;
}

Bytes Report(std::initializer_list<Contact> records, int countByte, int count)
{
    return ReportOf(std::vector<Contact>(records), countByte, count);
}

int Probe::BoardXFor(int sx, int y)
{
    // This is a binary search over all 16-bit board X, which relies on screen X not falling as
    // board X grows. If no board X reaches sx, the result is 65535.
    int lo = 0, hi = 65535;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (Screen(mid, y).x >= sx)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

std::string Move(const ScreenPoint& s)
{
    return "move " + std::to_string(s.x) + " " + std::to_string(s.y);
}

// ---------------------------------------------------------------- settings

int SideKeyX(int i) { return i < 14 ? 300 : 32400; }
// Keys 0 to 13 lie along x 300 and keys 14 to 27 along x 32400. Their Y restarts for each edge:
// key 13 is at 13480, while key 14 is back at 1000.
int SideKeyY(int i) { return 1000 + (i % 14) * 960; }

std::string ConfigText(const Settings& s)
{
    std::string text = ReadFile(zt::SourceDir() + "/Config/config.xml");
    // If either tag is missing, the whole file is returned untouched. Otherwise sec stops just
    // before the closing tag, which substr(end) puts back.
    size_t begin = text.find("<ZTBoardWorkIRQ>");
    size_t end = text.find("</ZTBoardWorkIRQ>");
    if (begin == std::string::npos || end == std::string::npos)
        return text;
    std::string sec = text.substr(begin, end - begin);
    // Drags go exactly where the samples are, so that a test can predict
    // every motion.
    sec = std::regex_replace(sec, std::regex("<Constants [^/]*/>"),
                             "<Constants LIMIT_COUNT=\"" + std::to_string(s.limitCount) +
                                 "\" LIMIT_MOVE=\"3\" RC1=\"1.0\" RC2=\"0.0\" ORIENT_RECV_DATA_SIZE=\"20\"/>");
    // Each pattern replaces a whole element, and [^/]* stops matching at any '/' inside its
    // attributes.
    sec = std::regex_replace(sec, std::regex("<DriverSet [^/]*/>"),
                             "<DriverSet VALUE1_T=\"" + std::to_string(s.value1) + "\" VALUE2_T=\"" +
                                 std::to_string(s.value2) + "\" GESTURE_T=\"" +
                                 std::to_string(s.gesture) + "\"/>");
    sec = std::regex_replace(sec, std::regex("bKeyPen=\"[0-9]*\""),
                             "bKeyPen=\"" + std::to_string(s.keyPen) + "\"");
    sec = std::regex_replace(sec, std::regex("Enable_Soft_Sidekey=\"[0-9]*\""),
                             std::string("Enable_Soft_Sidekey=\"") + (s.sideKeys ? "1" : "0") + "\"");
    // Only with side keys is the HOTKEY element rewritten to 28 keys. For example, key 14 becomes
    // key14="(32400.000000,1000.000000)".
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

// ---------------------------------------------------------------- fixture

void ZezTest::SetUp()
{
    char buf[4096];
    // If getcwd fails, "." is kept to return to.
    m_oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
    m_dir.reset(new zt::WorkDir("zez"));
    // The working directory is entered before Configure writes its settings and before any worker
    // starts.
    ASSERT_EQ(0, chdir(m_dir->Path().c_str()));
    m_host.reset(new RecordingHost(m_log));
    ZTSetHost(m_host.get());
    g_bSoftOnline = false;
    Configure(Settings());
}

void ZezTest::TearDown()
{
    // Workers are destroyed first, while their host is still installed.
    m_workers.clear();
    ZTSetHost(nullptr);
    g_bSoftOnline = false;
    if (chdir(m_oldCwd.c_str()) != 0)
        perror("chdir");
}

void ZezTest::Configure(const Settings& s)
{
    m_dir->WriteConfig(ConfigText(s));
}

// The settings are written before the Probe is built. The ScriptedBoard is passed to InitWork, and
// the worker owns it from then on. A failed InitWork is recorded with EXPECT, and the worker is
// still returned.
Probe* ZezTest::Make(const IRQModel& model, const Settings& s)
{
    Configure(s);
    m_workers.emplace_back(new Probe(model, m_log));
    Probe* w = m_workers.back().get();
    m_pBoard = new ScriptedBoard(m_log);
    EXPECT_TRUE(w->InitWork(m_pBoard));
    return w;
}

std::vector<std::string> ZezTest::Events(size_t from, std::initializer_list<const char*> prefixes)
{
    std::vector<std::string> all = m_log.Events(), out;
    for (size_t i = from; i < all.size(); ++i) {
        // With no prefixes every entry is kept. rfind(p, 0) == 0 tests whether an entry starts
        // with p. A from past the end gives an empty result.
        bool keep = prefixes.size() == 0;
        for (const char* p : prefixes)
            keep = keep || all[i].rfind(p, 0) == 0;
        if (keep)
            out.push_back(all[i]);
    }
    return out;
}

} // namespace zez
