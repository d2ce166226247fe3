// The one place an error raised by the program's handlers stops. Wherever
// the framework hands control to a handler (an event bound from a layout or
// assigned in code, a signal connection, a timer, a window procedure, a
// paint), it runs the handler through Guarded: an error of the framework's
// class is shown in the application's error box, any other as an error with
// an empty message, and control returns to the toolkit normally. Nothing a
// handler raises unwinds through the toolkit's own code, which is not made
// to be unwound (a menu or a widget would be left half-way through a change
// of its own state).
#pragma once

#include <exception>
#include <utility>

namespace kestrune::vcl {

// Shows the error being handled in the application's error box (nothing
// without an application). Called only from a catch block.
void ShowHandlerError() noexcept;

template <class F> void Guarded(F&& handler) noexcept {
    try {
        std::forward<F>(handler)();
    } catch (...) {
        ShowHandlerError();
    }
}

} // namespace kestrune::vcl
