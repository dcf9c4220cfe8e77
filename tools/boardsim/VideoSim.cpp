/*
 * Simulates a V4L2 capture camera in the umockdev testbed. Plug adds a USB device, an interface
 * and a video4linux node, and attaches an ioctl handler to the node; the node's backing regular
 * file holds the buffers, one page-aligned slot each. umockdev's handler thread calls HandleIoctl,
 * which answers format, control and buffer requests from Impl's state under m_lock. A DQBUF with
 * no frame due is held, and the clock thread in RunClock completes it later, pacing frames at the
 * configured fps. The public methods set faults and read counters under the same lock, and Unplug
 * stops the clock, removes the devices and fails held requests with ENODEV.
 */
#include "VideoSim.h"

#include "SimBed.h"

#include <umockdev.h>

#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace zt {
namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

// Longest a DQBUF is held without a frame before it answers EAGAIN: a little
// more than a frame's period, so that a streaming camera answers a reader
// with its next frame, as a driver's poll would wake it, rather than with an
// EAGAIN and a retry every frame.
constexpr auto kHoldSlack = std::chrono::milliseconds(3);
// The character major of video4linux; Tree pairs it with the slot as the minor number.
constexpr int kVideoMajor = 81;

// Plug uses these when the options list no controls.
const VideoControl kDefaultControls[] = {
    {V4L2_CID_BRIGHTNESS, -64, 64, 0},     {V4L2_CID_CONTRAST, 0, 100, 50},
    {V4L2_CID_SATURATION, 0, 100, 64},     {V4L2_CID_HUE, -40, 40, 0},
    {V4L2_CID_SHARPNESS, 0, 6, 3},         {V4L2_CID_GAIN, 0, 100, 0},
    {V4L2_CID_EXPOSURE_ABSOLUTE, 1, 5000, 156},
};

// With 4096-byte pages, a 153600-byte frame rounds up to 155648 bytes (38 pages).
size_t PageRound(size_t n)
{
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    return (n + page - 1) / page * page;
}

void* Resolve(UMockdevIoctlClient* c, size_t len)
{
    // Maps len bytes of the client's ioctl argument into this process; a null result is answered
    // with EFAULT by every caller.
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(c);
    UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, len, nullptr);
    return d ? d->data : nullptr;
}

void Complete(UMockdevIoctlClient* c, int err)
{
    // The client sees -1 with errno err, or 0 on success.
    umockdev_ioctl_client_complete(c, err ? -1 : 0, err);
}

} // namespace

struct CVideoSim::Impl {
    // Shared between the caller's thread, umockdev's handler thread and the
    // clock thread: everything below is guarded by m_lock.
    mutable std::mutex m_lock;
    mutable std::condition_variable m_cv;
    VideoSimOptions m_opt;
    CamSequence m_frames;
    bool m_bPlugged = false;
    // Bumped by each Plug; each handler closure carries the value current when it was made, so
    // requests reaching the handler of an earlier plug are refused.
    int m_gen = 0;
    bool m_bStreaming = false;
    bool m_bStalled = false;
    // One-shot: only the next delivered frame reports a wrong index.
    bool m_bBadIndex = false;
    // Buffers granted by the last REQBUFS; QUERYBUF and QBUF reject indexes at or above it.
    int m_nBuffers = 0;
    std::deque<int> m_queued;  // buffer indexes the program queued, in order
    // Frames handed out so far. It is used as each frame's sequence number and is recorded with
    // every control set.
    uint64_t m_delivered = 0;
    // m_emptyDequeues counts held DQBUFs that gave up with EAGAIN; EINVAL answers are not counted.
    uint64_t m_ioctls = 0, m_emptyDequeues = 0;
    uint64_t m_seqPos = 0;  // position in m_frames
    int m_streamStarts = 0;
    // Earliest time the next frame may be dequeued; it moves one period per frame.
    Clock::time_point m_due;
    std::vector<ControlSet> m_sets;
    // A held DQBUF: the client is referenced until completed, buf points into its resolved
    // argument, and giveUp is when it is answered with EAGAIN.
    struct Held {
        UMockdevIoctlClient* client;
        v4l2_buffer* buf;
        Clock::time_point giveUp;
    };
    std::deque<Held> m_held;
    bool m_bQuit = false;

    // Set by Plug before the handler exists; constant while plugged.
    int m_fd = -1;  // our handle of the node's backing file
    // Buffer i lives at offset i * m_stride in the node's file; m_stride is m_frameBytes rounded
    // up to a page.
    size_t m_frameBytes = 0, m_stride = 0;
    std::string m_devnode, m_file;
    // Parent first: USB device, interface, video node.
    std::vector<std::string> m_sysPaths;
    UMockdevIoctlBase* m_handler = nullptr;
    std::thread m_clock;
    std::weak_ptr<Impl> m_self;

    // Holds a shared_ptr so the Impl lives as long as the signal connection, even past the
    // CVideoSim; the destroy notify given in Plug deletes it.
    struct Closure {
        std::shared_ptr<Impl> impl;
        int gen;
    };
    static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* c, gpointer p)
    {
        auto* cl = static_cast<Closure*>(p);
        // Returning TRUE tells umockdev the request is taken care of, even when it is completed
        // later.
        return cl->impl->HandleIoctl(c, cl->gen);
    }

    gboolean HandleIoctl(UMockdevIoctlClient* c, int gen);
    // Under m_lock. Each group answers kNotMine for a request of another.
    static constexpr int kNotMine = -1;
    int Answer(unsigned long req, UMockdevIoctlClient* c, bool* pHeld);
    int AnswerSetUp(unsigned long req, UMockdevIoctlClient* c);
    int AnswerControl(unsigned long req, UMockdevIoctlClient* c);
    int AnswerBuffers(unsigned long req, UMockdevIoctlClient* c, bool* pHeld);
    int DequeueNow(v4l2_buffer* b);
    void RunClock();
    void FailHeld(int err);
    std::string Tree(int slot);
};

gboolean CVideoSim::Impl::HandleIoctl(UMockdevIoctlClient* c, int gen)
{
    unsigned long req = umockdev_ioctl_client_get_request(c);
    std::unique_lock<std::mutex> lk(m_lock);
    // A request after Unplug, or one from an earlier plug's handler, is answered ENODEV as by a
    // vanished device.
    if (!m_bPlugged || gen != m_gen) {
        lk.unlock();
        Complete(c, ENODEV);
        return TRUE;
    }
    ++m_ioctls;
    bool held = false;
    int err = Answer(req, c, &held);
    // Completion happens outside m_lock.
    lk.unlock();
    // A held DQBUF is completed later by RunClock or FailHeld.
    if (!held)
        Complete(c, err);
    return TRUE;
}

// Under m_lock. Fills the caller's structure and returns the errno to answer
// with (0: success); *pHeld when the request is kept for the clock thread.
int CVideoSim::Impl::Answer(unsigned long req, UMockdevIoctlClient* c, bool* pHeld)
{
    int err = AnswerSetUp(req, c);
    if (err == kNotMine)
        err = AnswerControl(req, c);
    if (err == kNotMine)
        err = AnswerBuffers(req, c, pHeld);
    // A request no group knows gets EINVAL when its type is 'V' and ENOTTY otherwise.
    if (err == kNotMine)
        err = _IOC_TYPE(req) == 'V' ? EINVAL : ENOTTY;
    return err;
}

// Capabilities, crop, format and frame rate.
int CVideoSim::Impl::AnswerSetUp(unsigned long req, UMockdevIoctlClient* c)
{
    const int w = m_opt.width, h = m_opt.height;
    switch (req) {
    case VIDIOC_QUERYCAP: {
        auto* p = (v4l2_capability*)Resolve(c, sizeof(v4l2_capability));
        if (!p)
            return EFAULT;
        memset(p, 0, sizeof *p);
        snprintf((char*)p->driver, sizeof p->driver, "ztsimcam");
        snprintf((char*)p->card, sizeof p->card, "%s", m_opt.productName.c_str());
        snprintf((char*)p->bus_info, sizeof p->bus_info, "usb-0000:00:14.0-1");
        p->version = 0x050a00;
        p->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        // capabilities is device_caps plus V4L2_CAP_DEVICE_CAPS, the flag that makes device_caps
        // meaningful.
        p->capabilities = p->device_caps | V4L2_CAP_DEVICE_CAPS;
        return 0;
    }
    case VIDIOC_CROPCAP: {
        auto* p = (v4l2_cropcap*)Resolve(c, sizeof(v4l2_cropcap));
        if (!p)
            return EFAULT;
        p->bounds = p->defrect = {0, 0, (uint32_t)w, (uint32_t)h};
        p->pixelaspect = {1, 1};
        return 0;
    }
    // Accepted and ignored: the crop is always the whole frame.
    case VIDIOC_S_CROP:
        return 0;
    case VIDIOC_S_FMT:
    case VIDIOC_G_FMT:
    case VIDIOC_TRY_FMT: {
        auto* p = (v4l2_format*)Resolve(c, sizeof(v4l2_format));
        if (!p)
            return EFAULT;
        // Only capture is supported. bytesperline is always width * 2 (640 for 320), whatever
        // pixelFormat says.
        if (p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return EINVAL;
        // One format only: the driver answers with it, whatever was asked.
        memset(&p->fmt.pix, 0, sizeof p->fmt.pix);
        p->fmt.pix.width = w;
        p->fmt.pix.height = h;
        p->fmt.pix.pixelformat = m_opt.pixelFormat;
        p->fmt.pix.field = V4L2_FIELD_NONE;
        p->fmt.pix.bytesperline = w * 2;
        p->fmt.pix.sizeimage = (uint32_t)m_frameBytes;
        p->fmt.pix.colorspace = V4L2_COLORSPACE_SRGB;
        return 0;
    }
    case VIDIOC_S_PARM:
    case VIDIOC_G_PARM: {
        auto* p = (v4l2_streamparm*)Resolve(c, sizeof(v4l2_streamparm));
        if (!p)
            return EFAULT;
        // Any requested rate is ignored; the interval is always 1/fps, and Plug keeps fps at least
        // 1.
        memset(&p->parm, 0, sizeof p->parm);
        p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
        p->parm.capture.timeperframe = {1, (uint32_t)m_opt.fps};
        return 0;
    }
    default:
        return kNotMine;
    }
}

int CVideoSim::Impl::AnswerControl(unsigned long req, UMockdevIoctlClient* c)
{
    switch (req) {
    case VIDIOC_QUERYCTRL: {
        auto* p = (v4l2_queryctrl*)Resolve(c, sizeof(v4l2_queryctrl));
        if (!p)
            return EFAULT;
        // Only an exact id match is answered; any other id gets EINVAL.
        for (const VideoControl& k : m_opt.controls) {
            if (k.id != p->id)
                continue;
            memset(p, 0, sizeof *p);
            p->id = k.id;
            p->type = V4L2_CTRL_TYPE_INTEGER;
            snprintf((char*)p->name, sizeof p->name, "control %x", k.id);
            p->minimum = k.min;
            p->maximum = k.max;
            p->step = 1;
            p->default_value = k.def;
            return 0;
        }
        return EINVAL;
    }
    case VIDIOC_S_CTRL: {
        auto* p = (v4l2_control*)Resolve(c, sizeof(v4l2_control));
        if (!p)
            return EFAULT;
        for (const VideoControl& k : m_opt.controls) {
            if (k.id != p->id)
                continue;
            // Out-of-range values are refused with ERANGE, not clamped. An accepted set records
            // m_delivered, so a test can tell which frame it came before.
            if (p->value < k.min || p->value > k.max)
                return ERANGE;
            m_sets.push_back({k.id, p->value, m_delivered});
            m_cv.notify_all();
            return 0;
        }
        return EINVAL;
    }
    default:
        return kNotMine;
    }
}

// Buffers, queueing and streaming; a DQBUF without a frame due is held.
int CVideoSim::Impl::AnswerBuffers(unsigned long req, UMockdevIoctlClient* c, bool* pHeld)
{
    switch (req) {
    case VIDIOC_REQBUFS: {
        auto* p = (v4l2_requestbuffers*)Resolve(c, sizeof(v4l2_requestbuffers));
        if (!p)
            return EFAULT;
        // Only memory-mapped capture buffers are offered.
        if (p->memory != V4L2_MEMORY_MMAP || p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return EINVAL;
        // Buffers cannot be reallocated while streaming.
        if (m_bStreaming)
            return EBUSY;
        m_queued.clear();
        // A count of 0 frees the buffers; any other count is replaced by m_opt.buffers, e.g.
        // asking for 2 with buffers = 4 grants 4.
        m_nBuffers = p->count == 0 ? 0 : m_opt.buffers;
        p->count = m_nBuffers;
        return 0;
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF: {
        auto* p = (v4l2_buffer*)Resolve(c, sizeof(v4l2_buffer));
        if (!p)
            return EFAULT;
        if (p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || p->index >= (uint32_t)m_nBuffers)
            return EINVAL;
        bool queued = std::find(m_queued.begin(), m_queued.end(), (int)p->index) != m_queued.end();
        if (req == VIDIOC_QBUF) {
            // Queueing a buffer that is already queued is refused.
            if (queued)
                return EINVAL;
            m_queued.push_back((int)p->index);
            p->flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_QUEUED;
            m_cv.notify_all();
            return 0;
        }
        p->memory = V4L2_MEMORY_MMAP;
        // length is the frame size, but the offsets are spaced by the page-rounded stride.
        p->length = (uint32_t)m_frameBytes;
        // Page-aligned: mmap of the node refuses any other offset.
        p->m.offset = (uint32_t)(p->index * m_stride);
        p->flags = V4L2_BUF_FLAG_MAPPED | (queued ? V4L2_BUF_FLAG_QUEUED : 0);
        return 0;
    }
    case VIDIOC_DQBUF: {
        auto* p = (v4l2_buffer*)Resolve(c, sizeof(v4l2_buffer));
        if (!p)
            return EFAULT;
        if (!m_bStreaming)
            return EINVAL;
        auto now = Clock::now();
        // Answered at once only when a buffer is queued, the camera is not stalled and a frame is
        // due; otherwise the request is held.
        if (!m_bStalled && !m_queued.empty() && now >= m_due)
            return DequeueNow(p);
        g_object_ref(c);
        // Gives up after one period plus the slack: at 90 fps that is 11111 µs + 3 ms. std::max
        // keeps fps 0 from dividing by zero.
        m_held.push_back({c, p, now + std::chrono::microseconds(1000000 / std::max(m_opt.fps, 1)) + kHoldSlack});
        m_cv.notify_all();
        *pHeld = true;
        return 0;
    }
    case VIDIOC_STREAMON:
        if (m_nBuffers == 0)
            return EINVAL;
        // A second STREAMON changes nothing. The first frame is due one period after the start.
        if (!m_bStreaming) {
            m_bStreaming = true;
            ++m_streamStarts;
            m_due = Clock::now() + std::chrono::microseconds(1000000 / m_opt.fps);
            m_cv.notify_all();
        }
        return 0;
    case VIDIOC_STREAMOFF:
        // Queued buffers are dropped; held DQBUFs are answered EINVAL on the clock thread's next
        // pass.
        m_bStreaming = false;
        m_queued.clear();
        m_cv.notify_all();
        return 0;
    default:
        return kNotMine;
    }
}

// Under m_lock: the oldest queued buffer gets the next frame.
int CVideoSim::Impl::DequeueNow(v4l2_buffer* b)
{
    // Callers only come here with m_queued non-empty.
    int index = m_queued.front();
    m_queued.pop_front();
    // With an empty sequence the buffer keeps its old contents.
    const std::vector<uint8_t>* f = m_frames.Frame(m_seqPos);
    if (f) {
        // A larger frame is cut to the buffer; a shorter one leaves the rest of the slot as it
        // was.
        size_t n = std::min(f->size(), m_frameBytes);
        // The frame goes into the buffer's slot of the node file, which the program's mapping
        // reads.
        if (pwrite(m_fd, f->data(), n, (off_t)(index * m_stride)) != (ssize_t)n)
            perror("boardsim: camera frame write");
    }
    memset(b, 0, sizeof *b);
    b->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b->memory = V4L2_MEMORY_MMAP;
    b->index = (uint32_t)index;
    if (m_bBadIndex) {
        // The buffer stays ours: as a driver that got its books wrong.
        b->index = (uint32_t)(m_nBuffers + 3);
        m_bBadIndex = false;
    }
    b->bytesused = b->length = (uint32_t)m_frameBytes;
    // The offset stays that of the real buffer even when the reported index is wrong.
    b->m.offset = (uint32_t)(index * m_stride);
    b->field = V4L2_FIELD_NONE;
    b->flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_DONE | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
    b->sequence = (uint32_t)m_delivered;
    // The timestamp comes from steady_clock in microseconds, split into seconds and microseconds.
    auto since = std::chrono::duration_cast<std::chrono::microseconds>(
                     Clock::now().time_since_epoch()).count();
    b->timestamp.tv_sec = since / 1000000;
    b->timestamp.tv_usec = since % 1000000;
    ++m_delivered;
    ++m_seqPos;
    const auto period = std::chrono::microseconds(1000000 / m_opt.fps);
    auto now = Clock::now();
    // A reader that fell behind gets the next frame one period from now,
    // not a burst of the frames it missed.
    m_due = m_due + period < now ? now + period : m_due + period;
    m_cv.notify_all();
    return 0;
}

// Completes held DQBUFs: with a frame when one is due, else with EAGAIN once
// held for a period and a little more. The handler thread serves every mocked node and must
// never sleep, hence this thread.
void CVideoSim::Impl::RunClock()
{
    // Only the oldest held request is served, so held DQBUFs complete in arrival order.
    std::unique_lock<std::mutex> lk(m_lock);
    while (!m_bQuit) {
        if (m_held.empty()) {
            m_cv.wait(lk);
            continue;
        }
        auto now = Clock::now();
        Held h = m_held.front();
        bool canDeliver = m_bStreaming && !m_bStalled && !m_queued.empty();
        int err;
        if (canDeliver && now >= m_due) {
            err = DequeueNow(h.buf);
        } else if (now >= h.giveUp || !m_bStreaming) {
            // After STREAMOFF or while not streaming the answer is EINVAL; only EAGAIN counts as
            // an empty dequeue.
            err = m_bStreaming ? EAGAIN : EINVAL;
            m_emptyDequeues += err == EAGAIN;
        } else {
            // Sleeps until the frame is due or the request gives up, whichever is first; QBUF,
            // STREAMON, SetStalled and new held requests wake it early.
            auto until = canDeliver ? std::min(m_due, h.giveUp) : h.giveUp;
            m_cv.wait_until(lk, until);
            continue;
        }
        m_held.pop_front();
        // m_lock is released while completing, so HandleIoctl is not blocked meanwhile.
        lk.unlock();
        Complete(h.client, err);
        g_object_unref(h.client);
        lk.lock();
    }
}

// Under m_lock.
void CVideoSim::Impl::FailHeld(int err)
{
    // Completes each held request with err and drops the reference taken when it was held.
    for (Held& h : m_held) {
        Complete(h.client, err);
        g_object_unref(h.client);
    }
    m_held.clear();
}

std::string CVideoSim::Impl::Tree(int slot)
{
    char usb[128], iface[160], node[32], ids[96];
    snprintf(usb, sizeof usb, "/devices/pci0000:00/0000:00:14.0/usb1/1-%d", slot);
    snprintf(iface, sizeof iface, "%s/1-%d:1.0", usb, slot);
    snprintf(node, sizeof node, "video%d", slot);
    snprintf(ids, sizeof ids, "A: idVendor=%04x\nA: idProduct=%04x\n", m_opt.vendor, m_opt.product);
    std::string video = std::string(iface) + "/video4linux/" + node;
    std::ostringstream t;
    t << "P: " << usb << "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n"
      << ids << "A: product=" << m_opt.productName << "\n\n"
      << "P: " << iface << "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n"
      << "A: bInterfaceNumber=00\nA: bInterfaceClass=0e\n\n"
      << "P: " << video << "\nE: SUBSYSTEM=video4linux\nE: DEVNAME=/dev/" << node << "\n"
      << "E: MAJOR=" << kVideoMajor << "\nE: MINOR=" << slot << "\n"
      << "A: dev=" << kVideoMajor << ":" << slot << "\n"
      << "A: name=" << m_opt.productName << "\n"
      << "L: device=../../../1-" << slot << ":1.0\n"
      // With contents the node is a regular file (without, a pseudo-terminal).
      << "N: " << node << "=00\n";
    m_sysPaths = {"/sys" + std::string(usb), "/sys" + std::string(iface), "/sys" + video};
    m_devnode = std::string("/dev/") + node;
    return t.str();
}

// ------------------------------------------------------------------ public

CVideoSim::CVideoSim() : m_p(std::make_shared<Impl>()) { m_p->m_self = m_p; }

// Unplug returns false at once when nothing was plugged.
CVideoSim::~CVideoSim() { Unplug(); }

bool CVideoSim::Plug(const CamSequence& frames, const VideoSimOptions& options)
{
    // The testbed exists before any state is set up.
    bed::Testbed();
    Impl& d = *m_p;
    {
        std::lock_guard<std::mutex> lk(d.m_lock);
        if (d.m_bPlugged)
            return false;
        d.m_opt = options;
        if (d.m_opt.controls.empty())
            d.m_opt.controls.assign(std::begin(kDefaultControls), std::end(kDefaultControls));
        // An fps below 1 becomes 90.
        if (d.m_opt.fps < 1)
            d.m_opt.fps = 90;
        d.m_frames = frames;
        // A 640x480 frame takes 614400 bytes, exactly 150 pages of 4096, so the stride equals the
        // frame size.
        d.m_frameBytes = (size_t)options.width * options.height * 2;
        d.m_stride = PageRound(d.m_frameBytes);
        d.m_bStreaming = d.m_bStalled = d.m_bBadIndex = false;
        d.m_nBuffers = 0;
        d.m_queued.clear();
        d.m_delivered = d.m_seqPos = 0;
        d.m_streamStarts = 0;
        d.m_sets.clear();
        d.m_bQuit = false;
        // A new generation: requests reaching the handler of an earlier plug now answer ENODEV.
        ++d.m_gen;
    }
    int slot = bed::NextSlot();
    std::string tree = d.Tree(slot);
    d.m_handler = umockdev_ioctl_base_new();
    // The closure keeps Impl alive for as long as the handler can call it.
    g_signal_connect_data(d.m_handler, "handle-ioctl", G_CALLBACK(Impl::OnIoctl),
                          new Impl::Closure{m_p, d.m_gen},
                          [](gpointer p, GClosure*) { delete (Impl::Closure*)p; }, (GConnectFlags)0);
    GError* err = nullptr;
    bed::Lock();
    bool attached = umockdev_testbed_attach_ioctl(bed::Testbed(), d.m_devnode.c_str(), d.m_handler, &err);
    bed::Unlock();
    // On failure the handler is released and m_bPlugged stays false, so the simulator can be
    // plugged again.
    if (!attached) {
        fprintf(stderr, "boardsim: camera attach ioctl: %s\n", err ? err->message : "?");
        if (err)
            g_error_free(err);
        g_object_unref(d.m_handler);
        d.m_handler = nullptr;
        return false;
    }
    {
        std::lock_guard<std::mutex> lk(d.m_lock);
        // Set before the clock starts and before the device appears, so the first ioctls are
        // answered rather than refused.
        d.m_bPlugged = true;
    }
    // The thread holds its own shared_ptr to Impl.
    d.m_clock = std::thread([p = m_p] { p->RunClock(); });
    if (!bed::Add(tree)) {
        // Unplug stops the clock and detaches the handler attached above.
        Unplug();
        return false;
    }
    // The node is a regular file holding every buffer: the program maps it.
    // Sized at once after the device appears; a program touching a page past
    // its end would get SIGBUS.
    d.m_file = bed::RootDir() + d.m_devnode;
    // Opened only after bed::Add, which creates the node file.
    d.m_fd = open(d.m_file.c_str(), O_RDWR | O_CLOEXEC);
    // The file is sized to at least one slot, even when buffers is 0.
    if (d.m_fd < 0 || ftruncate(d.m_fd, (off_t)(d.m_stride * std::max(options.buffers, 1))) != 0) {
        perror("boardsim: camera node file");
        Unplug();
        return false;
    }
    return true;
}

bool CVideoSim::Unplug()
{
    Impl& d = *m_p;
    {
        std::lock_guard<std::mutex> lk(d.m_lock);
        // Returns false only when neither plugged nor attached.
        if (!d.m_bPlugged && !d.m_handler)
            return false;
        // Quit is set and held requests are failed under the lock before the join, so the clock
        // thread leaves its loop.
        d.m_bPlugged = false;
        d.m_bStreaming = false;
        d.m_bQuit = true;
        d.FailHeld(ENODEV);
        d.m_cv.notify_all();
    }
    if (d.m_clock.joinable())
        d.m_clock.join();
    // Reversed to deepest first, as bed::Remove expects.
    std::vector<std::string> paths(d.m_sysPaths.rbegin(), d.m_sysPaths.rend());
    if (!paths.empty())
        bed::Remove(paths);
    if (d.m_handler) {
        bed::Lock();
        umockdev_testbed_detach_ioctl(bed::Testbed(), d.m_devnode.c_str(), nullptr);
        bed::Unlock();
        g_object_unref(d.m_handler);
        d.m_handler = nullptr;
    }
    {
        std::lock_guard<std::mutex> lk(d.m_lock);
        d.FailHeld(ENODEV);  // any that came in meanwhile
    }
    // The backing file is closed and deleted last.
    if (d.m_fd >= 0)
        close(d.m_fd);
    d.m_fd = -1;
    if (!d.m_file.empty())
        unlink(d.m_file.c_str());
    d.m_sysPaths.clear();
    return true;
}

// Playback restarts at the first frame; m_delivered is kept.
void CVideoSim::SetFrames(const CamSequence& frames)
{
    std::lock_guard<std::mutex> lk(m_p->m_lock);
    m_p->m_frames = frames;
    m_p->m_seqPos = 0;
}

void CVideoSim::SetStalled(bool bStalled)
{
    std::lock_guard<std::mutex> lk(m_p->m_lock);
    // The notify lets the clock re-check its held requests; while stalled they time out with
    // EAGAIN.
    m_p->m_bStalled = bStalled;
    m_p->m_cv.notify_all();
}

void CVideoSim::InjectBadIndex()
{
    std::lock_guard<std::mutex> lk(m_p->m_lock);
    // Only the next delivered frame reports an index past the granted buffers.
    m_p->m_bBadIndex = true;
}

// Read without the lock: Plug sets it and it only changes on the next Plug.
std::string CVideoSim::DevNode() const { return m_p->m_devnode; }

uint64_t CVideoSim::FramesDelivered() const
{
    std::lock_guard<std::mutex> lk(m_p->m_lock);
    return m_p->m_delivered;
}

uint64_t CVideoSim::IoctlsHandled() const
{
    std::lock_guard<std::mutex> lk(m_p->m_lock);
    return m_p->m_ioctls;
}

uint64_t CVideoSim::EmptyDequeues() const
{
    std::lock_guard<std::mutex> lk(m_p->m_lock);
    return m_p->m_emptyDequeues;
}

bool CVideoSim::WaitFrames(uint64_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lk(m_p->m_lock);
    // DequeueNow's notify wakes it; false on timeout.
    return m_p->m_cv.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_p->m_delivered >= count; });
}

bool CVideoSim::IsStreaming() const
{
    std::lock_guard<std::mutex> lk(m_p->m_lock);
    return m_p->m_bStreaming;
}

int CVideoSim::StreamStarts() const
{
    std::lock_guard<std::mutex> lk(m_p->m_lock);
    return m_p->m_streamStarts;
}

bool CVideoSim::WaitStreamStarts(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lk(m_p->m_lock);
    // STREAMON's notify wakes it; false on timeout.
    return m_p->m_cv.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_p->m_streamStarts >= count; });
}

std::vector<ControlSet> CVideoSim::Controls() const
{
    std::lock_guard<std::mutex> lk(m_p->m_lock);
    // A copy, in the order the sets were accepted.
    return m_p->m_sets;
}

} // namespace sim
} // namespace zt
