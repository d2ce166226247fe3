// A terminate signal (SIGTERM, SIGINT, SIGHUP) ends the client the way its own
// quit does: every loop is left, the windows and the engine shut down in
// order, and the process exits with code 0.
#pragma once

namespace kestrune {

void InstallTerminationSignals();

} // namespace kestrune
