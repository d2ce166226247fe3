// What the bench's phase stamps share. A start-up phase is a line on stderr,
// "phase <name> <ms since the epoch> <CPU ms of the process> <CPU ms of the
// main thread>", which the harness reads when it looks for where the time
// goes; the line it reads when it has signalled that the login page has
// loaded has the first two figures only. The CPU time of the process
// includes threads that have already ended.
#pragma once

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace kestrune::bench {

// Called on the main thread.
inline void Stamp(const char* name) {
    timespec ts{}, cpu{}, thread{};
    clock_gettime(CLOCK_REALTIME, &ts);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &thread);
    std::fprintf(stderr, "phase %s %.3f %.3f %.3f\n", name,
                 double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6,
                 double(cpu.tv_sec) * 1000.0 + double(cpu.tv_nsec) / 1e6,
                 double(thread.tv_sec) * 1000.0 + double(thread.tv_nsec) / 1e6);
}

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
