// The V4L2 capture against a simulated USB camera opened as a real video
// node: set-up, refusals, frames, controls, a camera that stops and comes
// back, and the vision on top of it end to end.
#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "CameraV4L2.h"
#include "Track/ProcessImage.h"
#include "VideoSim.h"
#include "VisionFixture.h"

using zt::sim::CamPicture;
using zt::sim::CamSequence;
using zt::sim::CVideoSim;
using zt::sim::VideoSimOptions;

namespace {

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Open with standard output and error captured.
struct OpenResult {
    bool ok;
    std::string out, err;
};
// Captures both streams around Open so the tests can look for the capture's messages. The size
// asked for is always 320 x 240.
OpenResult OpenCaptured(CameraV4L2& cam, const std::string& path)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool ok = cam.Open(path.c_str(), 320, 240, 90);
    OpenResult r{ok, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
    return r;
}

// Waits for frames until one arrives or the budget (generous: a loaded
// machine) is spent.
bool NextFrame(CameraV4L2& cam, int budgetMs = 5000)
{
    // WaitFrame returns false when no frame came within its wait, so this loops until a frame
    // arrives or the budget runs out.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(budgetMs);
    while (std::chrono::steady_clock::now() < end)
        if (cam.WaitFrame(10000, 500))
            return true;
    return false;
}

TEST(CameraCapture, PathThatDoesNotExist)
{
    CameraV4L2 cam;
    OpenResult r = OpenCaptured(cam, "/nonexistent/video9");
    EXPECT_FALSE(r.ok);
    // The message carries the errno value 2 with its text. After a failed Open, WaitFrame keeps
    // returning false.
    EXPECT_TRUE(Contains(r.err, "Cannot identify '/nonexistent/video9' :2, No such file or directory"))
        << r.err;
    EXPECT_FALSE(cam.WaitFrame(10000, 500));
}

TEST(CameraCapture, RegularFileIsNoDevice)
{
    // A file that exists but is no device node must be refused with a message of its own.
    std::string path = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/not-a-camera";
    std::ofstream(path) << "frame";
    CameraV4L2 cam;
    OpenResult r = OpenCaptured(cam, path);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(Contains(r.err, path + " is no device")) << r.err;
    remove(path.c_str());
}

struct RefusalCase {
    const char* name;
    VideoSimOptions opt;
    const char* line;
};

TEST(CameraCapture, RefusedSetUps)
{
    VideoSimOptions one;
    one.buffers = 1;
    VideoSimOptions big;
    big.width = 640;
    big.height = 480;
    VideoSimOptions small;
    small.width = 160;
    small.height = 120;
    VideoSimOptions mjpeg;
    mjpeg.pixelFormat = V4L2_PIX_FMT_MJPEG;
    // Each simulated driver grants something other than what Open asks for. Open must fail, say
    // what was granted, and leave neither side streaming.
    const RefusalCase cases[] = {
        {"one buffer granted", one, "Insufficient buffer memory on "},
        {"a larger size granted", big, "grants 640x480 YUYV (1280 bytes a row), not 320x240 YUYV"},
        {"a smaller size granted", small, "grants 160x120 YUYV"},
        {"another format granted", mjpeg, "grants 320x240 MJPG"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        CVideoSim sim;
        ASSERT_TRUE(sim.Plug(CamSequence(CamPicture()), c.opt));
        CameraV4L2 cam;
        OpenResult r = OpenCaptured(cam, sim.DevNode());
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(Contains(r.err, c.line)) << r.err;
        EXPECT_FALSE(cam.IsStreaming());
        EXPECT_FALSE(sim.IsStreaming());
    }
}

TEST(CameraCapture, FramesControlsAndConversion)
{
    CamPicture pen;
    pen.spots = {{100, 50, 5, 5, 255}};
    CamSequence seq;
    seq.Add(CamPicture(), 3);
    seq.Add(pen, 1);
    VideoSimOptions opt;
    // The simulated driver offers only brightness and exposure, so hue reads a maximum of 0, and
    // an index of 7 reads -1.
    opt.controls = {{V4L2_CID_BRIGHTNESS, 0, 255, 128}, {V4L2_CID_EXPOSURE_ABSOLUTE, 1, 5000, 156}};
    CVideoSim sim;
    ASSERT_TRUE(sim.Plug(seq, opt));
    CameraV4L2 cam;
    OpenResult r = OpenCaptured(cam, sim.DevNode());
    ASSERT_TRUE(r.ok) << r.err << r.out;
    EXPECT_TRUE(Contains(r.out, "3 is not supported")) << r.out;
    EXPECT_EQ(5000, cam.GetControlMax(CAMCTRL_EXPOSURE));
    EXPECT_EQ(1, cam.GetControlMin(CAMCTRL_EXPOSURE));
    EXPECT_EQ(156, cam.GetControlDefault(CAMCTRL_EXPOSURE));
    EXPECT_EQ(0, cam.GetControlMax(CAMCTRL_HUE));
    EXPECT_EQ(-1, cam.GetControlMax(7));

    // The buffer holds 320 x 240 pixels of three bytes, 230400 bytes. Pixel (102, 52) lies in the
    // 5 x 5 spot at (100, 50): it is dark 4 in the first three frames and 255 in the fourth, while
    // pixel 0 stays at the background's 4.
    std::vector<uint8_t> rgb(230400);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(NextFrame(cam)) << "frame " << i;
        cam.ToRGB(rgb.data());
        int want = i < 3 ? 4 : 255;
        EXPECT_EQ(want, rgb[(52 * 320 + 102) * 3]) << "frame " << i;
        EXPECT_EQ(4, rgb[0]);
    }

    // Only a value in range of a known control is written. 5001 is above the driver's 5000, hue
    // has the range 0..0 and 7 is no control, so the driver sees exactly one write.
    EXPECT_TRUE(cam.SetControl(CAMCTRL_EXPOSURE, 200));
    EXPECT_FALSE(cam.SetControl(CAMCTRL_EXPOSURE, 5001)) << "above the maximum";
    EXPECT_FALSE(cam.SetControl(CAMCTRL_HUE, 3)) << "an unknown control has the range 0..0";
    EXPECT_FALSE(cam.SetControl(7, 0));
    auto sets = sim.Controls();
    ASSERT_EQ(1u, sets.size()) << "refused values never reach the driver";
    EXPECT_EQ((uint32_t)V4L2_CID_EXPOSURE_ABSOLUTE, sets[0].id);
    EXPECT_EQ(200, sets[0].value);
}

TEST(CameraCapture, ForeignBufferIndexIsAMissingFrame)
{
    CVideoSim sim;
    ASSERT_TRUE(sim.Plug(CamSequence(CamPicture())));
    CameraV4L2 cam;
    ASSERT_TRUE(cam.Open(sim.DevNode().c_str(), 320, 240, 90));
    ASSERT_TRUE(NextFrame(cam));
    // A dequeued buffer index beyond the four buffers is logged and skipped as a dropped frame,
    // and the next frames still arrive.
    sim.InjectBadIndex();
    testing::internal::CaptureStdout();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(NextFrame(cam));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Contains(out, "returned buffer 7 of 4: frame dropped")) << out;
}

TEST(CameraCapture, CameraThatStopsIsOpenedAgain)
{
    CVideoSim sim;
    ASSERT_TRUE(sim.Plug(CamSequence(CamPicture())));
    CameraV4L2 cam;
    ASSERT_TRUE(cam.Open(sim.DevNode().c_str(), 320, 240, 90));
    ASSERT_TRUE(NextFrame(cam));
    EXPECT_EQ(1, cam.Generation());

    // With the driver stalled, one 500 ms wait fails but keeps the stream. After a second without
    // frames the capture stops both sides; allowing up to 20 calls gives it room. Once frames flow
    // again, the next wait reopens the same node, which counts as generation 2 and a second stream
    // start.
    sim.SetStalled(true);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(cam.WaitFrame(10000, 500));
    EXPECT_TRUE(cam.IsStreaming()) << "half a second is not yet lost";
    int calls = 1;
    while (cam.IsStreaming() && calls < 20) {
        EXPECT_FALSE(cam.WaitFrame(10000, 500));
        ++calls;
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(cam.IsStreaming()) << "a second without frames stops the capture";
    EXPECT_TRUE(Contains(out, "sent no frame for a second: capture stopped")) << out;
    EXPECT_FALSE(sim.IsStreaming());

    sim.SetStalled(false);
    ASSERT_TRUE(NextFrame(cam, 10000)) << "the same node is opened again";
    EXPECT_TRUE(cam.IsStreaming());
    EXPECT_EQ(2, cam.Generation());
    EXPECT_EQ(2, sim.StreamStarts());
}

TEST(CameraCapture, UnpluggedCameraFailsWithoutHanging)
{
    auto sim = std::make_unique<CVideoSim>();
    ASSERT_TRUE(sim->Plug(CamSequence(CamPicture())));
    CameraV4L2 cam;
    ASSERT_TRUE(cam.Open(sim->DevNode().c_str(), 320, 240, 90));
    ASSERT_TRUE(NextFrame(cam));
    // After the unplug, WaitFrame must keep failing and report that it tries again.
    sim->Unplug();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(cam.WaitFrame(10000, 500));
    auto spent = std::chrono::steady_clock::now() - start;
    std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(cam.IsStreaming());
    EXPECT_TRUE(Contains(out, "trying again every second")) << out;
    // Eight calls of at most half a second each: waits, never spins.
    EXPECT_GT(spent, std::chrono::milliseconds(1500));
}

// The vision over the real capture: the start-up sequence writes its
// controls to the driver, then a pen in the picture becomes a sample.
TEST(CameraCapture, VisionEndToEnd)
{
    CVideoSim sim;
    ASSERT_TRUE(sim.Plug(CamSequence(CamPicture())));
    CameraV4L2 cam;
    ASSERT_TRUE(cam.Open(sim.DevNode().c_str(), 320, 240, 90));
    std::unique_ptr<CProcessImage, ProcessDeleter> proc(new CProcessImage(&cam));
    proc->SetSettings(CamSettings());
    // Runs passes until the start-up sequence is over (step above 80), with at most 400 passes.
    for (int i = 0; i < 400 && proc->Step() <= 80; ++i)
        proc->RunPass();
    ASSERT_GT(proc->Step(), 80);
    auto sets = sim.Controls();
    // The sequence writes brightness (60), contrast and gain first, then exposure 156. The frame
    // numbers the simulation records put the exposure at least two frames after brightness.
    ASSERT_GE(sets.size(), 5u);
    EXPECT_EQ((uint32_t)V4L2_CID_BRIGHTNESS, sets[0].id);
    EXPECT_EQ(60, sets[0].value);
    EXPECT_EQ((uint32_t)V4L2_CID_CONTRAST, sets[1].id);
    EXPECT_EQ((uint32_t)V4L2_CID_GAIN, sets[2].id);
    EXPECT_EQ((uint32_t)V4L2_CID_EXPOSURE_ABSOLUTE, sets[3].id);
    EXPECT_EQ(156, sets[3].value);
    EXPECT_GE(sets[3].frame, sets[0].frame + 2) << "exposure three frames after the others";

    // The pen at pixel (102, 52) is reported in tenths of a pixel, 1020 by 520, with PEN_DOWN.
    sim.SetFrames(CamSequence(PenPicture({{102, 52}})));
    PenSample s{};
    bool got = false;
    for (int i = 0; i < 400 && !got; ++i) {
        proc->RunPass();
        got = proc->GetPoints(&s);
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(1020, s.x1);
    EXPECT_EQ(520, s.y1);
    EXPECT_EQ(PEN_DOWN, s.s1);
}

} // namespace
