// What the service-binary benchmarks share: running themselves isolated
// (the service's fixed ports and single-instance lock), and the CPU time of
// a process.
#pragma once
#include <sys/types.h>

namespace zt {

// Re-executes the program through tests/support/isolate.sh unless it already
// runs isolated; says so and goes on as it is when it cannot.
void RunIsolated(const char* pName, int argc, char** argv);

// User and system time of a process so far, in clock ticks; -1 when it is
// gone.
long CpuTicks(pid_t pid);

} // namespace zt
