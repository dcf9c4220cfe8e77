// Prints the time per frame of the camera board's whole per-frame path
// (copy out of the capture buffer, RGB conversion, spot scan, centres,
// classification and the blink detector, the worker's read of the sample)
// on dark, one-pen, two-pen, large-area and noisy frames; and, when built
// with OpenCV, the same frames through an OpenCV pass doing the equivalent
// work (copy, colour conversion, threshold against the background,
// connected components with statistics), in the same run, with the ratio.
//
//   bench_camera [frames per case, default 3000]
#include <wx/app.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CamFrames.h"
#include "Device/CameraBase.h"
#include "Track/ProcessImage.h"

#ifdef ZT_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

typedef std::chrono::steady_clock Clock;
using zt::sim::CamPicture;

constexpr int kW = 320, kH = 240;
constexpr size_t kFrameBytes = kW * kH * 2;

// A capture whose "kernel buffer" is the bench's frame: WaitFrame copies a
// frame out as the V4L2 capture does.
class MemCamera : public CCameraBase {
public:
    explicit MemCamera(const std::vector<uint8_t>* src) : m_src(src), m_frame(kFrameBytes) {}
    bool WaitFrame(int, int) override
    {
        memcpy(m_frame.data(), m_src->data(), kFrameBytes);
        return true;
    }
    void ToRGB(unsigned char* dst) override { ZTYuyvToRGB(m_frame.data(), kW, kH, dst); }
    void Use(const std::vector<uint8_t>* src) { m_src = src; }

private:
    const std::vector<uint8_t>* m_src;
    std::vector<uint8_t> m_frame;
};

struct ProcessDeleter {
    void operator()(CProcessImage* p) const { delete p; }
};

struct Case {
    const char* name;
    CamPicture pic;
};

std::vector<Case> Cases()
{
    CamPicture dark;
    CamPicture one;
    one.spots = {{100, 50, 5, 5, 255}};
    CamPicture two;
    two.spots = {{100, 50, 5, 5, 255}, {220, 170, 6, 5, 255}};
    CamPicture large;
    large.spots = {{60, 60, 120, 100, 255}, {250, 40, 5, 5, 255}};
    CamPicture noisy;
    noisy.noise = 400;
    noisy.seed = 7;
    noisy.spots = {{100, 50, 5, 5, 255}};
    return {{"dark", dark}, {"one pen", one}, {"two pens", two},
            {"large area", large}, {"noisy (400 lit pixels)", noisy}};
}

double OursUs(MemCamera& cam, CProcessImage& proc, const std::vector<uint8_t>& frame, int n)
{
    cam.Use(&frame);
    PenSample s;
    auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) {
        proc.RunPass();
        while (proc.GetPoints(&s)) {
        }
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / n;
}

#ifdef ZT_HAVE_OPENCV
struct CvPass {
    cv::Mat yuyv, rgb, rgb16, sum, thresh, mask, labels, stats, centroids;
    explicit CvPass(const std::vector<uint8_t>& bgRgb)
        : yuyv(kH, kW, CV_8UC2), rgb(kH, kW, CV_8UC3)
    {
        // The same rule as the service: lit when the sum exceeds 400 and
        // the background's sum by more than 150.
        cv::Mat bg(kH, kW, CV_8UC3, (void*)bgRgb.data());
        cv::Mat bg16, bgSum;
        bg.convertTo(bg16, CV_16S);
        cv::transform(bg16, bgSum, cv::Matx13f(1, 1, 1));
        cv::max(bgSum + 150, 400, thresh);
    }
    int Run(const std::vector<uint8_t>& frame)
    {
        memcpy(yuyv.data, frame.data(), kFrameBytes);
        cv::cvtColor(yuyv, rgb, cv::COLOR_YUV2RGB_YUYV);
        // Sums of three bytes need more than 8 bits.
        rgb.convertTo(rgb16, CV_16S);
        cv::transform(rgb16, sum, cv::Matx13f(1, 1, 1));
        cv::compare(sum, thresh, mask, cv::CMP_GT);
        return cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    }
};

double CvUs(CvPass& pass, const std::vector<uint8_t>& frame, int n, int* pComponents)
{
    auto t0 = Clock::now();
    for (int i = 0; i < n; ++i)
        *pComponents = pass.Run(frame);
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / n;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::max(10, atoi(argv[1])) : 3000;
    wxApp::SetInitializerFunction(nullptr);
    wxInitializer wx;
    if (!wx.IsOk())
        return 1;

    const std::vector<uint8_t> darkFrame = zt::sim::RenderYuyv(CamPicture());
    std::vector<uint8_t> bgRgb(kW * kH * 3);
    ZTYuyvToRGB(darkFrame.data(), kW, kH, bgRgb.data());

    MemCamera cam(&darkFrame);
    std::unique_ptr<CProcessImage, ProcessDeleter> proc(new CProcessImage(&cam));
    CamSettings set;
    // The large-area case would otherwise relearn the background after 41
    // frames and time the start-up sequence instead of the frame path.
    set.nBkUdV = 1 << 30;
    proc->SetSettings(set);
    // Through the start-up sequence on dark frames: background learnt.
    while (proc->Step() <= proc->Settings().nExpCount)
        proc->RunPass();

    // Batches of both passes alternate, so that both see the same load of a
    // shared machine; the median batch is reported, and the best one.
    const int batches = 20, per = std::max(1, n / batches);
#ifdef ZT_HAVE_OPENCV
    cv::setNumThreads(1);  // the service's path is one thread as well
    CvPass cvPass(bgRgb);
    printf("camera frame path, %d frames per case in %d batches (OpenCV %s, one thread)\n",
           per * batches, batches, CV_VERSION);
    printf("%-24s %10s %10s %10s %10s %8s %6s\n", "frame", "ours med", "ours best", "cv med",
           "cv best", "ratio", "comps");
#else
    printf("camera frame path, %d frames per case in %d batches (built without OpenCV: no "
           "comparison)\n", per * batches, batches);
    printf("%-24s %10s %10s\n", "frame", "ours med", "ours best");
#endif
    for (const Case& c : Cases()) {
        const std::vector<uint8_t> frame = zt::sim::RenderYuyv(c.pic);
        OursUs(cam, *proc, frame, per);  // warm up
        std::vector<double> ours, theirs;
        int comps = 0;
        for (int b = 0; b < batches; ++b) {
            ours.push_back(OursUs(cam, *proc, frame, per));
#ifdef ZT_HAVE_OPENCV
            theirs.push_back(CvUs(cvPass, frame, per, &comps));
#endif
        }
        std::sort(ours.begin(), ours.end());
#ifdef ZT_HAVE_OPENCV
        std::sort(theirs.begin(), theirs.end());
        double om = ours[batches / 2], tm = theirs[batches / 2];
        printf("%-24s %10.1f %10.1f %10.1f %10.1f %7.2fx %6d\n", c.name, om, ours[0], tm,
               theirs[0], tm / om, comps - 1);
#else
        printf("%-24s %10.1f %10.1f\n", c.name, ours[batches / 2], ours[0]);
        (void)comps;
#endif
    }
    {
        // The share of the RGB conversion alone, on the same frames.
        std::vector<uint8_t> rgb(kW * kH * 3);
        std::vector<double> conv;
        for (int b = 0; b < batches; ++b) {
            auto t0 = Clock::now();
            for (int i = 0; i < per; ++i)
                ZTYuyvToRGB(darkFrame.data(), kW, kH, rgb.data());
            conv.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / per);
        }
        std::sort(conv.begin(), conv.end());
        printf("%-24s %10.1f %10.1f\n", "(RGB conversion alone)", conv[batches / 2], conv[0]);
    }
    printf("times in microseconds per frame; ratio: OpenCV median / ours median; comps: "
           "components OpenCV found\n");
    printf("budget: 500 us per frame (5 %% of the 11.1 ms frame time at 90 frames/s)\n");
    return 0;
}
