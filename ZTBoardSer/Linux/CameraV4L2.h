// Capture from a Video4Linux2 node: 320 x 240 YUYV, memory-mapped buffers,
// the latest frame copied out for the image processing thread.
#pragma once
#include "Device/CameraBase.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

class CameraV4L2 : public CCameraBase {
public:
    CameraV4L2();
    ~CameraV4L2() override;

    void ToRGB(unsigned char* dst) override;
    void ToGrey(unsigned char* dst) override;
    bool Open(const char* path, int width, int height, int fps) override;
    bool SetControl(int index, int value) override;
    bool WaitFrame(int selectUs, int totalMs) override;
    int GetControlMin(int index) override;
    int GetControlMax(int index) override;
    int GetControlDefault(int index) override;
    int Generation() const override { return m_iGeneration; }

    bool IsStreaming() const { return m_bStreaming; }
    // The last frame fetched (YUYV, width x height x 2 bytes).
    const unsigned char* Frame() const { return m_pFrame; }

    static constexpr int kBufferCount = 4;
    // Attempts of one ioctl interrupted by signals.
    static constexpr int kMaxEintr = 100;
    // Waiting this long in all without a frame stops the capture.
    static constexpr int kLostLimitUs = 1000000;
    // A stopped capture is opened again this often, so that a camera that
    // went away (or hung) comes back without a replug.
    static constexpr int kReopenMs = 1000;

private:
    struct Buffer {
        void* start;
        size_t length;
    };
    struct CameraControl {
        uint32_t id;
        int max;
        int min;
        int def;
    };

    bool OpenNode();
    bool InitDevice();
    bool CheckFormat(const void* fmt);
    void QueryControls();
    bool InitMmap();
    bool StartCapturing();
    unsigned char* Get();
    void StopCapturing();
    void Release();
    bool Reopen(int totalMs);
    int XIoctl(unsigned long request, void* arg);
    void ErrnoLine(const char* what);
    void Say(bool toErr, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

    bool m_bStreaming;
    char* m_pszPath;
    int m_iWidth, m_iHeight;
    int m_iFps;
    int m_iHalfWidth;
    unsigned char* m_pFrame;
    int m_fd;
    Buffer* m_pBuffers;
    int m_iBuffers;
    CameraControl m_ctrl[CAMCTRL_COUNT];
    // The last frame, or the opening: a second without a frame after it
    // stops the capture.
    std::chrono::steady_clock::time_point m_lastFrame;

    // Bytes of one frame: what Get copies, whatever the buffer's length.
    size_t m_nFrameBytes;
    int m_iGeneration;
    // The node of the last capture that started: what a stopped capture
    // opens again. Empty until a start.
    std::string m_strLastPath;
    std::chrono::steady_clock::time_point m_nextReopen;
    // Set while opening again after a failed attempt: the same failure is
    // not printed once a second.
    bool m_bQuiet;
    bool m_bSaidBadIndex;
};
