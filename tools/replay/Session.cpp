/*
 * Runs one replay and collects what it produces. RunSession builds a CWatch, plugs the board,
 * starts the service and takes it through coming on line, playing, lingering and unplugging,
 * polling the watch between steps. CWatch gathers UDP words from the software port, X pointer
 * events from the RECORD stream, records from the dual-screen peer's thread and IPC advises into
 * one event list. Every event is stamped in milliseconds since t0, and CServerClock converts X
 * event times onto that clock. Only CPeerWatch has a thread of its own, and it hands its records
 * over under a mutex.
 */
#include "Session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "CompanionPeers.h"
#include "IpcWatch.h"
#include "LivePrinter.h"
#include "XRecorder.h"
#include "ZtTestEnv.h"

namespace zt {
namespace replay {

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0)
{
    // Milliseconds, as a double, since t0: the one time base all events share.
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Maps the X server's millisecond clock onto the session's: one property
// change is a round trip whose event carries the server's time.
class CServerClock {
public:
    bool Sync(Clock::time_point t0)
    {
        Display* d = XOpenDisplay(nullptr);
        if (!d)
            return false;
        // A 1x1 input-only window is enough to receive PropertyNotify; it is destroyed before the
        // connection closes.
        Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                                 0, nullptr);
        XSelectInput(d, w, PropertyChangeMask);
        Atom a = XInternAtom(d, "ZT_REPLAY_CLOCK", False);
        double before = MsSince(t0);
        XChangeProperty(d, w, a, XA_STRING, 8, PropModeReplace, (const unsigned char*)"", 0);
        XEvent ev;
        XWindowEvent(d, w, PropertyChangeMask, &ev);
        // The server stamped the event somewhere between the two local readings, so their midpoint
        // is taken as the local time of that stamp.
        m_local = (before + MsSince(t0)) / 2;
        m_server = (uint32_t)ev.xproperty.time;
        XDestroyWindow(d, w);
        XCloseDisplay(d);
        return true;
    }
    // The difference is taken in 32 bits and read as signed, so a server clock that wrapped still
    // gives a small step. For example, m_server 0xFFFFFFF0 and serverMs 0x10 give +32 ms, and an
    // event before the sync gives a negative offset.
    double ToSession(unsigned long serverMs) const { return m_local + (double)(int32_t)((uint32_t)serverMs - m_server); }

private:
    double m_local = 0;
    uint32_t m_server = 0;
};

// The dual-screen peer on a thread of its own: it accepts the service's
// connection and reads its records until told to stop.
class CPeerWatch {
public:
    // The thread starts in the constructor body, after every member, including the mutex and the
    // atomic flag, has been constructed.
    explicit CPeerWatch(Clock::time_point t0) : m_t0(t0) { m_thread = std::thread([this] { Run(); }); }
    ~CPeerWatch()
    {
        // Accept and Next each wait 50 ms, so the thread sees the flag within about that long
        // before join returns.
        m_stop = true;
        m_thread.join();
    }
    int Port() const { return m_peer.Port(); }
    // Records that arrived since the last call.
    std::vector<Event> Take()
    {
        std::lock_guard<std::mutex> g(m_lock);
        std::vector<Event> out;
        out.swap(m_events);
        return out;
    }

private:
    void Run()
    {
        // Waits for the service to connect, in 50 ms steps so that a stop can end the wait.
        while (!m_stop && !m_peer.Accept(50)) {
        }
        bool closed = false;
        while (!m_stop && !closed) {
            std::vector<int> f = m_peer.Next(50, &closed);
            if (f.empty())
                continue;
            char text[96];
            // Two leading -1 fields make a point line and one leading -1 makes a touch line;
            // otherwise all five fields form a record.
            if (f[0] == -1 && f[1] == -1)
                snprintf(text, sizeof text, "point %d %d %d", f[2], f[3], f[4]);
            else if (f[0] == -1)
                snprintf(text, sizeof text, "touch %d %d %d %d", f[1], f[2], f[3], f[4]);
            else
                snprintf(text, sizeof text, "record %d %d %d %d %d", f[0], f[1], f[2], f[3], f[4]);
            // The lock is held only for the push, never while waiting on the peer.
            std::lock_guard<std::mutex> g(m_lock);
            m_events.push_back({MsSince(m_t0), Source::Tcp, text});
        }
    }

    Clock::time_point m_t0;
    DualPeer m_peer;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    // Written by the peer's thread, taken by the session's: guarded.
    std::mutex m_lock;
    std::vector<Event> m_events;
};

// Everything the session watches, polled from one thread.
class CWatch {
public:
    CWatch(const SessionOptions& opt, Clock::time_point t0) : m_opt(opt), m_t0(t0) {}

    bool Start()
    {
        // The port is checked first, because without it the service's on-line words could not be
        // heard.
        if (!m_udp.Ok()) {
            fprintf(stderr, "ztreplay: cannot listen on UDP 127.0.0.1:10000 (another whiteboard software or "
                            "replay runs here)\n");
            return false;
        }
        m_x.reset(new XRecorder());
        // The clock is synced right after the recorder starts, before the board is plugged, so
        // later X times map onto t0.
        if (!m_x->Ok() || !m_clock.Sync(m_t0)) {
            fprintf(stderr, "ztreplay: no X display with the RECORD extension (%s)\n",
                    getenv("DISPLAY") ? getenv("DISPLAY") : "DISPLAY unset");
            return false;
        }
        // The peer thread exists only for dual runs; it starts listening now so its port is ready
        // when StartDual sends it.
        if (!m_opt.dual.empty())
            m_peer.reset(new CPeerWatch(m_t0));
        return true;
    }

    // Collects for ms; with a condition, returns as soon as it holds.
    bool Poll(int ms, const std::function<bool()>& done = nullptr)
    {
        double end = MsSince(m_t0) + ms;
        // Being a do-while, the loop drains every source once even when ms is 0. The condition is
        // checked after each full pass, so events that arrive along with the awaited one are kept.
        do {
            TakeUdp();
            TakeX();
            if (m_peer)
                for (const Event& e : m_peer->Take())
                    Add(e);
            if (m_ipc)
                for (const std::string& d : m_ipc->Take())
                    Add({MsSince(m_t0), Source::Ipc, Printable(d)});
            if (m_opt.live)
                m_live.Tick(MsSince(m_t0));
            if (done && done())
                return true;
        } while (MsSince(m_t0) < end);
        return false;
    }

    // The settings tool leaves while the service still runs.
    void StopIpc()
    {
        if (!m_ipc)
            return;
        // Drains the last advises before the client is dropped.
        Poll(50);
        m_ipc.reset();
    }

    // Waits for the X server to have delivered what it processed.
    void Settle()
    {
        // Waits up to 2000 ms for the recorder, then one more poll picks up what it delivered.
        m_x->Settle(2000);
        Poll(50);
        if (m_opt.live)
            m_live.Summary();
    }

    int Count(const std::string& udpPrefix) const
    {
        int n = 0;
        // Only UDP events whose text begins with the prefix count; WaitOnline and the unplug wait
        // use this to see connect and disconnect words.
        for (const Event& e : m_events)
            n += e.source == Source::Udp && e.text.rfind(udpPrefix, 0) == 0;
        return n;
    }
    void StartDual()
    {
        if (m_peer)
            m_udp.Send(m_opt.dual + std::to_string(m_peer->Port()));
    }
    bool StartIpc()
    {
        if (m_opt.advise.empty())
            return true;
        m_ipc.reset(new CIpcWatch);
        std::string err;
        if (m_ipc->Connect(m_opt.ipcPort, m_opt.advise, &err))
            return true;
        fprintf(stderr, "ztreplay: %s\n", err.c_str());
        // A failed connect drops the client, so Poll and StopIpc skip it.
        m_ipc.reset();
        return false;
    }
    std::vector<Event>& Events() { return m_events; }

private:
    void Add(const Event& e)
    {
        m_events.push_back(e);
        // X events never pass through Add; TakeX prints them through Motion and Button instead.
        if (m_opt.live && e.source != Source::X)
            m_live.Text(e.ms, e.source == Source::Udp ? "UDP " : e.source == Source::Tcp ? "TCP " : "IPC ", e.text);
    }
    void TakeUdp()
    {
        for (const std::string& d : m_udp.Drain(5)) {
            Add({MsSince(m_t0), Source::Udp, Printable(d)});
            // As the running whiteboard software answers.
            if (d == "#ZT@IsStart")
                m_udp.Send("#ZT@Start");
        }
    }
    void TakeX()
    {
        std::vector<XRecEvent> all = m_x->Events();
        // m_nX counts the entries already taken from the recorder's list, so each call adds only
        // the ones after it.
        for (; m_nX < all.size(); ++m_nX) {
            const XRecEvent& e = all[m_nX];
            // X events carry the server's time, which is converted here; other sources are stamped
            // when they arrive.
            double ms = m_clock.ToSession(e.time);
            bool bMotion = e.type == MotionNotify;
            std::string text = bMotion ? "motion " + std::to_string(e.x) + " " + std::to_string(e.y)
                                       : std::string(e.type == ButtonPress ? "press " : "release ") +
                                             std::to_string(e.button);
            m_events.push_back({ms, Source::X, text});
            if (m_opt.live && bMotion)
                m_live.Motion(ms, e.x, e.y);
            else if (m_opt.live)
                m_live.Button(ms, e.type == ButtonPress, e.button, e.x, e.y);
        }
    }

    // This is a reference, so the options must outlive the watch, as they do in RunSession.
    const SessionOptions& m_opt;
    Clock::time_point m_t0;
    SoftwarePort m_udp;
    std::unique_ptr<XRecorder> m_x;
    CServerClock m_clock;
    std::unique_ptr<CPeerWatch> m_peer;
    std::unique_ptr<CIpcWatch> m_ipc;
    LivePrinter m_live;
    std::vector<Event> m_events;
    size_t m_nX = 0;
};

void WriteLog(const SessionOptions& opt, ChildProcess& svc)
{
    if (opt.logPath.empty())
        return;
    std::ofstream out(opt.logPath, std::ios::trunc);
    out << svc.Output();
}

bool Fail(const SessionOptions& opt, ChildProcess& svc, const char* what)
{
    svc.Stop(SIGTERM, 5000);
    WriteLog(opt, svc);
    std::string out = svc.Output();
    // Keeps roughly the last 3000 bytes, starting after a newline. If that tail holds no newline,
    // find gives npos and npos + 1 wraps to 0, so the whole output is printed.
    size_t from = out.size() > 3000 ? out.find('\n', out.size() - 3000) + 1 : 0;
    fprintf(stderr, "ztreplay: %s; the service's last lines:\n%s", what, out.c_str() + from);
    return false;
}

// The board on line, the software's "Start" answered, and the reply heard.
bool WaitOnline(CWatch& w)
{
    const std::string kOn = "#ZT@Connect@";
    if (!w.Poll(30000, [&] { return w.Count(kOn) >= 1; }))
        return false;
    // A second connect word within 2 s is waited for but not required; the result is ignored.
    w.Poll(2000, [&] { return w.Count(kOn) >= 2; });
    return true;
}

} // namespace

bool RunSession(const SessionOptions& opt, CPresenter& board, const std::string& workDir, double speed,
                std::vector<Event>* pEvents)
{
    Clock::time_point t0 = Clock::now();
    // The watch starts before the board is plugged and the service started, so their first words
    // and pointer events are not missed.
    CWatch w(opt, t0);
    if (!w.Start())
        return false;
    if (!board.Plug()) {
        fprintf(stderr, "ztreplay: the simulated board cannot be plugged\n");
        return false;
    }
    ChildProcess svc;
    if (!svc.StartService(workDir))
        return Fail(opt, svc, "the service cannot be started");
    if (!WaitOnline(w))
        return Fail(opt, svc, "the service did not take the board within 30 s");
    w.StartDual();
    if (!w.StartIpc())
        return Fail(opt, svc, "no advises from the IPC server");
    if (!board.Play(speed))
        return Fail(opt, svc, "the recording cannot be played");
    // A service that stops reading leaves reports queued: give up well after
    // the recording's end.
    int limitMs = (int)(speed > 0 ? board.LengthMs() / speed : 0) + 30000;
    // The wait also ends early if the service exits, which the next check reports.
    if (!w.Poll(limitMs, [&] { return board.Played() || !svc.Running(); }))
        return Fail(opt, svc, "the service did not take the whole recording");
    if (!svc.Running())
        return Fail(opt, svc, "the service ended during the replay");
    w.Poll(opt.lingerMs);
    // Unplugging after the linger lets the service send its disconnect word, which is awaited up
    // to 5 s, then 300 ms more are watched.
    board.Unplug();
    w.Poll(5000, [&] { return w.Count("#ZT@DisConnect") >= 1; });
    w.Poll(300);
    // Stopping the IPC watch comes before the service's SIGTERM, and Settle follows it so trailing
    // pointer events are in the list before it is copied out.
    w.StopIpc();
    svc.Stop(SIGTERM, 10000);
    w.Settle();
    WriteLog(opt, svc);
    *pEvents = w.Events();
    return true;
}

} // namespace replay
} // namespace zt
