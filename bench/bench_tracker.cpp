// The contact tracker beside mtdev (the kernel input stack's contact matcher,
// Debian's libmtdev) on the same contact streams, in one run: time per frame
// and how often a contact's id changes under it or a new contact inherits
// the id of one that just lifted.
//
//   bench_tracker [frames per stream]
//
// Streams: N contacts (2 .. 10) moving for the whole stream, and a stream
// where up to ten contacts come and go. Each frame lists its contacts in a
// shuffled order, as a frame's report may, and both matchers get the same
// frames. mtdev is a reference for this program only.
#include <linux/input.h>
#include <mtdev-plumbing.h>
#include <mtdev.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include "Track/TouchTracker.h"

namespace {

struct Contact {
    int stroke; // ground truth: which stroke this is
    int x, y;
};
using Frame = std::vector<Contact>;

struct Mover {
    int stroke;
    double x, y, vx, vy;
    int life; // frames left; < 0: for ever
};

// Keeps every position of a frame distinct, so that mtdev's output can be
// mapped back to the contact it came from.
void Distinct(Frame& f)
{
    for (size_t i = 0; i < f.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (f[i].x == f[j].x && f[i].y == f[j].y)
                ++f[i].x;
}

void Step(Mover& m, std::mt19937& rng)
{
    std::uniform_real_distribution<double> turn(-1.5, 1.5);
    m.vx += turn(rng);
    m.vy += turn(rng);
    m.vx = std::max(-25.0, std::min(25.0, m.vx));
    m.vy = std::max(-25.0, std::min(25.0, m.vy));
    m.x += m.vx;
    m.y += m.vy;
    if (m.x < 0 || m.x > 1919)
        m.vx = -m.vx, m.x = std::max(0.0, std::min(1919.0, m.x));
    if (m.y < 0 || m.y > 1079)
        m.vy = -m.vy, m.y = std::max(0.0, std::min(1079.0, m.y));
}

Mover NewMover(int stroke, int life, std::mt19937& rng)
{
    std::uniform_real_distribution<double> px(40, 1880), py(40, 1040), v(-12, 12);
    return Mover{stroke, px(rng), py(rng), v(rng), v(rng), life};
}

Frame Emit(const std::vector<Mover>& movers, std::mt19937& rng)
{
    Frame f;
    for (const Mover& m : movers)
        f.push_back(Contact{m.stroke, (int)std::lround(m.x), (int)std::lround(m.y)});
    std::shuffle(f.begin(), f.end(), rng);
    Distinct(f);
    return f;
}

std::vector<Frame> Steady(int n, int frames, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<Mover> movers;
    for (int i = 0; i < n; ++i)
        movers.push_back(NewMover(i, -1, rng));
    std::vector<Frame> out;
    for (int f = 0; f < frames; ++f) {
        for (Mover& m : movers)
            Step(m, rng);
        out.push_back(Emit(movers, rng));
    }
    return out;
}

// Strokes of 5 to 120 frames; a new one starts with some chance each frame
// while fewer than ten are down, often in the frame another one lifts.
std::vector<Frame> ComeAndGo(int frames, unsigned seed, int* pStrokes)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> life(5, 120);
    std::uniform_real_distribution<double> chance(0, 1);
    std::vector<Mover> movers;
    std::vector<Frame> out;
    int strokes = 0;
    for (int f = 0; f < frames; ++f) {
        for (Mover& m : movers) {
            Step(m, rng);
            --m.life;
        }
        movers.erase(std::remove_if(movers.begin(), movers.end(), [](const Mover& m) { return m.life <= 0; }),
                     movers.end());
        while ((int)movers.size() < 10 && chance(rng) < 0.3)
            movers.push_back(NewMover(strokes++, life(rng), rng));
        out.push_back(Emit(movers, rng));
    }
    *pStrokes = strokes;
    return out;
}

// Counts, per frame, the contacts whose id is not the one their stroke had in
// the previous frame, and new strokes given an id that a different stroke
// held in the previous frame.
class SwitchCounter {
public:
    void Frame(const std::map<int, int>& idOfStroke)
    {
        std::map<int, int> strokeOfId;
        for (const auto& [stroke, id] : idOfStroke) {
            auto prev = m_prevId.find(stroke);
            if (prev != m_prevId.end() && prev->second != id)
                ++m_nChanged;
            if (prev == m_prevId.end()) {
                auto holder = m_prevStroke.find(id);
                if (holder != m_prevStroke.end() && holder->second != stroke)
                    ++m_nInherited;
            }
            strokeOfId[id] = stroke;
        }
        m_prevId = idOfStroke;
        m_prevStroke = strokeOfId;
    }
    int Switches() const { return m_nChanged + m_nInherited; }

private:
    std::map<int, int> m_prevId, m_prevStroke;
    int m_nChanged = 0, m_nInherited = 0;
};

// ---------------------------------------------------------------- tracker

struct Result {
    double nsPerFrame;
    int switches;
};

Result RunTracker(const std::vector<Frame>& frames)
{
    CTouchTracker t;
    std::vector<TrackPoint> list;
    // (stroke, id) of each frame's live contacts, in one flat list.
    std::vector<std::pair<int, int>> out;
    std::vector<size_t> ends;
    out.reserve(frames.size() * 10);
    ends.reserve(frames.size());
    auto t0 = std::chrono::steady_clock::now();
    for (const Frame& f : frames) {
        list.clear();
        for (const Contact& c : f)
            list.emplace_back(c.x, c.y, 1, c.stroke);
        t.Track(list);
        for (const TrackPoint& p : list)
            if (p.state == 1)
                out.emplace_back(p.reserved1, p.id);
        ends.push_back(out.size());
    }
    auto t1 = std::chrono::steady_clock::now();
    SwitchCounter sc;
    for (size_t k = 0, b = 0; k < ends.size(); b = ends[k++])
        sc.Frame(std::map<int, int>(out.begin() + (long)b, out.begin() + (long)ends[k]));
    return Result{std::chrono::duration<double, std::nano>(t1 - t0).count() / frames.size(), sc.Switches()};
}

// ---------------------------------------------------------------- mtdev

void Put(mtdev* dev, int type, int code, int value)
{
    input_event ev{};
    ev.type = (unsigned short)type;
    ev.code = (unsigned short)code;
    ev.value = value;
    mtdev_put_event(dev, &ev);
}

Result RunMtdev(const std::vector<Frame>& frames)
{
    mtdev* dev = mtdev_new();
    mtdev_init(dev);
    mtdev_set_mt_event(dev, ABS_MT_POSITION_X, 1);
    mtdev_set_mt_event(dev, ABS_MT_POSITION_Y, 1);
    mtdev_set_abs_maximum(dev, ABS_MT_POSITION_X, 1919);
    mtdev_set_abs_maximum(dev, ABS_MT_POSITION_Y, 1079);

    struct Slot {
        int id = -1, x = 0, y = 0;
    };
    // What a consumer of mtdev keeps: the state of each slot.
    Slot slots[64];
    int slot = 0;
    // (position, id) of each frame's live slots, in one flat list.
    std::vector<std::pair<int, int>> out;
    std::vector<size_t> ends;
    out.reserve(frames.size() * 10);
    ends.reserve(frames.size());

    auto t0 = std::chrono::steady_clock::now();
    for (const Frame& f : frames) {
        for (const Contact& c : f) {
            Put(dev, EV_ABS, ABS_MT_POSITION_X, c.x);
            Put(dev, EV_ABS, ABS_MT_POSITION_Y, c.y);
            Put(dev, EV_SYN, SYN_MT_REPORT, 0);
        }
        Put(dev, EV_SYN, SYN_REPORT, 0);
        input_event ev;
        while (!mtdev_empty(dev)) {
            mtdev_get_event(dev, &ev);
            if (ev.type != EV_ABS)
                continue;
            if (ev.code == ABS_MT_SLOT)
                slot = ev.value >= 0 && ev.value < 64 ? ev.value : 0;
            else if (ev.code == ABS_MT_TRACKING_ID)
                slots[slot].id = ev.value;
            else if (ev.code == ABS_MT_POSITION_X)
                slots[slot].x = ev.value;
            else if (ev.code == ABS_MT_POSITION_Y)
                slots[slot].y = ev.value;
        }
        for (const Slot& st : slots)
            if (st.id >= 0)
                out.emplace_back(st.x * 4096 + st.y, st.id);
        ends.push_back(out.size());
    }
    auto t1 = std::chrono::steady_clock::now();
    mtdev_close_delete(dev);

    // Positions back to strokes, outside the timed part.
    SwitchCounter sc;
    for (size_t k = 0, b = 0; k < frames.size(); b = ends[k++]) {
        std::map<int, int> idAt(out.begin() + (long)b, out.begin() + (long)ends[k]);
        std::map<int, int> byStroke;
        for (const Contact& c : frames[k]) {
            auto it = idAt.find(c.x * 4096 + c.y);
            if (it != idAt.end())
                byStroke[c.stroke] = it->second;
        }
        sc.Frame(byStroke);
    }
    return Result{std::chrono::duration<double, std::nano>(t1 - t0).count() / frames.size(), sc.Switches()};
}

// The two run in turn, so that whatever else the machine does falls on
// both; the fastest run of each is kept (the least disturbed).
void Row(const char* name, const std::vector<Frame>& frames, int reps)
{
    Result t{1e18, 0}, m{1e18, 0};
    for (int i = 0; i < reps; ++i) {
        Result a = RunTracker(frames), b = RunMtdev(frames);
        if (a.nsPerFrame < t.nsPerFrame)
            t = a;
        if (b.nsPerFrame < m.nsPerFrame)
            m = b;
    }
    printf("%-22s %10.0f %10.0f %8.2fx %10d %10d\n", name, t.nsPerFrame, m.nsPerFrame, t.nsPerFrame / m.nsPerFrame,
           t.switches, m.switches);
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? atoi(argv[1]) : 20000;
    const int reps = 9;
    printf("%d frames per stream, fastest of %d runs each, in turn; time per frame in ns;\n"
           "ratio = tracker / mtdev; switches: a contact's id changed, or a new contact took the id\n"
           "of one that lifted in the frame before\n\n",
           frames, reps);
    printf("%-22s %10s %10s %9s %10s %10s\n", "stream", "tracker", "mtdev", "ratio", "tr.switch", "mt.switch");
    for (int n = 2; n <= 10; ++n) {
        char name[32];
        snprintf(name, sizeof name, "%d contacts", n);
        Row(name, Steady(n, frames, 1000u + (unsigned)n), reps);
    }
    int strokes = 0;
    std::vector<Frame> cg = ComeAndGo(frames, 77u, &strokes);
    char name[48];
    snprintf(name, sizeof name, "come and go (%d)", strokes);
    Row(name, cg, reps);
    return 0;
}
