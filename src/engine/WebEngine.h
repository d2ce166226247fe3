// The real browser engine: Qt WebEngine behind the browser control's seam.
#pragma once

#include <QString>

namespace kestrune::engine {

// Process-wide preparation that must happen before the application object
// exists: the game-start scheme, shared GL contexts, the X11 platform on
// Wayland sessions unless the player chose one.
void PrepareProcess();

// Creates the persistent profile shared by every browser control and makes
// the real engine the browser controls' engine. Call once the application
// object exists.
void Install();

// Releases the profile after every view is gone; safe to call twice.
void Shutdown();

// Where the profile keeps its cache and its persistent storage.
QString CachePath();
QString StoragePath();

} // namespace kestrune::engine
