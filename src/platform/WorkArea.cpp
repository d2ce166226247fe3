/*
 * Works out which part of the primary monitor the panels leave free, in device pixels and in Qt's
 * logical pixels. ReadWorkArea drives it: a provider set for tests wins, then ReadX11Layout
 * gathers monitors, published area and struts, PrimaryWorkArea reduces them to one device
 * rectangle, and LogicalInside converts that inwards. Where X gives no layout or nothing usable,
 * Qt's available geometry is taken and DeviceRect converts the other way. The desktop is read
 * again on each call; the provider is the only state kept between calls.
 */
#include "platform/WorkArea.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/X11.h"

namespace kestrune::platform {

namespace {

// Holds the test provider; an empty function means that the real desktop is read.
std::function<QRect()>& override_() {
    static std::function<QRect()> f;
    return f;
}

// The rectangles of the desktop a strut reserves, one an edge it claims.
QList<QRect> Reserved(const Strut& s, QSize desktop) {
    QList<QRect> rects;
    if (s.left > 0)
        rects << QRect(QPoint(0, s.leftStartY), QPoint(s.left - 1, s.leftEndY));
    if (s.right > 0)
        rects << QRect(QPoint(desktop.width() - s.right, s.rightStartY), QPoint(desktop.width() - 1, s.rightEndY));
    if (s.top > 0)
        rects << QRect(QPoint(s.topStartX, 0), QPoint(s.topEndX, s.top - 1));
    if (s.bottom > 0)
        rects << QRect(QPoint(s.bottomStartX, desktop.height() - s.bottom),
                       QPoint(s.bottomEndX, desktop.height() - 1));
    return rects;
}

// The monitor less what the struts reserve on it, edge by edge.
QRect LessStruts(const QRect& monitor, const DesktopLayout& layout) {
    // QRect's right and bottom are the last pixels inside, hence the steps of one below: a left
    // strut of 60 reserves x 0 to 59, and the free part starts at 60.
    int left = monitor.left(), top = monitor.top(), right = monitor.right(), bottom = monitor.bottom();
    for (const Strut& s : layout.struts) {
        // The strut is split into four with one edge each, in the order left, right, top, bottom,
        // so that the index tells which side of the monitor a rectangle trims.
        const Strut only[] = {{s.left, 0, 0, 0, s.leftStartY, s.leftEndY, 0, 0, 0, 0, 0, 0},
                              {0, s.right, 0, 0, 0, 0, s.rightStartY, s.rightEndY, 0, 0, 0, 0},
                              {0, 0, s.top, 0, 0, 0, 0, 0, s.topStartX, s.topEndX, 0, 0},
                              {0, 0, 0, s.bottom, 0, 0, 0, 0, 0, 0, s.bottomStartX, s.bottomEndX}};
        for (int edge = 0; edge < 4; ++edge) {
            for (const QRect& r : Reserved(only[edge], layout.desktop)) {
                // Struts are measured from the edges of the whole desktop, so one may miss this
                // monitor: a left strut of 60 does not touch a monitor that starts at x 1920.
                if (!r.intersects(monitor))
                    continue;
                switch (edge) {
                case 0:
                    left = std::max(left, r.right() + 1);
                    break;
                case 1:
                    right = std::min(right, r.left() - 1);
                    break;
                case 2:
                    top = std::max(top, r.bottom() + 1);
                    break;
                default:
                    bottom = std::min(bottom, r.top() - 1);
                    break;
                }
            }
        }
    }
    // Struts that meet or overlap leave right before left or bottom before top, which QRect
    // reports as empty; PrimaryWorkArea checks for that.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Whether the window manager's published work area lies on one monitor, so
// that it alone answers for the primary monitor and the panels' struts are
// not needed.
bool PublishedOnOneMonitor(const DesktopLayout& layout) {
    if (!layout.published)
        return false;
    // An area that touches no monitor passes too; PrimaryWorkArea then finds an empty intersection
    // and returns the whole monitor.
    return std::count_if(layout.monitors.begin(), layout.monitors.end(),
                         [&](const QRect& m) { return m.intersects(*layout.published); }) <= 1;
}

// The desktop as X describes it: the monitors from Qt's screens (their device
// pixels), the rest from the window manager's properties on the root and on
// the panels.
std::optional<DesktopLayout> ReadX11Layout(const QList<QScreen*>& screens, QScreen* primary) {
    xcb_connection_t* c = x11::Connection();
    const xcb_window_t root = c ? x11::Root(c) : xcb_window_t(XCB_WINDOW_NONE);
    if (root == XCB_WINDOW_NONE)
        return std::nullopt;
    DesktopLayout layout;
    // Root() has already shown that there is a first screen, so the iterator's data can be read.
    const xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    layout.desktop = QSize(roots.data->width_in_pixels, roots.data->height_in_pixels);
    for (QScreen* s : screens) {
        if (s == primary)
            layout.primary = int(layout.monitors.size());
        // The screen's own corner serves as origin, so its position stays and only its size is
        // scaled: 1280 x 720 at 1920,0 with ratio 1.5 becomes 1920 x 1080 at 1920,0.
        layout.monitors << DeviceRect(s->geometry(), s->geometry().topLeft(), s->devicePixelRatio());
    }

    const std::vector<uint32_t> work = x11::Cardinals(c, root, x11::InternAtom(c, "_NET_WORKAREA"));
    const std::vector<uint32_t> current = x11::Cardinals(c, root, x11::InternAtom(c, "_NET_CURRENT_DESKTOP"), 1);
    size_t desk = current.empty() ? 0 : current[0];
    // Each desktop has four values: x, y, width and height. Desktop 2 needs twelve, so if only
    // four are published the first desktop's are used.
    if ((desk + 1) * 4 > work.size())
        desk = 0;
    if (work.size() >= 4) {
        const QRect r(int32_t(work[desk * 4]), int32_t(work[desk * 4 + 1]), int32_t(work[desk * 4 + 2]),
                      int32_t(work[desk * 4 + 3]));
        if (!r.isEmpty())
            layout.published = r;
    }

    // The struts cost a few round trips for every window on the desktop:
    // asked for only where the published area does not answer.
    if (PublishedOnOneMonitor(layout))
        return layout;
    // Panels are managed windows (the client list) or stand on the root
    // unmanaged; either way their struts are on their own window.
    std::vector<uint32_t> windows = x11::Cardinals(c, root, x11::InternAtom(c, "_NET_CLIENT_LIST"));
    if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        windows.insert(windows.end(), children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
    }
    // A window can be in both lists, and std::unique drops only neighbouring duplicates, so the
    // ids are sorted first. Otherwise such a window would be queried twice.
    std::sort(windows.begin(), windows.end());
    windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
    const xcb_atom_t partial = x11::InternAtom(c, "_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t whole = x11::InternAtom(c, "_NET_WM_STRUT");
    for (const uint32_t w : windows) {
        // An unmapped window reserves nothing.
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        // Viewable also requires every ancestor to be mapped. A window that has gone since it was
        // listed gives no reply and is skipped.
        const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!mapped)
            continue;
        std::vector<uint32_t> values = x11::Cardinals(c, w, partial, 12);
        // The four-value property is only a fallback. If it is missing as well, StrutFromValues
        // returns nothing and the window adds no strut.
        if (values.size() != 12)
            values = x11::Cardinals(c, w, whole, 4);
        const QList<int> list(values.begin(), values.end());
        if (const auto strut = StrutFromValues(list, layout.desktop))
            layout.struts << *strut;
    }
    return layout;
}

} // namespace

// The twelve values fill Strut by position, so its fields must stay in the property's order. Four
// values get spans over the full edges: on a desktop of 1920 x 1080 these end at y 1079 and x
// 1919.
std::optional<Strut> StrutFromValues(const QList<int>& v, QSize desktop) {
    if (v.size() == 12)
        return Strut{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]};
    if (v.size() == 4) {
        const int lastX = desktop.width() - 1;
        const int lastY = desktop.height() - 1;
        return Strut{v[0], v[1], v[2], v[3], 0, lastY, 0, lastY, 0, lastX, 0, lastX};
    }
    return std::nullopt;
}

QRect PrimaryWorkArea(const DesktopLayout& layout) {
    // An index outside the list, as with no monitors at all, makes the whole desktop stand for the
    // monitor.
    const QRect monitor = layout.primary >= 0 && layout.primary < layout.monitors.size()
                              ? layout.monitors[layout.primary]
                              : QRect(QPoint(0, 0), layout.desktop);
    if (monitor.isEmpty())
        return monitor;
    if (PublishedOnOneMonitor(layout)) {
        const QRect onMonitor = layout.published->intersected(monitor);
        return onMonitor.isEmpty() ? monitor : onMonitor;
    }
    const QRect free = LessStruts(monitor, layout);
    return free.isEmpty() ? monitor : free;
}

// Rounds the near edges up and the far edges down, so the result never reaches under a panel. With
// origin 0 and ratio 1.5, a device span from 50 to 1920 becomes 34 to 1280, since 50 / 1.5 is
// 33.3. Offsets are taken from the origin, which itself is not scaled.
QRect LogicalInside(const QRect& device, QPoint origin, qreal ratio) {
    if (ratio <= 0)
        ratio = 1;
    // A hair of tolerance: 1.5 times a whole number is exact, a third is not.
    constexpr qreal eps = 1e-9;
    const auto up = [&](int d, int o) { return o + int(std::ceil((d - o) / ratio - eps)); };
    const auto down = [&](int d, int o) { return o + int(std::floor((d - o) / ratio + eps)); };
    const int left = up(device.left(), origin.x());
    const int top = up(device.top(), origin.y());
    // The far edges are one past the last pixel, so their difference from the near edges is the
    // size.
    const int right = down(device.left() + device.width(), origin.x());
    const int bottom = down(device.top() + device.height(), origin.y());
    // A sliver can hold no whole logical pixel: at ratio 3, device 1 to 2 gives left 1 and right
    // 0, and the width is held at 0.
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

// Rounds to the nearest pixel, position and size separately, so it is not an exact inverse of
// LogicalInside. With origin 1920 and ratio 1.5, x 1930 becomes 1935.
QRect DeviceRect(const QRect& logical, QPoint origin, qreal ratio) {
    const QPoint offset = logical.topLeft() - origin;
    return QRect(origin + QPoint(qRound(offset.x() * ratio), qRound(offset.y() * ratio)),
                 QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)));
}

WorkAreaGeometry ReadWorkArea() {
    QScreen* screen = QGuiApplication::primaryScreen();
    WorkAreaGeometry g;
    if (screen) {
        g.ratio = screen->devicePixelRatio();
        g.origin = screen->geometry().topLeft();
    }
    // The provider is asked on each read. Without a screen its rectangle is still used, with ratio
    // 1 and origin 0,0.
    if (override_()) {
        g.logical = override_()();
        g.device = DeviceRect(g.logical, g.origin, g.ratio);
        return g;
    }
    if (!screen) {
        g.logical = g.device = QRect(0, 0, 1024, 768);
        return g;
    }
    if (const auto layout = ReadX11Layout(QGuiApplication::screens(), screen)) {
        g.device = PrimaryWorkArea(*layout);
        g.logical = LogicalInside(g.device, g.origin, g.ratio);
        // If no whole logical pixel is left, the code below replaces both rectangles, so they
        // always describe the same area.
        if (!g.logical.isEmpty())
            return g;
    }
    const QRect avail = screen->availableGeometry();
    g.logical = avail.isEmpty() ? screen->geometry() : avail;
    g.device = DeviceRect(g.logical, g.origin, g.ratio);
    return g;
}

void SetWorkAreaProviderForTesting(std::function<QRect()> provider) { override_() = std::move(provider); }

QRect WorkArea() {
    return ReadWorkArea().logical;
}

// Covers all the screens of the primary one's virtual desktop, panels included.
QRect DesktopRect() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(0, 0, 1024, 768);
    return screen->virtualGeometry();
}

} // namespace kestrune::platform
