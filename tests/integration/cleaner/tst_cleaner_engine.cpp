// The cache cleaner on the real engine: pages served cacheable with a
// persistent cookie are loaded in a browser control, the dialog cleans the
// browser cache, and the cache, the server's request log and the request
// headers show what happened.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWebEngineProfile>

#include "cleaner/CleanCache.h"
#include "engine/EngineUrlCache.h"
#include "engine/WebEngine.h"
#include "framework/Application.h"
#include "framework/WebBrowser.h"
#include "server/LoopbackHttpServer.h"
#include "support/EngineTest.h"

using namespace kestrune;
using namespace kestrune::vcl;
using kestrune::demo::HttpRequest;
using kestrune::demo::HttpResponse;
using kestrune::demo::LoopbackHttpServer;

namespace {

HttpResponse cacheable(const QByteArray& type, const QByteArray& body) {
    HttpResponse r;
    r.contentType = type;
    r.body = body;
    r.headers = {{"Cache-Control", "max-age=3600"}};
    return r;
}

} // namespace

class CleanerEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleaningEmptiesTheRealCacheAndKeepsTheCookie();

private:
    QString url(const char* path) const { return m_server.baseUrl() + QLatin1String(path); }
    bool load(const char* path);
    QStringList cachedUrls() const;
    QByteArray lastHeader(const QByteArray& path, const QByteArray& header) const;

    LoopbackHttpServer m_server;
    std::unique_ptr<TWebBrowser> m_browser;
    std::unique_ptr<TForm3> m_dialog;
    QStringList m_completed;
};

void CleanerEngineTest::initTestCase() {
    QVERIFY(m_server.listen());
    // The pages read their cookies all the time, as a game page does: the
    // network stack restarted by the cleaning then reads the cookie database
    // at once, before the old stack has written the fresh cookie to it.
    HttpResponse page =
        cacheable("text/html; charset=utf-8",
                  "<!DOCTYPE html><html><head><title>cached</title>"
                  "<script src=\"/asset.js\"></script>"
                  "<script>setInterval(function() { window.seen = document.cookie; }, 1);</script>"
                  "</head><body>cached page</body></html>");
    page.headers.append(
        qMakePair(QByteArray("Set-Cookie"), QByteArray("player=42; Max-Age=86400; Path=/; SameSite=Lax")));
    m_server.route("/page.html", page);
    m_server.route("/asset.js", cacheable("text/javascript", "window.assetLoaded = true;"));
    HttpResponse other;
    other.body = "<!DOCTYPE html><html><head><script src=\"/asset.js\"></script>"
                 "<script>setInterval(function() { window.seen = document.cookie; }, 1);</script>"
                 "</head><body>other</body></html>";
    other.headers = {{"Cache-Control", "no-store"}};
    m_server.route("/other.html", other);
    HttpResponse none;
    none.status = 404;
    none.headers = {{"Cache-Control", "no-store"}};
    m_server.route("/favicon.ico", none);

    m_browser = std::make_unique<TWebBrowser>();
    m_browser->resize(640, 480);
    m_browser->OnDocumentComplete = [this](QObject*, DispatchPtr, OleVariant& address) {
        m_completed << address.toString();
    };
    m_browser->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_browser.get()));
    QVERIFY(engine::Profile());
    QCOMPARE(engine::Profile()->httpCacheType(), QWebEngineProfile::DiskHttpCache);
}

void CleanerEngineTest::cleanupTestCase() {
    if (m_dialog)
        m_dialog->hide();
    m_dialog.reset();
    m_browser.reset();
}

bool CleanerEngineTest::load(const char* path) {
    const QString address = url(path);
    const int before = m_completed.count(address);
    m_browser->Navigate(address);
    return QTest::qWaitFor([&] { return m_completed.count(address) > before && !m_browser->Busy(); }, 30000);
}

QStringList CleanerEngineTest::cachedUrls() const {
    QStringList out;
    for (const auto& e : engine::EngineUrlCache::Scan(engine::Profile()->cachePath()))
        out << QString::fromStdString(e.url);
    return out;
}

QByteArray CleanerEngineTest::lastHeader(const QByteArray& path, const QByteArray& header) const {
    const QList<HttpRequest> requests = m_server.requests();
    for (auto it = requests.crbegin(); it != requests.crend(); ++it)
        if (it->path == path)
            return it->headers.value(header);
    return QByteArray();
}

void CleanerEngineTest::cleaningEmptiesTheRealCacheAndKeepsTheCookie() {
    QVERIFY(load("/page.html"));
    QCOMPARE(m_server.requestCount("/page.html"), 1);
    QCOMPARE(m_server.requestCount("/asset.js"), 1);
    // The engine writes its entries on its own threads.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QStringList cached = cachedUrls();
            return cached.contains(url("/page.html")) && cached.contains(url("/asset.js"));
        },
        30000));

    // The asset is served from the cache while it is there.
    QVERIFY(load("/other.html"));
    QCOMPARE(m_server.requestCount("/other.html"), 1);
    QCOMPARE(m_server.requestCount("/asset.js"), 1);

    // The program's cache is the engine's.
    engine::InstallUrlCache();
    m_dialog = std::make_unique<TForm3>(nullptr);
    m_dialog->AfterConstruction();
    m_dialog->Show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    QTest::mouseClick(m_dialog->CheckBox1->Widget(), Qt::LeftButton);
    QVERIFY(m_dialog->CheckBox1->Checked());
    m_dialog->CheckBox2->SetChecked(false);
    QTest::keyClicks(m_dialog->Edit1->Widget(), QStringLiteral("yes"));
    QTest::mouseClick(m_dialog->Button1->Widget(), Qt::LeftButton);

    const UrlCacheRun& run = m_dialog->LastCacheRun();
    QVERIFY(run.reachedEnd);
    QVERIFY(run.entries >= 2);
    QCOMPARE(run.cookies, 0);
    QCOMPARE(run.deleted, run.entries);
    QVERIFY(run.confirmed);
    QCOMPARE(m_dialog->ListBox1->Items(), QStringList{TForm3::BrowserCleaned});
    // Gone when the line was written, not some time after.
    const QStringList left = cachedUrls();
    QVERIFY2(!left.contains(url("/page.html")) && !left.contains(url("/asset.js")),
             qPrintable(left.join(' ')));

    // The next load, begun at once, reaches the server for both (the engine
    // restarts its network stack to clear), and the cookie is still sent.
    QVERIFY(load("/page.html"));
    QCOMPARE(m_server.requestCount("/page.html"), 2);
    QCOMPARE(m_server.requestCount("/asset.js"), 2);
    // Once: a cookie set again after the restart must not come back twice.
    QCOMPARE(lastHeader("/page.html", "cookie"), QByteArray("player=42"));
    QCOMPARE(lastHeader("/asset.js", "cookie"), QByteArray("player=42"));

    // A second cleaning over the refilled cache goes the same way.
    QVERIFY(QTest::qWaitFor([&] { return cachedUrls().contains(url("/asset.js")); }, 30000));
    QTest::mouseClick(m_dialog->Button1->Widget(), Qt::LeftButton);
    QCOMPARE(m_dialog->ListBox1->Items(), QStringList({TForm3::BrowserCleaned, TForm3::BrowserCleaned}));
    QVERIFY(!cachedUrls().contains(url("/asset.js")));
}

int main(int argc, char** argv) {
    test::EngineTestHome home;
    return test::RunEngineTest<CleanerEngineTest>(argc, argv);
}

#include "tst_cleaner_engine.moc"
