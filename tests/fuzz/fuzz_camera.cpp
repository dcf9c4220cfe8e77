// The camera board's vision over frames and settings: pictures made of
// spots, noise and raw bytes, any settings, search areas that come from
// another thread, missing frames and a camera opened again, with the
// worker's reads in between.
//
// Input: a header (the fifteen settings as 16-bit values, the number of
// start-up steps), then operations until the input ends, each a byte:
//   0  a picture: dark level, up to 5 spots (x, y, w, h, level), noise,
//      and how many frames it is shown for
//   1  a raw YUYV frame: the next 153600 bytes (zeros past the input's end)
//   2  the worker reads every waiting sample
//   3  a new search area (four 16-bit values, any sign)
//   4  up to 3 frames that do not arrive
//   5  the camera is opened again
//
// Invariants, besides the sanitizers': the spot list stays within its cap;
// every sample has a known state, both pens carry a button pattern together,
// and a pen's position lies in the picture.
#include <wx/init.h>

#include <memory>
#include <vector>

#include "CamFrames.h"
#include "Device/CameraBase.h"
#include "FuzzSupport.h"
#include "Track/ProcessImage.h"

namespace {

constexpr size_t kFrameBytes = 320 * 240 * 2;

class FuzzCamera : public CCameraBase {
public:
    std::vector<uint8_t> frame = std::vector<uint8_t>(kFrameBytes, 4);
    int misses = 0;
    int gen = 1;
    bool WaitFrame(int, int) override
    {
        if (misses > 0) {
            --misses;
            return false;
        }
        return true;
    }
    void ToRGB(unsigned char* dst) override { ZTYuyvToRGB(frame.data(), 320, 240, dst); }
    bool SetControl(int, int) override { return true; }
    int GetControlMin(int) override { return 1; }
    int GetControlMax(int) override { return 10000; }
    int Generation() const override { return gen; }
};

struct ProcessDeleter {
    void operator()(CProcessImage* p) const { delete p; }
};

void CheckSamples(CProcessImage& proc)
{
    PenSample s;
    int n = 0;
    while (proc.GetPoints(&s)) {
        ZT_FUZZ_CHECK(++n <= CProcessImage::kRing, "more samples than the ring holds");
        const int st[2] = {s.s1, s.s2};
        const int x[2] = {s.x1, s.x2}, y[2] = {s.y1, s.y2};
        for (int i = 0; i < 2; ++i) {
            ZT_FUZZ_CHECK(st[i] == 0 || st[i] == 1 || st[i] == 2 || st[i] == 8 || st[i] == 9,
                          "state %d", st[i]);
            if (st[i] == 1)
                ZT_FUZZ_CHECK(x[i] >= 0 && x[i] <= 3190 && y[i] >= 0 && y[i] <= 2390,
                              "pen at %d,%d", x[i], y[i]);
        }
        ZT_FUZZ_CHECK((s.s1 >= 8) == (s.s2 >= 8), "pattern on one pen only: %d %d", s.s1, s.s2);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ztfuzz::QuietStdout();
    static wxInitializer wx;
    if (!wx.IsOk())
        ztfuzz::Fail("the toolkit did not initialise");
    ztfuzz::InstallAssertPrinter();
    ztfuzz::SkipSleepsOnThisThread();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ztfuzz::ByteSource in(data, size);
    CamSettings s;
    int* fields[] = {&s.nBkUpV, &s.nNewV, &s.nSqrV, &s.nSqrLtV, &s.nSqrPenVMax,
                     &s.nSqrPenVMin, &s.nSqrPenHWV, &s.nBkUdV, &s.nBkAreaV, &s.nKeyMax,
                     &s.nExposure, &s.nBright, &s.nContrast, &s.nGain};
    for (int* f : fields)
        *f = (int16_t)in.U16();
    s.nExpCount = in.Byte() % 48;

    FuzzCamera cam;
    std::unique_ptr<CProcessImage, ProcessDeleter> proc(new CProcessImage(&cam));
    proc->SetSettings(s);
    int frames = 0;
    auto pass = [&] {
        proc->RunPass();
        ++frames;
        ZT_FUZZ_CHECK(proc->Spots().size() <= (size_t)CProcessImage::kMaxSpots, "%zu spots",
                      proc->Spots().size());
    };
    while (!in.Empty() && frames < 600) {
        switch (in.Byte() % 6) {
        case 0: {
            zt::sim::CamPicture pic;
            pic.dark = in.Byte();
            int spots = in.Byte() % 6;
            for (int i = 0; i < spots; ++i) {
                zt::sim::CamSpot sp;
                sp.x = in.U16() % 340 - 10;
                sp.y = in.U16() % 260 - 10;
                sp.w = in.Byte() % 48;
                sp.h = in.Byte() % 48;
                sp.luma = in.Byte();
                pic.spots.push_back(sp);
            }
            pic.noise = in.Byte() * 4;
            pic.seed = in.Byte();
            cam.frame = zt::sim::RenderYuyv(pic);
            int times = in.Byte() % 12 + 1;
            for (int i = 0; i < times; ++i)
                pass();
            break;
        }
        case 1:
            in.Take(cam.frame.data(), kFrameBytes);
            pass();
            break;
        case 2:
            CheckSamples(*proc);
            break;
        case 3: {
            int r = (int16_t)in.U16(), l = (int16_t)in.U16(), t = (int16_t)in.U16(),
                b = (int16_t)in.U16();
            proc->SetArea(r, l, t, b);
            break;
        }
        case 4:
            cam.misses = in.Byte() % 4;
            pass();
            break;
        case 5:
            ++cam.gen;
            break;
        }
    }
    CheckSamples(*proc);
    return 0;
}
