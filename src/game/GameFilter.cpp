// The application's message filter: the game window's AEMessage serves every
// window of the program from start-up on, the launcher and the cache cleaner
// included.
#include <QKeyEvent>
#include <QPointer>

#include "framework/Application.h"
#include "framework/WinApi.h"
#include "game/GameForm.h"
#include "game/KeyRules.h"

namespace kestrune {

namespace {
bool ControlWith(const vcl::MSG& msg) {
    const QEvent* e = msg.Event;
    return e && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) &&
           static_cast<const QKeyEvent*>(e)->modifiers().testFlag(Qt::ControlModifier);
}
} // namespace

void TForm2::InstallMessageFilter() {
    if (!vcl::Application)
        return;
    // The filter outlives no window: once the game window is gone, nothing
    // is filtered.
    vcl::Application->OnMessage = [self = QPointer<TForm2>(this)](vcl::MSG& Msg, bool& Handled) {
        if (self)
            self->AEMessage(Msg, Handled);
    };
}

void TForm2::AEMessage(vcl::MSG& Msg, bool& Handled) {
    const game::FilterKind kind = game::FilterKindOf(Msg.Message);
    if (kind == game::FilterKind::Ignore)
        return;

    if (kind == game::FilterKind::RightButton) {
        const bool inside = Msg.Hwnd == WebBrowser1 || vcl::IsChild(WebBrowser1, Msg.Hwnd);
        Handled = game::KeepsRightButtonMessage(Msg.Message, inside);
        return;
    }

    const auto key = unsigned(Msg.WParam);
    // N first: only then are the modifiers looked at, as the key event
    // carries them from the moment the key went down (asking the keyboard
    // would be a round trip to the display server, and read it as it is now).
    if (key == game::VK_N && game::IsNewWindowKey(key, ControlWith(Msg))) {
        Handled = true;
        return;
    }

    // Esc and F11 end the game page's full screen, as a browser's do, and
    // go no further then; Esc also releases a locked pointer and still
    // reaches the page.
    if (key == vcl::VK_ESCAPE || key == game::VK_F11) {
        if (FullScreen) {
            Handled = true;
            WebBrowser1->ExitFullScreen();
            WebBrowser1->ExitPointerLock();
            return;
        }
        if (key == vcl::VK_ESCAPE)
            WebBrowser1->ExitPointerLock();
    }

    // Dialog step: a key for a window inside the game browser reaches its
    // target here, whatever the flag says afterwards.
    Handled = vcl::IsDialogMessage(WebBrowser1, Msg);

    // Accelerator step, while the page is not loading: the in-place object is
    // looked up once and kept; every qualifying key goes to it.
    if (Handled && !WebBrowser1->Busy()) {
        if (!ActiveObject) {
            const vcl::DispatchPtr object = WebBrowser1->Application();
            if (object && object->TypeName() == QLatin1String("IOleInPlaceActiveObject"))
                ActiveObject = object;
        }
        if (ActiveObject && game::ForwardsToAccelerator(key))
            ActiveObject->Invoke(QStringLiteral("TranslateAccelerator"), {QVariant::fromValue<void*>(&Msg)});
    }

    const game::KeyOutcome rule = game::ApplyKeyRules(key, Handled, GameStarted);
    // The flag is set before acting, so a refresh that raises still keeps the
    // key from the page (which would reload whatever it shows).
    Handled = rule.handled;
    switch (rule.action) {
    case game::KeyAction::RefreshPage:
        RefreshPage();
        break;
    case game::KeyAction::HideOrShow:
        // A minimised window is still shown: it goes to the tray.
        if (Visible())
            HideToTray();
        else
            ShowFromTray();
        break;
    case game::KeyAction::None:
        break;
    }
}

} // namespace kestrune
