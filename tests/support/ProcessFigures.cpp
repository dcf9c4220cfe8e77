/*
 * Re-executes a benchmark through the isolation script, passing the binary's own path and its
 * original arguments, and reads a process's CPU ticks from procfs.
 */
#include "ProcessFigures.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ZtTestEnv.h"

namespace zt {

void RunIsolated(const char* pName, int argc, char** argv)
{
    // Any value of ZT_ISOLATED, even an empty one, counts as already isolated.
    if (getenv("ZT_ISOLATED"))
        return;
    const std::string script = SourceDir() + "/tests/support/isolate.sh";
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = 0;
        // The script gets the running binary's path first, then argv[1] onwards; a successful
        // execv never returns, so the message below appears only when readlink or execv failed.
        std::vector<char*> args = {(char*)script.c_str(), self};
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execv(script.c_str(), args.data());
    }
    fprintf(stderr, "%s: cannot isolate; running as is\n", pName);
}

long CpuTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The name in parentheses may hold spaces: the fields follow the last ')'.
    size_t p = line.rfind(')');
    if (p == std::string::npos)
        return -1;
    std::istringstream ss(line.substr(p + 2));
    std::string f;
    long utime = 0, stime = 0;
    // Counting starts at 3 because the first token after ") " is the state field; utime is field
    // 14 and stime field 15.
    for (int i = 3; i <= 15 && ss >> f; ++i) {
        if (i == 14)
            utime = atol(f.c_str());
        if (i == 15)
            stime = atol(f.c_str());
    }
    return utime + stime;
}

} // namespace zt
