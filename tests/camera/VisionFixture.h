// The vision over pictures fed in process: a dark background already
// learnt, each picture converted and processed as the thread does with a
// frame, and the samples the worker would read.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "FakeCamera.h"
#include "Track/ProcessImage.h"

// Builds a dark picture with a full-brightness square spot around each centre. The default size 5
// puts the spot's top left at centre - 2, so a centre of (102, 52) lights pixels 100..104 by
// 50..54.
inline zt::sim::CamPicture PenPicture(const std::vector<std::pair<int, int>>& centres,
                                      int size = 5, int dark = 4)
{
    zt::sim::CamPicture pic;
    pic.dark = dark;
    for (auto c : centres)
        pic.spots.push_back({c.first - size / 2, c.second - size / 2, size, size, 255});
    return pic;
}

struct ProcessDeleter {
    void operator()(CProcessImage* p) const { delete p; }
};

class VisionFixture : public ::testing::Test {
protected:
    // The camera only has to exist for the processor: Show feeds pictures without taking frames
    // from it.
    VisionFixture() : m_cam(zt::sim::CamSequence(zt::sim::CamPicture())) {}

    void SetUp() override
    {
        // A new processor each time, which is why table tests call SetUp again for every case: no
        // spots, tracks or samples carry over.
        m_proc.reset(new CProcessImage(&m_cam));
        m_proc->SetSettings(CamSettings());
        LearnBackground(zt::sim::CamPicture());
    }

    void LearnBackground(const zt::sim::CamPicture& pic)
    {
        ZTYuyvToRGB(zt::sim::RenderYuyv(pic).data(), 320, 240, m_proc->Background());
        m_proc->BackgroundChanged();
    }

    void Show(const zt::sim::CamPicture& pic, int times = 1)
    {
        auto yuyv = zt::sim::RenderYuyv(pic);
        for (int i = 0; i < times; ++i) {
            ZTYuyvToRGB(yuyv.data(), 320, 240, m_proc->CurrentPicture());
            m_proc->ProcessFrame();
        }
    }
    void ShowDark(int times) { Show(zt::sim::CamPicture(), times); }

    // Empties the samples waiting, calling GetPoints until it reports none.
    std::vector<PenSample> Drain()
    {
        std::vector<PenSample> out;
        PenSample s;
        while (m_proc->GetPoints(&s))
            out.push_back(s);
        return out;
    }

    FakeCamera m_cam;
    std::unique_ptr<CProcessImage, ProcessDeleter> m_proc;
};
