// The game window's two pop-up menus and its tray icon: the window's menu
// behind the title bar's menu button, the icon that stands for the window
// while it is hidden, and the icon's own menu.
#include "cleaner/CleanCache.h"
#include "game/GameForm.h"

namespace kestrune {

void TForm2::OpenMainMenu(QPoint ScreenPos) {
    PopupMenu1->Popup(ScreenPos.x(), ScreenPos.y());
}

void TForm2::HideToTray() {
    if (!vcl::TTrayIcon::IsSystemTrayAvailable()) {
        // No notification area to bring the window back from: it goes to
        // the task bar instead, so the player can always get it back.
        SetWindowState(vcl::wsMinimized);
        return;
    }
    TrayIcon1->SetVisible(true);
    Hide();
}

void TForm2::ShowFromTray() {
    // Show also restores a minimised window; it comes to the front with the
    // keyboard.
    Show();
    raise();
    activateWindow();
    TrayIcon1->SetVisible(false);
}

void TForm2::N1Click(QObject*) {
    RefreshPage();
}

void TForm2::N2Click(QObject*) {
    HideToTray();
}

void TForm2::N3Click(QObject*) {
    // At the game window's top right; the dialog's result means nothing.
    Form3->SetLeft(Left() + Width() - 360);
    Form3->SetTop(Top() + 50);
    Form3->SetPopupParent(this);
    Form3->ShowModal();
}

void TForm2::N4Click(QObject*) {
    SetSizeMode(0);
}

void TForm2::N5Click(QObject*) {
    QuitGame();
}

void TForm2::N6Click(QObject*) {
    QuitGame();
}

void TForm2::TrayIcon1Click(QObject*) {
    ShowFromTray();
}

} // namespace kestrune
