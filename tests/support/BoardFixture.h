// One fixture for every board model: a worker made by the factory for a
// board type code runs its real read loop over a scripted board that times
// out as a real one does, with the recording pointer output and host of
// ScriptedBoard.h.
#pragma once
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "App/ZTBoardHost.h"
#include "Device/DeviceBase.h"
#include "ScriptedBoard.h"
#include "Pointer/MouseCtrlBase.h"
#include "Work/ZTBoardWorkBase.h"
#include "ZtTestEnv.h"

namespace zt {

// A factory-made worker running over a ScriptedBoard in a working
// directory of its own with the shipped settings (edited by the test).
class BoardFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Settings text to start from (the shipped file); tests edit and write it.
    std::string ShippedConfig() const;
    void WriteConfig(const std::string& text) { m_dir->WriteConfig(text); }

    // Creates, initialises and runs the worker of the code; false when the
    // factory has no class for it.
    bool Start(int code, bool bHadHand = false);
    // Asks the worker to end and waits until it has released everything.
    void Stop();

    void Feed(const Bytes& report) { m_board->Queue(report); }
    bool Idle(int ms = 10000) { return m_board->WaitIdle(ms); }

    std::vector<std::string> Events(size_t from = 0, std::initializer_list<const char*> prefixes = {});
    std::vector<std::string> Pointer(size_t from = 0) { return Events(from, {"press", "release"}); }
    size_t Mark() { return m_log.Events().size(); }

    EventLog m_log;
    std::unique_ptr<RecordingHost> m_host;
    std::unique_ptr<WorkDir> m_dir;
    std::string m_oldCwd;
    CZTBoardWorkBase* m_worker = nullptr;
    // The running board's script (the worker owns the board itself).
    std::shared_ptr<BoardScript> m_board;
    std::shared_ptr<wxSemaphore> m_exited;
};

} // namespace zt
