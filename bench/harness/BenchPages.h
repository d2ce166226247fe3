// The demo operator's login and game pages as the benchmarks serve them: the
// same pages with a small script that reports its moments to the harness by
// beacon (navigator.sendBeacon to /bench/beacon), each stamped with the page's
// own clock (performance.timeOrigin + performance.now(), ms since the epoch).
//
// Login page: "login-load" on its load event; "login-nav" when it navigates
// to the game-start address; with autologin it signs in `delayMs` after load.
// Game page: "game-load" on its load event; "frames" (requestAnimationFrame
// callbacks so far) once a second while the page is visible; "visibility" on
// every visibility change. The load and frame reports carry the page's device
// pixel ratio (r) and its canvas's size in device pixels (c); the WebGL
// scene's also the renderer of its context (gl).
#pragma once

#include <QByteArray>

namespace kestrune::bench {

inline constexpr char BeaconPath[] = "/bench/beacon";

struct PageOptions {
    bool autologin = false;
    int delayMs = 1000;
    bool frames = false;
    // Served in place of the demo game: a full-window canvas redrawn every
    // frame with cheap drawing, so the frame rate is set by compositing and
    // not by the page's own drawing.
    bool lightGame = false;
    // Served in place of the demo game: a three.js scene drawn with WebGL
    // (the module at ThreeModulePath), which reports the renderer its context
    // runs on, or "none" where no context could be made (gl).
    bool webglGame = false;
};

inline constexpr char ThreeModulePath[] = "/bench/three.module.js";

QByteArray LoginPage(const PageOptions& options);
// The demo game, or the light page, at the game page's address.
QByteArray GamePage(const PageOptions& options);

} // namespace kestrune::bench
