// The bench client with the start-up routine's phases stamped on stderr
// ("phase <name> <ms since the epoch> <CPU ms of the process> <CPU ms of the
// main thread>"), for finding where start-up time goes. Otherwise the same program as kestrune_bench.
#include <csignal>
#include <cstdio>
#include <ctime>
#include <unistd.h>

#include "PhaseStamps.h"

#include "app/startup/Startup.h"
#include "engine/EngineUrlCache.h"
#include "engine/WebEngine.h"

namespace {
void stamp(const char* name) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    timespec thread{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &thread);
    std::fprintf(stderr, "phase %s %.3f %.3f %.3f\n", name,
                 double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6,
                 double(cpu.tv_sec) * 1000.0 + double(cpu.tv_nsec) / 1e6,
                 double(thread.tv_sec) * 1000.0 + double(thread.tv_nsec) / 1e6);
}

} // namespace

int main(int argc, char** argv) {
    stamp("main");
    std::signal(SIGUSR1, kestrune::bench::StampLoaded);
    kestrune::StartupHooks hooks;
    hooks.prepareProcess = [] {
        kestrune::engine::PrepareProcess();
        stamp("prepared");
    };
    hooks.installEngine = [] {
        stamp("application");
        kestrune::engine::Install();
        stamp("engine");
        kestrune::engine::InstallUrlCache();
        stamp("urlcache");
    };
    hooks.step = stamp;
    hooks.beforeRun = [] { stamp("forms"); };
    hooks.shutdown = kestrune::engine::Shutdown;
    return kestrune::RunClient(argc, argv, hooks);
}
