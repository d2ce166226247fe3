// What a top-level window asks of the window manager that Qt does not say,
// or says in logical pixels only.
#pragma once

#include <QRect>

class QWindow;

namespace kestrune::platform {

// Marks the native window to be mapped in the normal state (WM_HINTS'
// initial state). Qt's X11 platform sets the iconic start state when the
// program minimises a window and never takes it back, and window managers
// that obey it would map the window minimised on every later show. Does
// nothing where the window has no native window yet or the platform is not
// X11.
void SetNormalStartState(QWindow* window);

// Moves and sizes the native window to exactly `device` (device pixels of the
// virtual desktop). False where the platform cannot (not X11) or the window
// has no native window yet; the caller's logical geometry stands then.
bool SetDeviceGeometry(QWindow* window, const QRect& device);

} // namespace kestrune::platform
