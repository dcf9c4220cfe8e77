// A capture object that serves frames of a picture sequence in process, one
// per WaitFrame, and records every control written with the frame it came
// with.
#pragma once
#include <functional>
#include <vector>

#include "CamFrames.h"
#include "Device/CameraBase.h"

struct ControlWrite {
    int frame;
    int index;
    int value;
    bool operator==(const ControlWrite& o) const
    {
        return frame == o.frame && index == o.index && value == o.value;
    }
};

class FakeCamera : public CCameraBase {
public:
    // The picture of frame n; exposure is the value last written to the
    // exposure control (its default before).
    using Source = std::function<std::vector<uint8_t>(int n, int exposure)>;

    explicit FakeCamera(Source src) : m_src(std::move(src))
    {
        for (int i = 0; i < CAMCTRL_COUNT; ++i) {
            m_min[i] = 0;
            m_max[i] = 255;
            m_value[i] = 128;
        }
        m_max[CAMCTRL_EXPOSURE] = 10000;
        m_min[CAMCTRL_EXPOSURE] = 1;
        m_value[CAMCTRL_EXPOSURE] = 156;
    }
    explicit FakeCamera(const zt::sim::CamSequence& seq)
        : FakeCamera([seq](int n, int) { return *seq.Frame(n); }) {}

    bool WaitFrame(int, int) override
    {
        if (m_bStopped)
            return false;
        ++m_frame;
        m_yuyv = m_src(m_frame, m_value[CAMCTRL_EXPOSURE]);
        return true;
    }
    void ToRGB(unsigned char* dst) override { ZTYuyvToRGB(m_yuyv.data(), 320, 240, dst); }
    void ToGrey(unsigned char* dst) override { ZTYuyvToGrey(m_yuyv.data(), 320, 240, dst); }
    bool SetControl(int index, int value) override
    {
        if (index < 0 || index >= CAMCTRL_COUNT || value < m_min[index] || value > m_max[index])
            return false;
        m_value[index] = value;
        m_writes.push_back({m_frame, index, value});
        return true;
    }
    int GetControlMin(int i) override { return m_min[i]; }
    int GetControlMax(int i) override { return m_max[i]; }
    int GetControlDefault(int i) override { return 0; }
    int Generation() const override { return m_gen; }

    int m_frame = -1;  // frame being served, from 0
    bool m_bStopped = false;
    int m_gen = 1;
    int m_min[CAMCTRL_COUNT], m_max[CAMCTRL_COUNT], m_value[CAMCTRL_COUNT];
    std::vector<ControlWrite> m_writes;

private:
    Source m_src;
    std::vector<uint8_t> m_yuyv;
};
