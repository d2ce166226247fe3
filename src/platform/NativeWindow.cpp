#include "platform/NativeWindow.h"

#include <QWindow>
#include <algorithm>

#include "platform/X11.h"

namespace kestrune::platform {

namespace {
// ICCCM 4.1.2.4: WM_HINTS is nine 32-bit fields: the flags, the input
// model, the initial state, ...
constexpr uint32_t StateHint = 1u << 1;
constexpr size_t InitialStateField = 2;
constexpr uint32_t NormalState = 1;
constexpr uint32_t WmHintsFields = 9;
// WM_NORMAL_HINTS: eighteen fields, the flags first; PResizeInc says the
// increment fields count.
constexpr uint32_t NormalHintsFields = 18;
constexpr uint32_t ResizeIncrementHint = 1u << 6;
} // namespace

void SetNormalStartState(QWindow* window) {
    xcb_connection_t* c = x11::Connection();
    if (!c || !window || !window->handle())
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    std::vector<uint32_t> hints = x11::Cardinals(c, id, XCB_ATOM_WM_HINTS, WmHintsFields);
    hints.resize(WmHintsFields, 0);
    if (!(hints[0] & StateHint) || hints[InitialStateField] != NormalState) {
        hints[0] |= StateHint;
        hints[InitialStateField] = NormalState;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                            WmHintsFields, hints.data());
    }
    // A withdrawn window's _NET_WM_STATE is the client's to set. Some window
    // managers leave "hidden" in it from the last minimise, Qt keeps what it
    // finds there when it maps the window, and the manager then minimises
    // the window again on the way back.
    const xcb_atom_t wmState = x11::InternAtom(c, "WM_STATE");
    const std::vector<uint32_t> state = x11::Cardinals(c, id, wmState, 2);
    const bool withdrawn = state.empty() || state[0] == 0;
    const xcb_atom_t netState = x11::InternAtom(c, "_NET_WM_STATE");
    const xcb_atom_t hidden = x11::InternAtom(c, "_NET_WM_STATE_HIDDEN");
    if (withdrawn && netState != XCB_ATOM_NONE && hidden != XCB_ATOM_NONE) {
        std::vector<uint32_t> atoms = x11::Cardinals(c, id, netState);
        const auto end = std::remove(atoms.begin(), atoms.end(), hidden);
        if (end != atoms.end()) {
            atoms.erase(end, atoms.end());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, netState, XCB_ATOM_ATOM, 32, uint32_t(atoms.size()),
                                atoms.data());
        }
    }
    xcb_flush(c);
}

bool SetDeviceGeometry(QWindow* window, const QRect& device) {
    xcb_connection_t* c = x11::Connection();
    if (!c || !window || !window->handle() || device.isEmpty())
        return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    // At ratios above 1 Qt asks for a size increment of the ratio; a manager
    // that applies it would round an odd device size down by a pixel.
    std::vector<uint32_t> normal = x11::Cardinals(c, id, XCB_ATOM_WM_NORMAL_HINTS, NormalHintsFields);
    if (normal.size() == NormalHintsFields && (normal[0] & ResizeIncrementHint)) {
        normal[0] &= ~ResizeIncrementHint;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                            NormalHintsFields, normal.data());
    }
    const uint16_t mask = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                          XCB_CONFIG_WINDOW_HEIGHT;
    // Signed positions go through the request's 32-bit fields as they are.
    const uint32_t values[] = {uint32_t(device.x()), uint32_t(device.y()), uint32_t(device.width()),
                               uint32_t(device.height())};
    xcb_configure_window(c, id, mask, values);
    xcb_flush(c);
    return true;
}

} // namespace kestrune::platform
