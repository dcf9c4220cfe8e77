// A worker built on the components, running its own read loop over a
// scripted board: the classification settings reloaded from another thread
// while strokes flow are seen whole by every stroke, never as one limit of
// the old group with one of the new.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

#include "BoardFixture.h"
#include "Work/ZEZ/ZTBoardWorkIRQ.h"

namespace zt {
namespace {

using Strings = std::vector<std::string>;

// A frame report with contact 0 in the given status at (x, y), 40 by 40
// board units: the stroke size 40, classified by the frame as 400.
Bytes FrameReport(int status, int x, int y)
{
    Bytes b(64, 0);
    b[0] = 0x01;
    b[1] = (unsigned char)status;
    b[2] = 1;
    int v[4] = {x, y, 40, 40};
    for (int i = 0; i < 4; ++i) {
        b[3 + 2 * i] = (unsigned char)(v[i] & 0xFF);
        b[4 + 2 * i] = (unsigned char)((v[i] >> 8) & 0xFF);
    }
    return b;
}

class EngineWorker : public BoardFixture {
protected:
    // The shipped settings with the frame's DriverSet replaced.
    std::string WithDriverSet(int v1, int v2, int gesture)
    {
        std::string text = ShippedConfig();
        const std::string open = "<ZTBoardWorkIRQ>";
        size_t begin = text.find(open), end = text.find("</ZTBoardWorkIRQ>");
        EXPECT_NE(std::string::npos, begin);
        std::string sec = std::regex_replace(
            text.substr(begin, end - begin), std::regex("<DriverSet [^/]*/>"),
            "<DriverSet VALUE1_T=\"" + std::to_string(v1) + "\" VALUE2_T=\"" + std::to_string(v2) +
                "\" GESTURE_T=\"" + std::to_string(gesture) + "\"/>");
        return text.substr(0, begin) + sec + text.substr(end);
    }
};

TEST_F(EngineWorker, SettingsReloadedWhileStrokesFlowAreSeenWhole)
{
    // Group A makes every stroke a pen, group B an eraser; the lower limit
    // of B with the upper limit of A (a reload seen half way) makes it a
    // mouse.
    const std::string groupA = WithDriverSet(1000, 2000, 1);
    const std::string groupB = WithDriverSet(100, 200, 1);
    WriteConfig(groupA);
    ASSERT_TRUE(Start(12));
    auto* w = static_cast<CZTBoardWorkIRQ*>(m_worker);
    g_bSoftOnline = true; // the frame's words go out only while the software listens

    const int kReloads = 20;
    std::atomic<bool> reloadsDone{false};
    // The reloads run on this other thread without the worker's handling
    // lock: the settings are one value, whole by themselves. After each
    // reload it waits for two more strokes, so that a stroke classified
    // wholly after it shows the new group took effect.
    std::thread reloader([&] {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int i = 0; i < kReloads; ++i) {
            WriteConfig(i % 2 ? groupA : groupB);
            w->ReadDriverSet();
            size_t seen = Events(0, {"send"}).size();
            while (Events(0, {"send"}).size() < seen + 2 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        reloadsDone = true;
    });
    int strokes = 0;
    for (; !reloadsDone && strokes < 20000; ++strokes) {
        for (int k = 0; k < 3; ++k)
            Feed(FrameReport(7, 16000 + 100 * k, 16000));
        Feed(FrameReport(0, 16200, 16000));
        ASSERT_TRUE(Idle(20000));
    }
    reloader.join();

    Strings words = Events(0, {"send"});
    auto count = [&](const char* word) { return (int)std::count(words.begin(), words.end(), std::string(word)); };
    EXPECT_EQ(0, count("send moue"));
    EXPECT_GE(count("send pend"), kReloads / 2);
    EXPECT_GE(count("send earh"), kReloads / 2);
    EXPECT_EQ(strokes, (int)words.size()); // one word per stroke
    // Every stroke pressed once it was classified, and was released.
    EXPECT_EQ(strokes, (int)Events(0, {"release 1"}).size());
}

} // namespace
} // namespace zt
