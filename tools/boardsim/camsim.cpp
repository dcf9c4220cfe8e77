// camsim: a simulated USB camera for demos, beside a command that opens it
// as a real V4L2 device (see VideoSim.h and the README).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "BoardSim.h"
#include "VideoSim.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void Usage()
{
    fprintf(stderr,
            "usage: camsim [options] [-- command [args...]]\n"
            "  --frames FILE      picture description, or raw frames in a .yuyv file\n"
            "                     (default: a dark picture)\n"
            "  --fps N            frames per second (default 90)\n"
            "  --size WxH         the one size the camera grants (default 320x240)\n"
            "  --buffers N        buffers granted (default 4)\n"
            "  --stall-ms A:B     no frames from A ms after the start for B ms\n"
            "  --seconds N        without a command: stay plugged N seconds (default 10)\n"
            "Prints the node, then at the end the frames delivered and the controls set.\n");
}

// Unlike a WNOWAIT check, this reaps the child in the same call, so its exit status is discarded.
bool ChildEnded(pid_t child)
{
    int status;
    return child > 0 && waitpid(child, &status, WNOHANG) == child;
}

} // namespace

int main(int argc, char** argv)
{
    zt::sim::ZTSimEnsurePreload(argc, argv);
    zt::sim::VideoSimOptions opt;
    std::string frames;
    int seconds = 10, stallAt = -1, stallFor = 0;
    std::vector<char*> command;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                fprintf(stderr, "camsim: %s needs a value\n", a.c_str());
                exit(2);
            }
            return argv[++i];
        };
        if (a == "--") {
            for (++i; i < argc; ++i)
                command.push_back(argv[i]);
        } else if (a == "--frames") {
            frames = value();
        } else if (a == "--fps") {
            opt.fps = atoi(value());
        } else if (a == "--size") {
            // Width must be 2 to 4096 and height 1 to 4096, e.g. "640x480".
            if (sscanf(value(), "%dx%d", &opt.width, &opt.height) != 2 || opt.width < 2 ||
                opt.height < 1 || opt.width > 4096 || opt.height > 4096) {
                fprintf(stderr, "camsim: --size wants WxH\n");
                return 2;
            }
        } else if (a == "--buffers") {
            opt.buffers = atoi(value());
        } else if (a == "--stall-ms") {
            // For "2000:500" the camera stalls when the loop counter reaches 2000 and resumes at
            // 2500; both are matched exactly against a counter that advances by 10.
            if (sscanf(value(), "%d:%d", &stallAt, &stallFor) != 2) {
                fprintf(stderr, "camsim: --stall-ms wants A:B\n");
                return 2;
            }
        } else if (a == "--seconds") {
            seconds = atoi(value());
        } else {
            Usage();
            // Any unknown argument prints the usage; only -h and --help exit 0.
            return a == "-h" || a == "--help" ? 0 : 2;
        }
    }
    command.push_back(nullptr);

    // Defaults to one default-constructed picture; a loaded file replaces the whole sequence.
    zt::sim::CamSequence seq{zt::sim::CamPicture()};
    if (!frames.empty()) {
        zt::sim::CamSequence loaded;
        std::string err;
        if (!loaded.Load(frames, &err)) {
            fprintf(stderr, "camsim: %s: %s\n", frames.c_str(), err.c_str());
            return 2;
        }
        seq = loaded;
    }
    zt::sim::CVideoSim cam;
    if (!cam.Plug(seq, opt)) {
        fprintf(stderr, "camsim: cannot plug the camera\n");
        return 1;
    }
    printf("camsim: %s plugged (%dx%d at %d frames/s, %zu frames described)\n",
           cam.DevNode().c_str(), opt.width, opt.height, opt.fps, seq.Length());
    fflush(stdout);

    // The lambdas capture nothing, so they convert to the plain function pointers that signal
    // takes.
    signal(SIGINT, [](int) { g_stop = 1; });
    signal(SIGTERM, [](int) { g_stop = 1; });
    pid_t child = -1;
    if (command[0]) {
        child = fork();
        if (child == 0) {
            execvp(command[0], command.data());
            perror("camsim: exec");
            _exit(127);
        }
    }
    // ms counts 10 ms ticks, not measured time, so the run lasts somewhat longer than counted;
    // with a command, --seconds is ignored and only the child's end or a signal stops the loop.
    for (int ms = 0; !g_stop; ms += 10) {
        if (child > 0 ? ChildEnded(child) : ms >= seconds * 1000)
            break;
        if (ms == stallAt)
            cam.SetStalled(true);
        if (stallAt >= 0 && ms == stallAt + stallFor)
            cam.SetStalled(false);
        usleep(10 * 1000);
    }
    // A child still running when a signal ends the loop is sent SIGTERM and awaited.
    if (child > 0 && !ChildEnded(child)) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    // Read before Unplug, while the camera still holds its counts and the list of controls set.
    printf("camsim: %llu frames delivered, %d stream starts\n",
           (unsigned long long)cam.FramesDelivered(), cam.StreamStarts());
    for (const zt::sim::ControlSet& c : cam.Controls())
        printf("camsim: control 0x%x = %d after frame %llu\n", c.id, c.value,
               (unsigned long long)c.frame);
    cam.Unplug();
    return 0;
}
