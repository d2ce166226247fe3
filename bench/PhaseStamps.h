// What the bench's phase stamps share: the line the harness reads when it has
// signalled that the login page has loaded ("phase loaded <ms since the epoch>
// <CPU ms of the process>"). The CPU time then includes threads that have
// already ended.
#pragma once

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace kestrune::bench {

// A SIGUSR1 handler: only async-signal-safe calls (clock_gettime, snprintf on
// a local buffer, write).
inline void StampLoaded(int) {
    timespec ts{}, cpu{};
    clock_gettime(CLOCK_REALTIME, &ts);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    char line[96];
    const int n = std::snprintf(line, sizeof line, "phase loaded %.3f %.3f\n",
                                double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6,
                                double(cpu.tv_sec) * 1000.0 + double(cpu.tv_nsec) / 1e6);
    if (n > 0) [[maybe_unused]]
        const ssize_t written = ::write(2, line, size_t(n));
}

} // namespace kestrune::bench
