// The real browser engine: Qt WebEngine behind the browser control's seam.
#pragma once

#include <QString>

#include <functional>

class QUrl;
class QWebEngineProfile;

namespace kestrune::engine {

// Process-wide preparation that must happen before the application object
// exists and before any other thread: the game-start scheme, shared GL
// contexts, the X11 platform on Wayland sessions unless the player chose one,
// the environment entry the engine's switches are given in.
void PrepareProcess();

// Creates the profile shared by every browser control and makes the real
// engine the browser controls' engine. Call once the application object
// exists. The profile is persistent and this copy's own: it is locked, and a
// copy started while another runs uses the next free profile.
void Install();

// Releases the profile after every view is gone; safe to call twice. Views
// still alive are dropped first (their controls then show no page). Also runs
// by itself when the application object is destroyed.
void Shutdown();

// Where the profile keeps its cache and its persistent storage.
QString CachePath();
QString StoragePath();

// The shared profile (its HTTP cache, cookies, downloads), or null before
// Install and after Shutdown.
QWebEngineProfile* Profile();

// The storage name of the profile this copy owns ("kestrune", "kestrune-2",
// ...), empty when it keeps nothing on disk or before Install.
QString OwnProfileName();

// Called with every window a page asked for that was not opened (nobody
// asked for it, or not a web address); an empty function removes it. For
// tests.
void SetDroppedWindowObserverForTesting(std::function<void(const QUrl&)> observer);

// Replaces what opens an address in the player's default browser
// (QDesktopServices::openUrl); an empty function restores it. For tests.
void SetExternalOpenerForTesting(std::function<void(const QUrl&)> opener);

} // namespace kestrune::engine
