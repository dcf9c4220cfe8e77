// The camera board as a device: opening it starts the capture and the image
// processing thread; each read hands over the next pen sample.
#pragma once
#include <memory>
#include <mutex>

#include "Device/DeviceBase.h"

class CCameraBase;
class CProcessImage;
class wxSemaphore;

class CDeviceCam : public CDeviceBase {
public:
    explicit CDeviceCam(const DeviceInfo& info);
    ~CDeviceCam() override;

    bool Open() override;
    bool Init() override { return true; }
    void Close() override;
    // One PenSample (nLen at least its size) or 0 when none came within
    // kReadWaitMs.
    int Read(unsigned char* pBuf, int nLen) override;
    int Write(const unsigned char* pBuf, int nLen) override { return 0; }
    void SetArea(int right, int left, int top, int bottom) override;

    // How long a read waits for a sample: a stop request is seen within it.
    static constexpr int kReadWaitMs = 500;
    // How long Close waits for the processing thread to go. Its longest
    // wait for a frame is 500 ms; a thread not gone by then is stuck, and
    // its camera is then left alone rather than deleted under it.
    static constexpr int kStopWaitMs = 5000;

protected:
    // The capture object; a test gives one fed in process.
    virtual CCameraBase* CreateCamera();

private:
    CCameraBase* m_pCamera;
    CProcessImage* m_pProcess;
    std::shared_ptr<wxSemaphore> m_processEnded;
    // Held by Read for its whole wait, so that a Close from another thread
    // never ends the processing thread under a read still inside it.
    std::mutex m_readLock;
    // Held only for a moment: SetArea comes from other threads too
    // (commands) and must not wait for a read. m_pProcess changes only
    // under both locks.
    std::mutex m_areaLock;
};
