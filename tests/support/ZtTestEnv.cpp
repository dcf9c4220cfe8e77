/*
 * Gives tests their environment: source and build paths that environment variables can override, a
 * throwaway working directory, a private Xvfb server, child processes whose combined output is
 * captured through a non-blocking pipe, and a wait for a TCP port. Deadlines use a monotonic
 * millisecond clock. In ChildProcess, Start sets up m_pid and m_fd, Pump drains output into m_out,
 * Running reaps the child into m_status, and Wait and Stop build on both.
 */
#include "ZtTestEnv.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zt {

namespace {

std::string EnvOr(const char* name, const char* fallback)
{
    const char* v = getenv(name);
    // A variable set to the empty string counts as unset.
    return v && *v ? v : fallback;
}

long NowMs()
{
    using namespace std::chrono;
    return (long)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void CopyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

int RunShell(const std::string& cmd)
{
    return system(cmd.c_str());
}

} // namespace

std::string SourceDir() { return EnvOr("ZT_SOURCE_DIR", ZT_SOURCE_DIR_DEFAULT); }
std::string BinaryDir() { return EnvOr("ZT_BINARY_DIR", ZT_BINARY_DIR_DEFAULT); }
std::string ServiceBinary() { return ZT_SERVICE_BIN; }

WorkDir::WorkDir(const std::string& name, bool withConfig)
{
    std::string base = EnvOr("TMPDIR", "/tmp");
    std::string tmpl = base + "/zt-" + name + "-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable copy of the template; a failure
    // aborts the test run at once.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        abort();
    m_path = buf.data();
    mkdir((m_path + "/Config").c_str(), 0755);
    if (withConfig)
        CopyFile(SourceDir() + "/Config/config.xml", ConfigPath());
    // Errors are discarded, so a build without a LANG directory still gets a working directory.
    RunShell("cp -r '" + BinaryDir() + "/LANG' '" + m_path + "/' 2>/dev/null");
}

WorkDir::~WorkDir()
{
    // Setting ZT_KEEP_WORKDIR leaves the directory on disk for inspection.
    if (!m_path.empty() && !getenv("ZT_KEEP_WORKDIR"))
        RunShell("rm -rf '" + m_path + "'");
}

std::string WorkDir::ReadConfig() const
{
    std::ifstream in(ConfigPath(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WorkDir::WriteConfig(const std::string& text) const
{
    std::ofstream out(ConfigPath(), std::ios::binary | std::ios::trunc);
    out << text;
}

// A server that fails to come up (seen once in hundreds of thread-checked
// runs, with nothing said) is tried again; what it printed is shown when it
// never comes up, so that a failing test says why.
Xvfb::Xvfb(int width, int height)
{
    std::string log;
    // At most three tries; the loop stops as soon as one sets m_display, and only the last
    // attempt's output is kept.
    for (int attempt = 0; attempt < 3 && m_display.empty(); ++attempt)
        log = Start(width, height);
    if (m_display.empty())
        fprintf(stderr, "Xvfb did not start:\n%s\n", log.c_str());
    else
        setenv("DISPLAY", m_display.c_str(), 1);
}

// Starts one server; returns what it printed when it did not come up.
std::string Xvfb::Start(int width, int height)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe: " + std::string(strerror(errno));
    std::string logPath = EnvOr("TMPDIR", "/tmp") + "/xvfb-" + std::to_string(getpid()) + ".log";
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        // A test or tool that crashes must not leave its X server behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would ever come, so the child
        // gives up instead.
        if (getppid() != parent)
            _exit(1);
        close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(devnull, 1);
        // Standard output goes to /dev/null and diagnostics to the log file, falling back to
        // /dev/null when the log cannot be opened.
        dup2(log >= 0 ? log : devnull, 2);
        std::string fd = std::to_string(fds[1]);
        // -displayfd lets the server pick a free display and write its number to the pipe once it
        // accepts clients.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", "-noreset", (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string num = ReadDisplayNumber(fds[0]);
    close(fds[0]);
    std::string printed;
    if (num.empty()) {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
        std::ifstream in(logPath);
        std::stringstream ss;
        ss << in.rdbuf();
        printed = ss.str();
    } else {
        m_display = ":" + num;
    }
    // The log file is removed whether or not the server came up.
    unlink(logPath.c_str());
    return printed;
}

// The server writes its display number and a newline once it accepts
// clients; an interrupted wait is not its end.
std::string Xvfb::ReadDisplayNumber(int fd)
{
    std::string num;
    struct pollfd p = {fd, POLLIN, 0};
    // Ten seconds in all, polled in 100 ms slices; a time-out returns whatever digits were read,
    // often none.
    long deadline = NowMs() + 10000;
    while (NowMs() < deadline) {
        int r = poll(&p, 1, 100);
        if (r < 0 && errno != EINTR)
            break;
        if (r <= 0 || !(p.revents & (POLLIN | POLLHUP)))
            continue;
        char c;
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        num += c;
    }
    return num;
}

Xvfb::~Xvfb()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int st;
        // Up to 100 checks 20 ms apart, two seconds in all, give the server time to exit on
        // SIGTERM before SIGKILL.
        for (int i = 0; i < 100 && waitpid(m_pid, &st, WNOHANG) == 0; ++i)
            usleep(20000);
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &st, WNOHANG);
    }
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0 && Running())
        Stop(SIGKILL, 2000);
    if (m_fd >= 0)
        close(m_fd);
}

bool ChildProcess::Start(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env, const std::string& cwd)
{
    int fds[2];
    if (argv.empty() || pipe(fds) != 0)
        return false;
    m_out.clear();
    m_status = -1;
    m_pid = fork();
    if (m_pid < 0)
        return false;
    if (m_pid == 0) {
        close(fds[0]);
        // stdout and stderr share one pipe, so m_out interleaves them in the order the child
        // wrote.
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[1]);
        // These variables are added to the inherited environment, replacing any of the same name.
        for (const auto& kv : env)
            setenv(kv.first.c_str(), kv.second.c_str(), 1);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    m_fd = fds[0];
    fcntl(m_fd, F_SETFL, O_NONBLOCK);
    return true;
}

bool ChildProcess::StartService(const std::string& workdir,
                                const std::map<std::string, std::string>& env)
{
    std::map<std::string, std::string> all = env;
    // Set after copying env, so it wins over a ZTBOARD_WORKDIR given by the caller; the service
    // also runs with the directory as its cwd.
    all["ZTBOARD_WORKDIR"] = workdir;
    return Start({ServiceBinary()}, all, workdir);
}

void ChildProcess::Pump(int waitMs)
{
    if (m_fd < 0)
        return;
    struct pollfd p = {m_fd, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0)
        return;
    char buf[4096];
    // Reads until the pipe is empty, when read fails, or until end-of-file, when the read end is
    // closed and m_fd set to -1 so later calls return at once.
    for (;;) {
        ssize_t n = read(m_fd, buf, sizeof buf);
        if (n > 0) {
            m_out.append(buf, (size_t)n);
            if (getenv("ZT_ECHO_CHILD"))
                fwrite(buf, 1, (size_t)n, stderr);
            continue;
        }
        if (n == 0) {
            close(m_fd);
            m_fd = -1;
        }
        break;
    }
}

bool ChildProcess::WaitForLine(const std::string& text, int timeoutMs)
{
    long deadline = NowMs() + timeoutMs;
    for (;;) {
        Pump(0);
        // The match is a substring of all output captured so far, not of one line, and output seen
        // before this call counts too.
        if (m_out.find(text) != std::string::npos)
            return true;
        if (m_fd < 0 || NowMs() >= deadline)
            return false;
        Pump(20);
    }
}

int ChildProcess::CountLines(const std::string& text)
{
    Pump(0);
    int n = 0;
    std::istringstream in(m_out);
    std::string line;
    while (std::getline(in, line))
        if (line.find(text) != std::string::npos)
            ++n;
    return n;
}

std::string ChildProcess::Output()
{
    Pump(0);
    return m_out;
}

bool ChildProcess::Running()
{
    // Once the child is reaped, m_status holds its status and waitpid is never called again; a
    // waitpid error also reads as not running.
    if (m_pid <= 0 || m_status != -1)
        return false;
    int st;
    pid_t r = waitpid(m_pid, &st, WNOHANG);
    if (r == m_pid) {
        m_status = st;
        return false;
    }
    return r == 0;
}

int ChildProcess::Wait(int timeoutMs)
{
    long deadline = NowMs() + timeoutMs;
    while (Running()) {
        if (NowMs() >= deadline)
            return -1;
        Pump(10);
    }
    Pump(0);
    // This is the raw waitpid status, to be read with WIFEXITED and the related macros; -1 means
    // the child was still running at the deadline.
    return m_status;
}

int ChildProcess::Stop(int sig, int timeoutMs)
{
    if (Running())
        kill(m_pid, sig);
    int st = Wait(timeoutMs);
    // On time-out the signal is escalated to SIGKILL with two more seconds to exit.
    if (st == -1 && m_pid > 0) {
        kill(m_pid, SIGKILL);
        st = Wait(2000);
    }
    return st;
}

bool WaitForTcpPort(int port, int timeoutMs)
{
    long deadline = NowMs() + timeoutMs;
    // The do-while makes at least one attempt even with a zero time-out; each attempt uses a fresh
    // socket, 20 ms apart.
    do {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons((uint16_t)port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = connect(fd, (sockaddr*)&a, sizeof a) == 0;
        close(fd);
        if (ok)
            return true;
        SleepMs(20);
    } while (NowMs() < deadline);
    return false;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool CanActAsAnotherUser()
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0 ? 0 : 1);
    int st = 0;
    // A failed fork, a death by signal or any non-zero exit all give false.
    return pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

} // namespace zt
