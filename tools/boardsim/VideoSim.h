// A simulated USB camera that programs open as a real V4L2 device.
//
// The node /dev/videoN is a regular file under umockdev (so that mmap of the
// buffers works) with an ioctl handler answering the VIDIOC_* calls of a
// memory-mapped capture: capabilities, crop, format, frame rate, the
// controls, buffers, queueing and streaming. Frames come from a CamSequence
// and are written into the file at the dequeued buffer's offset. DQBUF does
// the pacing (poll on a regular file is always ready): it is held until the
// next frame is due and answers EAGAIN after about 10 ms without one.
//
//     zt::sim::CVideoSim cam;
//     ASSERT_TRUE(cam.Plug(zt::sim::CamSequence(picture)));
//     CameraV4L2 v;  v.Open(cam.DevNode().c_str(), 320, 240, 90);
//     ... v.WaitFrame(10000, 500) ...
//     cam.Controls();      // every S_CTRL, with the frame it came with
//     cam.SetStalled(true) // frames stop, the node stays
//     cam.Unplug();        // remove uevents; ioctls fail with ENODEV
//
// The process must run under the umockdev preload (see BoardSim.h).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CamFrames.h"

namespace zt {
namespace sim {

struct VideoControl {
    uint32_t id;
    int min, max, def;
};

struct VideoSimOptions {
    uint16_t vendor = 0x1314;
    uint16_t product = 0x0c45;
    std::string productName = "USB 2.0 Camera";
    // The one format the camera delivers, whatever it is asked for.
    int width = 320;
    int height = 240;
    uint32_t pixelFormat = 0x56595559;  // 'YUYV'
    int fps = 90;
    // Buffers granted for any request.
    int buffers = 4;
    // The controls it knows; empty: the seven the camera board uses.
    std::vector<VideoControl> controls;
};

struct ControlSet {
    uint32_t id;
    int value;
    uint64_t frame;  // frames delivered before it
};

class CVideoSim {
public:
    CVideoSim();
    ~CVideoSim();
    CVideoSim(const CVideoSim&) = delete;
    CVideoSim& operator=(const CVideoSim&) = delete;

    bool Plug(const CamSequence& frames, const VideoSimOptions& options = VideoSimOptions());
    bool Unplug();
    // Replaces the frames; the next frame delivered is the new sequence's first.
    void SetFrames(const CamSequence& frames);
    // While set no frame is delivered (DQBUF: EAGAIN), as a camera that hangs.
    void SetStalled(bool bStalled);
    // The next DQBUF answers with a buffer index the driver never mapped.
    void InjectBadIndex();

    std::string DevNode() const;
    uint64_t FramesDelivered() const;
    // Every ioctl the program made on the node, and the DQBUFs answered with
    // EAGAIN: what a capture costs in forwarded calls.
    uint64_t IoctlsHandled() const;
    uint64_t EmptyDequeues() const;
    bool WaitFrames(uint64_t count, int timeoutMs) const;
    bool IsStreaming() const;
    // Times the stream was started (STREAMON).
    int StreamStarts() const;
    bool WaitStreamStarts(int count, int timeoutMs) const;
    std::vector<ControlSet> Controls() const;

    struct Impl;

private:
    std::shared_ptr<Impl> m_p;
};

} // namespace sim
} // namespace zt
