// Start-up and shutdown of the client: the three windows in their fixed
// order, the message loop, and the one guard around them.
#pragma once

#include <functional>

namespace kestrune {

struct StartupHooks {
    // Before the application object exists (engine process preparation).
    std::function<void()> prepareProcess;
    // Once the application object exists, before any window (the engine).
    std::function<void()> installEngine;
    // Just before the message loop runs (tests observe the windows here).
    std::function<void()> beforeRun;
    // After every window is gone (the engine's profile).
    std::function<void()> shutdown;
    // After each step of start-up, with its name (the bench stamps them).
    std::function<void(const char*)> step;
};

// Runs the client and returns its exit code, which is always 0.
int RunClient(int& argc, char** argv, const StartupHooks& hooks);

} // namespace kestrune
