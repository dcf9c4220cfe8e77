/*
 * Captures video from a Video4Linux2 node into memory-mapped driver buffers and copies each whole
 * frame into one private YUYV buffer. Open checks the node, sets format, crop, frame rate and
 * control ranges, maps the buffers and starts streaming; any failure undoes what was already done.
 * WaitFrame polls the node and dequeues through Get. After a second with no frame it stops the
 * capture, and later calls reopen the same node with the same size and rate, at most once per
 * kReopenMs. ToRGB and ToGrey convert the last copied frame.
 */
#include "CameraV4L2.h"

#include "Common.h"

#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

// Indexed by control number; the order must match the CAMCTRL_ indices that SetControl and the
// getters take.
const uint32_t kControlIds[CAMCTRL_COUNT] = {
    V4L2_CID_BRIGHTNESS, V4L2_CID_CONTRAST, V4L2_CID_SATURATION, V4L2_CID_HUE,
    V4L2_CID_SHARPNESS,  V4L2_CID_GAIN,     V4L2_CID_EXPOSURE_ABSOLUTE,
};

// Reads the code byte by byte, lowest byte first, which is the order a format code spells its
// characters; an unprintable byte shows as '?'.
std::string FourCC(uint32_t f)
{
    std::string s;
    for (int i = 0; i < 4; ++i) {
        char c = (char)((f >> (8 * i)) & 0xFF);
        s += (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}

} // namespace

CameraV4L2::CameraV4L2()
    : m_bStreaming(false), m_pszPath(nullptr), m_iWidth(0), m_iHeight(0), m_iFps(0),
      m_iHalfWidth(0), m_pFrame(nullptr), m_fd(-1), m_pBuffers(nullptr), m_iBuffers(0),
      m_nFrameBytes(0), m_iGeneration(0), m_bQuiet(false), m_bSaidBadIndex(false)
{
    // Each range stays 0..0 until QueryControls fills it on a successful Open.
    for (int i = 0; i < CAMCTRL_COUNT; ++i)
        m_ctrl[i] = {kControlIds[i], 0, 0, 0};
}

CameraV4L2::~CameraV4L2()
{
    // StopCapturing frees the buffers and the node; Release frees the frame copy and the path.
    StopCapturing();
    Release();
}

void CameraV4L2::Say(bool toErr, const char* fmt, ...)
{
    if (m_bQuiet)
        return;
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    if (toErr) {
        fprintf(stderr, "%s\n", line);
        fflush(stderr);
    } else {
        ZTPrintLine("%s", line);
    }
}

void CameraV4L2::ErrnoLine(const char* what)
{
    // errno is saved first, because the formatting in Say could change it.
    int e = errno;
    Say(false, "%s error %d, %s", what, e, strerror(e));
}

int CameraV4L2::XIoctl(unsigned long request, void* arg)
{
    int r = -1;
    // Retries only calls interrupted by a signal, at most kMaxEintr times; any other result,
    // success or error, returns at once with errno intact.
    for (int i = 0; i < kMaxEintr; ++i) {
        r = ioctl(m_fd, request, arg);
        if (r != -1 || errno != EINTR)
            break;
    }
    return r;
}

// Frame buffer and path of an earlier Open; the mapped buffers and the node
// are StopCapturing's (or Open's failure path).
void CameraV4L2::Release()
{
    free(m_pFrame);
    m_pFrame = nullptr;
    free(m_pszPath);
    m_pszPath = nullptr;
}

bool CameraV4L2::Open(const char* path, int width, int height, int fps)
{
    // Ends any capture already running. A failed earlier attempt has already cleaned up, because
    // m_bStreaming is false then and StopCapturing would skip it.
    StopCapturing();
    m_lastFrame = std::chrono::steady_clock::now();
    m_bSaidBadIndex = false;
    // An odd width is refused because each YUYV pair of pixels shares one U and V sample; 320
    // gives m_iHalfWidth 160.
    if (!path || width <= 0 || height <= 0 || width % 2 || fps <= 0) {
        Say(true, "camera: cannot capture %dx%d at %d frames/s from %s", width, height, fps,
            path ? path : "(no path)");
        return false;
    }
    m_iWidth = width;
    m_iHeight = height;
    m_iFps = fps;
    m_iHalfWidth = width / 2;
    Release();
    m_pszPath = strdup(path);
    // Two bytes a pixel: 320 x 240 gives 153600 bytes.
    m_nFrameBytes = (size_t)width * height * 2;
    m_pFrame = (unsigned char*)calloc(m_nFrameBytes, 1);
    bool ok = m_pszPath && m_pFrame && OpenNode() && InitDevice() && StartCapturing();
    if (ok) {
        m_bStreaming = true;
        m_lastFrame = std::chrono::steady_clock::now();
        m_strLastPath = path;
        ++m_iGeneration;
        return true;
    }
    // Undone here rather than in StopCapturing, which returns early because m_bStreaming was never
    // set. Slots still marked MAP_FAILED were never mapped and are skipped.
    if (m_pBuffers) {
        for (int i = 0; i < m_iBuffers; ++i)
            if (m_pBuffers[i].start != MAP_FAILED)
                munmap(m_pBuffers[i].start, m_pBuffers[i].length);
        free(m_pBuffers);
        m_pBuffers = nullptr;
    }
    m_iBuffers = 0;
    if (m_fd != -1)
        close(m_fd);
    m_fd = -1;
    Release();
    return false;
}

bool CameraV4L2::OpenNode()
{
    struct stat st;
    if (stat(m_pszPath, &st) == -1) {
        int e = errno;
        Say(true, "Cannot identify '%s' :%d, %s", m_pszPath, e, strerror(e));
        return false;
    }
    if (!S_ISCHR(st.st_mode)) {
        Say(true, "%s is no device", m_pszPath);
        return false;
    }
    // Non-blocking, so a dequeue with no frame ready fails at once; WaitFrame relies on poll to
    // wait instead.
    m_fd = open(m_pszPath, O_RDWR | O_NONBLOCK | O_CLOEXEC, 0);
    if (m_fd == -1) {
        int e = errno;
        Say(true, "Cannot open '%s' :%d, %s", m_pszPath, e, strerror(e));
        return false;
    }
    return true;
}

bool CameraV4L2::InitDevice()
{
    struct v4l2_capability cap;
    memset(&cap, 0, sizeof cap);
    if (XIoctl(VIDIOC_QUERYCAP, &cap) == -1) {
        if (errno == EINVAL)
            Say(true, "%s is no V4L2 device", m_pszPath);
        else
            ErrnoLine("VIDIOC_QUERYCAP");
        return false;
    }
    if (!(cap.capabilities & V4L2_CAP_VIDEO_CAPTURE)) {
        Say(true, "%s is no video capture device", m_pszPath);
        return false;
    }
    if (!(cap.capabilities & V4L2_CAP_STREAMING)) {
        Say(true, "%s does not support streaming i/o", m_pszPath);
        return false;
    }

    struct v4l2_cropcap cropcap;
    memset(&cropcap, 0, sizeof cropcap);
    cropcap.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The crop is reset to the driver's default rectangle. Cameras that cannot crop fail
    // VIDIOC_CROPCAP and skip this.
    if (XIoctl(VIDIOC_CROPCAP, &cropcap) == 0) {
        struct v4l2_crop crop;
        memset(&crop, 0, sizeof crop);
        crop.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        crop.c = cropcap.defrect;
        XIoctl(VIDIOC_S_CROP, &crop);  // cameras that cannot crop are fine
    }

    struct v4l2_format fmt;
    memset(&fmt, 0, sizeof fmt);
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = m_iWidth;
    fmt.fmt.pix.height = m_iHeight;
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
    fmt.fmt.pix.field = V4L2_FIELD_INTERLACED;
    if (XIoctl(VIDIOC_S_FMT, &fmt) == -1) {
        ErrnoLine("VIDIOC_S_FMT");
        return false;
    }
    if (!CheckFormat(&fmt))
        return false;

    struct v4l2_streamparm parm;
    memset(&parm, 0, sizeof parm);
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parm.parm.capture.timeperframe.numerator = 1;
    parm.parm.capture.timeperframe.denominator = m_iFps;
    if (XIoctl(VIDIOC_S_PARM, &parm) == -1) {
        ErrnoLine("VIDIOC_S_PARM");
        return false;
    }

    QueryControls();
    return InitMmap();
}

// A control the driver does not know gets the range 0..0: setting it to
// anything but 0 then fails without asking the driver.
void CameraV4L2::QueryControls()
{
    for (int i = 0; i < CAMCTRL_COUNT; ++i) {
        struct v4l2_queryctrl q;
        memset(&q, 0, sizeof q);
        q.id = m_ctrl[i].id;
        if (XIoctl(VIDIOC_QUERYCTRL, &q) == 0) {
            m_ctrl[i].max = q.maximum;
            m_ctrl[i].min = q.minimum;
            m_ctrl[i].def = q.default_value;
        } else {
            // The line names the control by its index.
            Say(false, "%d%s", i, errno == EINVAL ? " is not supported" : " error");
            m_ctrl[i].max = m_ctrl[i].min = m_ctrl[i].def = 0;
        }
    }
}

// A driver may grant another size or format than asked for; frames are
// copied and converted as the requested format, so anything else is refused
// rather than read past the frame buffer or shown as garbage.
bool CameraV4L2::CheckFormat(const void* p)
{
    const struct v4l2_format& fmt = *(const struct v4l2_format*)p;
    const struct v4l2_pix_format& pix = fmt.fmt.pix;
    // A stride of 0 counts as packed rows; for width 320 the stride must be 640.
    bool sameStride = pix.bytesperline == 0 || pix.bytesperline == (uint32_t)m_iWidth * 2;
    if ((int)pix.width == m_iWidth && (int)pix.height == m_iHeight &&
        pix.pixelformat == V4L2_PIX_FMT_YUYV && sameStride)
        return true;
    Say(true, "%s grants %ux%u %s (%u bytes a row), not %dx%d YUYV: camera refused", m_pszPath,
        pix.width, pix.height, FourCC(pix.pixelformat).c_str(), pix.bytesperline, m_iWidth,
        m_iHeight);
    return false;
}

bool CameraV4L2::InitMmap()
{
    struct v4l2_requestbuffers req;
    memset(&req, 0, sizeof req);
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (XIoctl(VIDIOC_REQBUFS, &req) == -1) {
        if (errno == EINVAL)
            Say(true, "%s does not support memory mapping", m_pszPath);
        else
            ErrnoLine("VIDIOC_REQBUFS");
        return false;
    }
    // Fewer than two buffers cannot keep one with the driver while the other is being read.
    if (req.count < 2) {
        Say(true, "Insufficient buffer memory on %s", m_pszPath);
        return false;
    }
    // More buffers than asked for are taken as granted but never more than
    // a sane number: the count comes from the driver.
    int count = (int)std::min<uint32_t>(req.count, 32);
    m_pBuffers = (Buffer*)calloc(count, sizeof(Buffer));
    if (!m_pBuffers) {
        Say(true, "Out of memory");
        return false;
    }
    // Every slot is marked unmapped before any mmap, so the cleanup in Open can tell mapped
    // buffers from unmapped ones when a later buffer fails.
    for (int i = 0; i < count; ++i)
        m_pBuffers[i].start = MAP_FAILED;
    m_iBuffers = count;
    for (int i = 0; i < count; ++i) {
        struct v4l2_buffer buf;
        memset(&buf, 0, sizeof buf);
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (XIoctl(VIDIOC_QUERYBUF, &buf) == -1) {
            ErrnoLine("VIDIOC_QUERYBUF");
            return false;
        }
        // Get always copies m_nFrameBytes, so a shorter buffer would be read past its end.
        if (buf.length < m_nFrameBytes) {
            Say(true, "%s: buffer %d holds %u bytes, less than a frame of %zu", m_pszPath, i,
                buf.length, m_nFrameBytes);
            return false;
        }
        m_pBuffers[i].length = buf.length;
        m_pBuffers[i].start =
            mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buf.m.offset);
        if (m_pBuffers[i].start == MAP_FAILED) {
            ErrnoLine("mmap");
            return false;
        }
    }
    return true;
}

bool CameraV4L2::StartCapturing()
{
    // Every mapped buffer is handed to the driver before streaming starts, so the driver has all
    // of them to fill.
    for (int i = 0; i < m_iBuffers; ++i) {
        struct v4l2_buffer buf;
        memset(&buf, 0, sizeof buf);
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (XIoctl(VIDIOC_QBUF, &buf) == -1) {
            ErrnoLine("VIDIOC_QBUF");
            return false;
        }
    }
    enum v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (XIoctl(VIDIOC_STREAMON, &type) == -1) {
        ErrnoLine("VIDIOC_STREAMON");
        return false;
    }
    return true;
}

unsigned char* CameraV4L2::Get()
{
    struct v4l2_buffer buf;
    memset(&buf, 0, sizeof buf);
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    // Fails with EAGAIN on this non-blocking node when no frame is ready.
    if (XIoctl(VIDIOC_DQBUF, &buf) == -1)
        return nullptr;
    if (buf.index >= (unsigned)m_iBuffers) {
        // Nothing of ours to copy or give back: a missing frame.
        if (!m_bSaidBadIndex)
            Say(false, "[Server]camera %s returned buffer %u of %d: frame dropped", m_pszPath,
                buf.index, m_iBuffers);
        m_bSaidBadIndex = true;
        return nullptr;
    }
    // A frame shorter than the format (a transfer error) is dropped rather
    // than shown with the rest of the previous one.
    bool whole = buf.bytesused == 0 || buf.bytesused >= m_nFrameBytes;
    if (whole)
        memcpy(m_pFrame, m_pBuffers[buf.index].start, m_nFrameBytes);
    // A buffer that cannot be queued again returns null even when the frame was copied.
    if (XIoctl(VIDIOC_QBUF, &buf) == -1)
        return nullptr;
    return whole ? m_pFrame : nullptr;
}

bool CameraV4L2::WaitFrame(int selectUs, int totalMs)
{
    // A stopped capture is reopened here first. Reopen waits at most totalMs when the retry time
    // is still ahead.
    if (!m_bStreaming && !Reopen(totalMs))
        return false;
    // Times are read from the clock: a node whose poll returns at once, or
    // a dequeue that waits, must not make a second of silence longer.
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        struct pollfd pfd = {m_fd, POLLIN, 0};
        // The poll timeout is in milliseconds: 20000 us gives 20 ms. Anything under 1000 us gives
        // 0, and the 1 ms sleep below keeps that case from spinning.
        int r = poll(&pfd, 1, selectUs / 1000);
        if (r > 0 && Get()) {
            m_lastFrame = std::chrono::steady_clock::now();
            return true;
        }
        usleep(1000);
        auto now = std::chrono::steady_clock::now();
        // Measured from the last frame or the last open, not from this call, so short calls still
        // add up to the one-second limit.
        if (now - m_lastFrame > std::chrono::microseconds(kLostLimitUs)) {
            Say(false, "[Server]camera %s sent no frame for a second: capture stopped",
                m_pszPath);
            StopCapturing();
            // The next WaitFrame calls Reopen, which waits until this time.
            m_nextReopen = now + std::chrono::milliseconds(kReopenMs);
            return false;
        }
        if (now - start > std::chrono::milliseconds(totalMs))
            return false;
    }
}

// Opens the node of a stopped capture again once its time has come; until
// then waits (at most totalMs) as a wait for a frame would.
bool CameraV4L2::Reopen(int totalMs)
{
    if (m_strLastPath.empty())
        return false;
    auto now = std::chrono::steady_clock::now();
    if (now < m_nextReopen) {
        auto left = m_nextReopen - now;
        auto budget = std::chrono::milliseconds(totalMs);
        std::this_thread::sleep_for(left < budget ? left : budget);
        if (std::chrono::steady_clock::now() < m_nextReopen)
            return false;
    }
    // The path is copied first, because a successful Open assigns m_strLastPath from the pointer
    // it is given.
    std::string path = m_strLastPath;
    int width = m_iWidth, height = m_iHeight, fps = m_iFps;
    bool ok = Open(path.c_str(), width, height, fps);
    if (ok) {
        m_bQuiet = false;
        Say(false, "[Server]camera %s is back", path.c_str());
        return true;
    }
    if (!m_bQuiet)
        Say(false, "[Server]camera %s cannot be opened: trying again every second",
            path.c_str());
    m_bQuiet = true;
    // These are restored so the next attempt reuses the same node, size and rate. m_bQuiet hides
    // the per-attempt errors until Open succeeds again.
    m_strLastPath = path;
    m_iWidth = width;
    m_iHeight = height;
    m_iFps = fps;
    m_nextReopen = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReopenMs);
    return false;
}

void CameraV4L2::StopCapturing()
{
    // Only a started capture holds mapped buffers and a descriptor; Open's failure path frees a
    // partial setup itself.
    if (!m_bStreaming)
        return;
    m_bStreaming = false;
    enum v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (XIoctl(VIDIOC_STREAMOFF, &type) == -1)
        ErrnoLine("VIDIOC_STREAMOFF");
    for (int i = 0; i < m_iBuffers; ++i) {
        // After the first failed unmap the rest are left mapped, and the array is freed anyway.
        if (munmap(m_pBuffers[i].start, m_pBuffers[i].length) == -1) {
            ErrnoLine("munmap");
            break;
        }
    }
    free(m_pBuffers);
    m_pBuffers = nullptr;
    m_iBuffers = 0;
    if (m_fd != -1 && close(m_fd) == -1)
        ErrnoLine("close");
    m_fd = -1;
}

void CameraV4L2::ToRGB(unsigned char* dst)
{
    if (m_pFrame)
        ZTYuyvToRGB(m_pFrame, m_iWidth, m_iHeight, dst);
}

void CameraV4L2::ToGrey(unsigned char* dst)
{
    if (m_pFrame)
        ZTYuyvToGrey(m_pFrame, m_iWidth, m_iHeight, dst);
}

bool CameraV4L2::SetControl(int index, int value)
{
    if (index < 0 || index >= CAMCTRL_COUNT)
        return false;
    // The range comes from QueryControls. For a control the driver lacks it is 0..0, so only 0
    // passes, and that then fails at the driver.
    if (value < m_ctrl[index].min || value > m_ctrl[index].max)
        return false;
    // Checked after the range, so values can be validated before the node is open.
    if (m_fd == -1)
        return false;
    struct v4l2_control c;
    memset(&c, 0, sizeof c);
    c.id = m_ctrl[index].id;
    c.value = value;
    if (XIoctl(VIDIOC_S_CTRL, &c) == -1) {
        Say(true, "%derror setting", index);
        return false;
    }
    return true;
}

int CameraV4L2::GetControlMin(int index)
{
    // -1 for an index out of range; a real minimum can also be -1.
    return index < 0 || index >= CAMCTRL_COUNT ? -1 : m_ctrl[index].min;
}

int CameraV4L2::GetControlMax(int index)
{
    return index < 0 || index >= CAMCTRL_COUNT ? -1 : m_ctrl[index].max;
}

int CameraV4L2::GetControlDefault(int index)
{
    return index < 0 || index >= CAMCTRL_COUNT ? -1 : m_ctrl[index].def;
}
