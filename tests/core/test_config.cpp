// The settings file: addressing, value formats, and saves that never leave
// a damaged file behind.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <thread>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ConfigXML.h"
#include "ZtTestEnv.h"

namespace {

// The comments before and inside the root must be skipped by lookups. Of the two ZTBoardWorkIRQ
// sections, only the first (120) is read, not 999. BAD does not scan as a number, dot1 uses
// exponent form (4e2 = 400), and the empty Device path gives SetStr an attribute to overwrite.
const char kSample[] = R"XML(<?xml version="1.0"?>
<!-- comment before the root -->
<Root>
  <!-- comment inside -->
  <Global>
    <port num="4869"/>
    <Device path=""/>
  </Global>
  <ZTBoardWorkIRQ>
    <Constants LIMIT_COUNT="120" RC1="0.4" BAD="abc"/>
    <coordinate dotNum="2" dot0="(1.5,2.25)" dot1="(-3,4e2)"/>
  </ZTBoardWorkIRQ>
  <ZTBoardWorkIRQ>
    <Constants LIMIT_COUNT="999"/>
  </ZTBoardWorkIRQ>
</Root>
)XML";

class ConfigTest : public ::testing::Test {
protected:
    // Every test starts from a fresh directory holding the sample file; m_cfg stays unloaded until
    // the test calls Load.
    void SetUp() override
    {
        m_dir.reset(new zt::WorkDir("cfg", false));
        m_path = m_dir->ConfigPath();
        Write(kSample);
    }
    void Write(const std::string& text) { m_dir->WriteConfig(text); }
    std::string Read() { return m_dir->ReadConfig(); }

    std::unique_ptr<zt::WorkDir> m_dir;
    std::string m_path;
    CConfigXML m_cfg;
};

// GetInt returns true whenever the section and element exist. A missing or unscannable attribute
// then leaves the output at -7. When the section or element is missing, it returns false and
// stores the default 42. Empty names match nothing.
TEST_F(ConfigTest, GetIntByPresenceOfElementAndAttribute)
{
    ASSERT_TRUE(m_cfg.Load(m_path.c_str()));
    struct Case {
        const char *section, *element, *attribute;
        bool result;
        int expected;
    } cases[] = {
        {"ZTBoardWorkIRQ", "Constants", "LIMIT_COUNT", true, 120}, // first of two sections
        {"ZTBoardWorkIRQ", "Constants", "LIMIT_MOVE", true, -7},   // missing attribute: unchanged
        {"ZTBoardWorkIRQ", "Constants", "BAD", true, -7},          // does not scan: unchanged
        {"ZTBoardWorkUI", "Constants", "LIMIT_COUNT", false, 42},  // missing section: default
        {"Global", "Missing", "num", false, 42},                   // missing element: default
        {"", "Constants", "LIMIT_COUNT", false, 42},               // empty names find nothing
        {"ZTBoardWorkIRQ", "", "LIMIT_COUNT", false, 42},
    };
    for (const Case& c : cases) {
        int v = -7;
        EXPECT_EQ(c.result, m_cfg.GetInt(c.section, c.element, c.attribute, &v, 42))
            << c.section << "/" << c.element << "/" << c.attribute;
        EXPECT_EQ(c.expected, v) << c.section << "/" << c.element << "/" << c.attribute;
    }
}

TEST_F(ConfigTest, GetStrCopiesTextAndCutsToBuffer)
{
    ASSERT_TRUE(m_cfg.Load(m_path.c_str()));
    char buf[20] = {0};
    // Called without a size, GetStr uses its default length, which is enough for "0.4".
    EXPECT_TRUE(m_cfg.GetStr("ZTBoardWorkIRQ", "Constants", "RC1", buf));
    EXPECT_STREQ("0.4", buf);
    char keep[20] = "unchanged";
    // A missing attribute returns false and leaves the buffer as it was.
    EXPECT_FALSE(m_cfg.GetStr("ZTBoardWorkIRQ", "Constants", "RC2", keep));
    EXPECT_STREQ("unchanged", keep);

    ASSERT_TRUE(m_cfg.SetStr("Global", "Device", "path", "/a/very/long/device/path/of/many/chars"));
    char small[20] = {0};
    // The stored path is 38 characters, but only sizeof small - 1 = 19 are copied, leaving room
    // for the terminator.
    EXPECT_TRUE(m_cfg.GetStr("Global", "Device", "path", small, sizeof small));
    EXPECT_EQ(19u, strlen(small));
}

TEST_F(ConfigTest, PointsReadAndWriteInTheirTextForm)
{
    ASSERT_TRUE(m_cfg.Load(m_path.c_str()));
    double xy[6] = {9, 9, 9, 9, 9, 9};
    // A count of 3 asks for dot0 to dot2. The missing dot2 leaves xy[4] and xy[5] at 9, and the
    // call still returns true because the element exists.
    EXPECT_TRUE(m_cfg.GetPoints("ZTBoardWorkIRQ", "coordinate", "dot", 3, xy));
    EXPECT_DOUBLE_EQ(1.5, xy[0]);
    EXPECT_DOUBLE_EQ(2.25, xy[1]);
    EXPECT_DOUBLE_EQ(-3, xy[2]);
    EXPECT_DOUBLE_EQ(400, xy[3]);
    EXPECT_DOUBLE_EQ(9, xy[4]); // dot2 missing: pair unchanged
    EXPECT_FALSE(m_cfg.GetPoints("ZTBoardWorkIRQ", "nothing", "dot", 1, xy));

    const double out[4] = {1.5, 2.25, 10, 20};
    // Points are written as "(x,y)" with six decimals, so 1.5 becomes 1.500000; the raw file text
    // is checked after Save and Close.
    EXPECT_TRUE(m_cfg.SetPoints("ZTBoardWorkIRQ", "coordinate", "dot", 2, out));
    EXPECT_TRUE(m_cfg.Save());
    m_cfg.Close();
    std::string text = Read();
    EXPECT_NE(std::string::npos, text.find("dot0=\"(1.500000,2.250000)\"")) << text;
    EXPECT_NE(std::string::npos, text.find("dot1=\"(10.000000,20.000000)\"")) << text;
}

TEST_F(ConfigTest, SettersNeverCreateSectionsOrElements)
{
    ASSERT_TRUE(m_cfg.Load(m_path.c_str()));
    EXPECT_FALSE(m_cfg.SetStr("Global", "CurrentRun", "TYPE", "ZTBoardWorkIRQ"));
    EXPECT_FALSE(m_cfg.SetInt("NoSection", "port", "num", 1));
    EXPECT_TRUE(m_cfg.Save());
    m_cfg.Close();
    std::string text = Read();
    EXPECT_EQ(std::string::npos, text.find("CurrentRun"));
    EXPECT_EQ(std::string::npos, text.find("NoSection"));
}

TEST_F(ConfigTest, SetIntRoundTripsThroughTheFile)
{
    ASSERT_TRUE(m_cfg.Load(m_path.c_str()));
    EXPECT_TRUE(m_cfg.SetInt("Global", "port", "num", 5001));
    // A new attribute may be added to an element that already exists, unlike a new element or
    // section.
    EXPECT_TRUE(m_cfg.SetInt("Global", "port", "extra", -3)); // new attribute on an existing element
    EXPECT_TRUE(m_cfg.Save());
    m_cfg.Close();

    CConfigXML again;
    ASSERT_TRUE(again.Load(m_path.c_str()));
    int port = 0, extra = 0;
    EXPECT_TRUE(again.GetInt("Global", "port", "num", &port, 0));
    EXPECT_TRUE(again.GetInt("Global", "port", "extra", &extra, 0));
    EXPECT_EQ(5001, port);
    EXPECT_EQ(-3, extra);
}

// Each case must fail to load. GetInt then replaces the 5 with the default 4869, and Save refuses
// without touching the file, so its size is unchanged. The truncated case cuts the sample at 120
// characters. The huge case exceeds kMaxFileSize by the 13 characters of the two tags.
TEST_F(ConfigTest, UnloadableFilesFailToLoadAndFindNothing)
{
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"truncated", std::string(kSample).substr(0, 120)},
        {"not xml", "this is not xml at all\n"},
        {"huge", "<Root>" + std::string(CConfigXML::kMaxFileSize, ' ') + "</Root>"},
    };
    for (const Case& c : cases) {
        Write(c.text);
        CConfigXML cfg;
        EXPECT_FALSE(cfg.Load(m_path.c_str())) << c.name;
        int v = 5;
        EXPECT_FALSE(cfg.GetInt("Global", "port", "num", &v, 4869)) << c.name;
        EXPECT_EQ(4869, v) << c.name;
        EXPECT_FALSE(cfg.Save()) << c.name; // a failed load never rewrites the file
        EXPECT_EQ(c.text.size(), Read().size()) << c.name;
    }
    CConfigXML missing;
    EXPECT_FALSE(missing.Load((m_dir->Path() + "/none.xml").c_str()));
}

// Something other than a regular file in the file's place (a FIFO nobody
// writes, a directory) fails the load at once instead of holding it.
TEST_F(ConfigTest, OnlyARegularFileIsRead)
{
    // A FIFO with no writer would block a plain open for reading, so each load runs in its own
    // thread and is given 20 s.
    for (const char* kind : {"fifo", "directory"}) {
        unlink(m_path.c_str());
        if (std::string(kind) == "fifo")
            ASSERT_EQ(0, mkfifo(m_path.c_str(), 0600));
        else
            ASSERT_EQ(0, mkdir(m_path.c_str(), 0700));
        std::promise<bool> done;
        std::future<bool> result = done.get_future();
        std::thread t([&] {
            CConfigXML cfg;
            done.set_value(cfg.Load(m_path.c_str()));
        });
        bool finished = result.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        if (!finished) {
            // Lets the blocked open go on, so that the test can end.
            int fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                close(fd);
        }
        t.join();
        EXPECT_TRUE(finished) << kind << ": the load waited for a writer";
        EXPECT_FALSE(result.get()) << kind;
        // Removes the directory so that the path is no longer a directory once the test ends.
        if (std::string(kind) == "directory")
            rmdir(m_path.c_str());
    }
}

TEST_F(ConfigTest, SaveKeepsThePermissionsOfTheFile)
{
    // The mode is set before loading; after the save, the permission bits masked with 07777 must
    // still read 0640.
    chmod(m_path.c_str(), 0640);
    ASSERT_TRUE(m_cfg.Load(m_path.c_str()));
    m_cfg.SetInt("Global", "port", "num", 1);
    ASSERT_TRUE(m_cfg.Save());
    struct stat st;
    ASSERT_EQ(0, stat(m_path.c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);
}

// A process killed at any moment while it saves must leave a file that loads
// with the calibration in it.
TEST_F(ConfigTest, KilledWhileSavingAlwaysLeavesALoadableFile)
{
    // The fixed seed makes the kill delays, and so each round, repeatable.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child loads, writes 25 points and saves in an endless loop. The values change with i
        // on every pass, so each save rewrites the file until SIGKILL stops it at an arbitrary
        // point.
        if (pid == 0) {
            double xy[50];
            for (int i = 0;; ++i) {
                CConfigXML cfg;
                cfg.Load(m_path.c_str());
                for (int k = 0; k < 50; ++k)
                    xy[k] = i + k;
                cfg.SetPoints("ZTBoardWorkIRQ", "coordinate", "dot", 25, xy);
                cfg.Save();
            }
        }
        // Waits 2 to just under 22 ms before the kill: 2000 µs plus rng() % 20000.
        usleep(2000 + rng() % 20000);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        CConfigXML cfg;
        // Whatever moment the kill hit, the file must load. dotNum must still read 2 from the
        // sample, since the child only writes the dot attributes.
        ASSERT_TRUE(cfg.Load(m_path.c_str())) << "round " << round << ":\n" << Read();
        int n = 0;
        EXPECT_TRUE(cfg.GetInt("ZTBoardWorkIRQ", "coordinate", "dotNum", &n, -1));
        EXPECT_EQ(2, n);
    }
}

} // namespace
