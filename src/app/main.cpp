// The program's entry point.
#include "app/startup/Startup.h"
#include "engine/EngineUrlCache.h"
#include "engine/WebEngine.h"

int main(int argc, char** argv) {
    kestrune::StartupHooks hooks;
    hooks.prepareProcess = kestrune::engine::PrepareProcess;
    // The engine goes in before its URL cache, and both before any window, because RunClient calls
    // this hook ahead of its first CreateForm.
    hooks.installEngine = [] {
        kestrune::engine::Install();
        kestrune::engine::InstallUrlCache();
    };
    hooks.shutdown = kestrune::engine::Shutdown;
    return kestrune::RunClient(argc, argv, hooks);
}
