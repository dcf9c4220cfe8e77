// The settings of the vision from the configuration file, and the picture
// descriptions and recordings the simulated camera plays.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "CamFrames.h"
#include "Track/ProcessImage.h"
#include "ZtTestEnv.h"

using zt::sim::CamPicture;
using zt::sim::CamSequence;

namespace {

// Runs the body inside a working directory holding the given configuration.
class InWorkDir {
public:
    // Creates the directory, writes the configuration only when one is given, and changes into it;
    // the destructor changes back. Load takes no path, so the tests hand it the file through the
    // working directory.
    explicit InWorkDir(const std::string* config) : m_dir("camset", config != nullptr)
    {
        if (config)
            m_dir.WriteConfig(*config);
        char buf[4096];
        m_old = getcwd(buf, sizeof buf) ? buf : "/";
        EXPECT_EQ(0, chdir(m_dir.Path().c_str()));
    }
    ~InWorkDir() { EXPECT_EQ(0, chdir(m_old.c_str())); }

private:
    zt::WorkDir m_dir;
    std::string m_old;
};

TEST(CameraSettings, FromTheConfigurationWithDefaultsForMissingKeys)
{
    // NewV, a negative Exposure and ExpCount are given, and SqrV is no number. BkUpV and KeyMax
    // are missing, so they keep their defaults of 150 and 38.
    const std::string cfg =
        "<?xml version=\"1.0\"?><ZTBoard><ZTBoardWorkLT>"
        "<CAMERSET NewV=\"500\" Exposure=\"-5\" ExpCount=\"60\" SqrV=\"oops\"/>"
        "</ZTBoardWorkLT></ZTBoard>";
    InWorkDir dir(&cfg);
    CamSettings s;
    s.Load();
    EXPECT_EQ(500, s.nNewV);
    EXPECT_EQ(-5, s.nExposure);
    EXPECT_EQ(60, s.nExpCount);
    EXPECT_EQ(8, s.nSqrV) << "a value that is no number keeps the default";
    EXPECT_EQ(150, s.nBkUpV);
    EXPECT_EQ(38, s.nKeyMax);
}

TEST(CameraSettings, NoFileLeavesTheDefaults)
{
    InWorkDir dir(nullptr);
    CamSettings s;
    s.Load();
    CamSettings d;
    // Comparing the whole object byte for byte shows that Load changed no field.
    EXPECT_EQ(0, memcmp(&s, &d, sizeof s));
}

TEST(CameraFrames, DescriptionMakesItsFrames)
{
    CamSequence seq;
    std::string err;
    // The description gives two dark frames, three with the spot, then one after show has cleared
    // the spots: six frames, with frames 2, 3 and 4 carrying the spot. Luma is every second byte
    // of YUYV, so pixel (x, y) is byte (y * 320 + x) * 2. The spot covers 100..104, which is why x
    // 104 is lit and x 105 is dark.
    ASSERT_TRUE(seq.Parse("# a pen that blinks once\n"
                          "dark 6\n"
                          "show 2\n"
                          "spot 100 50 5 5 255   # the pen\n"
                          "show 3\n"
                          "show 1\n",
                          &err))
        << err;
    ASSERT_EQ(6u, seq.Length());
    auto luma = [&](int n, int x, int y) { return (*seq.Frame(n))[(y * 320 + x) * 2]; };
    EXPECT_EQ(6, luma(0, 102, 52));
    EXPECT_EQ(255, luma(2, 102, 52));
    EXPECT_EQ(255, luma(4, 104, 54));
    EXPECT_EQ(6, luma(4, 105, 52));
    EXPECT_EQ(6, luma(5, 102, 52)) << "spots are cleared after show";
    EXPECT_EQ(6, luma(99, 102, 52)) << "the last frame stays";
    // Byte 1 is the chroma of the first pair, 128 in the grey frames described.
    EXPECT_EQ(128, (*seq.Frame(2))[1]);
}

TEST(CameraFrames, LoopAndSpotsCutToTheFrame)
{
    CamSequence seq;
    std::string err;
    // The 10 x 10 spot from (318, 238) is cut at the frame's edge, leaving pixel (319, 239) lit.
    // loop makes frame 2 the first frame again, and each frame keeps 320 x 240 x 2 = 153600 bytes.
    ASSERT_TRUE(seq.Parse("spot 318 238 10 10 200\nshow 1\nshow 1\nloop\n", &err)) << err;
    EXPECT_EQ(200, (*seq.Frame(2))[(239 * 320 + 319) * 2]) << "looped back to the first";
    EXPECT_EQ(153600u, seq.Frame(2)->size());
}

TEST(CameraFrames, BrokenDescriptionsSayWhere)
{
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"dark 4\nspot 1 2 3\n", "line 2: spot needs"},
        {"dark 300\n", "line 1: dark needs"},
        {"show 0\n", "line 1: show needs"},
        {"flash 3\n", "line 1: unknown command 'flash'"},
        {"# nothing\n", "no frame described"},
    };
    for (const auto& c : cases) {
        CamSequence seq;
        std::string err;
        EXPECT_FALSE(seq.Parse(c.text, &err)) << c.text;
        EXPECT_NE(std::string::npos, err.find(c.why)) << err;
    }
}

// Two rendered frames are written back to back and read as a two-frame recording. One extra byte
// makes the length no whole multiple of a frame, and the load fails.
TEST(CameraFrames, RecordingOfRawFrames)
{
    const std::string dir = getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
    const std::string path = dir + "/camframes-test.yuyv";
    CamPicture a, b;
    b.spots = {{10, 10, 4, 4, 250}};
    {
        std::ofstream f(path, std::ios::binary);
        for (const CamPicture* p : {&a, &b}) {
            auto fr = zt::sim::RenderYuyv(*p);
            f.write((const char*)fr.data(), fr.size());
        }
    }
    CamSequence seq;
    std::string err;
    ASSERT_TRUE(seq.Load(path, &err)) << err;
    ASSERT_EQ(2u, seq.Length());
    EXPECT_EQ(zt::sim::RenderYuyv(b), *seq.Frame(1));

    std::ofstream(path, std::ios::binary | std::ios::app) << "x";
    CamSequence broken;
    EXPECT_FALSE(broken.Load(path, &err));
    EXPECT_NE(std::string::npos, err.find("not a whole number of 153600-byte frames")) << err;
    remove(path.c_str());
}

} // namespace
