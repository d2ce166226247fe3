// The game start with the real engine, offscreen, on loopback pages: a login
// form that posts to the game-start address makes the game server receive
// the same POST the engine itself would have sent to that address, body and
// content type included; a plain link to it stays a GET.
#include <QDir>
#include <QTest>
#include <memory>
#include <optional>

#include "browser/PageHelpers.h"
#include "channel/ChannelTable.h"
#include "engine/WebEngine.h"
#include "framework/Application.h"
#include "game/GameForm.h"
#include "launcher/EnterForm.h"
#include "platform/AnsiCodePage.h"
#include "server/LoopbackHttpServer.h"
#include "support/EngineTest.h"
#include "support/FormsFixture.h"

using namespace kestrune;
using namespace kestrune::vcl;
using kestrune::demo::HttpRequest;
using kestrune::demo::HttpResponse;
using kestrune::demo::LoopbackHttpServer;

namespace {

// The launcher and the game window in start-up's order, torn down in the
// reverse one.
struct Windows {
    test::FormsFixture forms{QRect(0, 0, 1280, 800)};
    TForm1* launcher = nullptr;
    TForm2* game = nullptr;

    explicit Windows(int channel) {
        launcher = forms.Launcher(channel);
        launcher->Show();
        game = forms.Game();
    }
};

// A login page: one form with the fields every case posts (spaces, the
// characters the encodings escape, a line break, text beyond ASCII), sent
// either through its submit button (a submit event) or by form.submit()
// (none).
QByteArray LoginPage(const QByteArray& charset, const QByteArray& enctype, const QByteArray& action) {
    const QString html =
        QStringLiteral("<!DOCTYPE html><html><head><meta charset='%1'><title>Login</title></head><body>"
                       "<form id='login' method='post' enctype='%2' action='%3'>"
                       "<input name='user' value='pl ayer+1'>"
                       "<input name='pass' value='a&amp;b=c%d/\"q\"'>"
                       "<input name='name' value='\u73a9\u5bb6\u00e9'>"
                       "<textarea name='note'>two\nlines</textarea>"
                       "<button id='go' type='submit' name='enter' value='yes'>Enter</button>"
                       "</form></body></html>")
            .arg(QString::fromLatin1(charset), QString::fromLatin1(enctype), QString::fromLatin1(action));
    return AnsiCodePage(charset).fromUnicode(html);
}

// A multipart body with its boundary replaced, so two submissions compare.
QByteArray Comparable(const HttpRequest& r) {
    const QByteArray type = r.headers.value("content-type");
    const qsizetype at = type.indexOf("boundary=");
    if (at < 0)
        return r.body;
    QByteArray body = r.body;
    return body.replace(type.mid(at + 9), "BOUNDARY");
}

QByteArray ComparableType(const HttpRequest& r) {
    QByteArray type = r.headers.value("content-type");
    const qsizetype at = type.indexOf("boundary=");
    return at < 0 ? type : type.left(at + 9) + "BOUNDARY";
}

} // namespace

class HandOffEngineTest : public QObject {
    Q_OBJECT

    LoopbackHttpServer m_server;
    QByteArray m_page;

    std::optional<HttpRequest> requestFor(const QByteArray& path) const {
        for (const HttpRequest& r : m_server.requests())
            if (r.path == path)
                return r;
        return std::nullopt;
    }

    void openLogin(TForm1* launcher, const QByteArray& page) {
        m_page = page;
        launcher->WebBrowser1->Navigate(m_server.baseUrl() + QStringLiteral("/login.html"));
        QTRY_VERIFY_WITH_TIMEOUT(
            launcher->WebBrowser1->LocationURL().endsWith(QStringLiteral("/login.html")) &&
                !launcher->WebBrowser1->Busy(),
            30000);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_server.listen());
        m_server.route("/login.html", [this](const HttpRequest&) {
            return HttpResponse{200, "text/html", m_page, {}};
        });
        const HttpResponse landed{200, "text/html; charset=utf-8", "<!DOCTYPE html><p>in", {}};
        for (const char* path : {"/g", "/ref", "/ktrn/g"})
            m_server.route(path, landed);
    }
    void init() {
        test::ShownErrors().clear();
        m_server.clearRequests();
    }

    void theGameStartKeepsTheFormsPost_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QByteArray>("charset");
        QTest::addColumn<QByteArray>("enctype");
        QTest::addColumn<QString>("submit");
        QTest::addColumn<QByteArray>("gamePath"); // the game address's path; the marker comes before it

        const QString button = QStringLiteral("document.getElementById('go').click();");
        const QString script = QStringLiteral("document.getElementById('login').submit();");
        const QByteArray form = "application/x-www-form-urlencoded", multipart = "multipart/form-data";
        QTest::newRow("url-encoded, button")
            << 5 << QByteArray("utf-8") << form << button << QByteArray("/g");
        QTest::newRow("url-encoded, form.submit()")
            << 5 << QByteArray("utf-8") << form << script << QByteArray("/g");
        QTest::newRow("multipart, button")
            << 5 << QByteArray("utf-8") << multipart << button << QByteArray("/g");
        QTest::newRow("multipart, form.submit()")
            << 5 << QByteArray("utf-8") << multipart << script << QByteArray("/g");
        // The page stops the button's submission and submits the form
        // itself: no button entry then.
        const QString own = QStringLiteral(
            "document.getElementById('login').onsubmit = function (e) { e.preventDefault(); this.submit(); };"
            "document.getElementById('go').click();");
        QTest::newRow("url-encoded, the page's own submit")
            << 5 << QByteArray("utf-8") << form << own << QByteArray("/g");
        QTest::newRow("text/plain") << 5 << QByteArray("utf-8") << QByteArray("text/plain") << button
                                    << QByteArray("/g");
        QTest::newRow("url-encoded, GBK page")
            << 5 << QByteArray("gbk") << form << button << QByteArray("/g");
        QTest::newRow("multipart, GBK page")
            << 5 << QByteArray("gbk") << multipart << button << QByteArray("/g");
        // Channel 1 starts the game from any address holding its marker.
        QTest::newRow("channel 1, web address")
            << 1 << QByteArray("utf-8") << form << button << QByteArray("/ktrn/g");
    }
    void theGameStartKeepsTheFormsPost() {
        QFETCH(int, channel);
        QFETCH(QByteArray, charset);
        QFETCH(QByteArray, enctype);
        QFETCH(QString, submit);
        QFETCH(QByteArray, gamePath);

        // What the engine sends for this form when it posts to a web address
        // itself.
        {
            Windows w(17);
            openLogin(w.launcher, LoginPage(charset, enctype, m_server.baseUrl().toLatin1() + "/ref?x=1"));
            RunScript(w.launcher->WebBrowser1, submit);
            QTRY_VERIFY_WITH_TIMEOUT(requestFor("/ref").has_value(), 30000);
        }
        const HttpRequest reference = *requestFor("/ref");
        QCOMPARE(reference.method, QByteArray("POST"));
        QVERIFY(!reference.body.isEmpty());

        Windows w(channel);
        const QByteArray game = m_server.baseUrl().toLatin1() + gamePath + "?x=1";
        openLogin(w.launcher, LoginPage(charset, enctype, channel == 1 ? game : "client://loadgame|" + game));
        RunScript(w.launcher->WebBrowser1, submit);
        QTRY_VERIFY_WITH_TIMEOUT(w.game->isVisible() && requestFor(gamePath).has_value(), 30000);
        const HttpRequest received = *requestFor(gamePath);
        QCOMPARE(received.method, QByteArray("POST"));
        QCOMPARE(received.target, gamePath + "?x=1");
        QCOMPARE(ComparableType(received), ComparableType(reference));
        QCOMPARE(Comparable(received), Comparable(reference));
        QCOMPARE(m_server.requestCount(gamePath), 1);
        QVERIFY(!w.launcher->isVisible());
        QCOMPARE(test::ShownErrors(), QStringList());
    }

    // A link to the game start carries no body: the game server gets a GET.
    void aLinkToTheGameStartStaysAGet() {
        Windows w(5);
        const QByteArray game = m_server.baseUrl().toLatin1() + "/g?x=2";
        openLogin(w.launcher, "<!DOCTYPE html><html><body><a id='go' href='client://loadgame|" + game +
                                  "'>Enter</a></body></html>");
        RunScript(w.launcher->WebBrowser1, QStringLiteral("document.getElementById('go').click();"));
        QTRY_VERIFY_WITH_TIMEOUT(w.game->isVisible() && requestFor("/g").has_value(), 30000);
        const HttpRequest received = *requestFor("/g");
        QCOMPARE(received.method, QByteArray("GET"));
        QCOMPARE(received.target, QByteArray("/g?x=2"));
        QVERIFY(received.body.isEmpty());
        QVERIFY(!received.headers.contains("content-type"));
    }
};

int main(int argc, char** argv) {
    test::EngineTestHome home;
    QDir(home.Path()).mkpath(QStringLiteral("Desktop"));
    qputenv("PATH", "/nonexistent");
    return test::RunEngineTest<HandOffEngineTest>(argc, argv);
}

#include "tst_handoff_engine.moc"
