// The camera device over a capture object fed in process: a read waits for
// the next sample instead of polling, and closing ends the processing
// thread before the camera goes.
#include <gtest/gtest.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "CamFrames.h"
#include "Device/CameraBase.h"
#include "Device/DeviceCam.h"
#include "Track/ProcessImage.h"
#include "ZtTestEnv.h"

namespace {

using Clock = std::chrono::steady_clock;

int Ms(Clock::time_point since)
{
    return (int)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// Frames at the camera's own pace; a pen spot once the start-up sequence
// is over when asked for. Records whether anything used it after its end.
class PacedCamera : public CCameraBase {
public:
    explicit PacedCamera(std::atomic<bool>* pGone, std::atomic<bool>* pPen) : m_pGone(pGone), m_pPen(pPen)
    {
        zt::sim::CamPicture dark;
        m_dark = zt::sim::RenderYuyv(dark);
        zt::sim::CamPicture pen;
        pen.spots.push_back({160, 120, 5, 5, 255});
        m_pen = zt::sim::RenderYuyv(pen);
    }
    ~PacedCamera() override
    {
        m_bDead = true;
        *m_pGone = true;
    }
    bool WaitFrame(int, int) override
    {
        m_bInside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(11));
        // A use after the device deleted the camera would show here.
        EXPECT_FALSE(m_bDead.load());
        m_bInside = false;
        ++m_nFrames;
        return true;
    }
    void ToRGB(unsigned char* dst) override
    {
        ZTYuyvToRGB((*m_pPen ? m_pen : m_dark).data(), 320, 240, dst);
    }
    void ToGrey(unsigned char* dst) override { ZTYuyvToGrey(m_dark.data(), 320, 240, dst); }
    int GetControlMax(int) override { return 10000; }

    std::atomic<bool> m_bDead{false};
    std::atomic<bool> m_bInside{false};
    std::atomic<int> m_nFrames{0};

private:
    std::atomic<bool>* m_pGone;
    std::atomic<bool>* m_pPen;
    std::vector<uint8_t> m_dark, m_pen;
};

class TestCam : public CDeviceCam {
public:
    TestCam(const DeviceInfo& info, std::atomic<bool>* pGone, std::atomic<bool>* pPen)
        : CDeviceCam(info), m_pGone(pGone), m_pPen(pPen) {}
    PacedCamera* m_pMade = nullptr;

protected:
    CCameraBase* CreateCamera() override { return m_pMade = new PacedCamera(m_pGone, m_pPen); }

private:
    std::atomic<bool>* m_pGone;
    std::atomic<bool>* m_pPen;
};

DeviceInfo Info(char* path)
{
    DeviceInfo info;
    info.nDevType = DEVTYPE_CAMERA;
    info.nBoardType = 17;
    info.pDevPath = path;
    return info;
}

class DeviceCam : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir.reset(new zt::WorkDir("cam"));
        char buf[4096];
        m_old = getcwd(buf, sizeof buf) ? buf : ".";
        ASSERT_EQ(0, chdir(m_dir->Path().c_str()));
    }
    void TearDown() override { ASSERT_EQ(0, chdir(m_old.c_str())); }
    std::unique_ptr<zt::WorkDir> m_dir;
    std::string m_old;
};

TEST_F(DeviceCam, WithoutAPathItOpensNothingAndReadsNothing)
{
    DeviceInfo info = Info(nullptr);
    CDeviceCam cam(info);
    cam.SetArea(100, 0, 0, 100); // before Open: nothing to set
    EXPECT_TRUE(cam.Open());
    unsigned char buf[24] = {1};
    EXPECT_EQ(0, cam.Read(buf, 24));
    EXPECT_EQ(0, cam.Write(buf, 24));
    cam.Close();
}

TEST_F(DeviceCam, ReadWaitsForTheNextSampleAndDeliversOne)
{
    static char path[] = "/dev/video7";
    std::atomic<bool> gone{false}, pen{false};
    {
        TestCam cam(Info(path), &gone, &pen);
        ASSERT_TRUE(cam.Open());
        unsigned char buf[24];
        // No pen in view: the read sleeps until its limit, it does not spin.
        Clock::time_point t0 = Clock::now();
        EXPECT_EQ(0, cam.Read(buf, 24));
        EXPECT_GE(Ms(t0), CDeviceCam::kReadWaitMs - 50);

        // The start-up sequence (exposure, background) takes its frames.
        for (int i = 0; i < 200 && cam.m_pMade->m_nFrames < 150; ++i)
            wxMilliSleep(20);
        pen = true;
        int got = 0;
        PenSample s{};
        for (int i = 0; i < 20 && got != 24; ++i)
            got = cam.Read(reinterpret_cast<unsigned char*>(&s), 24);
        ASSERT_EQ(24, got);
        EXPECT_EQ(PEN_DOWN, s.s1);
        EXPECT_NEAR(1620, s.x1, 15);
        EXPECT_NEAR(1220, s.y1, 15);
        // Too small a buffer for a sample gets none.
        EXPECT_EQ(0, cam.Read(buf, 12));
    }
    EXPECT_TRUE(gone);
}

TEST_F(DeviceCam, CloseEndsTheThreadBeforeTheCameraGoesEvenDuringARead)
{
    static char path[] = "/dev/video7";
    std::atomic<bool> gone{false}, pen{false};
    TestCam cam(Info(path), &gone, &pen);
    ASSERT_TRUE(cam.Open());
    std::thread reader([&] {
        unsigned char buf[24];
        cam.Read(buf, 24);
    });
    wxMilliSleep(100);
    Clock::time_point t0 = Clock::now();
    cam.Close();
    // No fixed sleep: as long as the thread takes to see the request.
    EXPECT_LT(Ms(t0), 450);
    EXPECT_TRUE(gone);
    reader.join();
    unsigned char buf[24];
    EXPECT_EQ(0, cam.Read(buf, 24));
}

} // namespace
