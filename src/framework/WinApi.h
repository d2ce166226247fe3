// The few system calls the handlers make, in the form they make them.
#pragma once

#include <cstdint>

#include "framework/Controls.h"
#include "framework/Messages.h"

namespace kestrune::vcl {

// True when the message is for a window inside `dialog`; the message is then
// delivered to its target by this call, as the system's dialog processing
// does, and a later normal delivery is skipped.
bool IsDialogMessage(TWinControl* dialog, MSG& msg);
// True when `child` lies inside `parent` (not `parent` itself).
bool IsChild(const QObject* parent, const QObject* child);
// Negative while the key is held; only the modifier keys are known.
short GetKeyState(unsigned virtualKey);
// Milliseconds since an arbitrary start, wrapping at 2^32.
std::uint32_t GetTickCount();
// Sends a message to a windowed control's WindowProc.
LRESULT SendMessage(TWinControl* control, unsigned msg, WPARAM wParam, LPARAM lParam);

} // namespace kestrune::vcl
