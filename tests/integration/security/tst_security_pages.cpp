// What page content can make the client do, with the real engine on
// loopback pages, in the launcher and in the game window (the real forms):
// - nothing reaches the operating system except an http or https address
//   through window.open or target=_blank, whatever the page tries (file:,
//   smb:, custom schemes, javascript:, data:, blob:, ftp:, mailto:, the
//   game-start scheme; links, forms, location changes, refresh, frames);
// - permission requests are denied;
// - a certificate error is never ignored;
// - downloads are refused.
// Three hooks watch the hand-off to the desktop: the engine's opener, the
// desktop services' handlers for every scheme tried, and a stub xdg-open
// first on PATH (and as BROWSER) that records any run.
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

#include "app/ChannelTable.h"
#include "engine/WebEngine.h"
#include "framework/Application.h"
#include "game/GameForm.h"
#include "launcher/EnterForm.h"
#include "platform/WorkArea.h"
#include "server/LoopbackHttpServer.h"
#include "support/EngineTest.h"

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
    DesktopRecorder m_desktop;
    QList<QUrl> m_opened; // what the engine handed to the player's browser
    std::unique_ptr<TForm1> m_launcher;
    std::unique_ptr<TForm2> m_game;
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
        engine::SetExternalOpenerForTesting([this](const QUrl& url) { m_opened << url; });
        for (const QString& scheme : WatchedSchemes)
            QDesktopServices::setUrlHandler(scheme, &m_desktop, "open");

        platform::SetWorkAreaProviderForTesting([] { return QRect(0, 0, 1280, 800); });
        // A channel without a login page, with the game-start marker.
        m_launcher = std::make_unique<TForm1>(nullptr);
        ChannelId = 17;
        Form1 = m_launcher.get();
        m_launcher->AfterConstruction();
        m_launcher->Show();
        m_game = std::make_unique<TForm2>(nullptr);
        Form2 = m_game.get();
        m_game->AfterConstruction();
        m_game->Show();
    }
    void cleanupTestCase() {
        for (const QString& scheme : WatchedSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
        engine::SetExternalOpenerForTesting({});
        m_game.reset();
        m_launcher.reset();
        Form1 = nullptr;
        Form2 = nullptr;
        platform::SetWorkAreaProviderForTesting(nullptr);
    }
    void init() {
        test::ShownErrors().clear();
        m_opened.clear();
        m_desktop.opened.clear();
        m_server.clearRequests();
    }

    void onlyWebAddressesLeaveThroughNewWindows_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("vector");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("leaves"); // handed to the player's browser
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
        const QStringList newWindows{"open",        "open _blank",        "link _blank",       "form _blank",
                                     "frame: open", "frame: link _blank", "frame: form _blank"};
        for (const QString& view : {QStringLiteral("launcher"), QStringLiteral("game")}) {
            for (const QString& v : vectors) {
                for (const QString& a : refused)
                    QTest::addRow("%s, %s, %s", qPrintable(view), qPrintable(v), qPrintable(a))
                        << view << v << a << false;
                for (const QString& a : web)
                    QTest::addRow("%s, %s, %s", qPrintable(view), qPrintable(v), qPrintable(a))
                        << view << v << a << newWindows.contains(v);
            }
        }
    }
    void onlyWebAddressesLeaveThroughNewWindows() {
        QFETCH(QString, view);
        QFETCH(QString, vector);
        QFETCH(QString, address);
        QFETCH(bool, leaves);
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
        const QString marker = base() + QStringLiteral("/marker?id=%1").arg(m_nextId++);
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("v"), QUrl::toPercentEncoding(vector));
        q.addQueryItem(QStringLiteral("a"), QUrl::toPercentEncoding(address));
        q.addQueryItem(QStringLiteral("m"), QUrl::toPercentEncoding(marker));
        show(view, base() + "/attempt?" + q.query(QUrl::FullyEncoded));

        // The marker leaves after the attempt, from the same document.
        QTRY_VERIFY_WITH_TIMEOUT(m_opened.contains(QUrl(marker)), 60000);
        const auto othersNow = [&] {
            QList<QUrl> o = m_opened;
            o.removeAll(QUrl(marker));
            return o;
        };
        if (leaves) {
            // A form is submitted once the script that asked for it has
            // run: its window may come after the marker's.
            QTRY_VERIFY_WITH_TIMEOUT(!othersNow().isEmpty(), 60000);
        }
        const QList<QUrl> others = othersNow();
        if (leaves) {
            QCOMPARE(others.size(), 1);
            const QUrl out = others.first();
            QCOMPARE(out.adjusted(QUrl::RemoveQuery), QUrl(address));
            QVERIFY(out.scheme() == QLatin1String("http") || out.scheme() == QLatin1String("https"));
        } else {
            QCOMPARE(others, QList<QUrl>());
        }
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
