// A real game library in the game window, with the real engine, offscreen:
// Phaser (the pinned npm package, served from loopback), in a game that
// sizes itself once at boot from the page's size, as many do. Handed over by
// the launcher as a player's login would, the game gets the game window's
// page size and its canvas fills the window.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWebEngineView>

#include "channel/ChannelTable.h"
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

const QByteArray PhaserPage =
    "<!DOCTYPE html><html><head><title>Phaser</title><script src='/phaser.min.js'></script></head>"
    "<body style='margin:0;background:#fff'><script>"
    "window.report = null;"
    "new Phaser.Game({type: Phaser.CANVAS, width: innerWidth, height: innerHeight, backgroundColor: "
    "'#103050',"
    "  banner: false, audio: {noAudio: true}, parent: document.body,"
    "  scene: {create: function () {"
    "    var g = this.sys.game;"
    "    window.report = {version: Phaser.VERSION, w: g.config.width, h: g.config.height,"
    "                     cw: g.canvas.width, ch: g.canvas.height};"
    "  }}});"
    "</script></body></html>";

} // namespace

class PhaserContentTest : public QObject {
    Q_OBJECT

    LoopbackHttpServer m_server;

private slots:
    void initTestCase() {
        QFile phaser(QStringLiteral(KESTRUNE_CONTENT_MODULES "/phaser/dist/phaser.min.js"));
        QVERIFY2(phaser.open(QIODevice::ReadOnly), qPrintable(phaser.fileName()));
        QVERIFY(m_server.listen());
        m_server.route("/phaser.min.js", HttpResponse{200, "text/javascript", phaser.readAll(), {}});
        m_server.route("/game.html", HttpResponse{200, "text/html; charset=utf-8", PhaserPage, {}});
        m_server.route("/login.html",
                       HttpResponse{200,
                                    "text/html",
                                    test::LinkLoginPage("client://loadgame|" + m_server.baseUrl().toLatin1() +
                                                        "/game.html"),
                                    {}});
    }

    void aGameSizedAtBootGetsTheWindowsPageSize() {
        test::FormsFixture forms(QRect(0, 0, 1280, 800));
        TForm1* launcher = forms.Launcher(5);
        launcher->Show();
        TForm2* game = forms.Game();
        QVERIFY(
            test::FollowLoginLink(launcher->WebBrowser1, m_server.baseUrl() + QStringLiteral("/login.html")));

        QJsonObject report;
        QTRY_VERIFY_WITH_TIMEOUT(
            game->isVisible() && game->PageShown &&
                !(report = QJsonDocument::fromJson(
                               Evaluate(game->WebBrowser1, QStringLiteral("JSON.stringify(window.report)"))
                                   .toString()
                                   .toUtf8())
                               .object())
                     .isEmpty(),
            60000);
        QCOMPARE(report.value("version").toString(), QStringLiteral("3.90.0"));
        const int w = game->WebBrowser1->Width(), h = game->WebBrowser1->Height();
        QCOMPARE(QSize(report.value("w").toInt(), report.value("h").toInt()), QSize(w, h));
        QCOMPARE(QSize(report.value("cw").toInt(), report.value("ch").toInt()), QSize(w, h));

        // The game's canvas reaches the window's bottom right corner: what
        // the player sees there is the game, not the page behind it.
        auto* view = static_cast<QWebEngineView*>(game->WebBrowser1->Engine()->View());
        QTRY_COMPARE_WITH_TIMEOUT(view->grab().toImage().pixelColor(w - 10, h - 10), QColor(0x10, 0x30, 0x50),
                                  30000);
        QCOMPARE(test::ShownErrors(), QStringList());
    }
};

int main(int argc, char** argv) {
    test::EngineTestHome home;
    qputenv("PATH", "/nonexistent");
    return test::RunEngineTest<PhaserContentTest>(argc, argv);
}

#include "tst_content_phaser.moc"
