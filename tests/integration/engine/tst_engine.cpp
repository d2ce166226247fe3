// The real engine behind browser controls, against pages served on the
// loopback interface: the game-start hand-off from pages and frames, each
// navigation raised once, windows, loading state, the document's shape,
// titles, styles, scripts, posted data, and what pages are refused.
#include <QtTest>

#include <QDesktopServices>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/WebEngine.h"
#include "framework/Application.h"
#include "framework/WebBrowser.h"
#include "server/LoopbackHttpServer.h"
#include "support/TestApp.h"

using namespace kestrune;
using vcl::FrameRef;

namespace {

// The path is set in main, inside the temporary home, and the stub creates the file at its first
// call. cleanup() therefore tests that the file exists, not what it holds. Nothing deletes it
// between tests, so one call makes each later cleanup() fail too.
QString g_stubLog; // what the stub xdg-open writes when anything calls it

// What the engine raised, seen between the engine and the control, with what
// the control could read at that moment.
struct Raised {
    // A title change has no address and a download completion has neither frame nor address. For
    // TitleChange the url field holds the title, and for DownloadComplete both fields are empty.
    enum Kind { Before, NavigateComplete, DocumentComplete, DownloadComplete, TitleChange };
    Kind kind;
    FrameRef frame;
    QString url;
    // Read before the event is passed on, so a handler that navigates or stops cannot have changed
    // it yet. The same holds for doc, which is a value and keeps the state of that moment after
    // the page has gone.
    bool busy;
    vcl::DocumentState doc;
};

// Sits as a link between the engine and the client that was there before. Each override notes the
// event first and then passes it on with its own arguments, so the control behaves as it would
// without the recorder.
class Recorder : public vcl::BrowserEngineClient {
public:
    // The present client is saved before this object takes its place; in the other order the
    // recorder would forward to itself. The engine is not owned and must outlive the recorder,
    // because the destructor calls it.
    explicit Recorder(vcl::BrowserEngine* engine) : m_engine(engine), m_next(engine->Client()) {
        engine->SetClient(this);
    }
    ~Recorder() override {
        // The old client goes back only while this recorder is still the one in place. If another
        // client was set since, that one stays.
        if (m_engine->Client() == this)
            m_engine->SetClient(m_next);
    }
    void EngineBeforeNavigate(const FrameRef& frame, const QString& url, const vcl::NavigationBody& body,
                              bool& cancel) override {
        add(Raised::Before, frame, url);
        // Forwarding has to remain the last statement here and in the overrides below: in
        // destroyedInsideItsEvent the handler reached through this call deletes the recorder, so
        // no member may be touched afterwards. cancel goes on by reference, which lets the
        // handler's decision reach the engine.
        m_next->EngineBeforeNavigate(frame, url, body, cancel);
    }
    void EngineNavigateComplete(const FrameRef& frame, const QString& url) override {
        add(Raised::NavigateComplete, frame, url);
        m_next->EngineNavigateComplete(frame, url);
    }
    void EngineDocumentComplete(const FrameRef& frame, const QString& url) override {
        add(Raised::DocumentComplete, frame, url);
        m_next->EngineDocumentComplete(frame, url);
    }
    void EngineDownloadComplete() override {
        add(Raised::DownloadComplete, {}, {});
        m_next->EngineDownloadComplete();
    }
    void EngineTitleChange(const QString& title) override {
        add(Raised::TitleChange, {}, title);
        m_next->EngineTitleChange(title);
    }

    // Entries are appended and not removed, so the size taken before an action marks where its
    // events begin. The tests keep such positions as numbers, since an append may move the entries
    // in memory.
    QList<Raised> events;

    // The start position counts in events, but the returned list counts from 0 again. To compare
    // the order of two events, use positions in events, as indexOfTop gives them.
    QList<Raised> of(Raised::Kind kind, qsizetype from = 0) const {
        QList<Raised> out;
        for (qsizetype i = from; i < events.size(); ++i) {
            if (events[i].kind == kind)
                out.append(events[i]);
        }
        return out;
    }
    // Counts frames as well as the top document, and compares addresses as text: "/notitle.html?"
    // is not "/notitle.html". For TitleChange the second argument is a title.
    int count(Raised::Kind kind, const QString& url, qsizetype from = 0) const {
        int n = 0;
        for (const Raised& r : of(kind, from))
            n += r.url == url ? 1 : 0;
        return n;
    }
    // Index of the first event of that kind for the top document with that
    // address, from `from` on; -1 when there is none.
    qsizetype indexOfTop(Raised::Kind kind, const QString& url, qsizetype from = 0) const {
        for (qsizetype i = from; i < events.size(); ++i) {
            if (events[i].kind == kind && events[i].frame.isTop && events[i].url == url)
                return i;
        }
        return -1;
    }

private:
    void add(Raised::Kind kind, const FrameRef& frame, const QString& url) {
        // The engine's busy flag and document are asked for here, while the event is being raised,
        // because both may differ by the time a test reads the list.
        events.append({kind, frame, url, m_engine->Busy(), m_engine->Document()});
    }
    vcl::BrowserEngine* m_engine;
    vcl::BrowserEngineClient* m_next;
};

// Anything the program hands to the operating system through
// QDesktopServices, for any scheme a page could try.
class OsHandOffs : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls the handler by name, so this slot must keep the name "open" given in
    // initTestCase, and its single QUrl parameter.
    void open(const QUrl& url) { urls.append(url); }
};

// QDesktopServices takes handlers scheme by scheme, hence a list. The same list is walked when the
// handlers are set and when they are removed, so a scheme added here is covered in both places.
const char* const handedOffSchemes[] = {"client",     "file",   "smb",  "data",  "javascript",
                                        "kestrune-x", "mailto", "http", "https", "ftp"};

// Makes a script string literal without escaping anything. It suits the addresses built here; text
// with an apostrophe, a backslash or a line break would end or change the literal.
QString quoted(const QString& s) {
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

} // namespace

// Each test row gets a fresh window, control and recorder from init(). The usual course is to load
// a page, keep the number of events so far, act, wait for the event that must come, and then run
// barrier() before checking that something did not come. The server, the operating-system handlers
// and the opener stay for the whole run.
class TestEngine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void handOff_data();
    void handOff();
    void handOffFromCrossOriginFrame();
    void launcherRoad();
    void pageCannotForgeReports();
    void raisedOnce_data();
    void raisedOnce();
    void cancelled_data();
    void cancelled();
    void destroyedInsideItsEvent_data();
    void destroyedInsideItsEvent();
    void pageVisibility();
    void windowOpen_data();
    void windowOpen();
    void busyAndLocation();
    void stopRightAfterNavigate();
    void pageAskedForDuringBlankLoad();
    void documentState_data();
    void documentState();
    void titles();
    void completionPerFrame();
    void frameSentToBlank();
    void setStyle_data();
    void setStyle();
    void execScriptInTopWindow();
    void postNavigation_data();
    void postNavigation();
    void permissionsDenied_data();
    void permissionsDenied();
    void downloadRefused();
    void rendererCrash();
    void parkedPage_data();
    void parkedPage();
    void hiddenFirstBlankWaits_data();
    void hiddenFirstBlankWaits();
    // Qt Test runs the slots in the order they are declared. This one ends the engine, after which
    // no control can be constructed and init() would fail, so new tests belong above it.
    void shutdownWithLiveViews();

private:
    // Null when the engine has no view, as after engine::Shutdown(). page() passes that null on,
    // and a caller such as js() that uses the page directly needs a live view.
    QWebEngineView* view() const { return qobject_cast<QWebEngineView*>(m_browser->Engine()->View()); }
    QWebEnginePage* page() const { return view() ? view()->page() : nullptr; }
    QString url(const char* path) const { return m_server.baseUrl() + QLatin1String(path); }
    // The same server under another origin.
    QString crossUrl(const char* path) const {
        // An origin includes the host as written, so localhost is another origin than the numeric
        // address, although the same port answers. Requests made under either name are counted
        // together by served().
        return QStringLiteral("http://localhost:%1%2").arg(m_server.port()).arg(QLatin1String(path));
    }
    // Waits in a real event loop: QTest::qWaitFor sleeps between its rounds,
    // which starves the engine's own tasks on this thread.
    static bool waitFor(const std::function<bool()>& f, int ms = 45000) {
        // A condition that already holds returns without entering the event loop, so no further
        // events are processed in that case.
        if (f())
            return true;
        QEventLoop loop;
        QTimer poll, deadline;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (f())
                loop.quit();
        });
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        // The condition is polled every 2 ms while the loop keeps handling engine events. It is
        // evaluated many times and may itself wait in a nested loop, as js() does, so it must give
        // a sensible answer on each call.
        poll.start(2);
        deadline.setSingleShot(true);
        deadline.start(ms);
        loop.exec();
        // Asked once more after the loop ends, so a condition that came true just as the deadline
        // fired still counts.
        return f();
    }
    bool waitTop(Raised::Kind kind, const QString& address, qsizetype from) {
        return waitFor([&] { return m_rec->indexOfTop(kind, address, from) >= 0; });
    }
    // Loads a page and waits until its top document completed.
    bool load(const QString& address) {
        // Taken before the navigation starts. Without it, a page loaded for the second time would
        // be found completed from the first time and the wait would end at once.
        const qsizetype from = m_rec->events.size();
        m_browser->Navigate(address);
        // The address must be the one the document ends up with, as text. A redirecting address
        // would time out here, because its completion is raised for the target.
        return waitTop(Raised::DocumentComplete, address, from);
    }
    // Turns the engine's asynchronous script call into a direct one by running an event loop until
    // the answer arrives. After 45 seconds without an answer it returns an invalid QVariant.
    QVariant js(const QString& script, quint32 world = QWebEngineScript::MainWorld) {
        // A late answer, after the wait gave up, lands in what the callback
        // owns, not in this frame.
        const auto answer = std::make_shared<std::optional<QVariant>>();
        // The optional separates "no answer yet" from "answered with undefined": an invalid
        // QVariant stored in it still counts as a value and ends the wait.
        page()->runJavaScript(script, world, [answer](const QVariant& v) { *answer = v; });
        waitFor([&] { return answer->has_value(); });
        return answer->value_or(QVariant());
    }
    // The page navigates once more and the test waits for it: whatever the
    // engine was still to raise for earlier navigations has been raised then.
    bool barrier() {
        // The counter lives for the whole run, so each barrier has an address of its own, such as
        // /barrier.html?1 and then /barrier.html?2. A completion left from an earlier barrier
        // cannot be taken for this one.
        static int n = 0;
        const QString address = url("/barrier.html?") + QString::number(++n);
        const qsizetype from = m_rec->events.size();
        // The navigation is asked for by the page and not through Navigate(), so its report
        // follows those of earlier page scripts. The control's OnBeforeNavigate2 sees the barrier
        // as well, and tests that list events have to leave it out.
        m_browser->Engine()->ExecScript(QStringLiteral("location.href = ") + quoted(address));
        return waitTop(Raised::DocumentComplete, address, from);
    }
    // Counts since init() last cleared the requests. Zero shows that an address did not reach the
    // network, which is stronger than the absence of an event.
    int served(const QByteArray& path) const { return m_server.requestCount(path); }

    QString m_game;     // the game-start address the pages use
    QString m_gameForm; // what a GET form sent to it asks for
    demo::LoopbackHttpServer m_server;
    OsHandOffs m_os;
    QList<QUrl> m_opened;
    // The host is the Qt parent and owner of the control; m_browser is a plain pointer into it and
    // has to be cleared whenever the host is reset.
    std::unique_ptr<QWidget> m_host;
    vcl::TWebBrowser* m_browser = nullptr;
    // Points into the control's engine and so must go before the host. Being declared after it, it
    // is also destroyed first when the test object itself goes.
    std::unique_ptr<Recorder> m_rec;
};

void TestEngine::initTestCase() {
    // Listening comes first because the port becomes part of the addresses below, and those are
    // written into the bodies of the pages.
    QVERIFY(m_server.listen());
    const QByteArray base = m_server.baseUrl().toUtf8();
    // The bars are left unencoded and the tests compare the whole address as text. An engine that
    // handed it over with %7C in place of a bar would fail them.
    m_game = QStringLiteral("client://loadgame|%1/g.html?a=1|b").arg(m_server.baseUrl());
    // Submitting a GET form replaces the query of its action with the form's fields. So a=1|b
    // disappears and the field q with the value "v w" gives q=v+w, the space written as a plus.
    m_gameForm = QStringLiteral("client://loadgame|%1/g.html?q=v+w").arg(m_server.baseUrl());
    const QByteArray game = m_game.toUtf8();
    const QByteArray cross = crossUrl("").toUtf8();
    auto page = [](const QByteArray& body, const QByteArray& type = "text/html; charset=utf-8") {
        demo::HttpResponse r;
        r.contentType = type;
        r.body = body;
        return r;
    };
    // Its parser is held for a while, so its load stays under way.
    m_server.route("/busy.html",
                   page("<!DOCTYPE html><html><body>busy<script>"
                        "for (const t = Date.now(); Date.now() - t < 700;) {}</script></body></html>"));
    // The doctype puts this page in standards mode and the next one, which has none, in quirks
    // mode. documentState and rendererCrash read that difference through compatMode.
    m_server.route("/std.html", page("<!DOCTYPE html><html><head><title>Standards page</title></head>"
                                     "<body><p>standards</p></body></html>"));
    m_server.route("/quirks.html",
                   page("<html><head><title>Quirks page</title></head><body>quirks</body></html>"));
    m_server.route("/notitle.html", page("<!DOCTYPE html><body>no title</body>"));
    m_server.route("/image.svg", page("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                                      "<title>Picture</title></svg>",
                                      "image/svg+xml"));
    m_server.route("/barrier.html", page("<!DOCTYPE html><title>barrier</title><body>barrier</body>"));
    // The game address names this page, so anything that unwrapped it and loaded it would show up
    // as a request for /g.html. The hand-off tests require zero of those.
    m_server.route("/g.html",
                   page("<!DOCTYPE html><title>game</title><body>the game must not load here</body>"));
    // The frame is of the same origin, so scripts in the top page may reach into frames[0] and
    // click its link. The form's field is there to change the query on submission.
    m_server.route("/handoff.html", page("<!DOCTYPE html><title>login</title><body>"
                                         "<a id=go href='" +
                                         game +
                                         "'>play</a>"
                                         "<form id=f action='" +
                                         game +
                                         "'><input name=q value='v w'></form>"
                                         "<iframe id=inner src='/inner.html'></iframe></body>"));
    m_server.route("/inner.html", page("<!DOCTYPE html><title>inner</title><body>"
                                       "<a id=top target=_top href='" +
                                       game + "'>play</a></body>"));
    // With no margin and a fixed position, the frame covers the rectangle from (0,0) to (300,200)
    // of the view. The click at (50,50) depends on that.
    m_server.route("/xframe.html",
                   page("<!DOCTYPE html><title>outer</title><style>body{margin:0}"
                        "iframe{position:absolute;left:0;top:0;width:300px;height:200px;border:0}</style>"
                        "<body><iframe src='" +
                        cross + "/xinner.html'></iframe></body>"));
    // The link fills the frame and the green background tells when it has been painted. A script
    // in the outer page cannot click here because the origin differs, which is why the test uses a
    // real mouse click.
    m_server.route("/xinner.html", page("<!DOCTYPE html><style>body{margin:0;background:#00ff00}"
                                        "a{display:block;width:300px;height:200px}</style>"
                                        "<body><a target=_top href='" +
                                        game + "'></a></body>"));
    // Two frames in a known order: number 0 has content from the other origin, number 1 has no
    // address at all. The frame ids "0" and "1" checked later follow this order, so a frame added
    // in front would shift them.
    m_server.route("/frames.html", page("<!DOCTYPE html><title>frames</title><body>"
                                        "<iframe id=a src='" +
                                        cross +
                                        "/framed.html'></iframe>"
                                        "<iframe id=empty></iframe></body>"));
    m_server.route("/framed.html", page("<!DOCTYPE html><title>framed</title><body>framed</body>"));
    m_server.route("/redirect", [](const demo::HttpRequest&) {
        demo::HttpResponse r;
        r.status = 302;
        r.headers = {{"Location", "/std.html"}};
        return r;
    });
    // Leads to the page that cancelled() refuses. The address given to Navigate() is then allowed,
    // and the refused one appears as the second step.
    m_server.route("/redirect-notitle", [](const demo::HttpRequest&) {
        demo::HttpResponse r;
        r.status = 302;
        r.headers = {{"Location", "/notitle.html"}};
        return r;
    });
    m_server.route("/echo", [](const demo::HttpRequest& rq) {
        demo::HttpResponse r;
        r.body = "<!DOCTYPE html><title>echo</title><body>" + rq.method + "</body>";
        return r;
    });
    // The attachment header turns a click on the link into a download instead of a navigation; the
    // engine does not show the answer as a page.
    m_server.route("/file.bin", [](const demo::HttpRequest&) {
        demo::HttpResponse r;
        r.contentType = "application/octet-stream";
        r.headers = {{"Content-Disposition", "attachment; filename=\"file.bin\""}};
        r.body = QByteArray(4096, 'x');
        return r;
    });
    m_server.route("/download.html", page("<!DOCTYPE html><title>download</title><body>"
                                          "<a id=d href='/file.bin'>get</a></body>"));

    for (const char* scheme : handedOffSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_os, "open");
    // Addresses that the engine agrees to open outside the view land in m_opened instead of a
    // browser. They are kept apart from m_os, which must stay empty even in the rows where a
    // window does open.
    engine::SetExternalOpenerForTesting([this](const QUrl& u) { m_opened.append(u); });
}

void TestEngine::cleanupTestCase() {
    // The handlers refer to m_os, a member of this object, so they are taken back before it is
    // destroyed. The opener, which captures this object, is replaced for the same reason.
    for (const char* scheme : handedOffSchemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    engine::SetExternalOpenerForTesting({});
}

void TestEngine::init() {
    m_opened.clear();
    m_os.urls.clear();
    m_server.clearRequests();
    test::ShownErrors().clear();
    // A new top-level window for each row, so titles, history and handlers of one row do not reach
    // the next. destroyedInsideItsEvent also calls this directly to get a second control.
    m_host = std::make_unique<QWidget>();
    m_host->resize(800, 600);
    m_browser = new vcl::TWebBrowser(m_host.get());
    m_browser->setGeometry(0, 0, 800, 600);
    // Shown before anything loads: the tests that grab pixels, click or read visibilityState need
    // a visible view. parkedPage hides the host itself.
    m_host->show();
    // Comes after the control exists, because the recorder saves the client it finds in the engine
    // and forwards to it.
    m_rec = std::make_unique<Recorder>(m_browser->Engine());
}

void TestEngine::cleanup() {
    // The recorder's destructor asks the engine for its client, so it has to run while the control
    // is alive; resetting the host deletes both control and engine. The checks follow afterwards,
    // so they also cover what the teardown caused.
    m_rec.reset();
    m_host.reset();
    m_browser = nullptr;
    QCOMPARE(test::ShownErrors(), QStringList());
    // Nothing went to the operating system by any road.
    QCOMPARE(m_os.urls, QList<QUrl>());
    QVERIFY2(!QFile::exists(g_stubLog), qPrintable(QStringLiteral("xdg-open was run")));
}

// --- the game-start hand-off ---------------------------------------------------

void TestEngine::handOff_data() {
    QTest::addColumn<QString>("action"); // script for the page, or "typed"
    QTest::addColumn<bool>("form");
    QTest::addColumn<bool>("isTop");
    QTest::newRow("script") << "location.href = document.getElementById('go').href" << false << true;
    QTest::newRow("link click") << "document.getElementById('go').click()" << false << true;
    QTest::newRow("form submit") << "document.getElementById('f').submit()" << true << true;
    // The frame sends itself to the address, so the event belongs to the frame. In the next row
    // the link also sits in the frame, but target=_top makes it a navigation of the top window and
    // isTop is true.
    QTest::newRow("frame script") << "frames[0].location.href = document.getElementById('go').href" << false
                                  << false;
    QTest::newRow("frame link to the top")
        << "frames[0].document.getElementById('top').click()" << false << true;
    QTest::newRow("typed in the test box") << "typed" << false << true;
}

void TestEngine::handOff() {
    QFETCH(QString, action);
    QFETCH(bool, form);
    QFETCH(bool, isTop);
    QVERIFY(load(url("/handoff.html")));
    // Some rows use frames[0] and the link inside it, so the inner document must have finished
    // before the action runs.
    QVERIFY(waitFor([&] { return m_rec->count(Raised::DocumentComplete, url("/inner.html")) == 1; }));

    QStringList seen;
    m_browser->OnBeforeNavigate2 = [&](QObject* sender, vcl::DispatchPtr frame, QVariant& URL, QVariant&,
                                       QVariant&, QVariant&, QVariant&, bool&) {
        // A failed check inside the handler leaves the handler, not the test function. The row is
        // still marked as failed, and since the address is then not added to seen, the wait below
        // runs out.
        QCOMPARE(sender, m_browser);
        QVERIFY(frame);
        seen.append(URL.toString());
    };
    const qsizetype from = m_rec->events.size();
    if (action == QLatin1String("typed"))
        m_browser->Navigate(m_game);
    else
        m_browser->Engine()->ExecScript(action);
    const QString expected = form ? m_gameForm : m_game;
    QVERIFY(waitFor([&] { return seen.contains(expected); }));
    // A second report of the same address could still be under way when the first is seen. Once
    // the barrier has loaded it would have arrived, which makes the count of one below meaningful.
    QVERIFY(barrier());

    QCOMPARE(seen.count(expected), 1);
    const QList<Raised> before = m_rec->of(Raised::Before, from);
    QCOMPARE(before.first().url, expected);
    QCOMPARE(before.first().frame.isTop, isTop);
    // The page never started loading it: nothing was raised between the
    // hand-off and the barrier's own navigation.
    QCOMPARE(m_rec->events[from].kind, Raised::Before);
    // The hand-off is announced without the control becoming busy. So the event at from is the
    // hand-off and the one right after it is the barrier's announcement, with no completion or
    // download event between them.
    QVERIFY(!m_rec->events[from].busy);
    QCOMPARE(m_rec->events[from + 1].kind, Raised::Before);
    QVERIFY(m_rec->events[from + 1].url.contains(QLatin1String("/barrier.html")));
    // It never became a navigation, inside the view or outside it.
    QCOMPARE(m_rec->count(Raised::NavigateComplete, expected, from), 0);
    QCOMPARE(served("/g.html"), 0);
    QCOMPARE(m_opened, QList<QUrl>());
}

void TestEngine::handOffFromCrossOriginFrame() {
    // A target=_top link inside a frame of another origin, clicked for real.
    QVERIFY(load(url("/xframe.html")));
    QVERIFY(waitFor([&] { return m_rec->count(Raised::DocumentComplete, crossUrl("/xinner.html")) == 1; }));
    // The view passes keyboard and mouse input to a child widget, its focus proxy. A click sent to
    // the view itself would not reach the page.
    QWidget* input = view()->focusProxy();
    QVERIFY(input);
    // The frame has to be on screen before a click can reach it.
    QVERIFY(waitFor([&] { return view()->grab().toImage().pixelColor(50, 50) == QColor(0, 255, 0); }));
    QStringList seen;
    m_browser->OnBeforeNavigate2 = [&](QObject*, vcl::DispatchPtr, QVariant& URL, QVariant&, QVariant&,
                                       QVariant&, QVariant&, bool&) { seen.append(URL.toString()); };
    const qsizetype from = m_rec->events.size();
    // The same point whose colour was checked, so the link is known to be painted there. It lies
    // within the 300 by 200 link.
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(50, 50));
    QVERIFY(waitFor([&] { return seen.contains(m_game); }));
    QVERIFY(barrier());
    QCOMPARE(seen.count(m_game), 1);
    QVERIFY(m_rec->of(Raised::Before, from).first().frame.isTop);
    QCOMPARE(served("/g.html"), 0);
}

void TestEngine::launcherRoad() {
    // What the launcher does on the game-start address: blank page, stop,
    // and the loading text written into the blank page when it completes.
    QVERIFY(load(url("/handoff.html")));
    m_browser->OnBeforeNavigate2 = [&](QObject*, vcl::DispatchPtr, QVariant& URL, QVariant&, QVariant&,
                                       QVariant&, QVariant&, bool&) {
        // The comparison begins at the second letter, so the first may be upper or lower case.
        if (URL.toString().contains(QLatin1String("lient://loadgame|"))) {
            m_browser->Navigate(QStringLiteral("about:blank"));
            // Stop() follows at once, yet the blank page must still load: the wait below fails if
            // the stop takes it along. For a web address the same two calls drop the load, as
            // stopRightAfterNavigate shows.
            m_browser->Stop();
        }
    };
    m_browser->OnNavigateComplete2 = [&](QObject*, vcl::DispatchPtr, QVariant& URL) {
        if (URL.toString() == QLatin1String("about:blank"))
            m_browser->Engine()->ExecScript(
                QStringLiteral("document.write('<p align=\"center\">loading\u2026\u2026</p>')"));
    };
    const qsizetype from = m_rec->events.size();
    m_browser->Engine()->ExecScript(QStringLiteral("document.getElementById('go').click()"));
    QVERIFY(waitTop(Raised::DocumentComplete, QStringLiteral("about:blank"), from));
    const qsizetype blank = m_rec->indexOfTop(Raised::NavigateComplete, QStringLiteral("about:blank"), from);
    QVERIFY(blank >= 0);
    // The handler writes into the document as soon as navigation has completed, so a document has
    // to be present at that event and not just at DocumentComplete.
    QVERIFY(m_rec->events[blank].doc.present);
    QCOMPARE(m_browser->LocationURL(), QStringLiteral("about:blank"));
    // The text comes from a script started inside the event, so it may not be there when the page
    // completes. The page is asked repeatedly until it is.
    QVERIFY(waitFor([&] {
        return js("document.body.innerText").toString().contains(QStringLiteral("loading\u2026\u2026"));
    }));
    QCOMPARE(m_rec->count(Raised::Before, m_game, from), 1);
    QCOMPARE(served("/g.html"), 0);
}

void TestEngine::pageCannotForgeReports() {
    // The page writes what the page script's reports look like, without the
    // run's token: the engine ignores it.
    QVERIFY(load(url("/std.html")));
    const qsizetype from = m_rec->events.size();
    // Three shapes are tried: a bare navigation report, the same report behind 32 hexadecimal
    // digits and a colon, and a creation report behind one wrong character.
    m_browser->Engine()->ExecScript(QStringLiteral(
        "console.log('{\"k\":\"nav\",\"url\":\"client://forged\",\"web\":false,\"top\":true}');"
        "console.log('0123456789abcdef0123456789abcdef:{\"k\":\"nav\",\"url\":\"client://"
        "forged\",\"web\":false,\"top\":true}');"
        "console.log('x{\"k\":\"create\",\"d\":\"z\",\"href\":\"client://"
        "forged\",\"top\":true,\"st\":{}}');"));
    QVERIFY(barrier());
    // Looks at each event since the script ran, titles included, because url holds the title for
    // those. The barrier before it gives a belated report time to appear.
    for (const Raised& r : m_rec->events.mid(from))
        QVERIFY2(!r.url.contains(QLatin1String("forged")), qPrintable(r.url));
}

// --- each navigation raised once ---------------------------------------------

void TestEngine::raisedOnce_data() {
    QTest::addColumn<QString>("start");        // loaded first
    QTest::addColumn<QString>("action");       // "navigate:<path>", or script for the page
    QTest::addColumn<QString>("then");         // script once that has loaded, or empty
    QTest::addColumn<QString>("end");          // the top document that completes last
    QTest::addColumn<QStringList>("expected"); // "top <address>" / "frame <address>", in order
    const QString std = url("/std.html");
    QTest::newRow("typed") << std << "navigate:" + url("/notitle.html") << "" << url("/notitle.html")
                           << QStringList{"top " + url("/notitle.html")};
    QTest::newRow("page script") << std << "location.href = '/notitle.html'"
                                 << "" << url("/notitle.html") << QStringList{"top " + url("/notitle.html")};
    QTest::newRow("link click") << url("/download.html")
                                << "var a = document.getElementById('d'); a.href = '/std.html'; a.click()"
                                << "" << std << QStringList{"top " + std};
    // Each step of a redirect is announced by itself and in order: first /redirect, then
    // /std.html. Both belong to the top window, and just the second one completes.
    QTest::newRow("redirect") << std << "navigate:" + url("/redirect") << "" << std
                              << QStringList{"top " + url("/redirect"), "top " + std};
    QTest::newRow("reload") << std << "location.reload()"
                            << "" << std << QStringList{"top " + std};
    // The only row with a second script. Going back counts as a navigation of its own, so two
    // announcements are expected: the page moved to and the page returned to.
    QTest::newRow("history") << std << "location.href = '/notitle.html'"
                             << "history.back()" << std
                             << QStringList{"top " + url("/notitle.html"), "top " + std};
    // One frame of this page has no address, and its initial empty document must not be announced.
    // Two entries are therefore expected for three documents.
    QTest::newRow("frames") << std << "navigate:" + url("/frames.html") << "" << url("/frames.html")
                            << QStringList{"top " + url("/frames.html"), "frame " + crossUrl("/framed.html")};
    // The form has no fields, so its submission adds an empty query. The address becomes
    // /notitle.html? with the question mark, and this is the text to wait for and compare.
    QTest::newRow("form to another page")
        << std
        << "var f = document.createElement('form'); f.action = '/notitle.html';"
           "document.body.appendChild(f); f.submit()"
        << "" << url("/notitle.html") + "?" << QStringList{"top " + url("/notitle.html?")};
}

void TestEngine::raisedOnce() {
    QFETCH(QString, start);
    QFETCH(QString, action);
    QFETCH(QString, then);
    QFETCH(QString, end);
    QFETCH(QStringList, expected);
    QVERIFY(load(start));
    const qsizetype from = m_rec->events.size();
    if (action.startsWith(QLatin1String("navigate:")))
        m_browser->Navigate(action.mid(9));
    else
        m_browser->Engine()->ExecScript(action);
    if (!then.isEmpty()) {
        QVERIFY(waitFor([&] { return m_rec->of(Raised::DocumentComplete, from).size() > 0; }));
        // The first page must be finished and the control idle before the second script runs;
        // otherwise history.back() could meet a load still under way.
        QVERIFY(waitFor([&] { return !m_browser->Busy(); }));
        // A later starting point than from, so the wait for the end document cannot be met by a
        // completion that belongs to the first step.
        const qsizetype next = m_rec->events.size();
        m_browser->Engine()->ExecScript(then);
        QVERIFY(waitTop(Raised::DocumentComplete, end, next));
    } else {
        QVERIFY(waitTop(Raised::DocumentComplete, end, from));
    }
    QVERIFY(barrier());
    QStringList got;
    for (const Raised& r : m_rec->of(Raised::Before, from)) {
        // The barrier navigates as well and would otherwise end each list. Comparing whole lists
        // checks the order, the frame and the absence of repeats in one step.
        if (!r.url.contains(QLatin1String("/barrier.html")))
            got.append((r.frame.isTop ? QStringLiteral("top ") : QStringLiteral("frame ")) + r.url);
    }
    QCOMPARE(got, expected);
}

void TestEngine::cancelled_data() {
    QTest::addColumn<QString>("how"); // what the handler does
    QTest::addColumn<QString>("by");  // who asks: typed, page, or a redirect
    // Three ways of asking combined with three ways of refusing give nine rows, named for example
    // "redirect, stop".
    for (const char* by : {"typed", "page", "redirect"}) {
        for (const char* how : {"cancel", "stop", "elsewhere"})
            QTest::addRow("%s, %s", by, how) << QString::fromLatin1(how) << QString::fromLatin1(by);
    }
}

void TestEngine::cancelled() {
    QFETCH(QString, how);
    QFETCH(QString, by);
    QVERIFY(load(url("/std.html")));
    const QString target = url("/notitle.html");
    m_browser->OnBeforeNavigate2 = [&](QObject*, vcl::DispatchPtr, QVariant& URL, QVariant&, QVariant&,
                                       QVariant&, QVariant&, bool& Cancel) {
        // Other addresses pass untouched. This matters for /redirect-notitle, which has to go
        // through to lead to the target, and for /quirks.html, which the handler itself asks for.
        if (URL.toString() != target)
            return;
        // The three answers work differently: one sets the flag given by reference, one stops the
        // control from inside its own event, and one starts another navigation there. Each must
        // keep the announced one from going on.
        if (how == QLatin1String("cancel"))
            Cancel = true;
        else if (how == QLatin1String("stop"))
            m_browser->Stop();
        else
            m_browser->Navigate(url("/quirks.html"));
    };
    const qsizetype from = m_rec->events.size();
    if (by == QLatin1String("page"))
        m_browser->Engine()->ExecScript(QStringLiteral("location.href = ") + quoted(target));
    else if (by == QLatin1String("typed"))
        m_browser->Navigate(target);
    else
        m_browser->Navigate(url("/redirect-notitle"));
    QVERIFY(waitFor([&] { return m_rec->count(Raised::Before, target, from) == 1; }));
    // Refusing by going elsewhere must also bring up the other page; without this wait the barrier
    // could replace it before it had loaded.
    if (how == QLatin1String("elsewhere"))
        QVERIFY(waitTop(Raised::DocumentComplete, url("/quirks.html"), from));
    m_browser->OnBeforeNavigate2 = nullptr;
    QVERIFY(barrier());
    // The handler is asked before the request is sent, so the server must not have seen the
    // address. For the redirect rows that means /redirect-notitle was answered but its target was
    // not fetched.
    QCOMPARE(served("/notitle.html"), 0);
    QCOMPARE(m_rec->count(Raised::NavigateComplete, target, from), 0);
    QCOMPARE(m_rec->count(Raised::Before, target, from), 1);
    QVERIFY(!m_browser->Busy());
}

void TestEngine::destroyedInsideItsEvent_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("before navigate") << int(Raised::Before);
    QTest::newRow("navigate complete") << int(Raised::NavigateComplete);
    QTest::newRow("document complete") << int(Raised::DocumentComplete);
}

void TestEngine::destroyedInsideItsEvent() {
    // A form may close from inside its browser's event: the control and its
    // engine go, and the engine must not touch itself afterwards.
    QFETCH(int, kind);
    QVERIFY(load(url("/std.html")));
    bool destroyed = false;
    // Follows the order of cleanup(), while the recorder and the control still have calls on the
    // stack. The handlers below do nothing after calling it, since the control that holds them is
    // gone by then.
    auto destroy = [&] {
        if (destroyed)
            return;
        destroyed = true;
        m_rec.reset();
        m_host.reset();
        m_browser = nullptr;
    };
    if (kind == Raised::Before)
        m_browser->OnBeforeNavigate2 = [&](QObject*, vcl::DispatchPtr, QVariant&, QVariant&, QVariant&,
                                           QVariant&, QVariant&, bool&) { destroy(); };
    else if (kind == Raised::NavigateComplete)
        m_browser->OnNavigateComplete2 = [&](QObject*, vcl::DispatchPtr, QVariant&) { destroy(); };
    else
        m_browser->OnDocumentComplete = [&](QObject*, vcl::DispatchPtr, QVariant&) { destroy(); };
    // Raised from the page script's report, then from the engine.
    m_browser->Engine()->ExecScript(QStringLiteral("location.href = '/quirks.html'"));
    // Waits on the local flag because m_rec and m_browser are null once the handler has run;
    // waitTop() would use the recorder.
    QVERIFY(waitFor([&] { return destroyed; }));
    // The program goes on: a new control works.
    init();
    // The second control is the one cleanup() takes down, and its loading shows that the profile
    // and the rest of the engine still work.
    QVERIFY(load(url("/std.html")));
}

void TestEngine::pageVisibility() {
    QVERIFY(load(url("/std.html")));
    QVERIFY(view()->isVisible());
    // The flag covers what the page shows; the page stays shown to the
    // engine, so a page loading under the cover sees itself as its window is.
    const auto cover = [&] {
        return view()->findChild<QWidget*>(QStringLiteral("kestrune-page-cover"), Qt::FindDirectChildrenOnly);
    };
    m_browser->Engine()->SetPageVisible(false);
    QVERIFY(view()->isVisible());
    QVERIFY(cover() && cover()->isVisible());
    // The cover has to fill the view completely, or part of the page would show beside it.
    QCOMPARE(cover()->geometry(), view()->rect());
    QVERIFY(load(url("/quirks.html")));
    QCOMPARE(js(QStringLiteral("document.visibilityState")).toString(), QStringLiteral("visible"));
    m_browser->Engine()->SetPageVisible(true);
    QVERIFY(view()->isVisible());
    // findChild also finds hidden widgets, so hiding the cover is not enough: it must no longer be
    // a child of the view.
    QVERIFY(!cover());
    // The engine keeps no accelerators of its own: every key goes to the page.
    vcl::MSG msg{};
    QVERIFY(!m_browser->Engine()->TranslateAccelerator(msg));
}

// --- windows ------------------------------------------------------------------

// Each row's script asks for one window, and the program expects a window
// of the address `expect` (as a link button does): only an expected web
// address opens, re-serialised.
void TestEngine::windowOpen_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expect");
    QTest::addColumn<QString>("opened"); // empty: nothing may open
    // Derives the expected address from the script, so the two cannot drift apart. Rows in which
    // they must differ are written out below without this helper.
    const auto row = [](const char* name, const QString& script, const QString& opened) {
        // The expected address is the one the script names.
        const qsizetype from = script.indexOf(QRegularExpression(QStringLiteral("'[a-z-]+:"))) + 1;
        // The pattern looks for an apostrophe followed by a scheme and a colon. In the link row it
        // passes over 'a' in createElement and finds 'http:; adding 1 skips the quote, and the
        // text runs to the next quote.
        const QString expect = script.mid(from, script.indexOf(QLatin1Char('\''), from) - from);
        QTest::newRow(name) << script << expect << opened;
    };
    // The bar in the query is expected as the page wrote it and opened as %7C, since the address
    // is written anew on the way out. In the same way, the row without a path gains its closing
    // slash.
    row("http", "window.open('http://127.0.0.1:9/pay?x=1|2', 'pay', 'width=800')",
        "http://127.0.0.1:9/pay?x=1%7C2");
    row("https", "window.open('https://127.0.0.1:9/forum')", "https://127.0.0.1:9/forum");
    row("host without a path", "window.open('http://127.0.0.1:9')", "http://127.0.0.1:9/");
    row("target=_blank link",
        "var a = document.createElement('a'); a.href = 'http://127.0.0.1:9/site'; a.target = '_blank';"
        "document.body.appendChild(a); a.click()",
        "http://127.0.0.1:9/site");
    // In this row and the following ones up to the game address, the window is expected by the
    // program and still must not open: an expectation does not help an address that is not http or
    // https.
    row("file", "window.open('file:///etc/passwd')", "");
    row("javascript", "window.open('javascript:document.title=1')", "");
    row("data", "window.open('data:text/html,hi')", "");
    row("smb", "window.open('smb://127.0.0.1/share')", "");
    row("custom scheme", "window.open('kestrune-x://run')", "");
    row("mailto", "window.open('mailto:a@example.com')", "");
    QTest::newRow("game-start address") << "window.open(" + quoted(m_game) + ")" << m_game << "";
    // What the program did not expect stays shut, web address or not.
    QTest::newRow("unexpected http") << "window.open('http://127.0.0.1:9/pay')"
                                     << "http://127.0.0.1:9/forum"
                                     << "";
    // The query takes part in the comparison; the same host and path with x=2 instead of x=1 is
    // another address.
    QTest::newRow("unexpected query") << "window.open('http://127.0.0.1:9/pay?x=2')"
                                      << "http://127.0.0.1:9/pay?x=1"
                                      << "";
    QTest::newRow("nothing expected") << "window.open('http://127.0.0.1:9/pay')"
                                      << ""
                                      << "";
}

void TestEngine::windowOpen() {
    QFETCH(QString, script);
    QFETCH(QString, expect);
    QFETCH(QString, opened);
    QVERIFY(load(url("/std.html")));
    // Announced before the script runs, so the expectation stands when the page's request arrives.
    // The row with an empty text leaves it out, which means no window at all is expected.
    if (!expect.isEmpty())
        m_browser->Engine()->ExpectWindow(expect);
    m_browser->Engine()->ExecScript(script);
    // A window the test knows will open, after the one under test.
    const QString sentinel = QStringLiteral("http://127.0.0.1:9/sentinel");
    m_browser->Engine()->ExpectWindow(sentinel);
    m_browser->Engine()->ExecScript(QStringLiteral("window.open(") + quoted(sentinel) + QLatin1Char(')'));
    // Requests are handled in turn, so when the sentinel has opened, the one under test has been
    // decided. This is how a refusal is told from a request that is merely late.
    QVERIFY(waitFor([&] { return m_opened.contains(QUrl(sentinel)); }));
    QStringList got;
    for (const QUrl& u : m_opened)
        got.append(u.toString(QUrl::FullyEncoded));
    // What remains is compared as a whole list: one address where a window may open, an empty list
    // elsewhere. An address opened twice would fail too.
    got.removeAll(sentinel);
    QCOMPARE(got, opened.isEmpty() ? QStringList() : QStringList{opened});
    // The page stays where it was.
    QCOMPARE(m_browser->LocationURL(), url("/std.html"));
}

// --- loading state and the document ----------------------------------------

void TestEngine::busyAndLocation() {
    QVERIFY(!m_browser->Busy());
    QCOMPARE(m_browser->LocationURL(), QStringLiteral("about:blank"));
    // A new control names about:blank as its location while it has no document yet. Both the
    // engine and the control have to say so.
    QVERIFY(!m_browser->Engine()->Document().present);
    QVERIFY(!m_browser->Document());

    const QString address = url("/frames.html");
    m_browser->Navigate(address);
    // Checked with no event loop in between: the control is busy from the moment Navigate()
    // returns.
    QVERIFY(m_browser->Busy());
    QVERIFY(waitTop(Raised::DocumentComplete, address, 0));
    const qsizetype committed = m_rec->indexOfTop(Raised::NavigateComplete, address);
    QVERIFY(committed >= 0);
    QVERIFY(m_rec->events[committed].busy);
    // Finds the first completion that belongs to a frame, or -1. Positions are compared because
    // the order is what counts here: the page commits, then the frame completes, then the page
    // completes.
    const qsizetype frame = [&] {
        for (qsizetype i = 0; i < m_rec->events.size(); ++i) {
            if (m_rec->events[i].kind == Raised::DocumentComplete && !m_rec->events[i].frame.isTop)
                return i;
        }
        return qsizetype(-1);
    }();
    QVERIFY(frame > committed);
    QVERIFY(m_rec->events[frame].busy); // the page around it is still loading
    const qsizetype top = m_rec->indexOfTop(Raised::DocumentComplete, address);
    QVERIFY(top > frame);
    // The busy state has already ended when the completion of the top document is raised, so a
    // handler that asks Busy() there is told the page is ready.
    QVERIFY(!m_rec->events[top].busy);
    QVERIFY(!m_browser->Busy());
    QCOMPARE(m_browser->LocationURL(), address);
    QVERIFY(m_browser->Document());
}

void TestEngine::stopRightAfterNavigate() {
    QVERIFY(load(url("/std.html")));
    const qsizetype from = m_rec->events.size();
    m_browser->Navigate(url("/quirks.html"));
    QVERIFY(m_browser->Busy());
    // Called before the event loop has run again, so the stop meets a navigation that has barely
    // begun.
    m_browser->Stop();
    // The halted navigation ends the download and leaves the control idle on
    // the page it had.
    QVERIFY(
        waitFor([&] { return !m_browser->Busy() && !m_rec->of(Raised::DownloadComplete, from).isEmpty(); }));
    // Gives a load that survived the stop time to show itself. The barrier also replaces the page,
    // so the count of completed navigations is the thing to check and not the present address.
    QVERIFY(barrier());
    QCOMPARE(m_rec->count(Raised::NavigateComplete, url("/quirks.html"), from), 0);
}

void TestEngine::pageAskedForDuringBlankLoad() {
    // The game window's hand-off on a loaded machine: the game page is asked
    // for while the window's first blank page is still loading. The engine
    // then reports one load, ended as the blank page's; the page still
    // completes on its own, with its title, once it has loaded.
    const QString address = url("/std.html");
    bool asked = false;
    // The lambda refers to locals of this function. Using this object as the connection's context
    // ends the connection when the function is left, by a failed check as well.
    QObject listening;
    connect(page(), &QWebEnginePage::loadingChanged, &listening, [&](const QWebEngineLoadingInfo& info) {
        // The flag limits this to one navigation, even if the start of a blank load is reported
        // again.
        if (!asked && info.status() == QWebEngineLoadingInfo::LoadStartedStatus &&
            info.url() == QUrl(QStringLiteral("about:blank"))) {
            asked = true;
            m_browser->Navigate(address);
        }
    });
    m_browser->Navigate(QStringLiteral("about:blank"));
    QVERIFY(waitTop(Raised::DocumentComplete, address, 0));
    // Shows that the page was asked for from inside the blank load; otherwise the test would not
    // have met the situation it is about.
    QVERIFY(asked);
    const Raised complete = m_rec->events[m_rec->indexOfTop(Raised::DocumentComplete, address)];
    QCOMPARE(complete.doc.title, QStringLiteral("Standards page"));
    QVERIFY(complete.doc.hasBody);
    QVERIFY(!complete.busy);
    QVERIFY(!m_browser->Busy());
    QCOMPARE(m_browser->LocationURL(), address);
    // Completed once, however late the engine's word on the load comes.
    QVERIFY(barrier());
    // Waited for once and counted after the barrier: a late end-of-load report must not complete
    // the same page a second time.
    QCOMPARE(m_rec->count(Raised::DocumentComplete, address), 1);
}

void TestEngine::documentState_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("html");
    QTest::addColumn<QString>("compatMode"); // empty: none
    QTest::addColumn<bool>("body");
    QTest::addColumn<QString>("title");
    QTest::newRow("standards") << url("/std.html") << true << "CSS1Compat" << true << "Standards page";
    QTest::newRow("quirks") << url("/quirks.html") << true << "BackCompat" << true << "Quirks page";
    QTest::newRow("no title") << url("/notitle.html") << true << "CSS1Compat" << true << "";
    // An empty page has no doctype, so it reports quirks mode, and it has a body although nothing
    // was written into it.
    QTest::newRow("blank") << "about:blank" << true << "BackCompat" << true << "";
    QTest::newRow("svg picture") << url("/image.svg") << false << "" << false << "Picture";
}

void TestEngine::documentState() {
    QFETCH(QString, address);
    QFETCH(bool, html);
    QFETCH(QString, compatMode);
    QFETCH(bool, body);
    QFETCH(QString, title);
    QVERIFY(load(address));
    // What a document-complete handler reads, at that moment.
    const vcl::DocumentState d = m_rec->events[m_rec->indexOfTop(Raised::DocumentComplete, address)].doc;
    QVERIFY(d.present);
    QCOMPARE(d.html, html);
    // An empty expectation stands for "no compatibility mode at all", which is what the picture,
    // not being an HTML document, must report.
    QCOMPARE(d.hasCompatMode, !compatMode.isEmpty());
    QCOMPARE(d.compatMode, compatMode);
    QVERIFY(d.hasDocumentElement);
    QCOMPARE(d.hasBody, body);
    QCOMPARE(d.hasBodyStyle, body);
    // For the picture the title is left unchecked; the text in that row serves as a note of what
    // the document contains.
    if (html)
        QCOMPARE(d.title, title);
    // The state must still be readable after the event has passed and agree with what the handler
    // would have seen.
    const vcl::DocumentState now = m_browser->Engine()->Document();
    QCOMPARE(now.compatMode, d.compatMode);
    QCOMPARE(now.hasBody, d.hasBody);
    QCOMPARE(static_cast<bool>(m_browser->Document()), true);
}

void TestEngine::titles() {
    QVERIFY(load(url("/std.html")));
    // Title events may come after the page has completed, and more than one may come, so the last
    // is awaited. The url field holds the title.
    QVERIFY(waitFor([&] {
        const QList<Raised> t = m_rec->of(Raised::TitleChange);
        return !t.isEmpty() && t.last().url == QLatin1String("Standards page");
    }));
    qsizetype from = m_rec->events.size();
    m_browser->Engine()->ExecScript(QStringLiteral("document.title = 'Second title'"));
    QVERIFY(waitFor(
        [&] { return m_rec->count(Raised::TitleChange, QStringLiteral("Second title"), from) == 1; }));
    QCOMPARE(m_browser->Engine()->Document().title, QStringLiteral("Second title"));

    // A page without a title: the title is empty, not the address Qt shows.
    from = m_rec->events.size();
    QVERIFY(load(url("/notitle.html")));
    QVERIFY(barrier());
    bool emptyRaised = false;
    for (const Raised& r : m_rec->of(Raised::TitleChange, from)) {
        QVERIFY2(!r.url.contains(QLatin1String("127.0.0.1")), qPrintable(r.url));
        // At least one empty title must be raised for this page; without it the control would go
        // on showing "Second title".
        emptyRaised = emptyRaised || r.url.isEmpty();
    }
    QVERIFY(emptyRaised);
}

void TestEngine::completionPerFrame() {
    const QString address = url("/frames.html");
    const QString framed = crossUrl("/framed.html");
    QVERIFY(load(address));
    // The frame of another origin completes, before the page around it.
    const qsizetype frameDone = [&] {
        for (qsizetype i = 0; i < m_rec->events.size(); ++i) {
            const Raised& r = m_rec->events[i];
            if (r.kind == Raised::DocumentComplete && !r.frame.isTop && r.url == framed)
                return i;
        }
        return qsizetype(-1);
    }();
    QVERIFY(frameDone >= 0);
    QVERIFY(frameDone < m_rec->indexOfTop(Raised::DocumentComplete, address));
    // The frame is raised once for each kind of event, not once by the page script and again by
    // the engine.
    QCOMPARE(m_rec->count(Raised::NavigateComplete, framed), 1);
    QCOMPARE(m_rec->count(Raised::DocumentComplete, address), 1);
    QVERIFY(m_rec->of(Raised::DownloadComplete).size() >= 2);
    // The frame's and the empty frame's initial documents are no navigations.
    QCOMPARE(m_rec->count(Raised::NavigateComplete, QStringLiteral("about:blank")), 0);
    const QStringList frameIds = [&] {
        QStringList ids;
        for (const Raised& r : m_rec->of(Raised::NavigateComplete))
            ids.append(r.frame.isTop ? QStringLiteral("top") : r.frame.id);
        return ids;
    }();
    // The top window commits first and then the frame, whose id is its position in the page. The
    // frame without an address does not appear, since its empty document is not a navigation.
    QCOMPARE(frameIds, (QStringList{"top", "0"}));

    // The frame navigating later: its own events, the page stays idle.
    const qsizetype from = m_rec->events.size();
    m_browser->Engine()->ExecScript(QStringLiteral("document.getElementById('a').src = ") +
                                    quoted(crossUrl("/std.html")));
    QVERIFY(
        waitFor([&] { return m_rec->count(Raised::DocumentComplete, crossUrl("/std.html"), from) == 1; }));
    const QList<Raised> done = m_rec->of(Raised::DocumentComplete, from);
    QVERIFY(!done.last().frame.isTop);
    QCOMPARE(done.last().frame.id, QStringLiteral("0"));
    // While a frame navigates in a finished page the control is not busy, in contrast to the first
    // load, where the page around the frame was still loading.
    QVERIFY(!done.last().busy);
    QCOMPARE(m_rec->count(Raised::NavigateComplete, crossUrl("/std.html"), from), 1);
    QVERIFY(!m_rec->of(Raised::DownloadComplete, from).isEmpty());
}

void TestEngine::frameSentToBlank() {
    QVERIFY(load(url("/frames.html")));
    const qsizetype from = m_rec->events.size();
    // This frame already showed an empty document, which raised nothing. Sending it to about:blank
    // from a script is a real navigation and must be raised once, for frame "1".
    m_browser->Engine()->ExecScript(QStringLiteral("frames[1].location.href = 'about:blank'"));
    QVERIFY(waitFor(
        [&] { return m_rec->count(Raised::NavigateComplete, QStringLiteral("about:blank"), from) == 1; }));
    const Raised r = m_rec->of(Raised::NavigateComplete, from).first();
    QVERIFY(!r.frame.isTop);
    QCOMPARE(r.frame.id, QStringLiteral("1"));
}

// --- writing into the page ----------------------------------------------------

void TestEngine::setStyle_data() {
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("readBack");
    QTest::addColumn<QString>("expected");
    QTest::newRow("root overflow") << "documentElement"
                                   << "overflow"
                                   << "hidden"
                                   << "document.documentElement.style.overflow"
                                   << "hidden";
    QTest::newRow("body overflow") << "body"
                                   << "overflow"
                                   << "hidden"
                                   << "document.body.style.overflow"
                                   << "hidden";
    QTest::newRow("body border") << "body"
                                 << "border"
                                 << "none"
                                 << "document.body.style.borderStyle"
                                 << "none";
    // setStyle() gives the body a border width of 5px beforehand, so an empty result shows that
    // the write removed something and not that nothing was there.
    QTest::newRow("body border width cleared") << "body"
                                               << "borderWidth"
                                               << ""
                                               << "document.body.style.borderWidth"
                                               << "";
    // The colour is read back in the engine's own notation: 0e is 14, 09 is 9 and 05 is 5.
    QTest::newRow("background") << "body"
                                << "backgroundColor"
                                << "#0e0905"
                                << "document.body.style.backgroundColor"
                                << "rgb(14, 9, 5)";
    // The elements written to here are the root element and the body; another name must be ignored
    // without an effect on the page.
    QTest::newRow("other element ignored") << "head"
                                           << "overflow"
                                           << "hidden"
                                           << "document.head.style.overflow"
                                           << "";
    // A name or value placed into a script as plain text would end its string and run the rest.
    // The title shows whether that happened: it has to remain the one from the page.
    QTest::newRow("name is data, not script") << "body"
                                              << "x'] = 1; document.title = 'pwned'; //"
                                              << "y"
                                              << "document.title"
                                              << "Standards page";
    QTest::newRow("value is data, not script") << "body"
                                               << "overflow"
                                               << "'; document.title = 'pwned'; '"
                                               << "document.title"
                                               << "Standards page";
}

void TestEngine::setStyle() {
    QFETCH(QString, element);
    QFETCH(QString, property);
    QFETCH(QString, value);
    QFETCH(QString, readBack);
    QFETCH(QString, expected);
    QVERIFY(load(url("/std.html")));
    js(QStringLiteral("document.body.style.borderWidth = '5px'"));
    m_browser->Engine()->SetStyle(element, property, value);
    QCOMPARE(js(readBack).toString(), expected);
}

void TestEngine::execScriptInTopWindow() {
    QVERIFY(load(url("/frames.html")));
    // A frame navigated last.
    const qsizetype from = m_rec->events.size();
    // A frame that has just navigated must not become the place where later scripts run; the
    // statements below record which window they are in.
    m_browser->Engine()->ExecScript(QStringLiteral("frames[1].location.href = '/std.html'"));
    QVERIFY(waitFor([&] { return m_rec->count(Raised::DocumentComplete, url("/std.html"), from) == 1; }));
    // Statements run in the top window, in order, and before a style write
    // that follows them.
    m_browser->Engine()->ExecScript(QStringLiteral("var ran = [window === window.top ? 'top' : 'frame'];"));
    m_browser->Engine()->ExecScript(
        QStringLiteral("ran.push('second'); document.body.style.overflow = 'scroll';"));
    // The script before it sets overflow to scroll. Reading back hidden shows that this write came
    // after it; in the other order the result would be scroll.
    m_browser->Engine()->SetStyle(QStringLiteral("body"), QStringLiteral("overflow"),
                                  QStringLiteral("hidden"));
    QCOMPARE(js(QStringLiteral("ran.join(',') + ':' + document.body.style.overflow")).toString(),
             QStringLiteral("top,second:hidden"));
    // The page's own world ran them; the engine's world is not the page's.
    QCOMPARE(js(QStringLiteral("typeof ran"), QWebEngineScript::ApplicationWorld).toString(),
             QStringLiteral("undefined"));
}

void TestEngine::postNavigation_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("headers");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("extra"); // value of x-kestrune-test
    QTest::newRow("form data") << QByteArray("a=1&b=two") << QString() << QByteArray("POST")
                               << QByteArray("application/x-www-form-urlencoded") << QByteArray();
    // A content type given in the headers takes the place of the form type that the first row
    // expects when none is given.
    QTest::newRow("with headers") << QByteArray("{\"a\":1}")
                                  << "Content-Type: application/json\r\nX-Kestrune-Test: yes\r\n"
                                  << QByteArray("POST") << QByteArray("application/json")
                                  << QByteArray("yes");
    // Two of the three lines are malformed: one has a space in its name, the other has no colon.
    // Both are dropped, while the good line between them is still sent.
    QTest::newRow("broken header lines dropped")
        << QByteArray("a=1") << "Bad Header: 1\r\nX-Kestrune-Test: kept\r\nnocolon\r\n"
        << QByteArray("POST") << QByteArray("application/x-www-form-urlencoded") << QByteArray("kept");
    QTest::newRow("no data: GET") << QByteArray() << "X-Kestrune-Test: get\r\n"
                                  << QByteArray("GET") << QByteArray() << QByteArray("get");
}

void TestEngine::postNavigation() {
    QFETCH(QByteArray, body);
    QFETCH(QString, headers);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, extra);
    // For the row without data, post holds an empty byte array and is not an invalid QVariant; the
    // request must still go out as GET.
    QVariant flags = 0, target = QString(), post = body, hdrs = headers;
    const qsizetype from = m_rec->events.size();
    m_browser->Navigate(url("/echo"), flags, target, post, hdrs);
    QVERIFY(waitTop(Raised::DocumentComplete, url("/echo"), from));
    QCOMPARE(served("/echo"), 1);
    const demo::HttpRequest rq = m_server.requests().last();
    QCOMPARE(rq.method, method);
    QCOMPARE(rq.body, body);
    // The GET row has no expectation about the content type, so it is skipped there. Header names
    // are looked up in lower case.
    if (!contentType.isEmpty())
        QCOMPARE(rq.headers.value("content-type"), contentType);
    QCOMPARE(rq.headers.value("x-kestrune-test"), extra);
    QVERIFY(!rq.headers.contains("bad header"));
}

// --- what pages are refused ---------------------------------------------------

void TestEngine::permissionsDenied_data() {
    QTest::addColumn<QString>("ask");
    QTest::addColumn<QString>("expected");
    QTest::newRow("notifications")
        << "Notification.requestPermission().then(function (p) { window.answer = p; })"
        << "denied";
    // In the geolocation interface, error 1 means that permission was denied. Codes 2 and 3, for
    // an unavailable position or a timeout, would be a different failure and not a refusal.
    QTest::newRow("location") << "navigator.geolocation.getCurrentPosition("
                                 "function () { window.answer = 'granted'; },"
                                 "function (e) { window.answer = 'error ' + e.code; })"
                              << "error 1";
}

void TestEngine::permissionsDenied() {
    QFETCH(QString, ask);
    QFETCH(QString, expected);
    QVERIFY(load(url("/std.html")));
    m_browser->Engine()->ExecScript(ask);
    QString answer;
    QVERIFY(waitFor([&] {
        // The page answers later through window.answer. Until then String() yields the text
        // "undefined", which the loop takes as "not yet".
        answer = js(QStringLiteral("String(window.answer)")).toString();
        return answer != QLatin1String("undefined");
    }));
    QCOMPARE(answer, expected);
}

void TestEngine::downloadRefused() {
    QVERIFY(load(url("/download.html")));
    QList<QWebEngineDownloadRequest::DownloadState> states;
    QString directory;
    // Connected after the engine's own handler, so it sees what that did.
    const QMetaObject::Connection c = connect(engine::Profile(), &QWebEngineProfile::downloadRequested, this,
                                              [&](QWebEngineDownloadRequest* r) {
                                                  // Slots run in the order they were connected, so the
                                                  // state read here is the one the engine's handler
                                                  // left. One cancelled entry means the request was
                                                  // refused there and raised once.
                                                  states.append(r->state());
                                                  directory = r->downloadDirectory();
                                              });
    m_browser->Engine()->ExecScript(QStringLiteral("document.getElementById('d').click()"));
    QVERIFY(waitFor([&] { return !states.isEmpty(); }));
    // The lambda refers to locals, and the profile outlives this function, so the connection must
    // not stay.
    disconnect(c);
    QCOMPARE(states,
             QList<QWebEngineDownloadRequest::DownloadState>{QWebEngineDownloadRequest::DownloadCancelled});
    QVERIFY(barrier());
    QVERIFY(!QFile::exists(directory + QLatin1String("/file.bin")));
}

void TestEngine::rendererCrash() {
    QVERIFY(load(url("/std.html")));
    const qint64 pid = page()->renderProcessPid();
    QVERIFY(pid > 0);
    // Watching starts before the process is killed, so the signal cannot be missed.
    QSignalSpy gone(page(), &QWebEnginePage::renderProcessTerminated);
    QCOMPARE(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    QVERIFY(gone.wait(15000));
    // The program goes on with an empty page ...
    QVERIFY(!m_browser->Busy());
    QVERIFY(!m_browser->Engine()->Document().present);
    QVERIFY(!m_browser->Document());
    // There is no renderer to run this script. The call must simply return, and the next
    // navigation must still work.
    m_browser->Engine()->ExecScript(QStringLiteral("1"));
    // ... and the next navigation brings the page back.
    QVERIFY(load(url("/quirks.html")));
    QCOMPARE(m_browser->Engine()->Document().compatMode, QStringLiteral("BackCompat"));
}

void TestEngine::parkedPage_data() {
    QTest::addColumn<bool>("showSite");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("released");
    // The launcher once the game has started.
    QTest::newRow("hidden after a site") << true << true << true;
    QTest::newRow("visible after a site") << true << false << false;
    // The game window's start page: its fresh renderer serves the hand-off.
    QTest::newRow("hidden, never a site") << false << true << false;
}

void TestEngine::parkedPage() {
    QFETCH(bool, showSite);
    QFETCH(bool, hidden);
    QFETCH(bool, released);
    qint64 sitePid = 0;
    if (showSite) {
        QVERIFY(load(url("/std.html")));
        sitePid = page()->renderProcessPid();
        QVERIFY(sitePid > 0);
    }
    // Hidden before the blank page is asked for, since the control's visibility at that time is
    // part of the condition being tested.
    if (hidden)
        m_host->hide();
    QVERIFY(load(QStringLiteral("about:blank")));
    const qint64 blankPid = page()->renderProcessPid();
    // Whatever is to happen has happened once the loop has run a while.
    QTest::qWait(300);
    if (released) {
        // Signal 0 sends nothing and just asks whether the process exists, so a result other than
        // 0 means the site's renderer has gone.
        QVERIFY(waitFor([&] { return ::kill(static_cast<pid_t>(sitePid), 0) != 0; }));
        // A process id of 0 means the page has no renderer. The control still has to name
        // about:blank as its location and be idle, as if the page were there.
        QCOMPARE(page()->renderProcessPid(), 0);
        QCOMPARE(m_browser->LocationURL(), QStringLiteral("about:blank"));
        QVERIFY(!m_browser->Busy());
        // Shown, then navigated at once, it is a working page again.
        m_host->show();
        const qsizetype from = m_rec->events.size();
        QVERIFY(load(url("/quirks.html")));
        QCOMPARE(m_browser->Engine()->Document().compatMode, QStringLiteral("BackCompat"));
        QCOMPARE(m_rec->count(Raised::DocumentComplete, url("/quirks.html"), from), 1);
        // Bringing the page back must not show up as a navigation of its own: one announcement and
        // one completion, both for the page asked for.
        QCOMPARE(m_rec->of(Raised::Before, from).size(), 1);
    } else {
        // Where nothing is released, the blank page keeps the process it was loaded in. After a
        // site, that is the same process the site used.
        QCOMPARE(page()->renderProcessPid(), blankPid);
        QVERIFY(blankPid > 0);
        if (showSite)
            QCOMPARE(blankPid, sitePid);
    }
}

void TestEngine::hiddenFirstBlankWaits_data() {
    QTest::addColumn<bool>("superseded");
    QTest::newRow("blank once the load ended") << false;
    QTest::newRow("a web page asked for meanwhile") << true;
}

void TestEngine::hiddenFirstBlankWaits() {
    // The game window at start-up: a hidden control's first blank page while
    // the launcher's first page is loading.
    QFETCH(bool, superseded);
    // This window is not shown at any point. It owns the control, and the recorder declared after
    // it is destroyed first, while the engine it refers to still exists.
    QWidget hiddenHost;
    auto* hidden = new vcl::TWebBrowser(&hiddenHost);
    Recorder hiddenRec(hidden->Engine());
    const qsizetype from = m_rec->events.size();
    m_browser->Navigate(url("/busy.html"));
    hidden->Navigate(QStringLiteral("about:blank"));
    // The control already answers as if the blank page were loading, although it is only waiting;
    // the check of the process id below shows that no renderer has been started for it.
    QVERIFY(hidden->Busy());
    QCOMPARE(hidden->LocationURL(), QStringLiteral("about:blank"));
    auto* hiddenPage = qobject_cast<QWebEngineView*>(hidden->Engine()->View())->page();
    // The page in the other control keeps its script running for 700 ms, so after 150 ms its load
    // is still under way and the blank page must still be waiting.
    QTest::qWait(150);
    QCOMPARE(hiddenRec.of(Raised::DocumentComplete).size(), 0);
    QCOMPARE(hiddenPage->renderProcessPid(), 0);
    hidden->Stop(); // a stop keeps a blank page that was asked for
    if (superseded) {
        QVERIFY(hidden->Busy());
        hidden->Navigate(url("/std.html"));
        QVERIFY(
            waitFor([&] { return hiddenRec.indexOfTop(Raised::DocumentComplete, url("/std.html")) >= 0; }));
        QVERIFY(waitTop(Raised::DocumentComplete, url("/busy.html"), from));
        QTest::qWait(200);
        // The web page took the place of the waiting blank page. Even after the other load has
        // ended, which is what would have released it, the blank page must not be raised.
        QCOMPARE(hiddenRec.count(Raised::DocumentComplete, QStringLiteral("about:blank")), 0);
        return;
    }
    QVERIFY(waitTop(Raised::DocumentComplete, url("/busy.html"), from));
    QVERIFY(waitFor(
        [&] { return hiddenRec.indexOfTop(Raised::DocumentComplete, QStringLiteral("about:blank")) >= 0; }));
    QVERIFY(!hidden->Busy());
    // The renderer starts once the other control's load has ended, and the blank page completes a
    // single time.
    QVERIFY(hiddenPage->renderProcessPid() > 0);
    QCOMPARE(hiddenRec.of(Raised::DocumentComplete).size(), 1);
}

void TestEngine::shutdownWithLiveViews() {
    // Last: the profile goes while a control still has a view.
    QVERIFY(load(url("/std.html")));
    // A guarded pointer turns null when the widget is deleted, so it can be tested after the
    // engine has taken the view away.
    QPointer<QWidget> v = m_browser->Engine()->View();
    QVERIFY(v);
    engine::Shutdown();
    QVERIFY(!v);
    QVERIFY(!m_browser->Engine()->View());
    QVERIFY(!engine::Profile());
    // With no view left, each of these calls must return without effect, and the control must
    // report itself idle and without a document.
    m_browser->Navigate(url("/std.html"));
    m_browser->Stop();
    m_browser->Engine()->ExecScript(QStringLiteral("1"));
    m_browser->Engine()->SetStyle(QStringLiteral("body"), QStringLiteral("overflow"),
                                  QStringLiteral("hidden"));
    QVERIFY(!m_browser->Busy());
    QVERIFY(!m_browser->Document());
    // A second call must do no harm, because main shuts the engine down again after the tests.
    engine::Shutdown();
    // No control can be made without the engine.
    QVERIFY_THROWS_EXCEPTION(vcl::Exception, vcl::TWebBrowser browser);
}

int main(int argc, char** argv) {
    // Chromium's sandbox cannot start as root; it stays on for everyone else.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // A home of its own, so the profile, cache and downloads touch nothing
    // of the user's; and a stub default browser that records any call.
    QTemporaryDir home;
    // Without a directory of its own the run would use the real home, so it ends before anything
    // is started.
    if (!home.isValid())
        return 2;
    const QString h = home.path();
    for (const char* d : {"/config", "/cache", "/data", "/runtime", "/bin"})
        QDir().mkpath(h + QLatin1String(d));
    ::chmod(QFile::encodeName(h + QStringLiteral("/runtime")).constData(), 0700);
    // The XDG variables are set as well as HOME, because values inherited from the user's session
    // would take precedence over paths below HOME.
    qputenv("HOME", QFile::encodeName(h));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(h + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(h + QStringLiteral("/cache")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(h + QStringLiteral("/data")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(h + QStringLiteral("/runtime")));
    g_stubLog = h + QStringLiteral("/xdg-open.log");
    const QString stub = h + QStringLiteral("/bin/xdg-open");
    {
        // The inner block closes the file, so the script is completely written before it is made
        // executable and can be run.
        QFile f(stub);
        if (!f.open(QIODevice::WriteOnly))
            return 2;
        // The stub appends its arguments as one line to the log and opens nothing.
        f.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + QFile::encodeName(g_stubLog) + "'\n");
    }
    QFile::setPermissions(stub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Placed in front of the existing search path, so the name xdg-open finds the stub first while
    // other programs are still found. BROWSER names the stub too, for openers that read that
    // variable.
    qputenv("PATH", QFile::encodeName(h + QStringLiteral("/bin:")) + qgetenv("PATH"));
    qputenv("BROWSER", QFile::encodeName(stub));

    // The environment has to be complete before this point, since the libraries read it as they
    // start. The process is prepared before the application object is made, and the engine is
    // installed after it.
    engine::PrepareProcess();
    vcl::TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("kestrune-test"));
    test::CaptureErrorBox();
    engine::Install();
    TestEngine tc;
    const int rc = QTest::qExec(&tc, argc, argv);
    // The last test has normally shut the engine down already. When single tests are chosen on the
    // command line it has not, and the engine must go before the application object does.
    engine::Shutdown();
    return rc;
}

#include "tst_engine.moc"
