// Pieces shared by the calibration and side-key tests: the recording host
// installed for a test, and a working directory the test runs in.
#pragma once
#include <gtest/gtest.h>

#include <wx/string.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "App/ZTBoardHost.h"
#include "ConfigXML.h"
#include "Pointer/MouseCtrlBase.h"
#include "ScriptedBoard.h"
#include "ZtTestEnv.h"

namespace zt {

// Installs a recording host (ScriptedBoard.h) for the life of the object;
// what the components ask of it goes to log.
class ScopedHost {
public:
    ScopedHost() { ZTSetHost(&host); }
    ~ScopedHost() { ZTSetHost(nullptr); }
    EventLog log;
    RecordingHost host{log};
};

// A working directory with the shipped configuration that the test runs in
// (the configuration file is addressed relative to it).
class CalibDirTest : public ::testing::Test {
protected:
    explicit CalibDirTest(const char* name = "calib") : m_dir(name)
    {
        char buf[4096];
        m_oldCwd = getcwd(buf, sizeof buf) ? buf : "/";
        EXPECT_EQ(0, chdir(m_dir.Path().c_str()));
    }
    ~CalibDirTest() override { (void)chdir(m_oldCwd.c_str()); }

    void SetInt(const char* section, const char* element, const char* attr, int n)
    {
        CConfigXML cfg;
        ASSERT_TRUE(cfg.Load(ZT_CONFIG_FILE));
        ASSERT_TRUE(cfg.SetInt(section, element, attr, n));
        ASSERT_TRUE(cfg.Save());
    }
    void SetPoints(const char* section, const char* element, const char* prefix,
                   const std::vector<double>& xy)
    {
        CConfigXML cfg;
        ASSERT_TRUE(cfg.Load(ZT_CONFIG_FILE));
        ASSERT_TRUE(cfg.SetPoints(section, element, prefix, (int)xy.size() / 2, xy.data()));
        ASSERT_TRUE(cfg.Save());
    }
    std::string GetStr(const char* section, const char* element, const char* attr)
    {
        CConfigXML cfg;
        char buf[64] = {0};
        if (!cfg.Load(ZT_CONFIG_FILE) || !cfg.GetStr(section, element, attr, buf, sizeof buf))
            return "<missing>";
        return buf;
    }

    WorkDir m_dir;
    std::string m_oldCwd;
};

} // namespace zt
