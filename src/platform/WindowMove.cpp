/*
 * Hands a drag to the X11 window manager by sending the root window a _NET_WM_MOVERESIZE client
 * message. The atom and the manager's support for it are looked up once, on the first call that
 * gets that far, and kept for the life of the process. Each call then queries the pointer, works
 * back to the press point, releases the grab and sends the message. Every false return comes
 * before the grab is touched, so the caller can still carry on the move itself.
 */
#include "platform/WindowMove.h"

#include <QGuiApplication>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace kestrune::platform {

namespace {

// Waits for the server's reply. The 0 asks the server to create a missing atom, so XCB_ATOM_NONE
// comes back only when the request itself fails.
xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Whether the window manager lists the atom in _NET_SUPPORTED on the root.
bool managerSupports(xcb_connection_t* c, xcb_window_t root, xcb_atom_t atom) {
    const xcb_atom_t supported = internAtom(c, "_NET_SUPPORTED");
    if (supported == XCB_ATOM_NONE || atom == XCB_ATOM_NONE)
        return false;
    // The length counts 32-bit units, so up to 4096 atoms are read.
    const xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    bool found = false;
    // A missing property answers with format 0 and is passed over. The value length is in bytes,
    // hence the division by 4.
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count && !found; ++i)
            found = atoms[i] == atom;
    }
    std::free(reply);
    return found;
}

} // namespace

bool StartWindowMoveAfterDrag(QWindow* window, QPoint travel) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!window || !x11 || !x11->connection())
        return false;
    xcb_connection_t* c = x11->connection();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem)
        return false;
    const xcb_window_t root = screens.data->root;
    static const xcb_atom_t moveResize = internAtom(c, "_NET_WM_MOVERESIZE");
    static const bool supported = managerSupports(c, root, moveResize);
    if (!supported)
        return false;

    // The grip is where the button went down: the pointer now, less the
    // travel in the screen's own pixels.
    xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    if (!pointer)
        return false;
    const qreal ratio = window->devicePixelRatio();
    // With the pointer at (500, 300), a travel of (10, 4) and a ratio of 1.5, the grip is (485,
    // 294).
    const int x = pointer->root_x - int(std::lround(travel.x() * ratio));
    const int y = pointer->root_y - int(std::lround(travel.y() * ratio));
    std::free(pointer);

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = moveResize;
    message.data.data32[0] = uint32_t(x);
    message.data.data32[1] = uint32_t(y);
    message.data.data32[2] = 8; // _NET_WM_MOVERESIZE_MOVE
    message.data.data32[3] = 1; // the left button
    message.data.data32[4] = 1; // asked for by an application
    // The manager grabs the pointer for its loop; ours must let go first.
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    // The substructure masks route the event to the client managing the root's children, which is
    // the window manager.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // xcb only queues requests; without the flush the ungrab and the message could wait in the
    // buffer while the drag goes on.
    xcb_flush(c);
    return true;
}

} // namespace kestrune::platform
