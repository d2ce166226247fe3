// The whole road with the real engine, offscreen, on loopback pages: a login
// page submits its form to the game-start address, the launcher steps aside,
// the game window shows the game page as the player would see it, and its
// close button ends the message loop.
#include <QDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <algorithm>
#include <memory>

#include "browser/PageHelpers.h"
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

const QString ScreenshotPath = QStringLiteral(KESTRUNE_TEST_ARTIFACTS "/game-window.png");
const QString GameTitle = QStringLiteral("Kestrune Realm");

QByteArray LoginHtml(const QString& gameAddress) {
    return "<!DOCTYPE html><html><head><title>Login</title></head><body>"
           "<form id='login' method='get' action='client://loadgame|" +
           gameAddress.toUtf8() +
           "'>"
           "<input name='user' value='player'><button type='submit'>Enter</button></form>"
           "</body></html>";
}

// A page larger than any window, with a border of its own: the game window
// must take away its scroll bars and the border.
const QByteArray GamePage =
    "<!DOCTYPE html><html><head><title>Kestrune Realm</title>"
    "<style>html,body{margin:0;background:#1f6f3a}</style></head>"
    "<body style='border:6px solid #ff0000'>"
    "<div style='width:3000px;height:3000px;background:linear-gradient(135deg,#1f6f3a,#d8b04a)'></div>"
    "</body></html>";

} // namespace

class GameEngineTest : public QObject {
    Q_OBJECT

    LoopbackHttpServer m_server;

private slots:
    void initTestCase() {
        QVERIFY(m_server.listen());
        m_server.route("/login.html",
                       HttpResponse{200,
                                    "text/html; charset=utf-8",
                                    LoginHtml(m_server.baseUrl() + QStringLiteral("/game.html")),
                                    {}});
        m_server.route("/game.html", HttpResponse{200, "text/html; charset=utf-8", GamePage, {}});
    }

    void theLoginPageHandsTheGameToTheGameWindow() {
        // The windows in start-up's order; a channel without a login page of
        // its own, so nothing leaves the machine, with the game-start marker.
        test::FormsFixture forms(QRect(0, 0, 1280, 800));
        TForm1* launcher = forms.Launcher(17);
        launcher->Show();
        TForm2* game = forms.Game();
        QVERIFY(!game->isVisible());

        launcher->WebBrowser1->Navigate(m_server.baseUrl() + QStringLiteral("/login.html"));
        QTRY_VERIFY_WITH_TIMEOUT(
            launcher->WebBrowser1->LocationURL().endsWith(QStringLiteral("/login.html")) &&
                !launcher->WebBrowser1->Busy(),
            60000);
        QVERIFY(!game->GameStarted);

        // The player enters the game.
        RunScript(launcher->WebBrowser1, QStringLiteral("document.getElementById('login').submit();"));
        const QString gameAddress = m_server.baseUrl() + QStringLiteral("/game.html?user=player");
        QTRY_VERIFY_WITH_TIMEOUT(game->isVisible(), 60000);
        QVERIFY(!launcher->isVisible());
        // On a loaded machine the game window's own first blank page can
        // still complete after the hand-off (and its end reads as not busy
        // before the game's load has begun): wait for the game page itself.
        QTRY_VERIFY_WITH_TIMEOUT(game->PageShown && !game->WebBrowser1->Busy() &&
                                     game->WebBrowser1->LocationURL() == gameAddress &&
                                     m_server.requestCount("/game.html") >= 1,
                                 60000);
        QCOMPARE(game->Channel, 17);
        QCOMPARE(m_server.requestCount("/game.html"), 1);
        // The engine may ask for a favicon after the page; look at the page's request.
        const auto requests = m_server.requests();
        const auto gameRequest = std::find_if(requests.begin(), requests.end(),
                                              [](const auto& r) { return r.path == "/game.html"; });
        QVERIFY(gameRequest != requests.end());
        QCOMPARE(gameRequest->query, QByteArray("user=player"));
        QTRY_COMPARE_WITH_TIMEOUT(game->Label1->Caption(), GameTitle, 30000);
        QVERIFY(game->Label1->Visible());
        QVERIFY(game->WebBrowser1->PageVisible());

        // No scroll bars, no body border, read back from the page.
        const QString script = QStringLiteral(
            "[document.documentElement.style.overflow,"
            " getComputedStyle(document.body).borderTopStyle, getComputedStyle(document.body).borderTopWidth,"
            " window.innerWidth - document.documentElement.clientWidth,"
            " window.innerHeight - document.documentElement.clientHeight].join('|')");
        QTRY_COMPARE_WITH_TIMEOUT(Evaluate(game->WebBrowser1, script).toString(),
                                  QStringLiteral("hidden|none|0px|0|0"), 30000);

        // Four fifths of the work area, centred in it.
        QCOMPARE(game->geometry(), QRect(128, 80, 1024, 640));
        QVERIFY(!game->Maximized);
        QCOMPARE(game->WebBrowser1->geometry(),
                 QRect(-3, -3, game->Panel2->Width() + 6, game->Panel2->Height() + 6));

        // What the player sees: the tiled title bar and the rendered page.
        const QImage tile =
            QImage(QStringLiteral(":/skins/Bitmap_1.bmp")).convertToFormat(QImage::Format_RGB32);
        QImage shot;
        const auto pageShows = [&] {
            shot = game->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
            return centre.green() > centre.blue() + 20 && centre.red() > 40;
        };
        QTRY_VERIFY_WITH_TIMEOUT(pageShows(), 30000);
        QVERIFY(QDir().mkpath(QFileInfo(ScreenshotPath).path()));
        QVERIFY(shot.save(ScreenshotPath));
        QCOMPARE(shot.size(), QSize(1024, 640));
        QCOMPARE(shot.pixel(2 + 500, 2), tile.pixel(500 % 70, 0));
        QCOMPARE(shot.pixel(0, 300), qRgb(0, 0, 0));
        QCOMPARE(test::ShownErrors(), QStringList());

        // The close button ends the message loop; start-up would then return
        // 0 and release the engine (main below does the same).
        QTimer::singleShot(
            0, game, [&] { QTest::mouseClick(game->GraphicControl11, Qt::LeftButton, {}, QPoint(15, 15)); });
        Application->Run();
        QVERIFY(Application->IsDestroying());
        QVERIFY(!game->isVisible());
    }
};

int main(int argc, char** argv) {
    test::EngineTestHome home;
    qputenv("PATH", "/nonexistent");
    return test::RunEngineTest<GameEngineTest>(argc, argv);
}

#include "tst_game_engine.moc"
