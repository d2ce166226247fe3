/*
 * Borrows Qt's X connection and wraps the requests made on it. Each wrapper waits for its reply,
 * copies what it needs and frees it, so callers own no xcb memory, and a failed request comes back
 * as an empty value.
 */
#include "platform/X11.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

namespace kestrune::platform::x11 {

xcb_connection_t* Connection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Both casts give null without a GUI application or on another platform.
    auto* native = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return native ? native->connection() : nullptr;
}

xcb_window_t Root(xcb_connection_t* c) {
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    return screens.rem ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
    // The zero lets the server create an unknown name, so none is returned only when the request
    // fails.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

std::vector<uint32_t> Cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                uint32_t maxItems) {
    std::vector<uint32_t> items;
    if (property == XCB_ATOM_NONE)
        return items;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, maxItems);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        // The length is in bytes, so 16 bytes make four items. The data lies inside the reply and
        // must be copied before the free.
        items.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return items;
}

} // namespace kestrune::platform::x11
