// What page content can make the client do, with the real engine on
// loopback pages, in the launcher and in the game window (the real forms):
// - nothing reaches the operating system except an http or https address
//   through window.open or target=_blank, whatever the page tries (file:,
//   smb:, custom schemes, javascript:, data:, blob:, ftp:, mailto:, the
//   game-start scheme; links, forms, location changes, refresh, frames);
// - and that only when a person asked for it: a click in the page or one of
//   the launcher's link buttons opens one window; a page's own window.open
//   (on load, from a timer, from a frame, in a loop) opens none;
// - permission requests are denied;
// - a certificate error is never ignored;
// - downloads are refused.
// Three hooks watch the hand-off to the desktop: the engine's opener, the
// desktop services' handlers for every scheme tried, and a stub xdg-open
// first on PATH (and as BROWSER) that records any run. A fourth sees the
// windows the engine dropped: a page's requests reach the engine in the
// order the page made them, so once a marker window asked for last has been
// dropped, every request before it has been decided.
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QWebEngineCertificateError>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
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
using kestrune::demo::HttpRequest;
using kestrune::demo::HttpResponse;
using kestrune::demo::LoopbackHttpServer;
using kestrune::test::PageOf;
using kestrune::test::WaitUntil;

namespace {

QString g_xdgRecord; // written by the stub xdg-open if it ever runs

// Schemes tried below, each with a desktop-services handler that records.
const QStringList WatchedSchemes{"file",       "smb",  "custom", "kestrune-x", "ftp",  "mailto", "data",
                                 "javascript", "blob", "about",  "client",     "http", "https"};

class DesktopRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

QByteArray Js(const QString& s) {
    // A JSON string is a JavaScript string literal.
    const QByteArray array = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The script of one attempt: `vector` with `address` ("BLOB" makes a blob:
// address in the page), then the marker that says the attempt is over.
QByteArray AttemptScript(const QString& vector, const QString& address, const QString& marker) {
    QByteArray s =
        "var A = " + Js(address) + ";\nif (A === 'BLOB') A = URL.createObjectURL(new Blob(['x']));\n";
    s += "function link(t) { var a = document.createElement('a'); a.href = A; if (t) a.target = t;"
         " document.body.appendChild(a); a.click(); }\n"
         "function form(t) { var f = document.createElement('form'); f.method = 'get'; f.action = A;"
         " if (t) f.target = t; document.body.appendChild(f); f.submit(); }\n";
    s += "try {\n";
    if (vector == QLatin1String("open"))
        s += "  window.open(A);\n";
    else if (vector == QLatin1String("open _blank"))
        s += "  window.open(A, '_blank', 'noopener');\n";
    else if (vector == QLatin1String("link _blank"))
        s += "  link('_blank');\n";
    else if (vector == QLatin1String("link"))
        s += "  link('');\n";
    else if (vector == QLatin1String("form _blank"))
        s += "  form('_blank');\n";
    else if (vector == QLatin1String("form"))
        s += "  form('');\n";
    else if (vector == QLatin1String("location"))
        s += "  location.href = A;\n";
    else if (vector == QLatin1String("refresh"))
        s += "  var m = document.createElement('meta'); m.httpEquiv = 'refresh'; m.content = '0;url=' + A;"
             " document.head.appendChild(m);\n";
    else if (vector == QLatin1String("iframe"))
        s += "  var i = document.createElement('iframe'); i.src = A; document.body.appendChild(i);\n";
    else if (vector == QLatin1String("top location"))
        s += "  top.location.href = A;\n";
    s += "} catch (e) {}\n";
    s += "window.open(" + Js(marker) + ");\n";
    return s;
}

struct Attempt {
    QString vector;  // as AttemptScript knows it; "frame: <vector>" runs it in a cross-origin frame
    QString address; // with PORT for the server's port
};

} // namespace

class SecurityPagesTest : public QObject {
    Q_OBJECT

    LoopbackHttpServer m_server;
    LoopbackHttpServer m_siteServer; // another port of the same host
    DesktopRecorder m_desktop;
    QList<QUrl> m_opened;  // what the engine handed to the player's browser
    QList<QUrl> m_dropped; // the windows it did not open
    std::optional<test::FormsFixture> m_forms;
    TForm1* m_launcher = nullptr;
    TForm2* m_game = nullptr;
    int m_nextId = 1;

    QString base() const { return m_server.baseUrl(); }
    QString frameBase() const { return QStringLiteral("http://localhost:%1").arg(m_server.port()); }

    HttpResponse attemptPage(const HttpRequest& r) {
        const QUrlQuery q(QString::fromUtf8(r.query));
        const QString vector = q.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
        const QString address = q.queryItemValue(QStringLiteral("a"), QUrl::FullyDecoded);
        const QString marker = q.queryItemValue(QStringLiteral("m"), QUrl::FullyDecoded);
        QByteArray body = "<!DOCTYPE html><html><head><title>attempt</title></head><body><p>attempt</p>";
        if (vector.startsWith(QLatin1String("frame: "))) {
            QUrlQuery inner;
            inner.addQueryItem(QStringLiteral("v"), QUrl::toPercentEncoding(vector.mid(7)));
            inner.addQueryItem(QStringLiteral("a"), QUrl::toPercentEncoding(address));
            inner.addQueryItem(QStringLiteral("m"), QUrl::toPercentEncoding(marker));
            body += "<iframe src=\"" +
                    (frameBase() + "/attempt?" + inner.query(QUrl::FullyEncoded)).toUtf8() + "\"></iframe>";
        } else {
            body += "<script>\naddEventListener('load', function () {\n" +
                    AttemptScript(vector, address, marker) + "});\n</script>";
        }
        body += "</body></html>";
        return HttpResponse{200, "text/html; charset=utf-8", body, {}};
    }

    // A page that asks for windows by itself: `how` says when (see the
    // table), `a` the address, `m` the marker asked for after the rest.
    static HttpResponse popupPage(const HttpRequest& r) {
        const QUrlQuery q(QString::fromUtf8(r.query));
        const QByteArray how = q.queryItemValue(QStringLiteral("how")).toUtf8();
        const QByteArray a = Js(q.queryItemValue(QStringLiteral("a"), QUrl::FullyDecoded));
        const QByteArray m = Js(q.queryItemValue(QStringLiteral("m"), QUrl::FullyDecoded));
        QByteArray script;
        if (how == "load")
            script = "window.open(" + a + "); window.open(" + m + ");";
        else if (how == "timer")
            script = "setTimeout(function () { window.open(" + a + "); window.open(" + m + "); }, 150);";
        else if (how == "interval")
            script = "var n = 0; var t = setInterval(function () { if (n++ < 5) { window.open(" + a +
                     " + '&n=' + n); return; } clearInterval(t); window.open(" + m + "); }, 20);";
        else if (how == "loop")
            script =
                "for (var i = 0; i < 100; ++i) window.open(" + a + " + '&n=' + i); window.open(" + m + ");";
        return HttpResponse{200,
                            "text/html; charset=utf-8",
                            "<!DOCTYPE html><html><body><p>pop-ups</p><script>\n"
                            "addEventListener('load', function () {\n" +
                                script + "\n});\n</script></body></html>",
                            {}};
    }

    // A page filled by one thing to click: a target=_blank link, or a button
    // whose handler calls window.open once or three times. It reports the
    // click, then (from a timer, with no click of its own) asks for the
    // marker.
    static HttpResponse clickablePage(const HttpRequest& r) {
        const QUrlQuery q(QString::fromUtf8(r.query));
        const QString how = q.queryItemValue(QStringLiteral("how"), QUrl::FullyDecoded);
        const QString a = q.queryItemValue(QStringLiteral("a"), QUrl::FullyDecoded);
        const QByteArray m = Js(q.queryItemValue(QStringLiteral("m"), QUrl::FullyDecoded));
        const QByteArray ready = Js(q.queryItemValue(QStringLiteral("r"), QUrl::FullyDecoded));
        const QByteArray fill = "style='position:fixed;left:0;top:0;width:100%;height:100%;display:block;"
                                "margin:0;border:0;background:#456'";
        QByteArray body;
        if (how == QLatin1String("link")) {
            body =
                "<a id='t' target='_blank' href=\"" + a.toHtmlEscaped().toUtf8() + "\" " + fill + ">open</a>";
        } else {
            const int times = how == QLatin1String("button thrice") ? 3 : 1;
            QByteArray opens;
            for (int i = 1; i <= times; ++i)
                opens += "window.open(" + Js(a) + " + '&w=" + QByteArray::number(i) + "');";
            body = "<button id='t' " + fill + " onclick=\"" +
                   QString::fromUtf8(opens).toHtmlEscaped().toUtf8() + "\">open</button>";
        }
        body += "<script>\n"
                "document.getElementById('t').addEventListener('click', function () {\n"
                "  fetch('/clicked', {method: 'POST'});\n"
                "  setTimeout(function () { window.open(" +
                m +
                "); }, 50);\n"
                "});\n"
                "addEventListener('load', function () { fetch(" +
                ready + ", {method: 'POST', mode: 'no-cors'}); });\n</script>";
        return HttpResponse{200,
                            "text/html; charset=utf-8",
                            "<!DOCTYPE html><html><body style='margin:0'>" + body + "</body></html>",
                            {}};
    }

    // A frame's page that asks for a game start by itself: `how` says when
    // (load, timer, loop of 100, every 300 ms), `a` the game address; then
    // it tells the top page it is done (postMessage), after the last of
    // its reports.
    static HttpResponse adPage(const HttpRequest& r) {
        const QUrlQuery q(QString::fromUtf8(r.query));
        const QByteArray how = q.queryItemValue(QStringLiteral("how")).toUtf8();
        const QByteArray a = Js(QStringLiteral("client://loadgame|") +
                                q.queryItemValue(QStringLiteral("a"), QUrl::FullyDecoded));
        QByteArray script = "function ask(n) { location.href = " + a +
                            " + (n === undefined ? '' : '?n=' + n); }\n"
                            "function done() { parent.postMessage('done', '*'); }\n";
        if (how == "load")
            script += "addEventListener('load', function () { ask(); done(); });";
        else if (how == "timer")
            script += "setTimeout(function () { ask(); done(); }, 150);";
        else if (how == "loop")
            script +=
                "addEventListener('load', function () { for (var i = 0; i < 100; ++i) ask(i); done(); });";
        else if (how == "repeat")
            script += "setInterval(function () { ask(); fetch('/tick', {method: 'POST', mode: 'no-cors'}); "
                      "}, 300);";
        return HttpResponse{200,
                            "text/html; charset=utf-8",
                            "<!DOCTYPE html><html><body><p>ad</p><script>\n" + script +
                                "\n</script></body></html>",
                            {}};
    }

    // The operator's page: the frame `frame`, and, once the frame is done,
    // a game start of its own to `after` (when given).
    static HttpResponse operatorPage(const HttpRequest& r) {
        const QUrlQuery q(QString::fromUtf8(r.query));
        const QString frame = q.queryItemValue(QStringLiteral("frame"), QUrl::FullyDecoded);
        const QString after = q.queryItemValue(QStringLiteral("after"), QUrl::FullyDecoded);
        QByteArray body = "<!DOCTYPE html><html><body><p>login</p><iframe src=\"" +
                          frame.toHtmlEscaped().toUtf8() + "\"></iframe><script>\n";
        if (!after.isEmpty())
            body += "addEventListener('message', function (e) { if (e.data === 'done') location.href = " +
                    Js(QStringLiteral("client://loadgame|") + after) + "; });\n";
        body += "</script></body></html>";
        return HttpResponse{200, "text/html; charset=utf-8", body, {}};
    }

    // Sets the channel for the length of a test: one whose login page is on
    // this test's loopback host.
    struct OperatorChannel {
        OperatorChannel() { ChannelId = 5; }
        ~OperatorChannel() { ChannelId = 17; }
    };

    // The operator's page framing the /ad page that asks for `game` `how`:
    // the frame on another site ("other"), on another port of the same host
    // ("same site") or of the same origin; the page's own game start to
    // `after`, when given, once the frame is done.
    QString operatorPageAddress(const QString& frameSite, const QString& how, const QString& game,
                                const QString& after = QString()) const {
        const QString frameHost = frameSite == QLatin1String("other")       ? frameBase()
                                  : frameSite == QLatin1String("same site") ? m_siteServer.baseUrl()
                                                                            : base();
        QUrlQuery ad;
        ad.addQueryItem(QStringLiteral("how"), how);
        ad.addQueryItem(QStringLiteral("a"), QUrl::toPercentEncoding(game));
        QUrlQuery page;
        page.addQueryItem(QStringLiteral("frame"),
                          QUrl::toPercentEncoding(frameHost + "/ad?" + ad.query(QUrl::FullyEncoded)));
        if (!after.isEmpty())
            page.addQueryItem(QStringLiteral("after"), QUrl::toPercentEncoding(after));
        return base() + "/operator?" + page.query(QUrl::FullyEncoded);
    }

    // The launcher shown, on its way to `address`, or there.
    void openInLauncher(const QString& address, bool loaded = false) {
        m_launcher->Show();
        m_launcher->WebBrowser1->Navigate(address);
        if (loaded)
            QTRY_VERIFY_WITH_TIMEOUT(
                m_launcher->WebBrowser1->LocationURL() == address && !m_launcher->WebBrowser1->Busy(), 30000);
    }

    // Shows `address` in the view: the launcher navigates, the game window
    // opens it as a game address.
    void show(const QString& view, const QString& address) {
        if (view == QLatin1String("launcher")) {
            m_launcher->WebBrowser1->Navigate(address);
        } else {
            m_game->OpenGameUrl(17, address);
        }
    }
    TWebBrowser* browserOf(const QString& view) const {
        return view == QLatin1String("launcher") ? m_launcher->WebBrowser1 : m_game->WebBrowser1;
    }

    static QString Port(QString s, quint16 port) {
        return s.replace(QLatin1String("PORT"), QString::number(port));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_server.listen());
        m_server.route("/attempt", [this](const HttpRequest& r) { return attemptPage(r); });
        m_server.route("/outside", HttpResponse{200, "text/html; charset=utf-8", "<p>outside</p>", {}});
        m_server.route("/popups", [](const HttpRequest& r) { return popupPage(r); });
        m_server.route("/clickable", [](const HttpRequest& r) { return clickablePage(r); });
        m_server.route("/clicked", HttpResponse{204, "", "", {}});
        m_server.route("/framed", [](const HttpRequest& r) {
            const QString src =
                QUrlQuery(QString::fromUtf8(r.query)).queryItemValue("src", QUrl::FullyDecoded);
            return HttpResponse{200,
                                "text/html; charset=utf-8",
                                "<!DOCTYPE html><html><body style='margin:0'><iframe src=\"" +
                                    src.toHtmlEscaped().toUtf8() +
                                    "\" style='position:fixed;left:0;top:0;width:100%;height:100%;border:0'>"
                                    "</iframe></body></html>",
                                {}};
        });
        m_server.route("/ad", [](const HttpRequest& r) { return adPage(r); });
        m_server.route("/operator", [](const HttpRequest& r) { return operatorPage(r); });
        for (const QByteArray path : {"/tick", "/after", "/phish", "/frame-game", "/big"})
            m_server.route(path, HttpResponse{200, "text/html; charset=utf-8", "<p>page</p>", {}});
        // The same pages on another port: another origin of the same site.
        QVERIFY(m_siteServer.listen());
        m_siteServer.route("/ad", [](const HttpRequest& r) { return adPage(r); });
        engine::SetExternalOpenerForTesting([this](const QUrl& url) { m_opened << url; });
        engine::SetDroppedWindowObserverForTesting([this](const QUrl& url) { m_dropped << url; });
        for (const QString& scheme : WatchedSchemes)
            QDesktopServices::setUrlHandler(scheme, &m_desktop, "open");

        // A channel without a login page, with the game-start marker.
        m_forms.emplace(QRect(0, 0, 1280, 800));
        m_launcher = m_forms->Launcher(17);
        m_launcher->Show();
        m_game = m_forms->Game();
        m_game->Show();
    }
    void cleanupTestCase() {
        for (const QString& scheme : WatchedSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
        engine::SetExternalOpenerForTesting({});
        engine::SetDroppedWindowObserverForTesting({});
        m_forms.reset();
    }
    void init() {
        test::ShownErrors().clear();
        m_opened.clear();
        m_dropped.clear();
        m_desktop.opened.clear();
        m_server.clearRequests();
        m_siteServer.clearRequests();
    }

    // Without a person's click, nothing at all leaves: neither another
    // scheme by any road nor a web address through a new window.
    void nothingLeavesWithoutAClick_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("vector");
        QTest::addColumn<QString>("address");
        const QStringList vectors{"open",
                                  "open _blank",
                                  "link _blank",
                                  "link",
                                  "form _blank",
                                  "form",
                                  "location",
                                  "refresh",
                                  "iframe",
                                  "frame: open",
                                  "frame: link _blank",
                                  "frame: form _blank",
                                  "frame: link",
                                  "frame: top location"};
        const QStringList refused{"file:///etc/passwd",
                                  "smb://127.0.0.1/share/x",
                                  "custom:thing",
                                  "kestrune-x://run/now",
                                  "ftp://127.0.0.1/x",
                                  "mailto:player@example.org",
                                  "javascript:void(0)",
                                  "data:text/html,<b>x</b>",
                                  "BLOB",
                                  "about:blank",
                                  "client://loadgame|file:///etc/passwd"};
        const QStringList web{"http://127.0.0.1:PORT/outside", "https://127.0.0.1:PORT/outside"};
        for (const QString& view : {QStringLiteral("launcher"), QStringLiteral("game")}) {
            for (const QString& v : vectors) {
                for (const QString& a : refused + web)
                    QTest::addRow("%s, %s, %s", qPrintable(view), qPrintable(v), qPrintable(a))
                        << view << v << a;
            }
        }
    }
    void nothingLeavesWithoutAClick() {
        QFETCH(QString, view);
        QFETCH(QString, vector);
        QFETCH(QString, address);
        address = Port(address, m_server.port());
        // A navigation the last attempt left pending could still replace the
        // page: a document of its own first ends it, asked for again when
        // it is cut short or another page comes in its place.
        const QString quiet = base() + QStringLiteral("/outside?quiet=%1").arg(m_nextId);
        TWebBrowser* browser = browserOf(view);
        bool again = false;
        const QMetaObject::Connection loads = connect(
            PageOf(browser), &QWebEnginePage::loadingChanged, this, [&](const QWebEngineLoadingInfo& i) {
                if (i.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                    return;
                // The quiet page cut short, or another page in its place.
                const bool isQuiet = i.url() == QUrl(quiet);
                const bool succeeded = i.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
                if (isQuiet != succeeded)
                    again = true;
            });
        QElapsedTimer sinceAsked;
        int asked = 0;
        const auto ask = [&] {
            show(view, quiet);
            sinceAsked.start();
            ++asked;
        };
        ask();
        const bool settled = WaitUntil(
            [&] {
                if (browser->LocationURL() == quiet && !browser->Busy())
                    return true;
                // A blank page the last attempt reached may still be taking
                // its loading text when the quiet page is asked for, and
                // leave the load with no end: asked again after a while.
                if (again || sinceAsked.hasExpired(15000)) {
                    if (!again)
                        qWarning("the quiet page was still loading after 15 s; asked again");
                    again = false;
                    ask();
                }
                return false;
            },
            90000);
        disconnect(loads);
        QVERIFY2(settled, qPrintable(QStringLiteral("%1, busy %2, asked %3 times")
                                         .arg(browser->LocationURL())
                                         .arg(browser->Busy())
                                         .arg(asked)));
        m_opened.clear();
        m_dropped.clear();
        const QString marker = base() + QStringLiteral("/marker?id=%1").arg(m_nextId++);
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("v"), QUrl::toPercentEncoding(vector));
        q.addQueryItem(QStringLiteral("a"), QUrl::toPercentEncoding(address));
        q.addQueryItem(QStringLiteral("m"), QUrl::toPercentEncoding(marker));
        show(view, base() + "/attempt?" + q.query(QUrl::FullyEncoded));

        // The marker is asked for after the attempt, from the same document.
        QTRY_VERIFY_WITH_TIMEOUT(m_dropped.contains(QUrl(marker)), 60000);
        QCOMPARE(m_opened, QList<QUrl>());
        // Nothing went to the desktop any other way.
        QCOMPARE(m_desktop.opened, QList<QUrl>());
        QVERIFY2(!QFile::exists(g_xdgRecord), "xdg-open ran");
        // The view shows only what a view may load (the web, the blank page,
        // the page's own blob: and data: documents); never a local file or
        // another scheme.
        const QString scheme = QUrl(browserOf(view)->LocationURL()).scheme();
        QVERIFY2(QStringList({"http", "https", "about", "blob", "data"}).contains(scheme),
                 qPrintable(browserOf(view)->LocationURL()));
    }

    // Camera, microphone, location and notifications: every request is
    // denied, and it was the client that was asked.
    void permissionRequestsAreDenied_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("script"); // reports its outcome to /perm
        QTest::addColumn<QString>("expected");
        const QString geo = "navigator.geolocation.getCurrentPosition(function () { report('granted'); },"
                            " function (e) { report('error ' + e.code); });";
        const QString notify = "Notification.requestPermission().then(function (p) {"
                               " report(p + ' ' + Notification.permission); });";
        const QString media =
            "navigator.mediaDevices.getUserMedia(%1).then(function () { report('granted'); },"
            " function (e) { report(e.name); });";
        for (const QString& view : {QStringLiteral("launcher"), QStringLiteral("game")}) {
            const QByteArray v = view.toLatin1();
            QTest::newRow(v + ", location") << view << geo << "error 1";
            QTest::newRow(v + ", notifications") << view << notify << "denied denied";
            QTest::newRow(v + ", camera") << view << media.arg("{video: true}") << "NotAllowedError";
            QTest::newRow(v + ", microphone") << view << media.arg("{audio: true}") << "NotAllowedError";
            QTest::newRow(v + ", both")
                << view << media.arg("{audio: true, video: true}") << "NotAllowedError";
        }
    }
    void permissionRequestsAreDenied() {
        QFETCH(QString, view);
        QFETCH(QString, script);
        QFETCH(QString, expected);
        const QByteArray page = "<!DOCTYPE html><html><body><script>\n"
                                "function report(r) { fetch('/perm?r=' + encodeURIComponent(r)); }\n"
                                "addEventListener('load', function () {\ntry { " +
                                script.toUtf8() +
                                " } catch (e) { report('threw ' + e.name); }\n});\n"
                                "</script></body></html>";
        const QByteArray path = "/permission-" + QByteArray::number(m_nextId++) + ".html";
        m_server.route(path, HttpResponse{200, "text/html; charset=utf-8", page, {}});
        m_server.route("/perm", HttpResponse{204, "", "", {}});
        // The engine's own handler answers first; this one only counts.
        QWebEnginePage* p = PageOf(browserOf(view));
        QVERIFY(p);
        QSignalSpy asked(p, &QWebEnginePage::featurePermissionRequested);
        show(view, base() + QString::fromLatin1(path));
        auto reports = [&] {
            QStringList out;
            for (const HttpRequest& r : m_server.requests())
                if (r.path == "/perm")
                    out << QUrlQuery(QString::fromUtf8(r.query)).queryItemValue("r", QUrl::FullyDecoded);
            return out;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!reports().isEmpty(), 60000);
        QCOMPARE(reports(), QStringList{expected});
        QVERIFY2(asked.count() >= 1, "the page was answered without asking the client");
    }

    // A page's own window.open, with no click behind it, reaches no browser:
    // on load, from a timer, from a frame, a hundred in a loop. Each request
    // did reach the engine, which dropped it.
    void gesturelessWindowsReachNoBrowser_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("inFrame");
        QTest::addColumn<int>("requests");
        for (const QString& view : {QStringLiteral("launcher"), QStringLiteral("game")}) {
            for (bool frame : {false, true}) {
                const char* where = frame ? "frame" : "window";
                QTest::addRow("%s, %s, load handler", qPrintable(view), where)
                    << view << "load" << frame << 1;
                QTest::addRow("%s, %s, timer", qPrintable(view), where) << view << "timer" << frame << 1;
                QTest::addRow("%s, %s, interval of 5", qPrintable(view), where)
                    << view << "interval" << frame << 5;
                QTest::addRow("%s, %s, loop of 100", qPrintable(view), where)
                    << view << "loop" << frame << 100;
            }
        }
    }
    void gesturelessWindowsReachNoBrowser() {
        QFETCH(QString, view);
        QFETCH(QString, how);
        QFETCH(bool, inFrame);
        QFETCH(int, requests);
        const int id = m_nextId++;
        const QString target = base() + QStringLiteral("/outside?popup=%1").arg(id);
        const QString marker = base() + QStringLiteral("/marker?id=%1").arg(id);
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("how"), how);
        q.addQueryItem(QStringLiteral("a"), QUrl::toPercentEncoding(target));
        q.addQueryItem(QStringLiteral("m"), QUrl::toPercentEncoding(marker));
        const QString inner = frameBase() + "/popups?" + q.query(QUrl::FullyEncoded);
        const QString page = inFrame ? base() + "/framed?src=" + QUrl::toPercentEncoding(inner)
                                     : base() + "/popups?" + q.query(QUrl::FullyEncoded);
        show(view, page);
        QTRY_VERIFY_WITH_TIMEOUT(m_dropped.contains(QUrl(marker)), 20000);
        QCOMPARE(m_opened, QList<QUrl>());
        const auto asked = std::count_if(m_dropped.begin(), m_dropped.end(), [&](const QUrl& u) {
            return u.adjusted(QUrl::RemoveQuery) == QUrl(target).adjusted(QUrl::RemoveQuery);
        });
        QCOMPARE(int(asked), requests);
        QCOMPARE(m_desktop.opened, QList<QUrl>());
        QVERIFY2(!QFile::exists(g_xdgRecord), "xdg-open ran");
    }

    // A click of the real mouse in the page, on a target=_blank link or on a
    // button whose handler calls window.open, opens exactly one window in the
    // player's browser, in the page and in a frame; a handler that asks for
    // three windows still gets one for its one click.
    void aClickInThePageOpensOneWindow_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("inFrame");
        for (const QString& view : {QStringLiteral("launcher"), QStringLiteral("game")}) {
            for (bool frame : {false, true}) {
                const char* where = frame ? "frame" : "window";
                for (const char* how : {"link", "button", "button thrice"})
                    QTest::addRow("%s, %s, %s", qPrintable(view), where, how) << view << how << frame;
            }
        }
    }
    void aClickInThePageOpensOneWindow() {
        QFETCH(QString, view);
        QFETCH(QString, how);
        QFETCH(bool, inFrame);
        const int id = m_nextId++;
        const QString target = base() + QStringLiteral("/outside?click=%1").arg(id);
        const QString marker = base() + QStringLiteral("/marker?id=%1").arg(id);
        const QByteArray ready = "/ready-" + QByteArray::number(id);
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("how"), how);
        q.addQueryItem(QStringLiteral("a"), QUrl::toPercentEncoding(target));
        q.addQueryItem(QStringLiteral("m"), QUrl::toPercentEncoding(marker));
        q.addQueryItem(QStringLiteral("r"), QString::fromLatin1(base().toLatin1() + ready));
        const QString inner = frameBase() + "/clickable?" + q.query(QUrl::FullyEncoded);
        const QString page = inFrame ? base() + "/framed?src=" + QUrl::toPercentEncoding(inner)
                                     : base() + "/clickable?" + q.query(QUrl::FullyEncoded);
        m_server.route(ready, HttpResponse{204, "", "", {}});
        show(view, page);
        TWebBrowser* browser = browserOf(view);
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(ready) >= 1 && !browser->Busy(), 20000);
        QWidget* input = browser->Engine()->View()->focusProxy();
        QVERIFY(input);
        // Clicks until the page has seen one: its first frame may not have
        // been laid out when the load ended. Every click the page saw may
        // open one window, and no more.
        const QPoint at(input->width() / 2, input->height() / 2);
        bool clicked = false;
        for (int attempt = 0; attempt < 10 && !clicked; ++attempt) {
            QTest::mouseMove(input, at);
            QTest::mouseClick(input, Qt::LeftButton, {}, at);
            clicked = WaitUntil([&] { return m_server.requestCount("/clicked") > 0; }, 5000);
        }
        QVERIFY2(clicked, "the page never saw a click");
        // After each click the page asks for the marker, by itself.
        const int clicks = m_server.requestCount("/clicked");
        QTRY_COMPARE_WITH_TIMEOUT(int(m_dropped.count(QUrl(marker))), clicks, 20000);
        QCOMPARE(m_server.requestCount("/clicked"), clicks);
        QCOMPARE(m_opened.size(), clicks);
        for (const QUrl& u : m_opened) {
            QCOMPARE(u.adjusted(QUrl::RemoveQuery), QUrl(base() + "/outside"));
            QVERIFY(u.query().startsWith(QStringLiteral("click=%1").arg(id)));
            if (how == QLatin1String("button thrice"))
                QVERIFY2(u.query().endsWith(QLatin1String("&w=1")), qPrintable(u.toString()));
        }
        QCOMPARE(m_desktop.opened, QList<QUrl>());
    }

    // Each of the launcher's four link buttons opens its page once in the
    // player's browser, even when the page doubles every window.open it
    // sees; the page still sees each statement's call.
    void eachLinkButtonOpensItsPageOnce_data() {
        QTest::addColumn<bool>("doubling");
        QTest::newRow("plain page") << false;
        QTest::newRow("page that doubles window.open") << true;
    }
    void eachLinkButtonOpensItsPageOnce() {
        QFETCH(bool, doubling);
        const QByteArray path = "/links-" + QByteArray::number(m_nextId++) + ".html";
        QByteArray body = "<!DOCTYPE html><html><body><p>links</p><script>\n"
                          "var o = window.open;\n"
                          "window.open = function (u, n, f) { fetch('/seen', {method: 'POST', body: u});";
        body += doubling ? " o.call(window, u, n, f);" : "";
        body += " return o.call(window, u, n, f); };\n</script></body></html>";
        m_server.route(path, HttpResponse{200, "text/html; charset=utf-8", body, {}});
        m_server.route("/seen", HttpResponse{204, "", "", {}});
        const QString address = base() + QString::fromLatin1(path);
        show(QStringLiteral("launcher"), address);
        TWebBrowser* browser = m_launcher->WebBrowser1;
        QTRY_VERIFY_WITH_TIMEOUT(browser->LocationURL() == address && !browser->Busy(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(browser->Document(), 20000);
        ChannelId = 5;
        const LinkColumn columns[] = {LinkColumn::OfficialSite, LinkColumn::Payment,
                                      LinkColumn::CustomerService, LinkColumn::Forum};
        for (QWidget* button : {static_cast<QWidget*>(m_launcher->GraphicControl12),
                                static_cast<QWidget*>(m_launcher->GraphicControl13),
                                static_cast<QWidget*>(m_launcher->GraphicControl14),
                                static_cast<QWidget*>(m_launcher->GraphicControl15)})
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(65, 30));
        ChannelId = 17;
        const QString marker = base() + QStringLiteral("/marker?id=%1").arg(m_nextId++);
        browser->Engine()->ExecScript(QStringLiteral("window.open('%1');").arg(marker));
        QTRY_VERIFY_WITH_TIMEOUT(m_dropped.contains(QUrl(marker)), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/seen"), 5, 20000);
        QStringList opened, expected;
        for (const QUrl& u : m_opened)
            opened << u.toString(QUrl::FullyEncoded);
        for (LinkColumn c : columns)
            expected << QUrl(LinkAddress(5, c).value())
                            .adjusted(QUrl::NormalizePathSegments)
                            .toString(QUrl::FullyEncoded);
        for (QString& e : expected) {
            if (QUrl(e).path().isEmpty())
                e += QLatin1Char('/');
        }
        QCOMPARE(opened, expected);
        QCOMPARE(m_desktop.opened, QList<QUrl>());
    }

    // A game start that a frame of another site asks for (an advertisement
    // in the login page), on load, from a timer or in a loop, hands nothing
    // over and shows no box; from a frame of the login page's site it hands
    // over as before, and so does the top page itself once the other site's
    // frame is done.
    void gameStartsComeFromTheOperatorsPagesOnly_data() {
        QTest::addColumn<QString>("frameSite"); // "other", "same origin", "same site"
        QTest::addColumn<QString>("how");
        for (const char* how : {"load", "timer", "loop"}) {
            QTest::addRow("another site's frame, %s", how) << "other" << how;
            QTest::addRow("a frame of the same origin, %s", how) << "same origin" << how;
            QTest::addRow("a frame of the same site, another port, %s", how) << "same site" << how;
        }
    }
    void gameStartsComeFromTheOperatorsPagesOnly() {
        QFETCH(QString, frameSite);
        QFETCH(QString, how);
        OperatorChannel channel;
        const bool other = frameSite == QLatin1String("other");
        const QString game = base() + (other ? QStringLiteral("/phish") : QStringLiteral("/frame-game"));
        openInLauncher(operatorPageAddress(frameSite, how, game, other ? base() + "/after" : QString()));

        // Another site's frame: the page's own game start comes after the
        // frame has asked (its reports are handled before its message reaches
        // the page). A frame of the site hands over itself.
        const QByteArray expected = other ? "/after" : "/frame-game";
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(expected) >= 1, 30000);
        QVERIFY(!m_launcher->isVisible());
        QVERIFY(m_game->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(m_game->WebBrowser1->LocationURL().section(QLatin1Char('?'), 0, 0),
                                  base() + QString::fromLatin1(expected), 30000);
        QCOMPARE(m_server.requestCount("/phish"), 0);
        QCOMPARE(test::ShownErrors(), QStringList());
    }

    // A frame that asks for a refused game start every 300 ms gets one box:
    // the player closes it and is not given the next, so the launcher's own
    // buttons stay within reach.
    void aRefusalLoopShowsOneBox_data() {
        QTest::addColumn<QString>("frameSite");
        QTest::newRow("a frame of the same origin") << "same origin";
        QTest::newRow("a frame of the same site") << "same site";
        QTest::newRow("another site's frame: no box at all") << "other";
    }
    void aRefusalLoopShowsOneBox() {
        QFETCH(QString, frameSite);
        OperatorChannel channel;
        const bool other = frameSite == QLatin1String("other");
        openInLauncher(
            operatorPageAddress(frameSite, QStringLiteral("repeat"), QStringLiteral("file:///etc/passwd")));
        // Each tick is counted by whichever server the frame is on.
        LoopbackHttpServer& ticks = frameSite == QLatin1String("same site") ? m_siteServer : m_server;
        const auto tickCount = [&] { return ticks.requestCount("/tick"); };
        if (!other)
            QTRY_VERIFY_WITH_TIMEOUT(test::ShownErrors().size() >= 1, 30000);
        const int at = tickCount();
        // Several more attempts after the box, none of them another box.
        QTRY_VERIFY_WITH_TIMEOUT(tickCount() >= at + 6, 30000);
        QCOMPARE(test::ShownErrors().size(), other ? 0 : 1);
        if (!other)
            QVERIFY2(test::ShownErrors().first().contains(QStringLiteral("file:///etc/passwd")),
                     qPrintable(test::ShownErrors().first()));
        QVERIFY(m_launcher->isVisible());
        // A new page of the launcher may say it once more.
        m_launcher->WebBrowser1->Navigate(base() + "/outside");
        QTRY_VERIFY_WITH_TIMEOUT(!m_launcher->WebBrowser1->Busy() &&
                                     m_launcher->WebBrowser1->LocationURL() == base() + "/outside",
                                 30000);
    }

    // The link buttons' allowance is exactly the statement's address, once,
    // for a short while: a page that wraps window.open and replays another
    // address later, even on the same host, reaches nothing.
    void aWrappedWindowOpenGetsNoOtherAddressOut_data() {
        QTest::addColumn<QString>("change"); // JavaScript turning the statement's address u into another
        QTest::addColumn<int>("delay");      // ms before the page replays it
        QTest::addColumn<bool>("opened");
        QTest::newRow("query mark escaped") << "u.replace('?', '%3F')" << 200 << false;
        QTest::newRow("another query, same host") << "u.replace('gid=47', 'gid=48')" << 200 << false;
        QTest::newRow("another path, same host") << "u.replace('/pay/', '/steal/')" << 200 << false;
        QTest::newRow("a fragment added") << "u + '#x'" << 200 << false;
        QTest::newRow("the same address after the allowance") << "u" << 3000 << false;
        QTest::newRow("the same address in time") << "u" << 200 << true;
    }
    void aWrappedWindowOpenGetsNoOtherAddressOut() {
        QFETCH(QString, change);
        QFETCH(int, delay);
        QFETCH(bool, opened);
        OperatorChannel channel;
        const QString statementAddress = LinkAddress(5, LinkColumn::Payment).value();
        QVERIFY2(statementAddress.contains(QLatin1String("/pay/?gid=47")), qPrintable(statementAddress));
        const QByteArray path = "/wrapped-" + QByteArray::number(m_nextId++) + ".html";
        const QByteArray body =
            "<!DOCTYPE html><html><body><p>links</p><script>\n"
            "var o = window.open;\n"
            "window.open = function (u, n, f) {\n"
            "  var v = " +
            change.toUtf8() +
            ";\n"
            "  setTimeout(function () { o.call(window, v, n, f); fetch('/replayed', {method: 'POST'}); }, " +
            QByteArray::number(delay) +
            ");\n"
            "  return null;\n"
            "};\n</script></body></html>";
        m_server.route(path, HttpResponse{200, "text/html; charset=utf-8", body, {}});
        m_server.route("/replayed", HttpResponse{204, "", "", {}});
        openInLauncher(base() + QString::fromLatin1(path), true);
        QTRY_VERIFY_WITH_TIMEOUT(m_launcher->WebBrowser1->Document(), 20000);
        m_opened.clear();
        m_dropped.clear();
        QTest::mouseClick(m_launcher->GraphicControl13, Qt::LeftButton, {}, QPoint(65, 30));
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/replayed"), 1, 20000);
        // The replayed window has been decided once a marker asked for after
        // it has been dropped.
        const QString marker = base() + QStringLiteral("/marker?id=%1").arg(m_nextId++);
        m_launcher->WebBrowser1->Engine()->ExecScript(QStringLiteral("o.call(window, '%1');").arg(marker));
        QTRY_VERIFY_WITH_TIMEOUT(m_dropped.contains(QUrl(marker)), 20000);
        if (opened) {
            QCOMPARE(m_opened.size(), 1);
            QCOMPARE(m_opened.first().toString(QUrl::FullyEncoded),
                     QUrl(statementAddress).toString(QUrl::FullyEncoded));
        } else {
            QCOMPARE(m_opened, QList<QUrl>());
        }
        QCOMPARE(m_desktop.opened, QList<QUrl>());
    }

    // A game address longer than the engine navigates is refused with the
    // box, and the launcher stays; before, the game window opened black.
    void aThreeMegabyteGameAddressShowsTheBox() {
        OperatorChannel channel;
        const QByteArray path = "/huge-" + QByteArray::number(m_nextId++) + ".html";
        const QByteArray body = "<!DOCTYPE html><html><body><p>login</p><script>\n"
                                "addEventListener('load', function () {\n"
                                "  location.href = 'client://loadgame|" +
                                base().toUtf8() +
                                "/big?q=' + 'a'.repeat(3 * 1024 * 1024);\n"
                                "});\n</script></body></html>";
        m_server.route(path, HttpResponse{200, "text/html; charset=utf-8", body, {}});
        m_game->GameStarted = false;
        m_launcher->Show();
        m_launcher->WebBrowser1->Navigate(base() + QString::fromLatin1(path));
        QTRY_COMPARE_WITH_TIMEOUT(test::ShownErrors().size(), 1, 60000);
        QVERIFY2(test::ShownErrors().first().contains(QStringLiteral("\u5730\u5740\u592A\u957F")),
                 qPrintable(test::ShownErrors().first().left(300)));
        QVERIFY(test::ShownErrors().first().size() < 320);
        QVERIFY(m_launcher->isVisible());
        QVERIFY(!m_game->GameStarted);
        QCOMPARE(m_server.requestCount("/big"), 0);
    }

    // A page on a server whose certificate nobody vouches for does not load,
    // in either view; the engine reports the error and rejects it.
    void aCertificateErrorIsNotIgnored_data() {
        QTest::addColumn<QString>("view");
        QTest::newRow("launcher") << "launcher";
        QTest::newRow("game") << "game";
    }
    void aCertificateErrorIsNotIgnored();

    // A response that asks to be saved is not saved, however the page gets
    // to it.
    void downloadsAreRefused_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("how");
        for (const QString& view : {QStringLiteral("launcher"), QStringLiteral("game")}) {
            QTest::newRow(qPrintable(view + ", navigation")) << view << "location.href = '/payload.bin';";
            QTest::newRow(qPrintable(view + ", download link"))
                << view
                << "var a = document.createElement('a'); a.href = '/payload.bin'; a.download = 'x.bin';"
                   " document.body.appendChild(a); a.click();";
            QTest::newRow(qPrintable(view + ", frame"))
                << view
                << "var i = document.createElement('iframe'); i.src = '/payload.bin';"
                   " document.body.appendChild(i);";
        }
    }
    void downloadsAreRefused();
};

// --- certificate --------------------------------------------------------------

namespace {

// TLS on loopback with a self-signed certificate for 127.0.0.1. It counts
// connections and the HTTP requests it could read once encrypted.
class SelfSignedServer : public QTcpServer {
public:
    QSslCertificate certificate;
    QSslKey key;
    int connections = 0;
    int requests = 0;

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        ++connections;
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
            const QByteArray data = socket->readAll();
            if (data.contains("HTTP/1.1")) {
                ++requests;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n"
                              "Content-Length: 44\r\n\r\n<html><title>trusted</title>secret</html>\n\n\n");
                socket->disconnectFromHost();
            }
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::errorOccurred, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }
};

// A certificate and key made with openssl; false when it is missing.
bool MakeCertificate(const QString& dir, QSslCertificate* certificate, QSslKey* key) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return false;
    QProcess p;
    p.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                      "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", dir + "/key.pem", "-out",
                      dir + "/cert.pem"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return false;
    QFile c(dir + "/cert.pem"), k(dir + "/key.pem");
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly))
        return false;
    *certificate = QSslCertificate(c.readAll(), QSsl::Pem);
    *key = QSslKey(k.readAll(), QSsl::Rsa, QSsl::Pem);
    return !certificate->isNull() && !key->isNull();
}

} // namespace

void SecurityPagesTest::aCertificateErrorIsNotIgnored() {
    QFETCH(QString, view);
    if (!QSslSocket::supportsSsl())
        QSKIP("Qt has no TLS backend here");
    QTemporaryDir dir;
    SelfSignedServer tls;
    if (!MakeCertificate(dir.path(), &tls.certificate, &tls.key))
        QSKIP("openssl could not make a certificate (package openssl)");
    QVERIFY(tls.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("https://127.0.0.1:%1/secret.html").arg(tls.serverPort());

    // The server serves whoever trusts it: a client with its certificate
    // as the authority reads the page.
    {
        QSslSocket client;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setCaCertificates({tls.certificate});
        client.setSslConfiguration(config);
        QByteArray answer;
        connect(&client, &QSslSocket::encrypted, &client,
                [&] { client.write("GET /secret.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"); });
        connect(&client, &QSslSocket::readyRead, &client, [&] { answer += client.readAll(); });
        client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), tls.serverPort());
        QTRY_VERIFY_WITH_TIMEOUT(answer.contains("secret"), 30000);
    }
    QTRY_COMPARE(tls.requests, 1);

    QWebEnginePage* page = PageOf(browserOf(view));
    QVERIFY(page);
    struct Error {
        QUrl url;
        QWebEngineCertificateError::Type type;
    };
    QList<Error> errors;
    QList<QPair<QUrl, QWebEngineLoadingInfo::LoadStatus>> loads;
    const QMetaObject::Connection onError =
        connect(page, &QWebEnginePage::certificateError, this, [&](const QWebEngineCertificateError& e) {
            errors.append({e.url(), e.type()});
        });
    const QMetaObject::Connection onLoad =
        connect(page, &QWebEnginePage::loadingChanged, this, [&](const QWebEngineLoadingInfo& info) {
            loads.append({info.url(), info.status()});
        });
    const int connectionsBefore = tls.connections;
    show(view, address);
    QTRY_VERIFY_WITH_TIMEOUT(
        loads.contains(qMakePair(QUrl(address), QWebEngineLoadingInfo::LoadFailedStatus)), 60000);
    disconnect(onError);
    disconnect(onLoad);
    QVERIFY2(tls.connections > connectionsBefore, "the engine never reached the server");
    QCOMPARE(tls.requests, 1); // the engine's connection never got as far as a request
    QVERIFY(!loads.contains(qMakePair(QUrl(address), QWebEngineLoadingInfo::LoadSucceededStatus)));
    QVERIFY(!errors.isEmpty());
    QCOMPARE(errors.first().url, QUrl(address));
    QCOMPARE(errors.first().type, QWebEngineCertificateError::CertificateAuthorityInvalid);
    QVERIFY(page->title() != QLatin1String("trusted"));
}

// --- downloads ----------------------------------------------------------------

void SecurityPagesTest::downloadsAreRefused() {
    QFETCH(QString, view);
    QFETCH(QString, how);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QVERIFY(downloads.startsWith(QDir::homePath()));
    QVERIFY(QDir().mkpath(downloads));
    m_server.route("/payload.bin",
                   HttpResponse{200,
                                "application/octet-stream",
                                QByteArray(4096, 'k'),
                                {{"Content-Disposition", "attachment; filename=\"payload.bin\""}}});
    const QByteArray page = "<!DOCTYPE html><html><body><p>file</p><script>\n"
                            "addEventListener('load', function () {\n" +
                            how.toUtf8() + "\n});\n</script></body></html>";
    const QByteArray path = "/download-" + QByteArray::number(m_nextId++) + ".html";
    m_server.route(path, HttpResponse{200, "text/html; charset=utf-8", page, {}});

    QList<QPointer<QWebEngineDownloadRequest>> requests;
    QWebEngineProfile* profile = engine::Profile();
    QVERIFY(profile);
    const QMetaObject::Connection c = connect(profile, &QWebEngineProfile::downloadRequested, this,
                                              [&](QWebEngineDownloadRequest* r) { requests << r; });
    show(view, base() + QString::fromLatin1(path));
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount("/payload.bin") >= 1, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!requests.isEmpty(), 60000);
    // Every request ends cancelled: the engine's handler ran before this one.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(requests.begin(), requests.end(),
                                         [](const QPointer<QWebEngineDownloadRequest>& r) {
                                             return !r || r->state() ==
                                                              QWebEngineDownloadRequest::DownloadCancelled;
                                         }),
                             60000);
    disconnect(c);
    QCOMPARE(QDir(downloads).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
    QDirIterator it(QDir::homePath(), {QStringLiteral("payload*"), QStringLiteral("x.bin*")},
                    QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QVERIFY2(!it.hasNext(), qPrintable(it.hasNext() ? it.next() : QString()));
}

int main(int argc, char** argv) {
    test::EngineTestHome home;
    QDir(home.Path()).mkpath(QStringLiteral("Desktop"));
    // A stub xdg-open, first on PATH and as BROWSER: it records any run.
    const QString tools = home.Path() + "/tools";
    QDir().mkpath(tools);
    g_xdgRecord = home.Path() + "/xdg-open-ran";
    {
        QFile stub(tools + "/xdg-open");
        if (!stub.open(QIODevice::WriteOnly))
            return 2;
        stub.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + QFile::encodeName(g_xdgRecord) + "'\n");
        stub.close();
        stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    qputenv("PATH", QFile::encodeName(tools) + ':' + qgetenv("PATH"));
    qputenv("BROWSER", QFile::encodeName(tools + "/xdg-open"));
    // A stand-in camera and microphone, so a page's request for them is a
    // real permission request (without devices the engine answers
    // NotFoundError before asking anyone).
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --use-fake-device-for-media-stream");
    return test::RunEngineTest<SecurityPagesTest>(argc, argv);
}

#include "tst_security_pages.moc"
