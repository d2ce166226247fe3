// Hands a window's move to the window manager once a drag has begun.
#pragma once

#include <QPoint>

class QWindow;

namespace kestrune::platform {

// Starts the window manager's interactive move of `window` for a drag whose
// pointer has travelled `travel` (logical pixels) since the press, with the
// left button still held. The manager keeps the pointer's grip where it was
// pressed, so the window catches up with the travel. False where the
// windowing system has no such move; the caller then moves the window itself.
bool StartWindowMoveAfterDrag(QWindow* window, QPoint travel);

} // namespace kestrune::platform
