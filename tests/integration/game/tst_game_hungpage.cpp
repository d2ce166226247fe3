// Pages whose renderer hangs or dies, with the real engine, offscreen, on
// loopback pages: F5 in the game window gives a live page within a few
// seconds however the old one hangs, and the launcher's login page comes
// back by itself, with its link buttons working again.
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>

#include <csignal>
#include <memory>

#include "channel/ChannelTable.h"
#include "engine/WebEngine.h"
#include "engine/WebEngineBrowser.h"
#include "framework/Application.h"
#include "game/GameForm.h"
#include "launcher/EnterForm.h"
#include "server/LoopbackHttpServer.h"
#include "support/EngineTest.h"
#include "support/FormsFixture.h"

using namespace kestrune;
using namespace kestrune::vcl;
using kestrune::demo::HttpRequest;
using kestrune::demo::HttpResponse;
using kestrune::demo::LoopbackHttpServer;
using kestrune::test::Evaluate;

namespace {

const QByteArray LivePage = "<!DOCTYPE html><html><head><title>Live</title></head><body>"
                            "<script>window.booted = (window.booted || 0) + 1;</script></body></html>";

// Whether the page answers within a second, its document complete (a hung
// one never answers, so the wait is short).
bool Answers(TWebBrowser* browser) {
    QWebEnginePage* page = test::PageOf(browser);
    if (!page)
        return false;
    const auto state = std::make_shared<QString>();
    page->runJavaScript(QStringLiteral("document.readyState"),
                        [state](const QVariant& v) { *state = v.toString(); });
    test::WaitUntil([&] { return !state->isEmpty(); }, 1000);
    return *state == QLatin1String("complete");
}

} // namespace

class HungPageTest : public QObject {
    Q_OBJECT

    LoopbackHttpServer m_server;
    QList<QUrl> m_opened;

private slots:
    void initTestCase() {
        QVERIFY(m_server.listen());
        m_server.route("/live.html", HttpResponse{200, "text/html; charset=utf-8", LivePage, {}});
        engine::SetExternalOpenerForTesting([this](const QUrl& url) { m_opened.append(url); });
    }
    void init() {
        m_opened.clear();
        m_server.clearRequests();
        test::ShownErrors().clear();
    }

    // The loop starts from a timer or from a click, as a broken game's
    // would: either way the renderer answers nothing any more.
    void F5GivesALivePageWhenTheGameHangs() {
        test::FormsFixture forms(QRect(0, 0, 1280, 800));
        TForm2* game = forms.Game();
        game->Show();
        const QString address = m_server.baseUrl() + QStringLiteral("/live.html");
        game->OpenGameUrl(5, address);
        QTRY_VERIFY_WITH_TIMEOUT(game->PageShown && !game->WebBrowser1->Busy() && Answers(game->WebBrowser1),
                                 60000);
        game->WebBrowser1->Engine()->ExecScript(QStringLiteral("setTimeout(function () { for (;;) {} }, 0)"));
        QTRY_VERIFY_WITH_TIMEOUT(!Answers(game->WebBrowser1), 30000);

        QTest::keyClick(game->windowHandle(), Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount("/live.html") >= 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!game->WebBrowser1->Busy() && Answers(game->WebBrowser1), 30000);
        QCOMPARE(Evaluate(game->WebBrowser1, QStringLiteral("window.booted")).toInt(), 1);
        QCOMPARE(game->WebBrowser1->LocationURL(), address);
        QTRY_COMPARE_WITH_TIMEOUT(game->Label1->Caption(), QStringLiteral("Live"), 30000);
        // A live page reloads in the page it has, once.
        m_server.clearRequests();
        QTest::keyClick(game->windowHandle(), Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount("/live.html") == 1 && !game->WebBrowser1->Busy() &&
                                     Answers(game->WebBrowser1),
                                 30000);
        QTest::qWait(engine::WebEngineBrowser::HangMs + 500);
        QCOMPARE(m_server.requestCount("/live.html"), 1);
        QCOMPARE(test::ShownErrors(), QStringList());
    }

    void theLoginPageComesBack_data() {
        QTest::addColumn<bool>("kill");
        QTest::newRow("renderer killed") << true;
        QTest::newRow("renderer hung") << false;
    }
    void theLoginPageComesBack() {
        QFETCH(bool, kill);
        test::FormsFixture forms(QRect(0, 0, 1280, 800));
        // A channel whose login page is on the loopback server is not to be
        // had; the test's own login page stands for it.
        TForm1* launcher = forms.Launcher(17);
        launcher->Show();
        forms.Game();
        const QString login = m_server.baseUrl() + QStringLiteral("/live.html");
        launcher->WebBrowser1->Navigate(login);
        QTRY_VERIFY_WITH_TIMEOUT(!launcher->WebBrowser1->Busy() && Answers(launcher->WebBrowser1), 60000);
        QWebEnginePage* page = test::PageOf(launcher->WebBrowser1);
        QVERIFY(page && page->renderProcessPid() > 0);
        if (kill)
            QCOMPARE(::kill(pid_t(page->renderProcessPid()), SIGKILL), 0);
        else
            launcher->WebBrowser1->Engine()->ExecScript(
                QStringLiteral("setTimeout(function () { for (;;) {} }, 0)"));

        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount("/live.html") >= 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!launcher->WebBrowser1->Busy() && Answers(launcher->WebBrowser1), 30000);
        QCOMPARE(launcher->WebBrowser1->LocationURL(), login);
        // Once, not in a loop.
        QTest::qWait(int(engine::WebEngineBrowser::RecoverGapMs));
        QCOMPARE(m_server.requestCount("/live.html"), 2);

        // A link button works on the page that came back (channel 5's
        // links, which the player's browser would open).
        ChannelId = 5;
        launcher->GraphicControl1Click(launcher);
        QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 1, 30000);
        QCOMPARE(test::ShownErrors(), QStringList());
    }
};

int main(int argc, char** argv) {
    test::EngineTestHome home;
    qputenv("PATH", "/nonexistent");
    return test::RunEngineTest<HungPageTest>(argc, argv);
}

#include "tst_game_hungpage.moc"
