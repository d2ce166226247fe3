// The launcher with the real browser engine, offscreen, on loopback pages:
// what its page handlers leave in a real page, and what its link buttons make
// the page do.
#include <QDesktopServices>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <memory>

#include "channel/ChannelTable.h"
#include "engine/WebEngine.h"
#include "framework/Application.h"
#include "launcher/EnterForm.h"
#include "server/LoopbackHttpServer.h"
#include "support/EngineTest.h"

using namespace kestrune;
using namespace kestrune::vcl;
using kestrune::demo::HttpRequest;
using kestrune::demo::HttpResponse;
using kestrune::demo::LoopbackHttpServer;
using kestrune::test::Evaluate;

namespace {

const QByteArray Features = "channelmode=1,resizable=yes,toolbar=no,menubar=no,titlebar=no,scrollbars=yes";

// A page that keeps window.open from opening anything and tells the server
// what it was asked. Each report is a request of its own, and requests may
// arrive in any order: the page numbers its calls from 1.
const QByteArray RecordingPage =
    "<!DOCTYPE html>\n"
    "<html><head><title>links</title></head><body><p>links</p><script>\n"
    "var calls = 0;\n"
    "window.open = function () {\n"
    "  fetch('/record', {method: 'POST',\n"
    "                    body: JSON.stringify({n: ++calls, args: Array.prototype.slice.call(arguments)})});\n"
    "  return null;\n"
    "};\n"
    "</script></body></html>";

// The window.open calls the page reported, in the order it made them:
// number -> arguments.
QMap<int, QJsonArray> RecordedCalls(const LoopbackHttpServer& server) {
    QMap<int, QJsonArray> calls;
    for (const HttpRequest& r : server.requests()) {
        if (r.path != "/record")
            continue;
        const QJsonObject o = QJsonDocument::fromJson(r.body).object();
        calls.insert(o.value(QLatin1String("n")).toInt(), o.value(QLatin1String("args")).toArray());
    }
    return calls;
}

// Stands in for the player's default browser: every address the program
// hands to the desktop lands here.
class DefaultBrowserStub : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

QString Styles(TWebBrowser* browser) {
    return Evaluate(browser,
                    QStringLiteral(
                        "[document.documentElement.style.overflow, document.body.style.overflow,"
                        " getComputedStyle(document.body).backgroundColor, document.compatMode].join('|')"))
        .toString();
}

} // namespace

class LauncherEngineTest : public QObject {
    Q_OBJECT

    LoopbackHttpServer m_server;
    DefaultBrowserStub m_browser;
    std::unique_ptr<TForm1> m_form;

    // The launcher of a channel without a login page (nothing leaves the
    // machine), showing `path` of the loopback server once it has completed.
    void openLauncherOn(const QByteArray& path) {
        m_form = std::make_unique<TForm1>(nullptr);
        ChannelId = 17;
        m_form->AfterConstruction();
        m_form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_form->WebBrowser1->Navigate(m_server.baseUrl() + QString::fromLatin1(path));
        QTRY_VERIFY_WITH_TIMEOUT(m_form->WebBrowser1->LocationURL().endsWith(QString::fromLatin1(path)) &&
                                     !m_form->WebBrowser1->Busy(),
                                 60000);
    }

    void clickLinks() {
        for (TGraphicControl1* b : {m_form->GraphicControl12, m_form->GraphicControl13,
                                    m_form->GraphicControl14, m_form->GraphicControl15})
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(65, 30));
    }

    static QList<QUrl> ChannelLinks(int channel) {
        QList<QUrl> urls;
        for (LinkColumn c :
             {LinkColumn::OfficialSite, LinkColumn::Payment, LinkColumn::CustomerService, LinkColumn::Forum})
            urls << QUrl(LinkAddress(channel, c).value_or(QString()));
        return urls;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_server.listen());
        m_server.route("/standards.html",
                       HttpResponse{200,
                                    "text/html; charset=utf-8",
                                    "<!DOCTYPE html><html><head><title>s</title></head>"
                                    "<body><div style='height:5000px'>tall</div></body></html>",
                                    {}});
        m_server.route("/quirks.html",
                       HttpResponse{200,
                                    "text/html; charset=utf-8",
                                    "<html><head><title>q</title></head>"
                                    "<body><div style='height:5000px'>tall</div></body></html>",
                                    {}});
        m_server.route("/links.html", HttpResponse{200, "text/html; charset=utf-8", RecordingPage, {}});
        m_server.route("/plain.html", HttpResponse{200,
                                                   "text/html; charset=utf-8",
                                                   "<!DOCTYPE html><html><body>plain</body></html>",
                                                   {}});
        m_server.route("/record", HttpResponse{204, "", "", {}});
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_browser, "open");
    }

    void cleanupTestCase() {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        m_form.reset();
    }

    void init() {
        test::ShownErrors().clear();
        m_server.clearRequests();
        m_browser.opened.clear();
    }
    void cleanup() { m_form.reset(); }

    // The document handler's dark background and hidden overflow, read back
    // from the page itself.
    void pageStyles_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("styles"); // html overflow | body overflow | body background | mode
        QTest::newRow("standards") << QByteArray("/standards.html") << "hidden||rgb(14, 9, 5)|CSS1Compat";
        QTest::newRow("quirks") << QByteArray("/quirks.html") << "|hidden|rgb(14, 9, 5)|BackCompat";
    }
    void pageStyles() {
        QFETCH(QByteArray, path);
        QFETCH(QString, styles);
        openLauncherOn(path);
        QTRY_COMPARE_WITH_TIMEOUT(Styles(m_form->WebBrowser1), styles, 30000);
        QCOMPARE(m_form->WebBrowser1->Left(), -3);
        QCOMPARE(test::ShownErrors(), QStringList());
    }

    // Each link button of channel 5, clicked with the mouse, makes the page
    // call window.open with exactly the statement's arguments.
    void linkStatementsReachThePage() {
        openLauncherOn("/links.html");
        ChannelId = 5;
        clickLinks();
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/record"), 4, 60000);
        const QMap<int, QJsonArray> calls = RecordedCalls(m_server);
        QCOMPARE(calls.keys(), (QList<int>{1, 2, 3, 4}));
        const LinkColumn columns[] = {LinkColumn::OfficialSite, LinkColumn::Payment,
                                      LinkColumn::CustomerService, LinkColumn::Forum};
        for (int i = 0; i < 4; ++i) {
            const QString address = LinkAddress(5, columns[i]).value();
            const QJsonArray expected{address, QStringLiteral("_blank"), QString::fromLatin1(Features)};
            QCOMPARE(calls.value(i + 1), expected);
            // The statement the button ran is the one the table holds.
            QCOMPARE(LinkStatement(5, columns[i]).value(),
                     "window.open('" + address + "','_blank','" + QString::fromLatin1(Features) + "');");
        }
        QVERIFY(m_browser.opened.isEmpty());
    }

    // Without the page's interference the engine hands the four addresses to
    // the player's default browser; channel 0 hands over nothing.
    void linksOpenInTheDefaultBrowser() {
        openLauncherOn("/plain.html");
        ChannelId = 0;
        clickLinks();
        ChannelId = 5;
        clickLinks();
        QTRY_COMPARE_WITH_TIMEOUT(m_browser.opened.size(), 4, 30000);
        // Had the channel-0 clicks opened anything, it would have come first.
        QCOMPARE(m_browser.opened, ChannelLinks(5));
        QCOMPARE(m_form->WebBrowser1->LocationURL(), m_server.baseUrl() + "/plain.html");
    }

    void channel0OpensNothing() {
        openLauncherOn("/links.html");
        ChannelId = 0;
        clickLinks();
        // The last click of channel 5 is a marker: the page numbers its
        // calls, so had a channel-0 click called window.open, the marker's
        // call would not be the first, whenever its report arrives.
        ChannelId = 5;
        QTest::mouseClick(m_form->GraphicControl15, Qt::LeftButton, {}, QPoint(65, 30));
        QTRY_VERIFY_WITH_TIMEOUT(!RecordedCalls(m_server).isEmpty(), 60000);
        const QMap<int, QJsonArray> calls = RecordedCalls(m_server);
        QCOMPARE(calls.firstKey(), 1);
        QCOMPARE(calls.first().first().toString(), LinkAddress(5, LinkColumn::Forum).value());
    }
};

int main(int argc, char** argv) {
    test::EngineTestHome home;
    QDir(home.Path()).mkpath(QStringLiteral("Desktop"));
    return test::RunEngineTest<LauncherEngineTest>(argc, argv);
}

#include "tst_launcher_engine.moc"
