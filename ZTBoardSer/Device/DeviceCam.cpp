/*
 * Runs a camera board as a device. Open starts the capture and a CProcessImage thread on it, and
 * Read waits for that thread's next pen sample. Close clears the thread pointer under both locks,
 * then asks the thread to end and deletes the camera only once the thread has gone.
 */
#include "Device/DeviceCam.h"

#include "Debug.h"

#include "CameraV4L2.h"

#include <cstring>
#include "ThreadEnd.h"
#include "Track/ProcessImage.h"

CDeviceCam::CDeviceCam(const DeviceInfo& info) : CDeviceBase(info), m_pCamera(nullptr), m_pProcess(nullptr)
{
}

CDeviceCam::~CDeviceCam()
{
    Close();
}

CCameraBase* CDeviceCam::CreateCamera()
{
    return new CameraV4L2();
}

bool CDeviceCam::Open()
{
    const char* path = GetPath();
    // A device without a path opens successfully with no camera and no thread, and every Read then
    // returns 0.
    if (!path || !*path)
        return true;
    m_pCamera = CreateCamera();
    if (m_pCamera->Open(path, kCamWidth, kCamHeight, kCamFps)) {
        m_processEnded = std::make_shared<wxSemaphore>(0, 1);
        auto* p = new CProcessImage(m_pCamera);
        p->SetExitSignal(m_processEnded);
        if (p->Create() == wxTHREAD_NO_ERROR) {
            p->SetPriority(WXTHREAD_MAX_PRIORITY);
            if (p->Run() == wxTHREAD_NO_ERROR) {
                // Same lock order as Close, read lock first.
                std::lock_guard<std::mutex> g(m_readLock);
                std::lock_guard<std::mutex> a(m_areaLock);
                m_pProcess = p;
                return true;
            }
        }
        // Never ran: the object is still ours.
        delete p;
    }
    ZTPrintLine("**ZTLog**camera %s could not be opened", path);
    // No thread was left running, so Close deletes the camera.
    Close();
    return false;
}

void CDeviceCam::Close()
{
    CProcessImage* p = m_pProcess;
    bool gone = true;
    if (p) {
        // Readers blocked in WaitPoints are woken first, because Read holds the read lock through
        // its whole wait and Close needs that lock next.
        p->WakeReaders();
        {
            std::lock_guard<std::mutex> g(m_readLock);
            std::lock_guard<std::mutex> a(m_areaLock);
            m_pProcess = nullptr;
        }
        p->Delete();
        gone = ZTWaitThreadEnd(m_processEnded, kStopWaitMs);
    }
    m_processEnded.reset();
    if (!gone) {
        ZTPrintLine("**ZTLog**camera processing did not stop: its camera is left open");
        m_pCamera = nullptr;
        return;
    }
    delete m_pCamera;
    m_pCamera = nullptr;
}

int CDeviceCam::Read(unsigned char* pBuf, int nLen)
{
    std::lock_guard<std::mutex> g(m_readLock);
    if (!m_pProcess || nLen < (int)sizeof(PenSample))
        return 0;
    PenSample s;
    if (!m_pProcess->WaitPoints(&s, kReadWaitMs))
        return 0;
    if (ZTDebugOn())
        ZTDebugLine("report", "board %d pens %d,%d state %d and %d,%d state %d", (int)m_devInfo.nBoardType,
                    s.x1, s.y1, s.s1, s.x2, s.y2, s.s2);
    memcpy(pBuf, &s, sizeof s);
    // The whole nLen is reported, though only sizeof(PenSample) bytes were written.
    return nLen;
}

void CDeviceCam::SetArea(int right, int left, int top, int bottom)
{
    std::lock_guard<std::mutex> g(m_areaLock);
    // With no thread, the area is dropped rather than kept for a later Open.
    if (m_pProcess)
        m_pProcess->SetArea(right, left, top, bottom);
}
