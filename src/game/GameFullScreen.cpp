// Full screen for the game page: the window covers the whole screen of its
// monitor with the title bar and the frame hidden, and gives back the size
// mode and place it had when the page leaves full screen (Esc, F11, the
// page's exitFullscreen, a reload).
#include <QScreen>

#include "game/GameForm.h"

namespace kestrune {

void TForm2::WebBrowser1FullScreenRequest(QObject*, bool On, bool& Accept) {
    Accept = true;
    if (On)
        EnterFullScreen();
    else
        LeaveFullScreen();
}

void TForm2::EnterFullScreen() {
    if (FullScreen)
        return;
    FullScreen = true;
    FullScreenFromMaximised = Maximized;
    FullScreenFrom = geometry();
    FullScreenPadding = QMargins(PaddingLeft(), PaddingTop(), PaddingRight(), PaddingBottom());
    Panel1->Hide();
    SetPaddingLeft(0);
    SetPaddingTop(0);
    SetPaddingRight(0);
    SetPaddingBottom(0);
    // The window manager keeps a full-screen window above its panels; the
    // geometry is set too for a desktop that does not (or a hidden window).
    setWindowState(windowState() | Qt::WindowFullScreen);
    if (QScreen* monitor = screen())
        setGeometry(monitor->geometry());
    AlignControls();
    RelayoutBrowser();
}

void TForm2::LeaveFullScreen() {
    if (!FullScreen)
        return;
    FullScreen = false;
    setWindowState(windowState() & ~Qt::WindowFullScreen);
    SetPaddingLeft(FullScreenPadding.left());
    SetPaddingTop(FullScreenPadding.top());
    SetPaddingRight(FullScreenPadding.right());
    SetPaddingBottom(FullScreenPadding.bottom());
    Panel1->Show();
    SetSizeMode(FullScreenFromMaximised ? game::SizeMode::Maximised : game::SizeMode::Restored);
    // A restored window the player moved or resized goes back where it was.
    if (!FullScreenFromMaximised && geometry() != FullScreenFrom)
        SetBounds(FullScreenFrom.left(), FullScreenFrom.top(), FullScreenFrom.width(),
                  FullScreenFrom.height());
    RelayoutBrowser();
}

} // namespace kestrune
