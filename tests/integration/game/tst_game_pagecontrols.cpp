// What a page may ask of the window beyond its own area, with the real
// engine, offscreen, on loopback pages: a download that follows a person's
// click opens in the player's browser once and nothing else does, in either
// page.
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

} // namespace

class PageControlsTest : public QObject {
    Q_OBJECT

    LoopbackHttpServer m_server;
    QList<QUrl> m_opened;
    QList<QUrl> m_dropped;

    // The browser of the page under test, shown with the link page loaded.
    TWebBrowser* open(test::FormsFixture& forms, const QString& which) {
        TWebBrowser* browser = nullptr;
        if (which == QLatin1String("launcher")) {
            TForm1* launcher = forms.Launcher(17);
            launcher->Show();
            browser = launcher->WebBrowser1;
            browser->Navigate(m_server.baseUrl() + QStringLiteral("/links.html"));
        } else {
            TForm2* game = forms.Game();
            game->Show();
            game->OpenGameUrl(17, m_server.baseUrl() + QStringLiteral("/links.html"));
            browser = game->WebBrowser1;
        }
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(browser->LocationURL().endsWith(QStringLiteral("/links.html")) &&
                                         !browser->Busy() && browser->PageVisible(),
                                     60000);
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
