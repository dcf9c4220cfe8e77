// ztrecord: writes what an attached board sends, with its timing, until
// Ctrl-C. A HID board is read beside the running service without
// disturbing it (the node is opened read-only, and the kernel hands every
// report to every reader); a serial board is recorded with the service
// stopped, since two readers of one line share its bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Recorder.h"

using zt::rec::Source;
using zt::rec::SourceKind;

namespace {

// Set only by OnSignal and read by the read loop through pStop; sig_atomic_t makes the handler's
// store indivisible.
volatile sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

void Usage(FILE* to)
{
    fprintf(to,
            "usage: ztrecord [options]\n"
            "  (no source)        the first attached board the service knows: its built-in\n"
            "                     boards and the Board<n> rows of the settings file\n"
            "  --hidraw NODE      record this hidraw node (/dev/hidrawN)\n"
            "  --tty NODE         record this serial line (/dev/ttyUSB0); needs --baud\n"
            "  --baud N           line speed of a serial board (bits per second)\n"
            "  --config FILE      settings file with the Board<n> rows (default:\n"
            "                     $ZTBOARD_WORKDIR/Config/config.xml, else the installed one)\n"
            "  -o FILE            write the recording to FILE instead of standard output\n"
            "  --find             only say which board would be recorded (its node, ids and\n"
            "                     board code on standard output); exit 1 when none is attached\n"
            "Ctrl-C (SIGINT) or SIGTERM ends the recording; it also ends when the board\n"
            "goes away. A serial board must be recorded with the service stopped.\n");
}

struct Options {
    std::string hidraw, tty, config, output;
    uint32_t baud = 0;
    bool findOnly = false;
};

bool ParseBaud(const char* s, uint32_t* pOut)
{
    char* end = nullptr;
    unsigned long v = strtoul(s, &end, 10);
    // Empty text, trailing characters or a rate outside SpeedCode's table are refused: "115200"
    // passes, while "115200x" and "250000" do not.
    if (!*s || *end || !zt::rec::IsSupportedBaud((uint32_t)v))
        return false;
    *pOut = (uint32_t)v;
    return true;
}

// 0 when the options are good, else the exit status.
int ParseOptions(int argc, char** argv, Options* o)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Advances i past the value so the loop does not take it as an option; returns null when
        // the option is the last argument.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        // Help exits at once, even when other options came before it.
        if (a == "-h" || a == "--help") {
            Usage(stdout);
            exit(0);
        }
        if (a == "--find") {
            o->findOnly = true;
            continue;
        }
        if (a != "--hidraw" && a != "--tty" && a != "--baud" && a != "--config" && a != "-o") {
            fprintf(stderr, "ztrecord: unknown option %s\n", a.c_str());
            Usage(stderr);
            return 2;
        }
        if (!(v = value())) {
            fprintf(stderr, "ztrecord: %s needs a value\n", a.c_str());
            return 2;
        }
        // A repeated option overwrites its earlier value.
        if (a == "--hidraw")
            o->hidraw = v;
        else if (a == "--tty")
            o->tty = v;
        else if (a == "--config")
            o->config = v;
        else if (a == "-o")
            o->output = v;
        else if (!ParseBaud(v, &o->baud)) {
            // Only --baud reaches this branch, since the option names were checked above.
            fprintf(stderr, "ztrecord: --baud %s is not a line speed (1200 ... 921600)\n", v);
            return 2;
        }
    }
    if (!o->hidraw.empty() && !o->tty.empty()) {
        fprintf(stderr, "ztrecord: give --hidraw or --tty, not both\n");
        return 2;
    }
    // A found board takes its speed from its table row, but a named tty has no row, so its speed
    // must be given.
    if (!o->tty.empty() && !o->baud) {
        fprintf(stderr, "ztrecord: --tty needs --baud (the board's line speed)\n");
        return 2;
    }
    return 0;
}

// The source named by the options, or the first known board attached.
bool ChooseSource(const Options& o, Source* pSrc, std::string* pWhy)
{
    // A named node skips the table: its ids, name and board type stay at their defaults (0, empty,
    // -1).
    if (!o.hidraw.empty()) {
        pSrc->kind = SourceKind::Hid;
        pSrc->node = o.hidraw;
        return true;
    }
    if (!o.tty.empty()) {
        pSrc->kind = SourceKind::Serial;
        pSrc->node = o.tty;
        pSrc->baud = o.baud;
        return true;
    }
    std::string config = o.config.empty() ? zt::rec::DefaultConfigPath() : o.config;
    if (!zt::rec::FindKnownBoard(config, pSrc, pWhy))
        return false;
    // --baud overrides the table's speed for a found serial board and is ignored for a HID one.
    if (o.baud && pSrc->kind == SourceKind::Serial)
        pSrc->baud = o.baud;
    return true;
}

void CatchSignals()
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal;
    // No SA_RESTART: a wait for data ends at once.
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // SIGHUP ends the recording the same way, through the stop flag, so a closed terminal still
    // gets the summary.
    sigaction(SIGHUP, &sa, nullptr);
}

// One line, written at once: a reader waiting for it never sees half.
void Announce(const Source& src)
{
    // ids stays empty for a node given by path, which has no known ids.
    char ids[300] = "", speed[80] = "";
    if (src.vendor || src.product)
        snprintf(ids, sizeof ids, " (%04x:%04x \"%s\", board type %d)", src.vendor, src.product,
                 src.name.c_str(), src.boardType);
    if (src.kind == SourceKind::Serial)
        snprintf(speed, sizeof speed, " at %u baud; the service must not run meanwhile", src.baud);
    fprintf(stderr, "ztrecord: recording %s%s%s; Ctrl-C ends\n", src.node.c_str(), ids, speed);
}

int Record(const Source& src, FILE* out)
{
    bool serial = src.kind == SourceKind::Serial;
    // A serial line is opened without becoming the controlling terminal and without blocking in
    // open; reads then wait in poll.
    int flags = O_RDONLY | O_CLOEXEC | (serial ? O_NOCTTY | O_NONBLOCK : 0);
    int fd = open(src.node.c_str(), flags);
    if (fd < 0) {
        fprintf(stderr, "ztrecord: cannot open %s: %s\n", src.node.c_str(), strerror(errno));
        return 1;
    }
    std::string why;
    struct termios saved;
    // The node is checked before Announce, so nothing claims to be recording a node of the wrong
    // kind.
    bool usable = serial ? zt::rec::SetupLine(fd, src.baud, &saved, &why) : zt::rec::IsHidrawNode(fd, &why);
    if (!usable) {
        fprintf(stderr, "ztrecord: %s: %s\n", src.node.c_str(), why.c_str());
        close(fd);
        return 1;
    }
    Announce(src);

    zt::rec::Stats stats;
    bool ok = serial ? zt::rec::RecordSerial(fd, src, out, &g_stop, &stats, &why)
                     : zt::rec::RecordHid(fd, src, out, &g_stop, &stats, &why);
    // The saved line settings are put back before close, whatever the recording returned.
    if (serial)
        tcsetattr(fd, TCSANOW, &saved);
    close(fd);
    if (!ok) {
        fprintf(stderr, "ztrecord: %s: %s\n", src.node.c_str(), why.c_str());
        return 1;
    }
    // The summary goes to standard error, never into the recording.
    fprintf(stderr, "ztrecord: %zu %s, %zu bytes in %.3f s (%s)\n", stats.chunks,
            serial ? "reads" : "reports", stats.bytes, stats.seconds, stats.end.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The recording may go to standard output, while the service's own code
    // that reads the settings prints its diagnostics there: they go to
    // standard error instead, and the recording to the original descriptor.
    int recordFd = dup(STDOUT_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);

    Options o;
    if (int status = ParseOptions(argc, argv, &o))
        return status;
    CatchSignals();

    Source src;
    std::string why;
    if (!ChooseSource(o, &src, &why)) {
        fprintf(stderr, "ztrecord: %s\n", why.c_str());
        return 1;
    }
    if (o.findOnly) {
        // --find writes to the saved descriptor, so its one line is kept apart from diagnostics.
        dprintf(recordFd, "%s %04x:%04x board %d\n", src.node.c_str(), src.vendor, src.product, src.boardType);
        return 0;
    }
    // With no -o, fdopen takes over recordFd, and fclose below closes it.
    FILE* out = o.output.empty() ? fdopen(recordFd, "w") : fopen(o.output.c_str(), "w");
    if (!out) {
        fprintf(stderr, "ztrecord: cannot write %s: %s\n",
                o.output.empty() ? "standard output" : o.output.c_str(), strerror(errno));
        return 1;
    }
    int status = Record(src, out);
    // fclose flushes the buffer; a failure there turns a good recording into status 1, while an
    // earlier failure keeps its own status.
    if (fclose(out) != 0 && status == 0) {
        fprintf(stderr, "ztrecord: writing the recording failed: %s\n", strerror(errno));
        status = 1;
    }
    return status;
}
