// The page helpers with the real browser engine, offscreen, on loopback pages:
// what they leave in the page, read back from the page itself.
//
// A mode text that differs from "CSS1Compat" only in letter case cannot come
// from a real page (the engine reports the page's own mode); the unit tests
// cover it with the scripted engine.
#include <QDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <memory>
#include <optional>

#include "browser/PageHelpers.h"
#include "engine/WebEngine.h"
#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/WebBrowser.h"
#include "server/LoopbackHttpServer.h"
#include "support/EngineTest.h"

using namespace kestrune;
using namespace kestrune::vcl;
using kestrune::demo::HttpResponse;
using kestrune::demo::LoopbackHttpServer;

namespace {

HttpResponse page(const QByteArray& body, const QByteArray& type = "text/html; charset=utf-8") {
    HttpResponse r;
    r.contentType = type;
    r.body = body;
    return r;
}

const QString Overflows = QStringLiteral("[document.documentElement.style.overflow, document.body ? "
                                         "document.body.style.overflow : '<no body>'].join('|')");

} // namespace

class PageHelpersEngineTest : public QObject {
    Q_OBJECT

    LoopbackHttpServer m_server;
    std::unique_ptr<QWidget> m_host;
    TWebBrowser* m_browser = nullptr;
    QStringList m_completed; // document-complete addresses, frames included

    QString url(const char* path) const { return m_server.baseUrl() + QLatin1String(path); }

    // Loads a page and waits until its top document completed and the
    // browser is no longer busy.
    bool load(const QString& address) {
        m_completed.clear();
        m_browser->Navigate(address);
        return QTest::qWaitFor([&] { return m_completed.contains(address) && !m_browser->Busy(); }, 60000);
    }

    // Runs a script in the page's own world of the top window and waits for
    // its value. Scripts reach the page in the order they were sent, so this
    // sees every write the helpers asked for before it.
    QVariant js(const QString& script) {
        auto* view = qobject_cast<QWebEngineView*>(m_browser->Engine()->View());
        if (!view)
            return QStringLiteral("<no view>");
        // A late answer, after the wait gave up, lands in what the callback
        // owns, not in this frame.
        const auto answer = std::make_shared<std::optional<QVariant>>();
        view->page()->runJavaScript(script, QWebEngineScript::MainWorld,
                                    [answer](const QVariant& v) { *answer = v; });
        if (!QTest::qWaitFor([&] { return answer->has_value(); }, 20000))
            return QStringLiteral("<no answer>");
        return **answer;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_server.listen());
        m_server.route("/standards.html", page("<!DOCTYPE html><html><head><title>s</title></head>"
                                               "<body><div style='height:5000px'>tall</div></body></html>"));
        m_server.route("/quirks.html", page("<html><head><title>q</title></head>"
                                            "<body><div style='height:5000px'>tall</div></body></html>"));
        // The body is gone before the document is complete.
        m_server.route("/nobody.html",
                       page("<html><head><title>n</title></head><body>"
                            "<script>document.documentElement.removeChild(document.body);</script>"));
        m_server.route("/picture.svg", page("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                                            "<title>picture</title></svg>",
                                            "image/svg+xml"));
        m_server.route("/frames.html", page("<!DOCTYPE html><title>frames</title><body>"
                                            "<iframe id=a src='/framed.html'></iframe></body>"));
        m_server.route("/framed.html", page("<!DOCTYPE html><title>framed</title><body>framed</body>"));
        m_server.route("/framed2.html", page("<!DOCTYPE html><title>framed 2</title><body>framed 2</body>"));
    }

    void init() {
        test::ShownErrors().clear();
        m_host = std::make_unique<QWidget>();
        m_host->resize(640, 480);
        m_browser = new TWebBrowser(m_host.get());
        m_browser->setGeometry(0, 0, 640, 480);
        m_browser->OnDocumentComplete = [this](QObject*, DispatchPtr, OleVariant& address) {
            m_completed << address.toString();
        };
        m_host->show();
    }

    void cleanup() {
        m_host.reset();
        m_browser = nullptr;
        QCOMPARE(test::ShownErrors(), QStringList());
    }

    void hidesOverflowOfTheRootElement_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("overflows"); // html | body
        QTest::newRow("standards mode: html") << QByteArray("/standards.html") << "hidden|";
        QTest::newRow("quirks mode: body") << QByteArray("/quirks.html") << "|hidden";
        QTest::newRow("no body: nothing") << QByteArray("/nobody.html") << "|<no body>";
    }

    void hidesOverflowOfTheRootElement() {
        QFETCH(QByteArray, path);
        QFETCH(QString, overflows);
        QVERIFY(load(url(path.constData())));
        HidePageOverflow(m_browser);
        QCOMPARE(js(Overflows).toString(), overflows);
    }

    // A document that is not HTML has no mode: the late-bound read fails and
    // nothing is written; no statement runs in it either.
    void pictureDocument() {
        QVERIFY(load(url("/picture.svg")));
        QVERIFY_THROWS_EXCEPTION(EOleException, HidePageOverflow(m_browser));
        RunScript(m_browser, QStringLiteral("document.documentElement.setAttribute('data-ran', '1');"));
        QCOMPARE(js(QStringLiteral("String(document.documentElement.style.overflow) + '|' + "
                                   "String(document.documentElement.getAttribute('data-ran'))"))
                     .toString(),
                 QStringLiteral("|null"));
    }

    void runScriptWithoutDocument() {
        QVERIFY(!m_browser->Document());
        RunScript(m_browser, QStringLiteral("document.title = 'ran';"));
        QCOMPARE(js(QStringLiteral("document.title")).toString(), QString());
    }

    void runScriptInTopWindowAfterFrameNavigated() {
        QVERIFY(load(url("/frames.html")));
        const QString frame2 = url("/framed2.html");
        js(QStringLiteral("frames[0].location.href = '/framed2.html'"));
        QVERIFY(QTest::qWaitFor([&] { return m_completed.contains(frame2); }, 60000));
        RunScript(m_browser, QStringLiteral("window.ran = window === window.top ? 'top' : 'frame';"));
        QCOMPARE(js(QStringLiteral("String(window.ran) + '|' + String(frames[0].ran) + '|' + "
                                   "frames[0].location.pathname"))
                     .toString(),
                 QStringLiteral("top|undefined|/framed2.html"));
    }
};

int main(int argc, char** argv) {
    test::EngineTestHome home;
    return test::RunEngineTest<PageHelpersEngineTest>(argc, argv);
}

#include "tst_pagehelpers_engine.moc"
