// A renderer of either view killed, with the real engine on loopback pages:
// the client keeps running and keeps its windows, the other view keeps its
// page, and the way back works: the next hand-off for the launcher, F5 for
// the game window. Each time the server sees the page asked for again and
// the page reports itself loaded.
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <csignal>
#include <memory>
#include <optional>
#include <unistd.h>

#include "Procfs.h"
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
using kestrune::test::PageOf;

namespace {

// The login page: with ?go it starts the game as soon as it has loaded.
QByteArray LoginPage(const QString& gameAddress) {
    return "<!DOCTYPE html><html><head><title>login</title></head><body><p>login</p><script>\n"
           "addEventListener('load', function () {\n"
           "  fetch('/ready?page=login');\n"
           "  if (location.search.indexOf('go') >= 0)\n"
           "    location.href = 'client://loadgame|" +
           gameAddress.toUtf8() +
           "';\n"
           "});\n"
           "</script></body></html>";
}

// An animating game page that says when it has loaded.
const QByteArray GamePage = "<!DOCTYPE html><html><head><title>game</title></head><body>"
                            "<canvas id=c width=200 height=100></canvas><script>\n"
                            "var n = 0;\n"
                            "function frame() { n++; document.getElementById('c').getContext('2d')"
                            ".fillRect(n % 200, 0, 2, 100); requestAnimationFrame(frame); }\n"
                            "requestAnimationFrame(frame);\n"
                            "addEventListener('load', function () { fetch('/ready?page=game'); });\n"
                            "</script></body></html>";

} // namespace

class FaultsEngineTest : public QObject {
    Q_OBJECT

    LoopbackHttpServer m_server;
    std::optional<test::FormsFixture> m_forms;
    TForm1* m_launcher = nullptr;
    TForm2* m_game = nullptr;
    QString m_login;

    int ready(const char* page) const {
        int n = 0;
        for (const auto& r : m_server.requests())
            n += r.path == "/ready" && r.query == QByteArray("page=") + page;
        return n;
    }

    // The windows as start-up makes them, in the test channel, whose address
    // box and button are the launcher's own way to a page.
    void openWindows() {
        m_forms.emplace(QRect(0, 0, 1280, 800));
        m_launcher = m_forms->Launcher(0);
        m_launcher->Show();
        m_game = m_forms->Game();
        QVERIFY(QTest::qWaitForWindowExposed(m_launcher));
    }

    // The player's way to the login page: the address box and its button.
    void openLogin(bool go) {
        m_launcher->Edit1->SetText(m_login + (go ? QStringLiteral("?go") : QString()));
        m_launcher->Button1Click(m_launcher->Button1);
    }

    void waitForGame(int readyBefore) {
        QTRY_VERIFY_WITH_TIMEOUT(ready("game") > readyBefore, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(m_game->isVisible() && m_game->PageShown, 30000);
        QVERIFY(!m_launcher->isVisible());
    }

    // Kills the renderer of `victim` and waits until its view knows.
    void killRenderer(TWebBrowser* victim, TWebBrowser* other) {
        QWebEnginePage* page = PageOf(victim);
        QVERIFY(page);
        const qint64 pid = page->renderProcessPid();
        QVERIFY2(pid > 0, "the view has no renderer process");
        QVERIFY(pid != ::getpid());
        const qint64 otherPid = PageOf(other) ? PageOf(other)->renderProcessPid() : 0;
        QVERIFY2(pid != otherPid, "both views share one renderer");
        QSignalSpy terminated(page, &QWebEnginePage::renderProcessTerminated);
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(terminated.count() == 1, 60000);
        QCOMPARE(terminated.first().first().value<QWebEnginePage::RenderProcessTerminationStatus>(),
                 QWebEnginePage::KilledTerminationStatus);
        QTRY_VERIFY_WITH_TIMEOUT(!procfs::ProcessAlive(int(pid)), 30000);
        // The other view keeps its renderer.
        if (otherPid > 0) {
            QVERIFY(procfs::ProcessAlive(int(otherPid)));
            QCOMPARE(PageOf(other)->renderProcessPid(), otherPid);
        }
    }

private slots:
    void initTestCase() {
        QVERIFY(m_server.listen());
        m_login = m_server.baseUrl() + QStringLiteral("/login.html");
        // On another host than the login page, so the two views have a
        // renderer each.
        const QString game = QStringLiteral("http://localhost:%1/game.html").arg(m_server.port());
        m_server.route("/login.html", HttpResponse{200, "text/html; charset=utf-8", LoginPage(game), {}});
        m_server.route("/game.html", HttpResponse{200, "text/html; charset=utf-8", GamePage, {}});
        m_server.route("/ready", HttpResponse{204, "", "", {}});
    }
    void init() {
        test::ShownErrors().clear();
        m_server.clearRequests();
    }
    void cleanup() {
        m_forms.reset();
        m_launcher = nullptr;
        m_game = nullptr;
    }

    // The launcher's renderer dies on the login page; the launcher stays,
    // and the next visit of the login page hands the game over as ever.
    void launcherRendererKilledThenTheNextHandOff() {
        openWindows();
        openLogin(false);
        QTRY_VERIFY_WITH_TIMEOUT(ready("login") == 1, 30000);
        killRenderer(m_launcher->WebBrowser1, m_game->WebBrowser1);
        QVERIFY(m_launcher->isVisible());
        QVERIFY(!m_game->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!m_launcher->WebBrowser1->Busy(), 30000);
        QCOMPARE(test::ShownErrors(), QStringList());

        const int logins = m_server.requestCount("/login.html");
        openLogin(true);
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount("/login.html") > logins, 30000);
        waitForGame(0);
        QCOMPARE(m_server.requestCount("/game.html"), 1);
        // The launcher parked itself on the blank page with its loading text.
        QTRY_COMPARE_WITH_TIMEOUT(m_launcher->WebBrowser1->LocationURL(), QStringLiteral("about:blank"),
                                  30000);
        QCOMPARE(test::ShownErrors(), QStringList());
    }

    // The game's renderer dies while the game runs; the window stays with
    // its address, and F5 loads the page again.
    void gameRendererKilledThenF5() {
        openWindows();
        openLogin(true);
        waitForGame(0);
        const QString address = m_game->WebBrowser1->LocationURL();
        killRenderer(m_game->WebBrowser1, m_launcher->WebBrowser1);
        QVERIFY(m_game->isVisible());
        QVERIFY(!m_launcher->isVisible());
        QCOMPARE(m_game->WebBrowser1->LocationURL(), address);
        QCOMPARE(test::ShownErrors(), QStringList());

        const int pages = m_server.requestCount("/game.html");
        QTest::keyClick(m_game->windowHandle(), Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount("/game.html") > pages, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(ready("game") == 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(PageOf(m_game->WebBrowser1)->renderProcessPid() > 0, 30000);
        // The reloaded page is the client's again: its completion reached the
        // game window, which took the page's scroll bars away.
        QTRY_COMPARE_WITH_TIMEOUT(
            Evaluate(m_game->WebBrowser1, QStringLiteral("document.documentElement.style."
                                                         "overflow"))
                .toString(),
            QStringLiteral("hidden"), 30000);
        QCOMPARE(m_game->WebBrowser1->LocationURL(), address);
        QCOMPARE(test::ShownErrors(), QStringList());
    }
};

int main(int argc, char** argv) {
    test::EngineTestHome home;
    return test::RunEngineTest<FaultsEngineTest>(argc, argv);
}

#include "tst_faults_engine.moc"
