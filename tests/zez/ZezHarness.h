// The multi-touch frame workers' tests: 64-byte reports, the family's
// settings, and a worker whose reports can be fed one at a time on the
// test's own thread, over the shared scripted board and recorders.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "App/ZTBoardHost.h"
#include "Device/DeviceBase.h"
#include "FakeBoard.h"
#include "ScriptedBoard.h"
#include "Pointer/Conversion.h"
#include "Pointer/MouseCtrlBase.h"
#include "Work/ZEZ/ZTBoardWorkIRQ.h"
#include "ZtTestEnv.h"

namespace zez {

using zt::Bytes;
using zt::EventLog;

const int kScreenW = 1920;
const int kScreenH = 1080;

using zt::RecordingHost;
using zt::RecordingMouse;

// The shared scripted board as the family's tests drive it: reads wait for
// the test's next report for as long as it takes, and a released board
// answers short reads so that the worker's own loop sees its end request.
class ScriptedBoard : public zt::ScriptedBoard {
public:
    explicit ScriptedBoard(EventLog& log) : zt::ScriptedBoard(log)
    {
        Script()->SetReleasedResult(1);
        SetQueryAnswer(-1);
    }
};

// One contact record of a report.
struct Contact {
    int status = 0;
    int x = 0, y = 0;
    int w = 0, h = 0;
};

// A 64-byte report with the records given (the rest zero); count, when not
// negative, goes into byte countByte.
Bytes Report(std::initializer_list<Contact> records, int countByte = -1, int count = 0);
Bytes ReportOf(const std::vector<Contact>& records, int countByte = -1, int count = 0);
inline Contact Touch(int x, int y, int w = 0, int h = 0) { return Contact{7, x, y, w, h}; }
inline Contact Lift(int x = 0, int y = 0) { return Contact{0, x, y, 0, 0}; }

// A worker of any model of the family whose reports the test feeds on its
// own thread, or which runs its real read loop over a ScriptedBoard.
class Probe : public CZTBoardWorkIRQ {
public:
    Probe(const IRQModel& model, EventLog& log) : CZTBoardWorkIRQ(model), m_log(log) {}

    void Feed(const Bytes& report)
    {
        memcpy(m_pData, report.data(), (size_t)kReportLen);
        OnReadResult(kReportLen);
    }
    void ReadResult(int r) { OnReadResult(r); }
    void End() { OnExit(); }

    ScreenPoint Screen(int x, int y)
    {
        BoardPoint p;
        p.x = x;
        p.y = y;
        return m_pConversion->Convert(&p);
    }
    // Smallest board X (at board Y y) that converts to screen X of at least sx.
    int BoardXFor(int sx, int y = 16000);

protected:
    CMouseCtrlBase* CreateMouse() override { return new RecordingMouse(m_log); }

private:
    EventLog& m_log;
};

// Settings of the worker's section for a test, written into the working
// directory's configuration file.
struct Settings {
    int limitCount = 0; // 0: no hold-to-right-click
    int value1 = 0, value2 = 0, gesture = 0;
    int keyPen = 0;
    bool sideKeys = false; // soft side keys along both board edges
};
std::string ConfigText(const Settings& s);

// Soft side keys of Settings::sideKeys: key i lies at board (SideKeyX(i),
// SideKeyY(i)).
int SideKeyX(int i);
int SideKeyY(int i);

// Working directory, recording host and log for one test; InitWork is run
// with a ScriptedBoard that the worker then owns.
class ZezTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A worker of model, initialised with the current settings.
    Probe* Make(const IRQModel& model, const Settings& s = Settings());
    void Configure(const Settings& s);

    // Log entries from index `from` on, optionally only those starting with
    // one of the prefixes.
    std::vector<std::string> Events(size_t from = 0, std::initializer_list<const char*> prefixes = {});
    std::vector<std::string> PointerEvents(size_t from = 0)
    {
        return Events(from, {"move", "press", "release"});
    }
    size_t Mark() { return m_log.Events().size(); }

    EventLog m_log;
    std::unique_ptr<RecordingHost> m_host;
    std::unique_ptr<zt::WorkDir> m_dir;
    std::vector<std::unique_ptr<Probe>> m_workers;
    ScriptedBoard* m_pBoard = nullptr;
    std::string m_oldCwd;
};

std::string Move(const ScreenPoint& s);

} // namespace zez
