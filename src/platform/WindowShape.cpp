/*
 * Applies a region to a window through the X shape extension, once for what is drawn and once for
 * what takes the pointer, then flushes so that the requests leave at once.
 */
#include "platform/WindowShape.h"

#include <QWindow>
#include <vector>
#include <xcb/shape.h>

#include "platform/X11.h"

namespace kestrune::platform {

bool CanShapeInDevicePixels() {
    return x11::Connection() != nullptr;
}

bool SetWindowShape(QWindow* window, const QRegion& deviceRegion) {
    xcb_connection_t* c = x11::Connection();
    // The handle is tested before winId(), which would otherwise create the native window as a
    // side effect.
    if (!c || !window || !window->handle())
        return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    for (const xcb_shape_kind_t kind : {XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_INPUT}) {
        // A list of no rectangles would make the shape empty and hide the window; a mask of none
        // removes the shape instead.
        if (deviceRegion.isEmpty()) {
            xcb_shape_mask(c, XCB_SHAPE_SO_SET, kind, id, 0, 0, XCB_NONE);
            continue;
        }
        std::vector<xcb_rectangle_t> rects;
        rects.reserve(static_cast<size_t>(deviceRegion.rectCount()));
        for (const QRect& r : deviceRegion)
            rects.push_back({static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()),
                             static_cast<uint16_t>(r.width()), static_cast<uint16_t>(r.height())});
        // QRegion keeps its rectangles y-x banded, as the ordering says.
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_YX_BANDED, id, 0, 0,
                             static_cast<uint32_t>(rects.size()), rects.data());
    }
    xcb_flush(c);
    return true;
}

} // namespace kestrune::platform
