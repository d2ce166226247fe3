// The game page's size as its own scripts see it, with the real engine,
// offscreen, on loopback pages: its first script, DOMContentLoaded and load
// see the game window's page size whichever order the hand-off shows the
// window and navigates in, and after F5 and 重置窗口 too; the page is visible
// once the window is.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "channel/ChannelTable.h"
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

// Every moment a game may size itself at, kept in the page: its first
// script, DOMContentLoaded, load; each with the page size and visibility.
const QByteArray SizePage =
    "<!DOCTYPE html><html><head><title>Size</title><script>"
    "window.seen = [];"
    "function note(at) { seen.push({at: at, w: innerWidth, h: innerHeight, v: document.visibilityState}); }"
    "note('script');"
    "document.addEventListener('DOMContentLoaded', function () { note('ready'); });"
    "addEventListener('load', function () { note('load'); });"
    "</script></head><body style='margin:0'></body></html>";

// The moments the page noted, as "at:WxH:visibility" texts.
QStringList Seen(TWebBrowser* browser) {
    const QVariant v = Evaluate(browser, QStringLiteral("JSON.stringify(window.seen || [])"));
    QStringList out;
    for (const QJsonValue& e : QJsonDocument::fromJson(v.toString().toUtf8()).array()) {
        const QJsonObject o = e.toObject();
        out << QStringLiteral("%1:%2x%3:%4")
                   .arg(o.value("at").toString())
                   .arg(o.value("w").toInt())
                   .arg(o.value("h").toInt())
                   .arg(o.value("v").toString());
    }
    return out;
}

QStringList Expected(TForm2* game, const QString& visibility) {
    const QString size =
        QStringLiteral("%1x%2").arg(game->WebBrowser1->Width()).arg(game->WebBrowser1->Height());
    return {QStringLiteral("script:%1:%2").arg(size, visibility),
            QStringLiteral("ready:%1:%2").arg(size, visibility),
            QStringLiteral("load:%1:%2").arg(size, visibility)};
}

} // namespace

class GamePageSizeTest : public QObject {
    Q_OBJECT

    LoopbackHttpServer m_server;

    void waitForGamePage(TForm2* game) {
        QTRY_VERIFY_WITH_TIMEOUT(game->PageShown && !game->WebBrowser1->Busy() &&
                                     game->WebBrowser1->LocationURL().contains(QStringLiteral("/size")) &&
                                     Seen(game->WebBrowser1).size() == 3,
                                 60000);
    }

    void waitForPageSize(TForm2* game) {
        const QString size =
            QStringLiteral("%1x%2").arg(game->WebBrowser1->Width()).arg(game->WebBrowser1->Height());
        QTRY_COMPARE_WITH_TIMEOUT(
            Evaluate(game->WebBrowser1, QStringLiteral("innerWidth + 'x' + innerHeight")).toString(), size,
            30000);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_server.listen());
        m_server.route("/size", HttpResponse{200, "text/html; charset=utf-8", SizePage, {}});
        m_server.route("/ktrn/size", HttpResponse{200, "text/html; charset=utf-8", SizePage, {}});
    }
    void init() { test::ShownErrors().clear(); }

    // Channel 1 shows the game window before it hides the launcher; every
    // other channel hides the launcher first. The link's navigation reaches
    // the launcher before it starts (OpenGame).
    void theFirstScriptSeesTheWindowsPageSize_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("channel 1: show, hide, navigate") << 1 << QByteArray("/ktrn/size");
        QTest::newRow("channel 5: hide, show, navigate") << 5 << QByteArray("/size");
    }
    void theFirstScriptSeesTheWindowsPageSize() {
        QFETCH(int, channel);
        QFETCH(QByteArray, path);
        test::FormsFixture forms(QRect(0, 0, 1280, 800));
        TForm1* launcher = forms.Launcher(channel);
        launcher->Show();
        TForm2* game = forms.Game();
        const QByteArray address = m_server.baseUrl().toLatin1() + path;
        m_server.route(
            "/login.html",
            HttpResponse{200,
                         "text/html",
                         test::LinkLoginPage(channel == 1 ? address : "client://loadgame|" + address),
                         {}});
        QVERIFY(
            test::FollowLoginLink(launcher->WebBrowser1, m_server.baseUrl() + QStringLiteral("/login.html")));
        waitForGamePage(game);
        QVERIFY(game->isVisible());
        QCOMPARE(Seen(game->WebBrowser1), Expected(game, QStringLiteral("visible")));
        QCOMPARE(test::ShownErrors(), QStringList());
    }

    // A game loaded while the window is hidden (before it is first shown, or
    // in the tray) boots at its size too; it is visible once the window is.
    void aPageLoadedInTheHiddenWindowSeesItsSize() {
        test::FormsFixture forms(QRect(0, 0, 1280, 800));
        TForm2* game = forms.Game();
        QVERIFY(!game->isVisible());
        game->OpenGameUrl(5, m_server.baseUrl() + QStringLiteral("/size"));
        waitForGamePage(game);
        QCOMPARE(Seen(game->WebBrowser1), Expected(game, QStringLiteral("hidden")));
        QCOMPARE(game->WebBrowser1->Width(), 1024 - 4 + 6);
        game->Show();
        QTRY_COMPARE_WITH_TIMEOUT(
            Evaluate(game->WebBrowser1, QStringLiteral("document.visibilityState")).toString(),
            QStringLiteral("visible"), 30000);
        QCOMPARE(test::ShownErrors(), QStringList());
    }

    // F5 in either size mode, and after 重置窗口 brought the restored size
    // back: the reloaded page's first script sees the size it is shown at.
    void aReloadSeesTheSizeOfTheMode() {
        test::FormsFixture forms(QRect(0, 0, 1280, 800));
        TForm2* game = forms.Game();
        game->Show();
        game->OpenGameUrl(5, m_server.baseUrl() + QStringLiteral("/size"));
        waitForGamePage(game);
        const QStringList restored = Expected(game, QStringLiteral("visible"));
        QCOMPARE(Seen(game->WebBrowser1), restored);

        game->SetSizeMode(game::SizeMode::Maximised);
        // The page hears of a resize as a browser tab does, a frame or two
        // later; the player's F5 comes after that.
        waitForPageSize(game);
        QTest::keyClick(game->windowHandle(), Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(!game->WebBrowser1->Busy() && Seen(game->WebBrowser1).size() == 3 &&
                                     Seen(game->WebBrowser1) != restored,
                                 60000);
        QCOMPARE(game->WebBrowser1->Width(), 1280 - 4 + 6);
        QCOMPARE(Seen(game->WebBrowser1), Expected(game, QStringLiteral("visible")));

        game->N4Click(game->N4); // 重置窗口
        waitForPageSize(game);
        game->N1Click(game->N1); // 刷新
        QTRY_VERIFY_WITH_TIMEOUT(!game->WebBrowser1->Busy() && Seen(game->WebBrowser1) == restored, 60000);
        QCOMPARE(test::ShownErrors(), QStringList());
    }
};

int main(int argc, char** argv) {
    test::EngineTestHome home;
    qputenv("PATH", "/nonexistent");
    return test::RunEngineTest<GamePageSizeTest>(argc, argv);
}

#include "tst_game_pagesize.moc"
