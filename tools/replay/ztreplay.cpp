// ztreplay: plays a recording into the real service binary and prints what
// the service did, one line per event, in a form that can be stored and
// compared (see Transcript.h).
//
//   ztreplay [options] RECORDING
//
// RECORDING: a hid-recorder capture of any board model (.hidrec), or the
// pictures of a camera board (.campic description or raw .yuyv frames).
// The tool presents the simulated board through umockdev, starts the
// service beside it with a working directory of its own, listens as the
// whiteboard software on UDP 127.0.0.1:10000 (answering "#ZT@IsStart"), as
// the dual-screen peer on TCP when asked, and records the X server's pointer
// events through RECORD. Exit status: 0 done (and equal to --expect), 1 the
// transcript differs from --expect, 2 bad options, input or set-up.
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "BoardSim.h"
#include "IpcWatch.h"
#include "Presenter.h"
#include "SimBed.h"
#include "Session.h"
#include "Transcript.h"
#include "ZtTestEnv.h"

namespace {

using namespace zt::replay;

const char kUsage[] =
    "usage: ztreplay [--boardtype N] [--speed X] [--xvfb] [--times] [--live] [--dual | --dual-split]\n"
    "                [--advise TOPIC:ITEM] [--config FILE] [--workdir DIR] [--log FILE] [--linger-ms N] [--transcript FILE]\n"
    "                [--expect FILE [--update]] RECORDING\n";

struct Options {
    std::string recording, expect, config, workdir, transcript;
    int boardType = -1;
    double speed = 1.0;
    bool xvfb = false, times = false, update = false;
    SessionOptions session;
};

bool Number(const char* text, double* pOut)
{
    char* end = nullptr;
    *pOut = strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(*pOut);
}

bool ParseOption(int argc, char** argv, int* pI, Options* o)
{
    std::string a = argv[*pI];
    const char* next = *pI + 1 < argc ? argv[*pI + 1] : nullptr;
    double v = 0;
    bool bValue = a == "--boardtype" || a == "--speed" || a == "--config" || a == "--log" ||
                  a == "--linger-ms" || a == "--expect" || a == "--workdir" || a == "--transcript" ||
                  a == "--advise";
    if (bValue && !next)
        return false;
    if (bValue)
        ++*pI;
    if (a == "--boardtype" && Number(next, &v) && v >= 0 && v < 1000 && v == (int)v)
        o->boardType = (int)v;
    else if (a == "--speed" && Number(next, &v) && v >= 0)
        o->speed = v;
    else if (a == "--linger-ms" && Number(next, &v) && v >= 0 && v < 600000)
        o->session.lingerMs = (int)v;
    else if (a == "--config")
        o->config = next;
    else if (a == "--log")
        o->session.logPath = next;
    else if (a == "--expect")
        o->expect = next;
    else if (a == "--workdir")
        o->workdir = next;
    else if (a == "--transcript")
        o->transcript = next;
    else if (a == "--advise" && strchr(next, ':'))
        o->session.advise = next;
    else if (bValue)
        return false;
    else if (a == "--xvfb")
        o->xvfb = true;
    else if (a == "--times")
        o->times = true;
    else if (a == "--update")
        o->update = true;
    else if (a == "--live")
        o->session.live = true;
    else if (a == "--dual" || a == "--dual-split")
        o->session.dual = a == "--dual" ? "#ZT@StartDual@" : "#ZT@StartDualSplit@";
    else if (a.rfind("-", 0) != 0 && o->recording.empty())
        o->recording = a;
    else
        return false;
    return true;
}

bool ParseOptions(int argc, char** argv, Options* o)
{
    for (int i = 1; i < argc; ++i)
        if (!ParseOption(argc, argv, &i, o)) {
            fprintf(stderr, "ztreplay: bad option or value \"%s\"\n%s", argv[i], kUsage);
            return false;
        }
    if (o->recording.empty()) {
        fprintf(stderr, "%s", kUsage);
        return false;
    }
    const char* upd = getenv("ZT_UPDATE_EXPECT");
    o->update = o->update || (upd && *upd && strcmp(upd, "0") != 0);
    return true;
}

std::string ReadFile(const std::string& path, bool* pOk)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    *pOk = (bool)in;
    return ss.str();
}

// Replaces element `tag` in section `section` of the settings text.
void SetElement(std::string* pText, const std::string& section, const std::string& element)
{
    size_t from = pText->find("<" + section + ">"), to = pText->find("</" + section + ">");
    std::string tag = element.substr(0, element.find(' '));
    size_t at = from == std::string::npos ? from : pText->find(tag + " ", from);
    if (at == std::string::npos || at > to)
        return;
    size_t end = pText->find("/>", at);
    pText->replace(at, end + 2 - at, element);
}

// The settings the service runs with: the shipped file (or --config) with
// stroke classification on for the multi-touch frames, a calibration that
// maps a camera's picture onto the screen, and the board's row.
bool WriteSettings(Options& o, const CPresenter& board, const std::string& dir)
{
    bool ok = false;
    std::string text = ReadFile(o.config.empty() ? zt::SourceDir() + "/Config/config.xml" : o.config, &ok);
    if (!ok || text.find("</Global>") == std::string::npos) {
        fprintf(stderr, "ztreplay: cannot read settings with a Global section from %s\n",
                o.config.empty() ? (zt::SourceDir() + "/Config/config.xml").c_str() : o.config.c_str());
        return false;
    }
    if (o.config.empty()) {
        SetElement(&text, "ZTBoardWorkIRQ", "<DriverSet VALUE1_T=\"100\" VALUE2_T=\"300\" GESTURE_T=\"1\"/>");
        SetElement(&text, "ZTBoardWorkLT",
                   "<coordinate dotNum=\"4\" dot0=\"(400.0,300.0)\" dot1=\"(400.0,2100.0)\" "
                   "dot2=\"(2800.0,300.0)\" dot3=\"(2800.0,2100.0)\"/>");
    }
    text.insert(text.find("</Global>"), board.Row());
    size_t port = text.find("<port num=\"");
    if (port != std::string::npos)
        o.session.ipcPort = atoi(text.c_str() + port + 11);
    std::ofstream out(dir + "/Config/config.xml", std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
        fprintf(stderr, "ztreplay: cannot write %s/Config/config.xml\n", dir.c_str());
        return false;
    }
    return true;
}

// A working directory the user keeps: the message catalogues of the build
// beside the settings, as the temporary one has them.
bool PrepareWorkDir(const std::string& dir)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(dir + "/Config", ec);
    if (ec) {
        fprintf(stderr, "ztreplay: cannot create %s/Config: %s\n", dir.c_str(), ec.message().c_str());
        return false;
    }
    fs::copy(zt::BinaryDir() + "/LANG", dir + "/LANG",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    return true;
}

std::vector<std::string> ReadLines(const std::string& path, bool* pOk)
{
    std::string text = ReadFile(path, pOk);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Prints the transcript, or compares it with (or writes) the expectation.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines)
{
    std::ofstream file(path, std::ios::trunc);
    for (const std::string& l : lines)
        file << l << "\n";
    if (!file.flush())
        fprintf(stderr, "ztreplay: cannot write %s\n", path.c_str());
    return (bool)file;
}

// Prints the transcript (or writes it to --transcript), then compares it
// with the expectation, or writes the expectation.
int Report(const Options& o, const std::vector<std::string>& lines)
{
    if (!o.transcript.empty() && !WriteLines(o.transcript, lines))
        return 2;
    if (o.transcript.empty() && o.expect.empty())
        for (const std::string& l : lines)
            printf("%s\n", l.c_str());
    if (o.expect.empty())
        return 0;
    if (o.update) {
        if (!WriteLines(o.expect, lines))
            return 2;
        fprintf(stderr, "ztreplay: wrote %zu lines to %s\n", lines.size(), o.expect.c_str());
        return 0;
    }
    bool ok = false;
    std::vector<std::string> want = ReadLines(o.expect, &ok);
    if (!ok) {
        fprintf(stderr, "ztreplay: cannot read the expectation %s (--update writes it)\n", o.expect.c_str());
        return 2;
    }
    std::string diff = UnifiedDiff(want, lines, o.expect, "transcript of " + o.recording);
    if (diff.empty()) {
        printf("ztreplay: transcript equals %s (%zu lines)\n", o.expect.c_str(), lines.size());
        return 0;
    }
    printf("%sztreplay: transcript differs from %s\n", diff.c_str(), o.expect.c_str());
    return 1;
}

int Run(Options& o)
{
    std::unique_ptr<CPresenter> board = MakePresenter(o.recording);
    std::string err;
    int code = o.boardType >= 0 ? o.boardType : RecordedBoardType(o.recording);
    if (!board->Load(o.recording, code, &err)) {
        fprintf(stderr, "ztreplay: %s: %s\n", o.recording.c_str(), err.c_str());
        return 2;
    }
    if (!board->Note().empty())
        fprintf(stderr, "ztreplay: %s\n", board->Note().c_str());
    std::unique_ptr<zt::Xvfb> x;
    if (o.xvfb)
        unsetenv("DISPLAY");
    if (!getenv("DISPLAY") || !*getenv("DISPLAY")) {
        x.reset(new zt::Xvfb(1920, 1080));
        if (!x->Ok()) {
            fprintf(stderr, "ztreplay: cannot start a virtual X display (Xvfb)\n");
            return 2;
        }
    }
    std::unique_ptr<zt::WorkDir> temp;
    std::string dir = o.workdir;
    if (dir.empty()) {
        temp.reset(new zt::WorkDir("replay"));
        dir = temp->Path();
    } else if (!PrepareWorkDir(dir)) {
        return 2;
    }
    if (!WriteSettings(o, *board, dir))
        return 2;
    if (!o.session.advise.empty() && !CIpcWatch::InitToolkit()) {
        fprintf(stderr, "ztreplay: the toolkit for the IPC client cannot start\n");
        return 2;
    }
    std::vector<Event> events;
    if (!RunSession(o.session, *board, dir, o.speed, &events))
        return 2;
    return Report(o, Normalise(events, o.times));
}

} // namespace

int main(int argc, char** argv)
{
    zt::sim::ZTSimEnsurePreload(argc, argv);
    Options o;
    if (!ParseOptions(argc, argv, &o))
        return 2;
    signal(SIGPIPE, SIG_IGN);
    // Simulated nodes are pseudo-terminals: a hang-up at unplug must not end
    // the replay.
    signal(SIGHUP, SIG_IGN);
    int rc = Run(o);
    // The process's testbed lives as long as the process: remove its tree
    // once every simulated device and the service are gone.
    std::error_code ec;
    std::filesystem::remove_all(zt::sim::bed::RootDir(), ec);
    return rc;
}
