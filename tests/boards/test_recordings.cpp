// Recorded boards replayed against the events they must give. Each
// recording in the recordings folder (hid-recorder text, "<name>.hidrec")
// has "<name>.expect" beside it: a first line "board <code>" naming the
// worker, then the events the worker gave, one per line. The reports go to
// the worker in order, one after the other as fast as it takes them.
// ZT_UPDATE_EXPECT=1 writes the expectation of a recording from what the
// worker does now, for a new recording or a deliberate change.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "BoardFixture.h"
#include "BoardSim.h"

namespace zt {
namespace {

using Strings = std::vector<std::string>;

Strings Recordings()
{
    Strings out;
    if (DIR* d = opendir(ZT_RECORDINGS_DIR)) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 7 && n.compare(n.size() - 7, 7, ".hidrec") == 0)
                out.push_back(n.substr(0, n.size() - 7));
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool ReadExpect(const std::string& path, int* pCode, Strings* pEvents)
{
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line) || sscanf(line.c_str(), "board %d", pCode) != 1)
        return false;
    while (std::getline(in, line))
        if (!line.empty())
            pEvents->push_back(line);
    return true;
}

class Replay : public BoardFixture, public ::testing::WithParamInterface<std::string> {};

TEST_P(Replay, GivesItsExpectedEvents)
{
    std::string base = std::string(ZT_RECORDINGS_DIR) + "/" + GetParam();
    sim::HidRecording rec;
    std::string err;
    ASSERT_TRUE(sim::LoadHidRecording(base + ".hidrec", &rec, &err)) << err;
    int code = -1;
    Strings expected;
    ASSERT_TRUE(ReadExpect(base + ".expect", &code, &expected)) << base << ".expect: no \"board <code>\" line";

    ASSERT_TRUE(Start(code)) << "no worker for board type " << code;
    for (const sim::HidEvent& e : rec.events)
        Feed(Bytes(e.data.begin(), e.data.end()));
    ASSERT_TRUE(Idle(60000));
    Stop();
    // What the worker did with the reports, without the board's own traffic.
    Strings got = Events(0, {"move", "press", "release", "send", "post", "advise", "point", "touch",
                             "online", "offline", "dualsock", "stopdual"});

    if (getenv("ZT_UPDATE_EXPECT")) {
        std::ofstream out(base + ".expect");
        out << "board " << code << "\n";
        for (const std::string& e : got)
            out << e << "\n";
        return;
    }
    EXPECT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < std::min(expected.size(), got.size()); ++i)
        if (expected[i] != got[i]) {
            ADD_FAILURE() << GetParam() << ": event " << i + 1 << " is \"" << got[i] << "\", expected \""
                          << expected[i] << "\"";
            break;
        }
}

std::string Name(const ::testing::TestParamInfo<std::string>& info)
{
    std::string n = info.param;
    std::replace_if(n.begin(), n.end(), [](char c) { return !isalnum((unsigned char)c); }, '_');
    return n;
}

INSTANTIATE_TEST_SUITE_P(Recordings, Replay, ::testing::ValuesIn(Recordings()), Name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Replay);

} // namespace
} // namespace zt
