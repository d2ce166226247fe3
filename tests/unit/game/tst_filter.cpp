// The game window's message filter with the three windows as start-up makes
// them (launcher, cache cleaner, game window) over the scripted engine: one
// decision table of messages built around the real widgets, and real key
// events through the application, which reach the filter the way the window
// system's keys do.
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

#include "cleaner/CleanCache.h"
#include "framework/Application.h"
#include "game/GameForm.h"
#include "launcher/EnterForm.h"
#include "support/FormsFixture.h"
#include "support/ScriptedEngine.h"
#include "support/TestApp.h"

using namespace kestrune;
using namespace kestrune::vcl;
using kestrune::test::ScriptedEngine;

namespace {

const QString GameAddress = QStringLiteral("http://127.0.0.1:9/game.html");

// Records the key presses each watched object receives itself; an ignored
// key also climbs to the parents, which are watched as targets of their own.
class KeySpy : public QObject {
public:
    void watch(QObject* o) { o->installEventFilter(this); }
    int count(QObject* target, int key) const {
        return int(std::count(m_presses.begin(), m_presses.end(), qMakePair(target, key)));
    }
    int total(QObject* target) const {
        return int(std::count_if(m_presses.begin(), m_presses.end(),
                                 [&](const auto& p) { return p.first == target; }));
    }
    void clear() { m_presses.clear(); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyPress)
            m_presses.append({o, static_cast<QKeyEvent*>(e)->key()});
        return false;
    }

private:
    QList<QPair<QObject*, int>> m_presses;
};

// The event a message stands for, as the window system would deliver it.
std::unique_ptr<QEvent> EventFor(unsigned message, int qtKey, QWidget* target, Qt::KeyboardModifiers mods) {
    const QPointF local(5, 5);
    const QPointF global = target->mapToGlobal(QPoint(5, 5));
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        return std::make_unique<QKeyEvent>(QEvent::KeyPress, qtKey, mods);
    case WM_KEYUP:
        return std::make_unique<QKeyEvent>(QEvent::KeyRelease, qtKey, mods);
    case WM_RBUTTONDOWN:
        return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, local, global, Qt::RightButton,
                                             Qt::RightButton, mods);
    case WM_RBUTTONDBLCLK:
        return std::make_unique<QMouseEvent>(QEvent::MouseButtonDblClick, local, global, Qt::RightButton,
                                             Qt::RightButton, mods);
    case WM_LBUTTONDOWN:
        return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, local, global, Qt::LeftButton,
                                             Qt::LeftButton, mods);
    case WM_MOUSEMOVE:
        return std::make_unique<QMouseEvent>(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton,
                                             mods);
    case WM_CONTEXTMENU:
        return std::make_unique<QContextMenuEvent>(QContextMenuEvent::Mouse, QPoint(5, 5), global.toPoint());
    default:
        // The non-client presses and characters have no event of their own.
        return nullptr;
    }
}

QString WindowState(TForm2* f) {
    if (!f->Visible())
        return QStringLiteral("hidden");
    return f->WindowState() == wsMinimized ? QStringLiteral("minimised") : QStringLiteral("shown");
}

} // namespace

class FilterTest : public QObject {
    Q_OBJECT

    std::optional<test::FormsFixture> m_forms;
    TForm1* m_launcher = nullptr;
    TForm3* m_cleaner = nullptr;
    TForm2* m_game = nullptr;
    ScriptedEngine* m_engine = nullptr;
    ScriptedEngine* m_launcherEngine = nullptr;
    // A text field of the game page.
    QLineEdit* m_field = nullptr;
    KeySpy m_spy;

    QWidget* target(const QString& name) {
        if (name == QLatin1String("game page"))
            return m_engine->View();
        if (name == QLatin1String("game field"))
            return m_field;
        if (name == QLatin1String("game browser"))
            return m_game->WebBrowser1;
        if (name == QLatin1String("title bar"))
            return m_game->Panel1;
        if (name == QLatin1String("launcher box"))
            return m_launcher->Edit1->Widget();
        if (name == QLatin1String("launcher page"))
            return m_launcherEngine->View();
        if (name == QLatin1String("cleaner box"))
            return m_cleaner->Edit1->Widget();
        qFatal("no target %s", qPrintable(name));
    }

    int refreshesSince(qsizetype before) const {
        int n = 0;
        for (qsizetype i = before; i < m_engine->navigations.size(); ++i) {
            if (m_engine->navigations[i].url != m_engine->location)
                return -1;
            ++n;
        }
        return n;
    }

    // The game has been handed over: the page is on its address.
    void startGame() {
        m_game->OpenGameUrl(0, GameAddress);
        m_engine->location = GameAddress;
    }

    // Brings the windows into a row's state: "started", "busy", and where the
    // game window is: "launcher only" (never shown), "minimised", "tray".
    void arrange(const QStringList& setup) {
        if (setup.contains(QLatin1String("started")))
            startGame();
        if (!setup.contains(QLatin1String("launcher only")))
            m_game->Show();
        if (setup.contains(QLatin1String("minimised")))
            m_game->SetWindowState(wsMinimized);
        if (setup.contains(QLatin1String("tray")))
            m_game->HideToTray();
        m_engine->busy = setup.contains(QLatin1String("busy"));
    }

private slots:
    void init() {
        test::ShownErrors().clear();
        TTrayIcon::SetSystemTrayAvailableForTesting(true);
        // Start-up's order; the channel with the launcher's address box.
        m_forms.emplace();
        m_launcher = m_forms->Launcher(0);
        m_launcher->Show();
        m_cleaner = m_forms->Cleaner();
        m_game = m_forms->Game();
        m_engine = ScriptedEngine::Of(m_game->WebBrowser1);
        m_launcherEngine = ScriptedEngine::Of(m_launcher->WebBrowser1);
        // Where the engine is after the creation's blank page.
        m_engine->location = QStringLiteral("about:blank");
        m_field = new QLineEdit(m_engine->View());
        m_field->show();
        m_launcherEngine->View()->setFocusPolicy(Qt::StrongFocus);
        m_spy.clear();
        for (const char* name : {"game page", "game field", "game browser", "title bar", "launcher box",
                                 "launcher page", "cleaner box"})
            m_spy.watch(target(QString::fromLatin1(name)));
    }

    void cleanup() {
        m_forms.reset();
        Application->OnMessage = nullptr;
        TTrayIcon::SetSystemTrayAvailableForTesting(std::nullopt);
        QVERIFY2(test::ShownErrors().isEmpty(), qPrintable(test::ShownErrors().join('\n')));
    }

    void theGameWindowInstallsTheFilter() {
        QVERIFY(Application->OnMessage.Assigned());
        // Gone with the window: nothing is filtered any more.
        m_forms->CloseGame();
        m_game = nullptr;
        MSG msg{m_launcher->Edit1->Widget(), WM_KEYDOWN, VK_F5};
        bool handled = false;
        Application->OnMessage(msg, handled);
        QVERIFY(!handled);
    }

    void eachMessageAsTheTableSays_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<uint>("message");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<int>("refreshes");
        QTest::addColumn<bool>("forwarded");
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<QString>("window");

        const auto row = [](const char* name, const char* where, unsigned message, int key,
                            const QStringList& setup, bool handled, int refreshes, bool forwarded,
                            bool delivered, const char* window = "shown") {
            QTest::newRow(name) << QString::fromLatin1(where) << uint(message) << key << setup << handled
                                << refreshes << forwarded << delivered << QString::fromLatin1(window);
        };
        const QStringList none;
        const QStringList started{"started"};
        const QStringList busy{"busy"};
        // Control with the key ("ctrl", in the key's event) and on the
        // keyboard when the filter runs ("ctrl now"); they agree unless a row
        // says otherwise.
        const QStringList ctrl{"ctrl", "ctrl now"};
        // Enter always goes on to normal processing, after the dialog step.
        row("Enter in the game page", "game page", WM_KEYDOWN, Qt::Key_Return, none, false, 0, true, true);
        row("Enter in the launcher's box", "launcher box", WM_KEYDOWN, Qt::Key_Return, none, false, 0, false,
            false);
        // F5 refreshes the game page from any window and is kept from every
        // target outside the game browser.
        row("F5 in the game page", "game page", WM_KEYDOWN, Qt::Key_F5, none, true, 1, true, true);
        row("F5 in the launcher's page", "launcher page", WM_KEYDOWN, Qt::Key_F5, none, true, 1, false,
            false);
        row("F5 in the cleaner's box", "cleaner box", WM_KEYDOWN, Qt::Key_F5, none, true, 1, false, false);
        row("F5 after the start", "game page", WM_KEYDOWN, Qt::Key_F5, started, true, 1, true, true);
        row("F5 while the page loads", "game page", WM_KEYDOWN, Qt::Key_F5, busy, true, 1, false, true);
        // F9 does nothing special before the game has started.
        row("F9 before the start in the game page", "game page", WM_KEYDOWN, Qt::Key_F9, none, true, 0, true,
            true);
        row("F9 before the start in the launcher's box", "launcher box", WM_KEYDOWN, Qt::Key_F9, none, false,
            0, false, false);
        row("F9 on the shown window", "game page", WM_KEYDOWN, Qt::Key_F9, started, true, 0, true, true,
            "hidden");
        row("F9 on the minimised window", "game page", WM_KEYDOWN, Qt::Key_F9, {"started", "minimised"}, true,
            0, true, true, "hidden");
        row("F9 with the window in the tray", "cleaner box", WM_KEYDOWN, Qt::Key_F9, {"started", "tray"},
            true, 0, false, false, "shown");
        row("F9 in the launcher's box after the start", "launcher box", WM_KEYDOWN, Qt::Key_F9, started, true,
            0, false, false, "hidden");
        // Any other key: what the dialog step answered.
        row("a letter in the game page", "game page", WM_KEYDOWN, Qt::Key_A, none, true, 0, true, true);
        row("a letter for the game browser itself", "game browser", WM_KEYDOWN, Qt::Key_A, none, true, 0,
            true, true);
        row("a letter in the game window's title bar", "title bar", WM_KEYDOWN, Qt::Key_A, none, false, 0,
            false, false);
        row("a letter in the launcher's box", "launcher box", WM_KEYDOWN, Qt::Key_A, none, false, 0, false,
            false);
        row("a letter in the cleaner's box", "cleaner box", WM_KEYDOWN, Qt::Key_A, none, false, 0, false,
            false);
        row("a letter while the page loads", "game page", WM_KEYDOWN, Qt::Key_A, busy, true, 0, false, true);
        row("Up in the game page", "game page", WM_KEYDOWN, Qt::Key_Up, none, true, 0, true, true);
        // Never offered to the page's accelerators.
        row("Backspace in the game page", "game page", WM_KEYDOWN, Qt::Key_Backspace, none, true, 0, false,
            true);
        row("Left in the game page", "game page", WM_KEYDOWN, Qt::Key_Left, none, true, 0, false, true);
        row("Right in the game page", "game page", WM_KEYDOWN, Qt::Key_Right, none, true, 0, false, true);
        // Ctrl+N is swallowed before anything sees it; N alone or another
        // key with Control is a key like any other.
        row("Ctrl+N in the game page", "game page", WM_KEYDOWN, Qt::Key_N, ctrl, true, 0, false, false);
        row("Ctrl+N in the launcher's box", "launcher box", WM_KEYDOWN, Qt::Key_N, ctrl, true, 0, false,
            false);
        row("N in the game page", "game page", WM_KEYDOWN, Qt::Key_N, none, true, 0, true, true);
        row("Ctrl+A in the game page", "game page", WM_KEYDOWN, Qt::Key_A, ctrl, true, 0, true, true);
        // What counts is Control as it was when the key was pressed.
        row("Ctrl+N, Control let go before the filter runs", "game page", WM_KEYDOWN, Qt::Key_N, {"ctrl"},
            true, 0, false, false);
        row("N alone, Control pressed since", "game page", WM_KEYDOWN, Qt::Key_N, {"ctrl now"}, true, 0, true,
            true);
        // The game page shows no browser context menu; right presses reach it.
        row("context menu in the game page", "game page", WM_CONTEXTMENU, 0, none, true, 0, false, false);
        row("context menu on the game browser", "game browser", WM_CONTEXTMENU, 0, none, true, 0, false,
            false);
        row("context menu in the launcher's page", "launcher page", WM_CONTEXTMENU, 0, none, false, 0, false,
            false);
        row("context menu in the title bar", "title bar", WM_CONTEXTMENU, 0, none, false, 0, false, false);
        row("right press in the game page", "game page", WM_RBUTTONDOWN, 0, none, false, 0, false, false);
        row("right double click in the game page", "game page", WM_RBUTTONDBLCLK, 0, none, false, 0, false,
            false);
        row("non-client right press in the game page", "game page", WM_NCRBUTTONDOWN, 0, none, false, 0,
            false, false);
        row("non-client right double click in the game page", "game page", WM_NCRBUTTONDBLCLK, 0, none, false,
            0, false, false);
        row("right press in the launcher's page", "launcher page", WM_RBUTTONDOWN, 0, none, false, 0, false,
            false);
        // Every other message is left alone.
        row("F5 released", "game page", WM_KEYUP, Qt::Key_F5, none, false, 0, false, false);
        row("Alt+F5", "game page", WM_SYSKEYDOWN, Qt::Key_F5, none, false, 0, false, false);
        row("F9 released after the start", "game page", WM_KEYUP, Qt::Key_F9, started, false, 0, false,
            false);
        row("a character", "game page", WM_CHAR, 'a', none, false, 0, false, false);
        row("a left press in the game page", "game page", WM_LBUTTONDOWN, 0, none, false, 0, false, false);
        row("a mouse move in the game page", "game page", WM_MOUSEMOVE, 0, none, false, 0, false, false);
    }
    void eachMessageAsTheTableSays() {
        QFETCH(QString, where);
        QFETCH(uint, message);
        QFETCH(int, key);
        QFETCH(QStringList, setup);
        QFETCH(bool, handled);
        QFETCH(int, refreshes);
        QFETCH(bool, forwarded);
        QFETCH(bool, delivered);
        QFETCH(QString, window);

        arrange(setup);
        const qsizetype navigations = m_engine->navigations.size();
        QWidget* to = target(where);
        const bool ctrl = setup.contains(QLatin1String("ctrl"));
        const bool ctrlNow = setup.contains(QLatin1String("ctrl now"));
        // Control is held as the keyboard reports it.
        if (ctrlNow)
            QTest::keyPress(m_game->Panel4, Qt::Key_Control, Qt::ControlModifier);
        m_spy.clear();
        const std::unique_ptr<QEvent> event =
            EventFor(message, key, to, ctrl ? Qt::ControlModifier : Qt::NoModifier);
        MSG msg;
        msg.Hwnd = to;
        msg.Message = message;
        msg.WParam = message == WM_CHAR ? WPARAM(key) : WPARAM(VirtualKeyFromQt(key));
        msg.Event = event.get();
        bool flag = false;
        Application->OnMessage(msg, flag);
        if (ctrlNow)
            QTest::keyRelease(m_game->Panel4, Qt::Key_Control);

        QCOMPARE(flag, handled);
        QCOMPARE(refreshesSince(navigations), refreshes);
        QCOMPARE(m_engine->acceleratorKeys,
                 forwarded ? QList<unsigned>{unsigned(msg.WParam)} : QList<unsigned>{});
        QCOMPARE(m_spy.total(to), delivered ? 1 : 0);
        QCOMPARE(WindowState(m_game), window);
        // The icon shows exactly while the window is in the tray.
        QCOMPARE(m_game->TrayIcon1->Visible(), window == QLatin1String("hidden"));
        // The filter never changes the message.
        QCOMPARE(msg.Hwnd, to);
        QCOMPARE(msg.Message, message);
    }

    void theInPlaceObjectIsLookedUpOnceAndKept() {
        m_game->Show();
        const auto press = [&](QWidget* to) {
            QKeyEvent event(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
            MSG msg{to, WM_KEYDOWN, 0x41};
            msg.Event = &event;
            bool handled = false;
            Application->OnMessage(msg, handled);
        };
        QVERIFY(!m_game->ActiveObject);
        // Not while the page loads.
        m_engine->busy = true;
        press(m_engine->View());
        QVERIFY(!m_game->ActiveObject);
        // Nor for keys outside the game browser.
        m_engine->busy = false;
        press(m_launcher->Edit1->Widget());
        QVERIFY(!m_game->ActiveObject);
        press(m_engine->View());
        const DispatchPtr first = m_game->ActiveObject;
        QVERIFY(first);
        QCOMPARE(first->TypeName(), QStringLiteral("IOleInPlaceActiveObject"));
        // Kept, also when the page changes.
        m_engine->LoadDocument(GameAddress, ScriptedEngine::StandardsPage());
        press(m_field);
        QCOMPARE(m_game->ActiveObject, first);
        QCOMPARE(m_engine->acceleratorKeys, (QList<unsigned>{0x41, 0x41}));
    }

    // Real keys come from the window system to the window, which hands them to
    // its focus widget: the filter must act on each once.
    void realKeysThroughTheApplication_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<int>("refreshes");
        QTest::addColumn<bool>("forwarded");
        QTest::addColumn<bool>("reached");
        QTest::addColumn<QString>("window");

        QTest::newRow("F5 with only the launcher shown, in its box")
            << "launcher box" << int(Qt::Key_F5) << QStringList{"launcher only"} << 1 << false << false
            << "hidden";
        QTest::newRow("F5 with only the launcher shown, on its page")
            << "launcher page" << int(Qt::Key_F5) << QStringList{"launcher only"} << 1 << false << false
            << "hidden";
        QTest::newRow("a letter with only the launcher shown")
            << "launcher box" << int(Qt::Key_A) << QStringList{"launcher only"} << 0 << false << true
            << "hidden";
        QTest::newRow("F5 in the game page")
            << "game field" << int(Qt::Key_F5) << QStringList{"started"} << 1 << true << true << "shown";
        QTest::newRow("Enter in a text field of the game page")
            << "game field" << int(Qt::Key_Return) << QStringList{"started"} << 0 << true << true << "shown";
        QTest::newRow("a letter while the page loads")
            << "game field" << int(Qt::Key_A) << QStringList{"started", "busy"} << 0 << false << true
            << "shown";
        QTest::newRow("F9 before the start")
            << "game field" << int(Qt::Key_F9) << QStringList{} << 0 << true << true << "shown";
        QTest::newRow("F9 on the minimised window")
            << "game field" << int(Qt::Key_F9) << QStringList{"started", "minimised"} << 0 << true << true
            << "hidden";
    }
    void realKeysThroughTheApplication() {
        QFETCH(QString, where);
        QFETCH(int, key);
        QFETCH(QStringList, setup);
        QFETCH(int, refreshes);
        QFETCH(bool, forwarded);
        QFETCH(bool, reached);
        QFETCH(QString, window);

        arrange(setup);
        QWidget* to = target(where);
        to->setFocus();
        QCOMPARE(to->window()->focusWidget(), to);
        const qsizetype navigations = m_engine->navigations.size();
        QSignalSpy enters(m_field, &QLineEdit::returnPressed);
        m_spy.clear();
        QTest::keyClick(to->window()->windowHandle(), Qt::Key(key));

        QCOMPARE(refreshesSince(navigations), refreshes);
        const unsigned vk = VirtualKeyFromQt(key);
        QCOMPARE(m_engine->acceleratorKeys, forwarded ? QList<unsigned>{vk} : QList<unsigned>{});
        QCOMPARE(m_spy.count(to, key), reached ? 1 : 0);
        QCOMPARE(enters.count(), to == m_field && key == Qt::Key_Return ? 1 : 0);
        QCOMPARE(WindowState(m_game), window);
        // A key the filter left alone does what it always does.
        if (key == Qt::Key_A && reached)
            QVERIFY(qobject_cast<QLineEdit*>(to)->text().endsWith(u'a'));
    }

    // The engine hands the keys its page did not use back to the browser
    // control, sent by code after the real key went by: no second keystroke.
    void aKeyHandedBackByThePageIsNoSecondKeystroke_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("F5") << int(Qt::Key_F5);
        QTest::newRow("F9") << int(Qt::Key_F9);
    }
    void aKeyHandedBackByThePageIsNoSecondKeystroke() {
        QFETCH(int, key);
        arrange({"started"});
        m_field->setFocus();
        const qsizetype navigations = m_engine->navigations.size();
        QKeyEvent back(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(m_game->WebBrowser1, &back);
        QCOMPARE(m_engine->navigations.size(), navigations);
        QCOMPARE(WindowState(m_game), QStringLiteral("shown"));
        QVERIFY(m_engine->acceleratorKeys.isEmpty());
        // It still reaches the control, as any key sent to it does.
        QCOMPARE(m_spy.count(m_game->WebBrowser1, key), 1);
    }

    void typedTextReachesTheGamePage() {
        arrange({"started"});
        m_field->setFocus();
        for (Qt::Key key : {Qt::Key_G, Qt::Key_O})
            QTest::keyClick(m_game->windowHandle(), key);
        QTest::keyClick(m_game->windowHandle(), Qt::Key_Return);
        QCOMPARE(m_field->text(), QStringLiteral("go"));
        QCOMPARE(m_engine->acceleratorKeys, (QList<unsigned>{0x47, 0x4F, VK_RETURN}));
    }

    // An open pop-up menu runs a loop of its own, where the filter is not
    // called: the hot keys go to the menu. Once it has closed, they work
    // again.
    void keysGoToAnOpenMenu_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        for (const char* menu : {"window menu", "tray menu"}) {
            QTest::addRow("F5, %s", menu) << menu << int(Qt::Key_F5) << int(Qt::NoModifier);
            QTest::addRow("F9, %s", menu) << menu << int(Qt::Key_F9) << int(Qt::NoModifier);
            QTest::addRow("Ctrl+N, %s", menu) << menu << int(Qt::Key_N) << int(Qt::ControlModifier);
        }
    }
    void keysGoToAnOpenMenu() {
        QFETCH(QString, menu);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        arrange({"started"});
        m_field->setFocus();
        const qsizetype navigations = m_engine->navigations.size();
        QMenu* opened = nullptr;
        QString windowWhileOpen;
        const auto pressInOpenMenu = [&] {
            opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!opened)
                return;
            m_spy.watch(opened);
            QTest::keyClick(opened, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            windowWhileOpen = WindowState(m_game);
            QTest::keyClick(opened, Qt::Key_Escape);
        };
        if (menu == QLatin1String("window menu")) {
            // The title bar's button opens it and returns once it has closed.
            QTimer::singleShot(0, this, pressInOpenMenu);
            QTest::mouseClick(m_game->GraphicControl14, Qt::LeftButton, {}, QPoint(15, 15));
            QCOMPARE(opened, m_game->PopupMenu1->Menu());
        } else {
            // The tray opens its menu at the cursor and goes on.
            m_game->PopupMenu2->Menu()->popup(QPoint(400, 400));
            QTRY_VERIFY(QApplication::activePopupWidget());
            pressInOpenMenu();
            QCOMPARE(opened, m_game->PopupMenu2->Menu());
            QTRY_VERIFY(!QApplication::activePopupWidget());
        }
        QCOMPARE(m_spy.count(opened, key), 1);
        QCOMPARE(refreshesSince(navigations), 0);
        QCOMPARE(windowWhileOpen, QStringLiteral("shown"));

        m_field->setFocus();
        QTest::keyClick(m_game->windowHandle(), Qt::Key_F5);
        QCOMPARE(refreshesSince(navigations), 1);
    }

    void F5InTheOpenCleanerRefreshesTheGameAndNotTheBox() {
        arrange({"started"});
        const qsizetype navigations = m_engine->navigations.size();
        QString typed;
        bool modal = false;
        QTimer::singleShot(0, this, [&] {
            modal = m_cleaner->Modal();
            QLineEdit* box = m_cleaner->Edit1->Widget();
            box->setFocus();
            QWindow* dialog = m_cleaner->windowHandle();
            QTest::keyClick(dialog, Qt::Key_Y);
            QTest::keyClick(dialog, Qt::Key_F5);
            QTest::keyClick(dialog, Qt::Key_E);
            typed = box->text();
            m_cleaner->Close();
        });
        // Opened as the menu opens it, modally: the filter runs in its loop.
        m_game->N3Click(m_game->N3);
        QVERIFY(modal);
        QCOMPARE(typed, QStringLiteral("ye"));
        QCOMPARE(m_spy.count(m_cleaner->Edit1->Widget(), Qt::Key_F5), 0);
        QCOMPARE(refreshesSince(navigations), 1);
        QVERIFY(m_engine->acceleratorKeys.isEmpty());
    }
};

int main(int argc, char** argv) {
    // The launcher writes its desktop shortcut into a home of the test's own.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
    qputenv("PATH", "/nonexistent");
    TApplication app(argc, argv);
    ScriptedEngine::Install();
    test::CaptureErrorBox();
    FilterTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_filter.moc"
