// What the bench's phase stamps share. A start-up phase is a line on stderr,
// "phase <name> <ms since the epoch> <CPU ms of the process> <CPU ms of the
// main thread>", which the harness reads when it looks for where the time
// goes; the line it reads when it has signalled that the login page has
// loaded has the first two figures only. The CPU time of the process
// includes threads that have already ended.
//
// Asked for (KESTRUNE_BENCH_THREAD_TIMES in the environment), the program
// also writes, once the load is stamped, each live thread's CPU time:
// "thread <name> <CPU ms> <1 for the main thread, else 0>", then "threads
// done <CPU ms of the process>", read after them.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <pthread.h>
#include <semaphore.h>
#include <thread>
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

inline sem_t threadTimesDue;
inline bool threadTimesWanted = false;

// A SIGUSR1 handler: only async-signal-safe calls (clock_gettime, snprintf on
// a local buffer, write, sem_post).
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
    if (threadTimesWanted)
        sem_post(&threadTimesDue);
}

// Each live thread of the process, the caller too, with its CPU clock: the
// kernel names a thread's clock by its id (negated, shifted, with the flags
// of a per-thread scheduler clock), which any thread of the process may read.
inline void WriteThreadTimes() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return;
    const long self = long(getpid());
    while (const dirent* e = readdir(tasks)) {
        const long tid = std::strtol(e->d_name, nullptr, 10);
        if (tid <= 0)
            continue;
        char path[64], name[32] = "?";
        std::snprintf(path, sizeof path, "/proc/self/task/%ld/comm", tid);
        if (FILE* f = std::fopen(path, "r")) {
            if (std::fgets(name, sizeof name, f))
                name[std::strcspn(name, "\n")] = '\0';
            std::fclose(f);
        }
        for (char* c = name; *c; ++c)
            if (*c == ' ')
                *c = '_';
        const auto clock = clockid_t((~unsigned(tid) << 3) | 6u);
        timespec t{};
        if (clock_gettime(clock, &t) == 0)
            std::fprintf(stderr, "thread %s %.3f %d\n", name,
                         double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6, tid == self ? 1 : 0);
    }
    closedir(tasks);
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::fprintf(stderr, "threads done %.3f\n", double(cpu.tv_sec) * 1000.0 + double(cpu.tv_nsec) / 1e6);
}

// StampLoaded for SIGUSR1 and, where asked for, the thread that writes the
// thread times once it has run (a signal handler may not read files).
inline void InstallLoadedStamp() {
    if (std::getenv("KESTRUNE_BENCH_THREAD_TIMES") && sem_init(&threadTimesDue, 0, 0) == 0) {
        threadTimesWanted = true;
        std::thread([] {
            pthread_setname_np(pthread_self(), "bench-times");
            while (sem_wait(&threadTimesDue) != 0 && errno == EINTR) {
            }
            WriteThreadTimes();
        }).detach();
    }
    std::signal(SIGUSR1, StampLoaded);
}

} // namespace kestrune::bench
