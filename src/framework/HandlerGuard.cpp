#include "framework/HandlerGuard.h"

#include "framework/Application.h"

namespace kestrune::vcl {

void ShowHandlerError() noexcept {
    try {
        try {
            throw;
        } catch (const Exception& e) {
            if (Application)
                Application->ShowException(e);
        } catch (...) {
            // As start-up does with an error of another kind.
            if (Application)
                Application->ShowException(Exception(QString()));
        }
    } catch (...) {
        // The box itself failed (out of memory): there is nothing left to
        // tell the player with.
    }
}

} // namespace kestrune::vcl
