// The bench client with the start-up routine's phases stamped on stderr
// ("phase <name> <ms since the epoch> <CPU ms of the process> <CPU ms of the
// main thread>"), for finding where start-up time goes. Otherwise the same program as kestrune_bench.
#include "PhaseStamps.h"

#include "app/startup/Startup.h"
#include "engine/EngineUrlCache.h"
#include "engine/WebEngine.h"

using kestrune::bench::Stamp;

int main(int argc, char** argv) {
    Stamp("main");
    kestrune::bench::InstallLoadedStamp();
    kestrune::StartupHooks hooks;
    hooks.prepareProcess = [] {
        kestrune::engine::PrepareProcess();
        Stamp("prepared");
    };
    hooks.installEngine = [] {
        Stamp("application");
        kestrune::engine::Install();
        Stamp("engine");
        kestrune::engine::InstallUrlCache();
        Stamp("urlcache");
    };
    hooks.step = Stamp;
    hooks.beforeRun = [] { Stamp("forms"); };
    hooks.shutdown = kestrune::engine::Shutdown;
    return kestrune::RunClient(argc, argv, hooks);
}
