// A top-level window's shape in the device pixels of its native window: the
// part that shows and takes the pointer. Where the windowing system cannot be
// told in device pixels (offscreen, Wayland), the caller falls back to Qt's
// logical mask.
#pragma once

#include <QRegion>

class QWindow;

namespace kestrune::platform {

// True when SetWindowShape can shape windows on this platform (X11).
bool CanShapeInDevicePixels();
// Sets the bounding and the input shape of the window's native window to
// `deviceRegion`; an empty region clears the shape (the whole window).
// Returns false where the platform cannot, or the window has no native
// window yet.
bool SetWindowShape(QWindow* window, const QRegion& deviceRegion);

} // namespace kestrune::platform
