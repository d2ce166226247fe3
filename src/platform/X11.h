// The X connection Qt's xcb platform uses, and the few requests the platform
// services share on it. Internal to the platform layer.
#pragma once

#include <cstdint>
#include <vector>
#include <xcb/xcb.h>

namespace kestrune::platform::x11 {

// The program's X connection; nullptr on any other platform (offscreen,
// Wayland).
xcb_connection_t* Connection();
// The first screen's root window, or XCB_WINDOW_NONE.
xcb_window_t Root(xcb_connection_t* c);
xcb_atom_t InternAtom(xcb_connection_t* c, const char* name);
// A property of 32-bit items of any type, or nothing when the window does not
// have it (or has it in another format).
std::vector<uint32_t> Cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                uint32_t maxItems = 4096);

} // namespace kestrune::platform::x11
