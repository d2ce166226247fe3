#include "platform/WindowMove.h"

#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/X11.h"

namespace kestrune::platform {

namespace {

// Whether the window manager lists the atom in _NET_SUPPORTED on the root.
bool managerSupports(xcb_connection_t* c, xcb_window_t root, xcb_atom_t atom) {
    if (atom == XCB_ATOM_NONE)
        return false;
    const std::vector<uint32_t> atoms = x11::Cardinals(c, root, x11::InternAtom(c, "_NET_SUPPORTED"));
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

} // namespace

bool StartWindowMoveAfterDrag(QWindow* window, QPoint travel) {
    xcb_connection_t* c = x11::Connection();
    if (!window || !c)
        return false;
    const xcb_window_t root = x11::Root(c);
    if (root == XCB_WINDOW_NONE)
        return false;
    static const xcb_atom_t moveResize = x11::InternAtom(c, "_NET_WM_MOVERESIZE");
    static const bool supported = managerSupports(c, root, moveResize);
    if (!supported)
        return false;

    // The grip is where the button went down: the pointer now, less the
    // travel in the screen's own pixels.
    xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    if (!pointer)
        return false;
    const qreal ratio = window->devicePixelRatio();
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
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    return true;
}

} // namespace kestrune::platform
