// The game window's message filter with the real engine, offscreen, on a
// loopback page that records what reaches it: typed keys and Enter reach a
// text field of the page once each, F5 loads the page again from the server
// once although the engine hands the unused key back, and a right click inside the page reaches the page's
// own listeners while the browser's context menu stays shut (a launcher page beside it shows that the menu
// would open there).
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <memory>
#include <optional>

#include "channel/ChannelTable.h"
#include "engine/WebEngine.h"
#include "framework/Application.h"
#include "game/GameForm.h"
#include "launcher/EnterForm.h"
#include "server/LoopbackHttpServer.h"
#include "support/EngineTest.h"
#include "support/FormsFixture.h"

using namespace kestrune;
using namespace kestrune::vcl;
using kestrune::demo::HttpResponse;
using kestrune::demo::LoopbackHttpServer;
using kestrune::test::Evaluate;

namespace {

// A text field at the top left, a coloured pad below it, and listeners that
// keep what reached the page.
const QByteArray Page =
    "<!DOCTYPE html><html><head><title>Filter</title>"
    "<style>html,body{margin:0;background:#20a040}</style></head><body>"
    "<input id='field' style='position:absolute;left:10px;top:10px;width:200px;height:24px'>"
    "<script>"
    "window.seen = [];"
    "document.addEventListener('keydown', e => seen.push('keydown:' + e.key + '@' + (e.target.id || "
    "e.target.tagName)), true);"
    "document.addEventListener('mousedown', e => seen.push('mousedown:' + e.button), true);"
    "document.addEventListener('contextmenu', e => seen.push('contextmenu'), true);"
    "</script></body></html>";

QWebEngineView* ViewOf(TWebBrowser* browser) {
    return browser->findChild<QWebEngineView*>();
}

QStringList Seen(TWebBrowser* browser) {
    return Evaluate(browser, QStringLiteral("window.seen.join('|')"))
        .toString()
        .split('|', Qt::SkipEmptyParts);
}

// What reached the page after the last left press on it. Input reaches the
// page in the order it was sent, but a script runs beside that stream: a click
// still on its way when the page already reports its effect lands after any
// reset done by script, so only the order of the input itself tells what came
// after the click.
QStringList SeenAfterLastClick(TWebBrowser* browser) {
    const QStringList seen = Seen(browser);
    return seen.mid(seen.lastIndexOf(QStringLiteral("mousedown:0")) + 1);
}

// The page is on screen: clicks inside it reach its content.
bool Rendered(TWebBrowser* browser) {
    QWebEngineView* view = ViewOf(browser);
    return view && view->grab().toImage().pixelColor(300, 200) == QColor(0x20, 0xa0, 0x40);
}

QList<QMenu*> ShownMenus() {
    QList<QMenu*> menus;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible())
            menus << m;
    return menus;
}

// Keys that reach an object after the filter, in order.
class KeyRecorder : public QObject {
public:
    QList<int> presses;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress)
            presses << static_cast<QKeyEvent*>(e)->key();
        return false;
    }
};

} // namespace

class FilterEngineTest : public QObject {
    Q_OBJECT

    LoopbackHttpServer m_server;
    std::optional<test::FormsFixture> m_forms;
    TForm1* m_launcher = nullptr;
    TForm2* m_game = nullptr;
    QString m_address;
    // Context-menu messages the installed filter answered: for which object,
    // and whether it kept them.
    QList<QPair<QObject*, bool>> m_contextMenus;

    // What the engine hands back to the browser control: the keys its page
    // did not use.
    KeyRecorder m_handedBack;

    QWidget* pageInput(TWebBrowser* browser) { return ViewOf(browser)->focusProxy(); }

    // A left click into the page; the first ones after a load may come before
    // the page takes input, so it clicks until the page has the element.
    bool clickUntilActive(QPoint at, const QString& elementId) {
        return QTest::qWaitFor(
            [&] {
                QTest::mouseClick(pageInput(m_game->WebBrowser1), Qt::LeftButton, {}, at);
                return Evaluate(m_game->WebBrowser1, QStringLiteral("document.activeElement.id"))
                           .toString() == elementId;
            },
            30000);
    }

    bool loaded(TWebBrowser* browser) {
        return browser->LocationURL() == m_address && !browser->Busy() &&
               Evaluate(browser, QStringLiteral("typeof window.seen")).toString() == QLatin1String("object");
    }

private slots:
    void initTestCase() {
        QVERIFY(m_server.listen());
        m_server.route("/game.html", HttpResponse{200, "text/html; charset=utf-8", Page, {}});
        m_server.route("/launcher.html", HttpResponse{200, "text/html; charset=utf-8", Page, {}});
        m_address = m_server.baseUrl() + QStringLiteral("/game.html");

        // Start-up's order, a channel whose login page stays on the machine.
        m_forms.emplace(QRect(0, 0, 1280, 800));
        m_launcher = m_forms->Launcher(17);
        m_game = m_forms->Game();
        QVERIFY(Application->OnMessage.Assigned());
        // The installed filter, watched.
        Application->OnMessage = [this](MSG& msg, bool& handled) {
            m_game->AEMessage(msg, handled);
            if (msg.Message == WM_CONTEXTMENU)
                m_contextMenus.append({msg.Hwnd, handled});
        };

        m_game->Show();
        m_game->OpenGameUrl(0, m_address);
        QTRY_VERIFY_WITH_TIMEOUT(m_game->PageShown && loaded(m_game->WebBrowser1), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(Rendered(m_game->WebBrowser1), 30000);
        QCOMPARE(m_server.requestCount("/game.html"), 1);
        m_game->WebBrowser1->installEventFilter(&m_handedBack);
    }

    void cleanupTestCase() {
        Application->OnMessage = nullptr;
        m_forms.reset();
        QCOMPARE(test::ShownErrors(), QStringList());
    }

    void typedKeysAndEnterReachATextFieldOfThePage() {
        // The player clicks into the field, then types. The field may report
        // the focus of one click while the next is still on its way, so what
        // counts is what came after the last click. Up comes last and changes
        // nothing in the field: a second copy of an earlier key would reach the
        // page before it, so the list matches only once each key has arrived
        // exactly once.
        QVERIFY(clickUntilActive(QPoint(30, 20), QStringLiteral("field")));
        for (Qt::Key key : {Qt::Key_G, Qt::Key_O, Qt::Key_Return, Qt::Key_Up})
            QTest::keyClick(m_game->windowHandle(), key);
        const QStringList expected{QStringLiteral("keydown:g@field"), QStringLiteral("keydown:o@field"),
                                   QStringLiteral("keydown:Enter@field"),
                                   QStringLiteral("keydown:ArrowUp@field")};
        // Compared as text, so a failure shows the whole record, not only its size.
        QTRY_COMPARE_WITH_TIMEOUT(SeenAfterLastClick(m_game->WebBrowser1).join(QLatin1Char('|')),
                                  expected.join(QLatin1Char('|')), 30000);
        QCOMPARE(Evaluate(m_game->WebBrowser1, QStringLiteral("document.getElementById('field').value")),
                 QVariant(QStringLiteral("go")));
        QVERIFY(m_game->ActiveObject);
        QCOMPARE(m_server.requestCount("/game.html"), 1);
    }

    void rightClickReachesThePageButNoContextMenuOpens() {
        // Beside it, the launcher's page: there the menu opens, which shows
        // that a menu would be seen.
        m_launcher->Show();
        m_launcher->WebBrowser1->Navigate(m_server.baseUrl() + QStringLiteral("/launcher.html"));
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_launcher->WebBrowser1->Busy() &&
                Evaluate(m_launcher->WebBrowser1, QStringLiteral("typeof window.seen")).toString() ==
                    QLatin1String("object"),
            60000);
        QTRY_VERIFY_WITH_TIMEOUT(Rendered(m_launcher->WebBrowser1), 30000);
        // A click that comes before the page takes input is lost: the
        // player clicks again until the menu shows.
        QVERIFY(QTest::qWaitFor(
            [&] {
                m_contextMenus.clear();
                QTest::mouseClick(pageInput(m_launcher->WebBrowser1), Qt::RightButton, {}, QPoint(300, 200));
                return QTest::qWaitFor([] { return !ShownMenus().isEmpty(); }, 3000);
            },
            60000));
        QCOMPARE(m_contextMenus, (QList<QPair<QObject*, bool>>{{ViewOf(m_launcher->WebBrowser1), false}}));
        for (QMenu* m : ShownMenus())
            m->close();
        QTRY_VERIFY(ShownMenus().isEmpty());
        m_launcher->Hide();

        Evaluate(m_game->WebBrowser1, QStringLiteral("window.seen = []"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                m_contextMenus.clear();
                QTest::mouseClick(pageInput(m_game->WebBrowser1), Qt::RightButton, {}, QPoint(300, 200));
                return QTest::qWaitFor([&] { return !m_contextMenus.isEmpty(); }, 3000);
            },
            60000));
        // The page asked for its menu, and the filter kept it from the view.
        QCOMPARE(m_contextMenus, (QList<QPair<QObject*, bool>>{{ViewOf(m_game->WebBrowser1), true}}));
        QCOMPARE(ShownMenus(), QList<QMenu*>());
        QVERIFY(!QApplication::activePopupWidget());
        // The page's own listeners saw the right press.
        const QStringList seen = Seen(m_game->WebBrowser1);
        QVERIFY2(seen.contains(QStringLiteral("mousedown:2")), qPrintable(seen.join('|')));
        QVERIFY2(seen.contains(QStringLiteral("contextmenu")), qPrintable(seen.join('|')));
    }

    void F5LoadsTheGamePageAgainFromTheServerOnce() {
        QVERIFY(clickUntilActive(QPoint(300, 200), QString()));
        m_handedBack.presses.clear();
        QStringList navigations;
        m_game->WebBrowser1->OnBeforeNavigate2 = [&](QObject*, DispatchPtr, QVariant& URL, QVariant&,
                                                     QVariant&, QVariant&, QVariant&,
                                                     bool&) { navigations << URL.toString(); };
        QTest::keyClick(m_game->windowHandle(), Qt::Key_F5);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/game.html"), 2, 60000);
        // The page did not use the key, so the engine hands it back to the
        // browser control: no second F5 for the filter.
        QTRY_COMPARE_WITH_TIMEOUT(m_handedBack.presses, QList<int>{Qt::Key_F5}, 30000);
        // A fresh document, loaded once for the one key.
        QTRY_VERIFY_WITH_TIMEOUT(loaded(m_game->WebBrowser1), 60000);
        QCOMPARE(Seen(m_game->WebBrowser1), QStringList());
        QCOMPARE(m_server.requestCount("/game.html"), 2);
        QCOMPARE(navigations, QStringList{m_address});
        m_game->WebBrowser1->OnBeforeNavigate2 = nullptr;
    }
};

int main(int argc, char** argv) {
    test::EngineTestHome home;
    qputenv("PATH", "/nonexistent");
    return test::RunEngineTest<FilterEngineTest>(argc, argv);
}

#include "tst_filter_engine.moc"
