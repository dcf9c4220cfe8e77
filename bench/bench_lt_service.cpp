// Prints the service binary's figures with a simulated camera board: the
// time from a frame with a pen being ready in the simulated camera to the
// press at the X server (XRecord time stamps, the server's millisecond
// clock); the service's CPU and wake-ups with the camera streaming and no
// pen in view; and the time from plugging the camera to the first pen
// sample.
//
//   bench_lt_service [--strokes N] [--idle-seconds S]   (defaults 100, 10)
//
// It re-executes itself in private network and mount namespaces (the
// service's fixed ports and lock) and under the umockdev preload, and
// starts a private Xvfb. Under umockdev every ioctl of the capture is
// forwarded to this process (about 0.24 ms each), which the service's CPU
// figure includes; the frame processing alone is bench_camera's figure.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BoardSim.h"
#include "CamFrames.h"
#include "VideoSim.h"
#include "XRecorder.h"
#include "ProcessFigures.h"
#include "ZtTestEnv.h"

namespace {

using zt::sim::CamPicture;
using zt::sim::CamSequence;
typedef std::chrono::steady_clock Clock;

// The server's clock: CLOCK_MONOTONIC in milliseconds.
double MonotonicMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1000 + (double)ts.tv_nsec / 1e6;
}

CamSequence PenThenDark(int x, int y, int penFrames, int darkFrames, int leadDark = 0)
{
    CamSequence seq;
    CamPicture dark;
    if (leadDark > 0)
        seq.Add(dark, leadDark);
    CamPicture pen;
    pen.spots.push_back({x, y, 5, 5, 255});
    seq.Add(pen, penFrames);
    if (darkFrames > 0)
        seq.Add(dark, darkFrames);
    return seq;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Context switches (voluntary and not) of every thread, by thread name.
std::map<std::string, long> Switches(pid_t pid)
{
    std::map<std::string, long> out;
    std::string base = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(base.c_str());
    if (!d)
        return out;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::string t = base + "/" + e->d_name;
        std::string name = ReadFile(t + "/comm");
        name.erase(name.find_last_not_of("\n") + 1);
        std::istringstream st(ReadFile(t + "/status"));
        long n = 0;
        for (std::string l; std::getline(st, l);)
            if (l.find("ctxt_switches:") != std::string::npos)
                n += atol(l.substr(l.find(':') + 1).c_str());
        out[name + " (" + e->d_name + ")"] = n;
    }
    closedir(d);
    return out;
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, (size_t)(p * (double)(v.size() - 1) + 0.5))];
}

size_t Presses(const std::vector<zt::XRecEvent>& ev)
{
    size_t n = 0;
    for (const zt::XRecEvent& e : ev)
        n += e.type == 4;
    return n;
}

// The settings: the camera's row and a calibration over its picture.
std::string Config()
{
    std::string cfg = ReadFile(zt::SourceDir() + "/Config/config.xml");
    size_t c = cfg.find("<coordinate", cfg.find("<ZTBoardWorkLT>"));
    cfg.replace(c, cfg.find("/>", c) + 2 - c,
                "<coordinate dotNum=\"4\" dot0=\"(400.0,300.0)\" dot1=\"(400.0,2100.0)\" "
                "dot2=\"(2800.0,300.0)\" dot3=\"(2800.0,2100.0)\"/>");
    cfg.insert(cfg.find("</Global>"), "<Board0 vid=\"1314\" pid=\"0C45\" devtype=\"3\" boardtype=\"17\" baud=\"0\"/>");
    return cfg;
}

} // namespace

int main(int argc, char** argv)
{
    zt::RunIsolated("bench_lt_service", argc, argv);
    zt::sim::ZTSimEnsurePreload(argc, argv);

    int strokes = 100, idleSeconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--strokes"))
            strokes = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--idle-seconds"))
            idleSeconds = atoi(argv[i + 1]);
    }
    if (strokes <= 0 || idleSeconds <= 0) {
        fprintf(stderr, "usage: bench_lt_service [--strokes N] [--idle-seconds S]\n");
        return 2;
    }
    setenv("GDK_GL", "disable", 1);
    zt::Xvfb x(1920, 1080);
    zt::WorkDir dir("bench_lt_service");
    dir.WriteConfig(Config());
    zt::XRecorder rec;
    zt::sim::CVideoSim cam;
    zt::ChildProcess svc;
    if (!x.Ok() || !rec.Ok() || !cam.Plug(CamSequence(CamPicture())) || !svc.StartService(dir.Path()) ||
        !cam.WaitFrames(300, 30000)) {
        fprintf(stderr, "bench_lt_service: set-up failed\n%s", svc.Output().c_str());
        return 1;
    }
    printf("Service binary, simulated camera 1314:0C45 at 90 frames/s, Xvfb %s\n", x.DisplayName().c_str());
    fflush(stdout);

    // Latency: a pen appears for 3 frames, then 20 dark frames lift it.
    std::vector<double> lat;
    for (int i = 0; i < strokes; ++i) {
        size_t before = Presses(rec.Events());
        uint64_t f0 = cam.FramesDelivered();
        cam.SetFrames(PenThenDark(60 + (i * 37) % 200, 40 + (i * 23) % 150, 3, 20));
        // The first frame of the new sequence is the pen's: its delivery
        // (the dequeue that hands it to the service) is when it is ready.
        while (cam.FramesDelivered() == f0)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        double ready = MonotonicMs();
        if (!rec.WaitFor([&](const std::vector<zt::XRecEvent>& ev) { return Presses(ev) > before; }, 3000)) {
            fprintf(stderr, "stroke %d: no press\n", i);
            continue;
        }
        for (const zt::XRecEvent& e : rec.Events())
            if (e.type == 4 && before-- == 0) {
                lat.push_back((double)e.time - ready);
                break;
            }
        cam.WaitFrames(cam.FramesDelivered() + 22, 3000);
    }
    printf("Frame with a pen ready -> press at the X server, %zu strokes: median %.1f ms, p99 %.1f ms, "
           "max %.1f ms (1 ms clock)\n",
           lat.size(), Percentile(lat, 0.5), Percentile(lat, 0.99), Percentile(lat, 1.0));

    // Idle: streaming, no pen in view.
    cam.SetFrames(CamSequence(CamPicture()));
    zt::SleepMs(1000);
    pid_t pid = svc.Pid();
    long t0 = zt::CpuTicks(pid);
    std::map<std::string, long> s0 = Switches(pid);
    uint64_t fr0 = cam.FramesDelivered();
    uint64_t io0 = cam.IoctlsHandled(), empty0 = cam.EmptyDequeues();
    zt::SleepMs(idleSeconds * 1000);
    double ioctls = (double)(cam.IoctlsHandled() - io0);
    double empty = (double)(cam.EmptyDequeues() - empty0);
    long t1 = zt::CpuTicks(pid);
    std::map<std::string, long> s1 = Switches(pid);
    double frames = (double)(cam.FramesDelivered() - fr0) / idleSeconds;
    double cpu = 100.0 * (double)(t1 - t0) / (double)sysconf(_SC_CLK_TCK) / idleSeconds;
    printf("Streaming, no pen in view, %d s: %.1f frames/s delivered; service CPU %.1f %% of a core "
           "(capture ioctls forwarded by umockdev included)\n",
           idleSeconds, frames, cpu);
    long total = 0;
    for (const auto& kv : s1) {
        long d = kv.second - (s0.count(kv.first) ? s0[kv.first] : 0);
        total += d;
        if (d / idleSeconds >= 1)
            printf("  thread %-28s %7.1f wake-ups/s\n", kv.first.c_str(), (double)d / idleSeconds);
    }
    printf("  all threads                         %7.1f wake-ups/s\n", (double)total / idleSeconds);
    printf("  capture calls: %.2f ioctls per frame delivered, %.1f EAGAIN answers/s; every ioctl is\n"
           "  forwarded over umockdev's socket (several round trips, each a wake-up of the caller)\n",
           frames > 0 ? ioctls / (frames * idleSeconds) : 0.0, empty / idleSeconds);

    // Plug to the first pen sample: the camera shows a pen from frame 100
    // (after the vision's start-up of about 82 frames).
    cam.Unplug();
    zt::SleepMs(1500);
    size_t before = Presses(rec.Events());
    double plug = MonotonicMs();
    if (!cam.Plug(PenThenDark(160, 120, 1000000, 0, 100))) {
        fprintf(stderr, "bench_lt_service: plug failed\n");
        return 1;
    }
    int starts = cam.StreamStarts();
    double streaming = -1;
    for (int i = 0; i < 5000 && streaming < 0; ++i) {
        if (cam.IsStreaming() && cam.StreamStarts() >= starts)
            streaming = MonotonicMs() - plug;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!rec.WaitFor([&](const std::vector<zt::XRecEvent>& ev) { return Presses(ev) > before; }, 15000)) {
        fprintf(stderr, "bench_lt_service: no press after the plug\n%s", svc.Output().c_str());
        return 1;
    }
    double first = -1;
    for (const zt::XRecEvent& e : rec.Events())
        if (e.type == 4 && before-- == 0) {
            first = (double)e.time - plug;
            break;
        }
    printf("Plug -> stream on: %.0f ms; plug -> first press with the pen shown from frame 100 "
           "(%.0f ms of frames): %.0f ms\n",
           streaming, 100 * 1000.0 / 90, first);
    svc.Stop(SIGTERM);
    return 0;
}
