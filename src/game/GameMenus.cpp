// The game window's two pop-up menus and its tray icon: the window's menu
// behind the title bar's menu button, the icon that stands for the window
// while it is hidden, and the icon's own menu.
#include "cleaner/CleanCache.h"
#include "game/GameForm.h"

#include <QTimer>

namespace kestrune {

namespace {

// How often a window in the tray makes sure the tray is still there.
constexpr int TrayCheckMs = 2000;

// The notification area can go while the window is in it (a panel that ends
// or restarts, a session bus whose tray watcher leaves): the icon then shows
// nowhere, and a hidden window would be out of the player's reach. Until the
// window is shown again it checks; once the tray is gone it comes back
// minimised, on the task bar, as it would have gone without a tray.
void KeepInReachWhileInTray(TForm2* form) {
    auto* check = form->findChild<QTimer*>(QStringLiteral("TrayCheck"), Qt::FindDirectChildrenOnly);
    if (!check) {
        check = new QTimer(form);
        check->setObjectName(QStringLiteral("TrayCheck"));
        check->setInterval(TrayCheckMs);
        QObject::connect(check, &QTimer::timeout, form, [form, check] {
            vcl::Guarded([form, check] {
                if (form->Visible() || !form->TrayIcon1->Visible()) {
                    check->stop();
                    return;
                }
                if (vcl::TTrayIcon::IsSystemTrayAvailable())
                    return;
                check->stop();
                form->TrayIcon1->SetVisible(false);
                form->SetWindowState(vcl::wsMinimized);
            });
        });
    }
    check->start();
}

} // namespace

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
    KeepInReachWhileInTray(this);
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
    SetSizeMode(game::SizeMode::Restored);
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
