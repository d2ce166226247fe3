#include "platform/NativeWindow.h"

#include <QWindow>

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
    if ((hints[0] & StateHint) && hints[InitialStateField] == NormalState)
        return;
    hints[0] |= StateHint;
    hints[InitialStateField] = NormalState;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, WmHintsFields,
                        hints.data());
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
