// The desktop's geometry as the windows' placement rules need it.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <optional>

namespace kestrune::platform {

// What one panel or dock reserves at the edges of the virtual desktop
// (_NET_WM_STRUT_PARTIAL), in device pixels: the thickness from each edge of
// the whole desktop, and the span along that edge (first and last pixel).
struct Strut {
    int left = 0, right = 0, top = 0, bottom = 0;
    int leftStartY = 0, leftEndY = 0, rightStartY = 0, rightEndY = 0;
    int topStartX = 0, topEndX = 0, bottomStartX = 0, bottomEndX = 0;
};
// The twelve values of _NET_WM_STRUT_PARTIAL, or the four of _NET_WM_STRUT
// (whole edges of a desktop of `desktop` size); nothing for any other count.
std::optional<Strut> StrutFromValues(const QList<int>& values, QSize desktop);

// The desktop as the window manager and the monitors describe it, in device
// pixels.
struct DesktopLayout {
    QSize desktop;                   // the root window
    QList<QRect> monitors;           // each monitor's place
    int primary = 0;                 // index into monitors
    std::optional<QRect> published;  // _NET_WORKAREA of the current desktop
    QList<Strut> struts;             // of every panel and dock
};

// The primary monitor less its panels, in device pixels: the window manager's
// work area on that monitor when that work area lies on one monitor; the
// panels' struts that reach the monitor when it spans several (managers then
// publish one box for all of them, which says nothing about any one) or when
// there is none. The monitor itself when nothing usable is left.
QRect PrimaryWorkArea(const DesktopLayout& layout);

// Device pixels of a screen whose logical origin is `origin` at `ratio`, to
// the largest logical rectangle inside them (Qt keeps a screen's origin and
// scales what lies beyond it), and a logical rectangle to the device pixels
// Qt gives it.
QRect LogicalInside(const QRect& device, QPoint origin, qreal ratio);
QRect DeviceRect(const QRect& logical, QPoint origin, qreal ratio);

// The primary monitor's work area, read from the desktop now: in logical
// pixels (the largest rectangle inside the device pixels), in device pixels,
// with the ratio and the screen's origin that relate them. Without X11 it is
// the primary screen's available geometry, and its geometry when that is
// empty.
struct WorkAreaGeometry {
    QRect logical;
    QRect device;
    qreal ratio = 1;
    QPoint origin;
};
WorkAreaGeometry ReadWorkArea();

// The primary screen less panels and task bars, logical pixels; see above.
QRect WorkArea();
// The whole virtual desktop.
QRect DesktopRect();
// Tests stand in a work area of their choice (logical pixels; its device
// pixels follow from the primary screen's ratio); pass nullptr to restore.
void SetWorkAreaProviderForTesting(std::function<QRect()> provider);

} // namespace kestrune::platform
