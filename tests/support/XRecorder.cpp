/*
 * Records pointer device events from every X client through the RECORD extension and hands them to
 * test threads. The constructor opens a control and a data connection, creates a context for
 * presses through motions and enables it asynchronously. Run then pumps replies on a background
 * thread, and OnData turns each intercepted event into an XRecEvent under m_mutex. The wait
 * helpers block on m_cond, which both new events and every Run cycle signal. The destructor stops
 * that thread before it disables the context and closes both connections.
 */
#include "XRecorder.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

#include <chrono>
#include <cstdio>
#include <poll.h>

namespace zt {

namespace {

const char* TypeName(int type)
{
    switch (type) {
    case ButtonPress: return "press";
    case ButtonRelease: return "release";
    case MotionNotify: return "motion";
    default: return "event";
    }
}

Display* Open(const std::string& display)
{
    // An empty name passes nullptr, so Xlib falls back to $DISPLAY.
    return XOpenDisplay(display.empty() ? nullptr : display.c_str());
}

} // namespace

std::string Describe(const XRecEvent& e)
{
    char buf[80];
    if (e.type == MotionNotify)
        snprintf(buf, sizeof buf, "motion (%d,%d)", e.x, e.y);
    else
        snprintf(buf, sizeof buf, "%s %d (%d,%d)", TypeName(e.type), e.button, e.x, e.y);
    return buf;
}

std::string Describe(const std::vector<XRecEvent>& events)
{
    std::string s;
    for (const XRecEvent& e : events) {
        if (!s.empty())
            s += ", ";
        s += Describe(e);
    }
    // An empty list reads "(none)", so an assertion message never shows a blank.
    return s.empty() ? "(none)" : s;
}

std::vector<std::string> DescribeEach(const std::vector<XRecEvent>& events)
{
    std::vector<std::string> out;
    for (const XRecEvent& e : events)
        out.push_back(Describe(e));
    return out;
}

XRecorder::XRecorder(const std::string& display)
{
    // Two connections: the context is controlled on one, its data arrives on
    // the other (a connection that enabled a context receives nothing else).
    m_pCtrl = Open(display);
    m_pData = Open(display);
    int major = 0, minor = 0;
    // Any failure from here on returns with m_bOk false and no thread started; the destructor
    // still frees whatever was opened.
    if (!m_pCtrl || !m_pData || !XRecordQueryVersion(m_pCtrl, &major, &minor))
        return;
    XRecordRange* range = XRecordAllocRange();
    if (!range)
        return;
    // Device events ButtonPress through MotionNotify: presses, releases and motions, but no key
    // events.
    range->device_events.first = ButtonPress;
    range->device_events.last = MotionNotify;
    XRecordClientSpec clients = XRecordAllClients;
    m_context = XRecordCreateContext(m_pCtrl, 0, &clients, 1, &range, 1);
    XFree(range);
    if (!m_context)
        return;
    // The round trip makes sure the server has created the context before the data connection
    // enables it.
    XSync(m_pCtrl, False);
    if (!XRecordEnableContextAsync(m_pData, m_context, (XRecordInterceptProc)&XRecorder::OnData,
                                   (XPointer)this))
        return;
    m_bOk = true;
    m_thread = std::thread(&XRecorder::Run, this);
}

XRecorder::~XRecorder()
{
    // The thread is joined first because it uses both connections while it runs.
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_pCtrl && m_context) {
        XRecordDisableContext(m_pCtrl, m_context);
        XRecordFreeContext(m_pCtrl, m_context);
        XSync(m_pCtrl, False);
    }
    if (m_pData)
        XCloseDisplay(m_pData);
    if (m_pCtrl)
        XCloseDisplay(m_pCtrl);
}

// Both connections are used only by this thread while it runs. The server
// hands recorded data over only when it flushes its output, which a round
// trip on the control connection makes it do; hence the XSync every cycle.
void XRecorder::Run()
{
    struct pollfd pfd = {ConnectionNumber(m_pData), POLLIN, 0};
    while (!m_bStop) {
        XRecordProcessReplies(m_pData);
        XSync(m_pCtrl, False);
        poll(&pfd, 1, 10);
        XRecordProcessReplies(m_pData);
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nCycles;
        m_cond.notify_all();
    }
}

void XRecorder::OnData(char* closure, void* pData)
{
    XRecorder* self = (XRecorder*)closure;
    XRecordInterceptData* d = (XRecordInterceptData*)pData;
    // data_len counts 4-byte units, so a whole 32-byte xEvent needs at least 8.
    if (d->category == XRecordFromServer && d->data && d->data_len * 4 >= sizeof(xEvent)) {
        const xEvent* ev = (const xEvent*)d->data;
        XRecEvent e;
        // The top bit marks an event sent with SendEvent; masking it files such events under their
        // core type.
        e.type = ev->u.u.type & 0x7f;
        e.button = e.type == MotionNotify ? 0 : ev->u.u.detail;
        e.x = ev->u.keyButtonPointer.rootX;
        e.y = ev->u.keyButtonPointer.rootY;
        e.time = ev->u.keyButtonPointer.time;
        // Only the three recorded types are kept; any other intercepted data is dropped but still
        // freed below.
        if (e.type >= ButtonPress && e.type <= MotionNotify) {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_events.push_back(e);
            self->m_cond.notify_all();
        }
    }
    XRecordFreeData(d);
}

std::vector<XRecEvent> XRecorder::Events()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

std::vector<XRecEvent> XRecorder::Buttons()
{
    std::vector<XRecEvent> out;
    for (const XRecEvent& e : Events())
        if (e.type == ButtonPress || e.type == ButtonRelease)
            out.push_back(e);
    return out;
}

void XRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
}

bool XRecorder::WaitFor(const std::function<bool(const std::vector<XRecEvent>&)>& pred, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // pred runs with m_mutex held and is checked again on each event and each Run cycle, so it
    // must not call Events, Buttons or Clear.
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return pred(m_events); });
}

bool XRecorder::WaitForCount(size_t n, int timeoutMs)
{
    return WaitFor([n](const std::vector<XRecEvent>& ev) { return ev.size() >= n; }, timeoutMs);
}

bool XRecorder::WaitForButtons(size_t n, int timeoutMs)
{
    return WaitFor(
        [n](const std::vector<XRecEvent>& ev) {
            size_t b = 0;
            for (const XRecEvent& e : ev)
                b += e.type != MotionNotify;
            return b >= n;
        },
        timeoutMs);
}

bool XRecorder::Settle(int timeoutMs)
{
    // Without a running recording thread the cycle count never grows.
    if (!m_bOk)
        return false;
    // A cycle that began after this call has made a round trip after
    // everything processed before it, and a second one has read the data
    // that round trip flushed.
    std::unique_lock<std::mutex> lock(m_mutex);
    // Cycle m_nCycles + 1 may already have begun before this call, so + 2 is the first cycle
    // surely begun after it, and + 3 is the one that reads what that cycle's round trip flushed.
    unsigned long target = m_nCycles + 3;
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_nCycles >= target; });
}

PointerState QueryPointer(const std::string& display)
{
    PointerState st;
    Display* d = Open(display);
    if (!d)
        return st;
    XSync(d, False);
    Window root, child;
    int wx, wy;
    // ok is XQueryPointer's result, which is false when the pointer is on a screen other than this
    // root's; x and y are root coordinates.
    st.ok = XQueryPointer(d, DefaultRootWindow(d), &root, &child, &st.x, &st.y, &wx, &wy, &st.mask);
    XCloseDisplay(d);
    return st;
}

} // namespace zt
