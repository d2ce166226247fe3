// What a page may ask of the window beyond its own area, with the real
// engine, offscreen, on loopback pages: full screen and pointer lock for the
// game page after a person's click (and back, to the size mode it had),
// neither for the login page; a download that follows a person's click opens
// in the player's browser once and nothing else does, in either page.
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <QWebEngineView>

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

// One link over the whole page, to a file the server sends as an attachment.
const QByteArray LinkPage =
    "<!DOCTYPE html><html><head><title>Links</title></head>"
    "<body style='margin:0'><a id='d' href='/file.zip' "
    "style='display:block;width:100vw;height:100vh;background:#0f0'>file</a></body></html>";

// A page that asks for what `want` names when it is clicked, and logs what
// came of it.
const QByteArray ControlsPage =
    "<!DOCTYPE html><html><head><title>Controls</title></head><body style='margin:0'>"
    "<div id='t' style='width:100vw;height:100vh;background:#0f0'></div><script>"
    "window.log = []; window.want = '';"
    "var t = document.getElementById('t');"
    "t.addEventListener('click', function () {"
    "  if (want === 'fs') document.documentElement.requestFullscreen().catch(function () { "
    "log.push('fs-refused'); });"
    "  if (want === 'lock') t.requestPointerLock();"
    "});"
    "document.addEventListener('fullscreenchange', function () { log.push(document.fullscreenElement ? "
    "'fs-in' : 'fs-out'); });"
    "document.addEventListener('pointerlockchange', function () { log.push(document.pointerLockElement ? "
    "'lock-in' : 'lock-out'); });"
    "document.addEventListener('pointerlockerror', function () { log.push('lock-refused'); });"
    "</script></body></html>";

QString Log(TWebBrowser* browser) {
    return Evaluate(browser, QStringLiteral("log.join(' ')")).toString();
}

} // namespace

class PageControlsTest : public QObject {
    Q_OBJECT

    LoopbackHttpServer m_server;
    QList<QUrl> m_opened;
    QList<QUrl> m_dropped;

    // The browser of the page under test, shown with the link page loaded.
    TWebBrowser* open(test::FormsFixture& forms, const QString& which,
                      const QString& path = QStringLiteral("/links.html")) {
        TWebBrowser* browser = nullptr;
        if (which == QLatin1String("launcher")) {
            TForm1* launcher = forms.Launcher(17);
            launcher->Show();
            browser = launcher->WebBrowser1;
            browser->Navigate(m_server.baseUrl() + path);
        } else {
            TForm2* game = forms.Game();
            game->Show();
            game->OpenGameUrl(17, m_server.baseUrl() + path);
            browser = game->WebBrowser1;
        }
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(
                browser->LocationURL().endsWith(path) && !browser->Busy() && browser->PageVisible(), 60000);
            // On screen, so that a click can reach the link.
            auto* view = static_cast<QWebEngineView*>(browser->Engine()->View());
            QTRY_VERIFY_WITH_TIMEOUT(view->grab().toImage().pixelColor(40, 40) == QColor(0, 255, 0), 30000);
        }();
        return browser;
    }
    static QWidget* input(TWebBrowser* browser) {
        return static_cast<QWebEngineView*>(browser->Engine()->View())->focusProxy();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_server.listen());
        m_server.route("/links.html", HttpResponse{200, "text/html; charset=utf-8", LinkPage, {}});
        m_server.route("/controls.html", HttpResponse{200, "text/html; charset=utf-8", ControlsPage, {}});
        m_server.route("/file.zip", HttpResponse{200,
                                                 "application/zip",
                                                 QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'),
                                                 {{"Content-Disposition", "attachment; filename=file.zip"}}});
        engine::SetExternalOpenerForTesting([this](const QUrl& url) { m_opened.append(url); });
        engine::SetDroppedWindowObserverForTesting([this](const QUrl& url) { m_dropped.append(url); });
    }
    void init() {
        m_opened.clear();
        m_dropped.clear();
        m_server.clearRequests();
        test::ShownErrors().clear();
    }

    // Each size mode, each way out: the window covers its monitor without
    // its title bar, then has exactly the mode and place it had.
    void fullScreenAndBack_data() {
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<QString>("way"); // out of full screen
        for (const bool maximised : {false, true}) {
            const char* mode = maximised ? "maximised" : "restored";
            for (const char* way : {"Esc", "F11", "exitFullscreen", "F5"})
                QTest::addRow("%s, %s", mode, way) << maximised << QString::fromLatin1(way);
        }
    }
    void fullScreenAndBack() {
        QFETCH(bool, maximised);
        QFETCH(QString, way);
        test::FormsFixture forms(QRect(0, 0, 1280, 800));
        TWebBrowser* browser = open(forms, QStringLiteral("game"), QStringLiteral("/controls.html"));
        TForm2* game = Form2;
        game->SetSizeMode(maximised ? game::SizeMode::Maximised : game::SizeMode::Restored);
        if (!maximised)
            game->SetBounds(100, 90, 900, 650); // moved and resized by the player
        const QRect before = game->geometry();
        QCOMPARE(Evaluate(browser, QStringLiteral("document.fullscreenEnabled")).toBool(), true);

        QCOMPARE(Evaluate(browser, QStringLiteral("want = 'fs'")).toString(), QStringLiteral("fs"));
        QTest::mouseClick(input(browser), Qt::LeftButton, {}, QPoint(40, 40));
        const QRect screen = game->screen()->geometry();
        QTRY_VERIFY2_WITH_TIMEOUT(game->FullScreen && Log(browser) == QLatin1String("fs-in"),
                                  qPrintable(Log(browser)), 30000);
        QCOMPARE(game->geometry(), screen);
        QVERIFY(!game->Panel1->isVisible());
        QCOMPARE(game->Panel2->geometry(), QRect(QPoint(0, 0), screen.size()));
        QTRY_COMPARE_WITH_TIMEOUT(
            Evaluate(browser, QStringLiteral("innerWidth + 'x' + innerHeight")).toString(),
            QStringLiteral("%1x%2").arg(screen.width() + 6).arg(screen.height() + 6), 30000);

        if (way == QLatin1String("exitFullscreen"))
            browser->Engine()->ExecScript(QStringLiteral("document.exitFullscreen()"));
        else
            QTest::keyClick(game->windowHandle(), way == QLatin1String("Esc")   ? Qt::Key_Escape
                                                  : way == QLatin1String("F11") ? Qt::Key_F11
                                                                                : Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(!game->FullScreen, 30000);
        QCOMPARE(game->geometry(), before);
        QCOMPARE(game->Maximized, maximised);
        QVERIFY(game->Panel1->isVisible());
        QCOMPARE(game->GraphicControl15->Visible(), maximised);
        QCOMPARE(game->WebBrowser1->geometry(),
                 QRect(-3, -3, game->Panel2->Width() + 6, game->Panel2->Height() + 6));
        if (way == QLatin1String("F5")) {
            // The page was loaded again, and knows nothing of full screen.
            QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount("/controls.html") == 2 && !browser->Busy() &&
                                         Log(browser).isEmpty(),
                                     30000);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(Log(browser), QStringLiteral("fs-in fs-out"), 30000);
        }
        QCOMPARE(test::ShownErrors(), QStringList());
    }

    // In the tray and back, the game comes back in full screen.
    void F9KeepsFullScreen() {
        test::FormsFixture forms(QRect(0, 0, 1280, 800));
        TWebBrowser* browser = open(forms, QStringLiteral("game"), QStringLiteral("/controls.html"));
        TForm2* game = Form2;
        QCOMPARE(Evaluate(browser, QStringLiteral("want = 'fs'")).toString(), QStringLiteral("fs"));
        QTest::mouseClick(input(browser), Qt::LeftButton, {}, QPoint(40, 40));
        QTRY_VERIFY_WITH_TIMEOUT(game->FullScreen && Log(browser) == QLatin1String("fs-in"), 30000);
        game->HideToTray();
        game->ShowFromTray();
        QVERIFY(game->isVisible());
        QVERIFY(game->FullScreen);
        QCOMPARE(game->geometry(), game->screen()->geometry());
        QCOMPARE(Log(browser), QStringLiteral("fs-in"));
    }

    // The pointer locks after a click and Esc releases it; a lock the page
    // asks for by itself is refused.
    void pointerLockAfterAClick() {
        test::FormsFixture forms(QRect(0, 0, 1280, 800));
        TWebBrowser* browser = open(forms, QStringLiteral("game"), QStringLiteral("/controls.html"));
        // The engine locks the pointer only for a page with the keyboard, as
        // a player's click gives it on a desktop.
        Form2->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form2));
        browser->Engine()->ExecScript(QStringLiteral("t.requestPointerLock()"));
        QTRY_COMPARE_WITH_TIMEOUT(Log(browser), QStringLiteral("lock-refused"), 30000);

        QCOMPARE(Evaluate(browser, QStringLiteral("log = []; want = 'lock'")).toString(),
                 QStringLiteral("lock"));
        QTest::mouseClick(input(browser), Qt::LeftButton, {}, QPoint(40, 40));
        QTRY_COMPARE_WITH_TIMEOUT(Log(browser), QStringLiteral("lock-in"), 30000);
        QTest::keyClick(Form2->windowHandle(), Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(Log(browser), QStringLiteral("lock-in lock-out"), 30000);
        QCOMPARE(test::ShownErrors(), QStringList());
    }

    // The login page keeps both refused, clicked or not.
    void theLoginPageGetsNeither() {
        test::FormsFixture forms(QRect(0, 0, 1280, 800));
        TWebBrowser* browser = open(forms, QStringLiteral("launcher"), QStringLiteral("/controls.html"));
        QCOMPARE(Evaluate(browser, QStringLiteral("document.fullscreenEnabled")).toBool(), false);
        QCOMPARE(Evaluate(browser, QStringLiteral("want = 'fs'")).toString(), QStringLiteral("fs"));
        QTest::mouseClick(input(browser), Qt::LeftButton, {}, QPoint(40, 40));
        QTRY_COMPARE_WITH_TIMEOUT(Log(browser), QStringLiteral("fs-refused"), 30000);
        QCOMPARE(Evaluate(browser, QStringLiteral("log = []; want = 'lock'")).toString(),
                 QStringLiteral("lock"));
        QTest::mouseClick(input(browser), Qt::LeftButton, {}, QPoint(40, 40));
        QTRY_COMPARE_WITH_TIMEOUT(Log(browser), QStringLiteral("lock-refused"), 30000);
        QCOMPARE(Form1->geometry().size(), Form1->size());
        QVERIFY(!Form1->isFullScreen());
    }

    void aClickedDownloadOpensInThePlayersBrowser_data() {
        QTest::addColumn<QString>("page");
        QTest::newRow("game page") << QStringLiteral("game");
        QTest::newRow("login page") << QStringLiteral("launcher");
    }
    void aClickedDownloadOpensInThePlayersBrowser() {
        QFETCH(QString, page);
        test::FormsFixture forms(QRect(0, 0, 1280, 800));
        TWebBrowser* browser = open(forms, page);
        QTest::mouseClick(input(browser), Qt::LeftButton, {}, QPoint(40, 40));
        const QUrl file(m_server.baseUrl() + QStringLiteral("/file.zip"));
        QTRY_COMPARE_WITH_TIMEOUT(m_opened, QList<QUrl>{file}, 30000);
        // Nothing else follows: a second download the page starts on its
        // own is dropped, and the first one is not opened again.
        browser->Engine()->ExecScript(QStringLiteral("document.getElementById('d').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(m_dropped, QList<QUrl>{file}, 30000);
        QCOMPARE(m_opened, QList<QUrl>{file});
        QCOMPARE(m_server.requestCount("/file.zip"), 2);
        QCOMPARE(test::ShownErrors(), QStringList());
    }

    void aDownloadNobodyAskedForGoesNowhere_data() { aClickedDownloadOpensInThePlayersBrowser_data(); }
    void aDownloadNobodyAskedForGoesNowhere() {
        QFETCH(QString, page);
        test::FormsFixture forms(QRect(0, 0, 1280, 800));
        TWebBrowser* browser = open(forms, page);
        browser->Engine()->ExecScript(QStringLiteral("document.getElementById('d').click()"));
        const QUrl file(m_server.baseUrl() + QStringLiteral("/file.zip"));
        QTRY_COMPARE_WITH_TIMEOUT(m_dropped, QList<QUrl>{file}, 30000);
        QCOMPARE(m_opened, QList<QUrl>());
        // The page stays where it was.
        QVERIFY(browser->LocationURL().endsWith(QStringLiteral("/links.html")));
    }
};

int main(int argc, char** argv) {
    test::EngineTestHome home;
    qputenv("PATH", "/nonexistent");
    return test::RunEngineTest<PageControlsTest>(argc, argv);
}

#include "tst_game_pagecontrols.moc"
