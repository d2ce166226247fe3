// The game window's menus and tray icon through the real form on the
// offscreen platform with the scripted engine: the menus and the icon as the
// layout builds them, the menu button's menu, each item chosen in the open
// menu, the cache cleaner placed and shown modally, and the icon in each
// state of the window. Quitting ends the process and is shown by the start-up
// probe.
#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <optional>

#include "cleaner/CleanCache.h"
#include "framework/Application.h"
#include "game/GameForm.h"
#include "game/GameRules.h"
#include "support/FormsFixture.h"
#include "support/ScriptedEngine.h"
#include "support/TestApp.h"

using namespace kestrune;
using namespace kestrune::vcl;
using kestrune::test::ScriptedEngine;

namespace {

const QString GameAddress = QStringLiteral("http://127.0.0.1:9/game.html");

QString StateOf(TForm2* f) {
    if (!f->Visible())
        return QStringLiteral("hidden");
    return f->WindowState() == wsMinimized ? QStringLiteral("minimised") : QStringLiteral("shown");
}

// Chooses an item of the menu that is open now, with the keyboard as a
// player would; `then` runs first, once the item has acted (for an item
// that opens a loop of its own).
void ChooseInOpenMenu(QObject* context, int index, std::function<void()> then = {}) {
    QTimer::singleShot(0, context, [index, then] {
        QWidget* open = QApplication::activePopupWidget();
        if (!open)
            return;
        if (then)
            QTimer::singleShot(0, then);
        for (int i = 0; i <= index; ++i)
            QTest::keyClick(open, Qt::Key_Down);
        QTest::keyClick(open, Qt::Key_Return);
    });
}

} // namespace

class GameMenusTest : public QObject {
    Q_OBJECT

    std::optional<test::FormsFixture> m_forms;
    TForm3* m_cleaner = nullptr;
    TForm2* m_game = nullptr;
    ScriptedEngine* m_engine = nullptr;

    // The menu button, pressed as a player does; returns once the menu has
    // closed and the chosen item has acted.
    void clickMenuButton() {
        QTest::mouseClick(m_game->GraphicControl14, Qt::LeftButton, {}, QPoint(15, 15));
    }

    void putInState(const QString& state) {
        m_game->Show();
        if (state == QLatin1String("minimised"))
            m_game->SetWindowState(wsMinimized);
        else if (state == QLatin1String("hidden"))
            m_game->Hide();
    }

private slots:
    void init() {
        test::ShownErrors().clear();
        TTrayIcon::SetSystemTrayAvailableForTesting(true);
        m_forms.emplace();
        m_cleaner = m_forms->Cleaner();
        m_game = m_forms->Game();
        m_engine = ScriptedEngine::Of(m_game->WebBrowser1);
        m_game->OpenGameUrl(0, GameAddress);
        m_engine->location = GameAddress;
    }

    void cleanup() {
        m_forms.reset();
        Application->OnMessage = nullptr;
        TTrayIcon::SetSystemTrayAvailableForTesting(std::nullopt);
        QVERIFY2(test::ShownErrors().isEmpty(), qPrintable(test::ShownErrors().join('\n')));
    }

    void theMenusAndTheIconFromTheLayout() {
        const QList<TMenuItem*> main{m_game->N1, m_game->N2, m_game->N3, m_game->N4, m_game->N5};
        QCOMPARE(m_game->PopupMenu1->Items(), main);
        QStringList texts;
        for (QAction* a : m_game->PopupMenu1->Menu()->actions())
            texts << a->text();
        QCOMPARE(texts, (QStringList{QStringLiteral("刷新\tF5"), QStringLiteral("隐藏/显示\tF9"),
                                     QStringLiteral("清理缓存"), QStringLiteral("重置窗口"),
                                     QStringLiteral("退出")}));
        QCOMPARE(m_game->N1->ShortCut(), 116);
        QCOMPARE(m_game->N2->ShortCut(), 120);
        for (TMenuItem* item : main)
            QVERIFY2(item->OnClick.Assigned(), qPrintable(item->objectName()));

        QCOMPARE(m_game->PopupMenu2->Items(), (QList<TMenuItem*>{m_game->N6, m_game->N7}));
        QCOMPARE(m_game->N6->Caption(), QStringLiteral("退出"));
        QCOMPARE(m_game->N7->Caption(), QStringLiteral("打开"));
        QVERIFY(m_game->N6->OnClick.Assigned());
        QVERIFY(!m_game->N7->OnClick.Assigned());

        TTrayIcon* tray = m_game->TrayIcon1;
        QVERIFY(!tray->Visible());
        QVERIFY(!tray->SystemTrayIcon()->isVisible());
        QCOMPARE(tray->Icon()->Icon().pixmap(16, 16).size(), QSize(16, 16));
        QCOMPARE(tray->Icon()->Icon().pixmap(16, 16).toImage(),
                 QPixmap(QStringLiteral(":/icons/tray.png")).toImage().scaled(16, 16));
        QCOMPARE(tray->PopupMenu(), m_game->PopupMenu2);
        QCOMPARE(tray->SystemTrayIcon()->toolTip(), QStringLiteral("Kestrune"));
        QVERIFY(tray->OnClick.Assigned());
    }

    void theMenuButtonOpensTheMenuBelowTheMinimiseButton() {
        // A place where the whole menu fits on the test's screen, so that
        // nothing moves it.
        m_game->Show();
        m_game->SetBounds(0, 0, 800, 600);
        const QPoint expected = m_game->GraphicControl13->ClientOrigin() + QPoint(-150, 20);
        QCOMPARE(expected, QPoint(2 + (796 - 5 - 124) + 31 - 150, 22));
        QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(
            QRect(expected, m_game->PopupMenu1->Menu()->sizeHint())));
        QPoint openedAt;
        QMenu* opened = nullptr;
        QTimer::singleShot(0, this, [&] {
            opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (opened) {
                openedAt = opened->pos();
                QTest::keyClick(opened, Qt::Key_Escape);
            }
        });
        clickMenuButton();
        QCOMPARE(opened, m_game->PopupMenu1->Menu());
        QCOMPARE(openedAt, expected);
        // Closed without a choice: nothing happened.
        QCOMPARE(StateOf(m_game), QStringLiteral("shown"));
        QCOMPARE(m_engine->navigations.size(), 2);
    }

    void eachItemOfTheWindowsMenu_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<int>("refreshes");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QRect>("geometry");

        const QRect restored(192, 104, 1536, 832);
        const QRect moved(40, 30, 1000, 700);
        QTest::newRow("刷新") << 0 << false << 1 << "shown" << moved;
        QTest::newRow("隐藏/显示") << 1 << false << 0 << "hidden" << moved;
        QTest::newRow("重置窗口 on a moved window") << 3 << false << 0 << "shown" << restored;
        QTest::newRow("重置窗口 on a maximised window") << 3 << true << 0 << "shown" << restored;
    }
    void eachItemOfTheWindowsMenu() {
        QFETCH(int, item);
        QFETCH(bool, maximised);
        QFETCH(int, refreshes);
        QFETCH(QString, state);
        QFETCH(QRect, geometry);

        m_game->Show();
        m_game->SetBounds(40, 30, 1000, 700);
        if (maximised) {
            QTest::mouseClick(m_game->GraphicControl12, Qt::LeftButton, {}, QPoint(15, 15));
            QVERIFY(m_game->Maximized);
            QVERIFY(m_game->GraphicControl15->Visible());
        }
        const qsizetype navigations = m_engine->navigations.size();
        ChooseInOpenMenu(this, item);
        clickMenuButton();

        QCOMPARE(m_engine->navigations.size() - navigations, refreshes);
        if (refreshes)
            QCOMPARE(m_engine->navigations.last().url, GameAddress);
        QCOMPARE(StateOf(m_game), state);
        QCOMPARE(m_game->TrayIcon1->Visible(), state == QLatin1String("hidden"));
        QCOMPARE(m_game->geometry(), geometry);
        // Back in the restored mode, the maximise button shows again.
        QVERIFY(!m_game->Maximized);
        QVERIFY(m_game->GraphicControl12->Visible());
        QVERIFY(!m_game->GraphicControl15->Visible());
    }

    void theCleanerOpensModallyAtTheWindowsTopRight_data() {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QPoint>("dialog");
        QTest::newRow("at (100, 80), 1536 wide") << QRect(100, 80, 1536, 832) << QPoint(1276, 130);
        // The smallest window the size limits allow, off the screen's origin.
        QTest::newRow("at (-300, -20), 800 wide") << QRect(-300, -20, 800, 600) << QPoint(140, 30);
    }
    void theCleanerOpensModallyAtTheWindowsTopRight() {
        QFETCH(QRect, window);
        QFETCH(QPoint, dialog);
        m_game->Show();
        m_game->SetBounds(window.x(), window.y(), window.width(), window.height());
        QCOMPARE(m_game->geometry(), window);

        QPoint shownAt;
        bool modal = false;
        QWidget* modalWidget = nullptr;
        TForm* popupParent = nullptr;
        QWindow* transientParent = nullptr;
        // A new dialog each time: this is its first opening.
        QVERIFY(!m_cleaner->windowHandle());
        ChooseInOpenMenu(this, 2, [&] {
            shownAt = m_cleaner->pos();
            modal = m_cleaner->Modal() && m_cleaner->isVisible();
            modalWidget = QApplication::activeModalWidget();
            popupParent = m_cleaner->PopupParent();
            transientParent =
                m_cleaner->windowHandle() ? m_cleaner->windowHandle()->transientParent() : nullptr;
            m_cleaner->Close();
        });
        clickMenuButton();
        // The menu's choice returned only once the dialog had closed.
        QVERIFY(modal);
        QVERIFY(!m_cleaner->isVisible());
        QCOMPARE(shownAt, dialog);
        QCOMPARE(modalWidget, m_cleaner);
        QCOMPARE(popupParent, m_game);
        // The window system is told: the dialog's window stays above the game
        // window's and goes with it.
        QVERIFY(m_game->windowHandle());
        QCOMPARE(transientParent, m_game->windowHandle());
        QCOMPARE(StateOf(m_game), QStringLiteral("shown"));
    }

    // Hiding and showing never look at the window's state first.
    void hideAndShowWhateverTheState_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("iconBefore");
        QTest::addColumn<bool>("hide");
        QTest::addColumn<QString>("stateAfter");

        QTest::newRow("hide a shown window") << "shown" << false << true << "hidden";
        QTest::newRow("hide a minimised window") << "minimised" << false << true << "hidden";
        QTest::newRow("hide a hidden window: the icon comes") << "hidden" << false << true << "hidden";
        QTest::newRow("hide a window already in the tray") << "hidden" << true << true << "hidden";
        QTest::newRow("show a window from the tray") << "hidden" << true << false << "shown";
        QTest::newRow("show a minimised window") << "minimised" << false << false << "shown";
        QTest::newRow("show a shown window: the icon goes") << "shown" << true << false << "shown";
    }
    void hideAndShowWhateverTheState() {
        QFETCH(QString, state);
        QFETCH(bool, iconBefore);
        QFETCH(bool, hide);
        QFETCH(QString, stateAfter);

        putInState(state);
        m_game->TrayIcon1->SetVisible(iconBefore);
        // Another window has the keyboard.
        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        if (hide)
            m_game->HideToTray();
        else
            m_game->ShowFromTray();
        QCOMPARE(StateOf(m_game), stateAfter);
        QCOMPARE(m_game->TrayIcon1->Visible(), hide);
        QCOMPARE(m_game->TrayIcon1->SystemTrayIcon()->isVisible(), hide);
        if (!hide)
            QTRY_VERIFY(m_game->isActiveWindow());
    }

    void theTrayIconStandsForTheHiddenWindow() {
        m_game->Show();
        QSystemTrayIcon* icon = m_game->TrayIcon1->SystemTrayIcon();
        ChooseInOpenMenu(this, 1);
        clickMenuButton();
        QCOMPARE(StateOf(m_game), QStringLiteral("hidden"));
        QVERIFY(icon->isVisible());
        QCOMPARE(icon->contextMenu(), m_game->PopupMenu2->Menu());
        QCOMPARE(icon->toolTip(), QStringLiteral("Kestrune"));

        // "打开" in the icon's menu only closes the menu; a right click opens
        // the menu and nothing else.
        ChooseInOpenMenu(this, 1);
        m_game->PopupMenu2->Popup(300, 200);
        emit icon->activated(QSystemTrayIcon::Context);
        QCOMPARE(StateOf(m_game), QStringLiteral("hidden"));
        QVERIFY(icon->isVisible());

        // A left click on the icon brings the window back and takes the icon
        // away.
        emit icon->activated(QSystemTrayIcon::Trigger);
        QCOMPARE(StateOf(m_game), QStringLiteral("shown"));
        QVERIFY(!icon->isVisible());
        QTRY_VERIFY(m_game->isActiveWindow());
        QCOMPARE(m_engine->navigations.size(), 2);
    }

    // The tray goes while the window is in it: the window comes back
    // minimised, on the task bar, and the icon goes with the tray.
    void aTrayThatGoesWhileTheWindowIsInItLeavesTheWindowMinimised() {
        m_game->Show();
        m_game->HideToTray();
        QCOMPARE(StateOf(m_game), QStringLiteral("hidden"));
        // While the tray stays, so does the window (past a check).
        QTest::qWait(2500);
        QCOMPARE(StateOf(m_game), QStringLiteral("hidden"));
        QVERIFY(m_game->TrayIcon1->Visible());

        TTrayIcon::SetSystemTrayAvailableForTesting(false);
        QTRY_COMPARE_WITH_TIMEOUT(StateOf(m_game), QStringLiteral("minimised"), 15000);
        QVERIFY(!m_game->TrayIcon1->Visible());
        QVERIFY(!m_game->TrayIcon1->SystemTrayIcon()->isVisible());
        // From the task bar (or F9) it is shown as usual.
        m_game->ShowFromTray();
        QCOMPARE(StateOf(m_game), QStringLiteral("shown"));
    }

    // Shown from the tray before the tray goes, the window stays shown.
    void aTrayThatGoesAfterTheWindowIsBackChangesNothing() {
        m_game->Show();
        m_game->HideToTray();
        m_game->ShowFromTray();
        TTrayIcon::SetSystemTrayAvailableForTesting(false);
        QTest::qWait(2500);
        QCOMPARE(StateOf(m_game), QStringLiteral("shown"));
    }

    void withoutANotificationAreaHidingMinimises() {
        TTrayIcon::SetSystemTrayAvailableForTesting(false);
        m_game->Show();
        ChooseInOpenMenu(this, 1);
        clickMenuButton();
        // Still on the task bar, so the player can get it back.
        QCOMPARE(StateOf(m_game), QStringLiteral("minimised"));
        QVERIFY(!m_game->TrayIcon1->Visible());
        m_game->ShowFromTray();
        QCOMPARE(StateOf(m_game), QStringLiteral("shown"));
        QVERIFY(!m_game->TrayIcon1->Visible());
    }
};

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    ScriptedEngine::Install();
    test::CaptureErrorBox();
    GameMenusTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_gamemenus.moc"
