#include "engine/WebEngineBrowser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <utility>

#include "engine/ContextMenuRoute.h"
#include "engine/EnginePage.h"
#include "engine/RendererBudget.h"

namespace kestrune::engine {

namespace {

// Stands over the view while the browser's own visible flag is off: the place
// shows what it would show without the view, while the page underneath stays
// shown to the engine (a page that boots in a hidden view sees itself hidden
// and, until its first frame, a size that is not its own).
class PageCover : public QWidget {
public:
    explicit PageCover(QWidget* view) : QWidget(view) {
        setObjectName(QStringLiteral("kestrune-page-cover"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The view's ancestors, outermost first, each painted without its
        // children: what lay under the view.
        QList<QWidget*> under;
        for (QWidget* w = parentWidget() ? parentWidget()->parentWidget() : nullptr; w;
             w = w->isWindow() ? nullptr : w->parentWidget())
            under.prepend(w);
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        for (QWidget* w : std::as_const(under))
            w->render(&painter, QPoint(), QRegion(QRect(mapTo(w, QPoint()), size())),
                      QWidget::DrawWindowBackground);
    }
};

} // namespace

qint64 WebEngineBrowser::now() {
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// --- the page's life ------------------------------------------------------------

WebEngineBrowser::WebEngineBrowser(QWebEngineProfile* profile, const QString& token, RendererBudget& budget,
                                   QWidget* host)
    : m_profile(profile), m_token(token), m_budget(budget) {
    m_view = new QWebEngineView(host);
    m_view->installEventFilter(this);
    m_page = createPage();
    m_view->setPage(m_page);
    RouteContextMenuThroughApplication(m_view);
}

bool WebEngineBrowser::eventFilter(QObject* watched, QEvent* event) {
    // The page's render widget is made when its renderer is, inside the view,
    // and would tell the renderer its size only when the view's layout runs
    // later (or when it is shown): it gets the view's size at once.
    if (watched == m_view && event->type() == QEvent::ChildPolished)
        fitRenderWidget();
    // A person's press in the page, as the window system delivered it (a
    // page cannot make one of these).
    if (watched != m_view && watched != m_cover &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) &&
        event->spontaneous())
        m_lastGesture = now();
    if (watched == m_view && event->type() == QEvent::Resize && m_cover)
        m_cover->setGeometry(m_view->rect());
    return QObject::eventFilter(watched, event);
}

void WebEngineBrowser::fitRenderWidget() {
    // A page must see its real size from its first script, also in a hidden
    // view: a widget resized while hidden is told so only when it is shown,
    // so the render widget is told here. The view itself follows its host,
    // whose size is set while hidden too.
    if (!m_view)
        return;
    if (QWidget* host = m_view->parentWidget(); host && m_view->geometry() != host->rect())
        m_view->setGeometry(host->rect());
    const QRect area = m_view->rect();
    for (QWidget* w : m_view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isWindow() || w == m_cover)
            continue;
        w->installEventFilter(this);
        const QSize old = w->size();
        if (w->geometry() != area)
            w->setGeometry(area);
        if (w->testAttribute(Qt::WA_PendingResizeEvent) && old != area.size()) {
            w->setAttribute(Qt::WA_PendingResizeEvent, false);
            QResizeEvent resized(area.size(), old);
            QCoreApplication::sendEvent(w, &resized);
        }
    }
    if (m_cover)
        m_cover->raise(); // over a render widget made after it
}

EnginePage* WebEngineBrowser::createPage() {
    auto* page = new EnginePage(m_profile, m_token, this, m_view);
    page->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, m_pageControls);
    connect(page, &QWebEnginePage::loadingChanged, this, &WebEngineBrowser::loadingChanged);
    connect(page, &QWebEnginePage::titleChanged, this, &WebEngineBrowser::titleChanged);
    connect(page, &QWebEnginePage::newWindowRequested, this, &WebEngineBrowser::newWindowRequested);
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        rendererGone();
        if (m_keepAlive)
            QMetaObject::invokeMethod(this, &WebEngineBrowser::recoverPage, Qt::QueuedConnection);
    });
    connect(page, &QWebEnginePage::visibleChanged, this, [this](bool visible) {
        if (!visible)
            QMetaObject::invokeMethod(this, &WebEngineBrowser::releaseIfParked, Qt::QueuedConnection);
    });
    return page;
}

WebEngineBrowser::~WebEngineBrowser() {
    Release();
}

void WebEngineBrowser::Release() {
    if (!m_view)
        return;
    if (m_page) {
        m_page->Detach();
        disconnect(m_page, nullptr, this, nullptr);
    }
    countWebLoad(false);
    m_budget.DropDeferred(this);
    QWebEngineView* view = m_view;
    m_view = nullptr;
    m_page = nullptr;
    m_load = Load::Idle;
    m_state = {};
    if (m_raiseDepth > 0 || m_requestDepth > 0) {
        // Gone from inside one of its own events: the page is still on the
        // stack, so it goes once the event has returned.
        view->hide();
        view->setParent(nullptr);
        view->deleteLater();
    } else {
        delete view;
    }
}

void WebEngineBrowser::releaseIfParked() {
    // A hidden page sent back to the blank page after it showed a site still
    // holds that site's renderer, which nothing will use again (the launcher
    // once the game has started). A new page, which starts no renderer until
    // it loads, takes its place; the blank document it showed stays the
    // current one for what the control reports.
    if (!m_page || !m_view || m_page->isVisible() || Busy() || m_completionPending || !m_showedWeb ||
        m_raiseDepth > 0 || m_requestDepth > 0 || m_topHref != QLatin1String("about:blank"))
        return;
    EnginePage* old = m_page;
    old->Detach();
    disconnect(old, nullptr, this, nullptr);
    m_page = createPage();
    m_view->setPage(m_page);
    delete old;
    m_showedWeb = false;
    m_topDoc.clear();
    m_typedLoads.clear();
    m_ledger.Clear();
}

QWidget* WebEngineBrowser::View() {
    return m_view;
}

QWebEnginePage* WebEngineBrowser::Page() const {
    return m_page;
}

// --- raising the control's events -------------------------------------------------

template <class F> bool WebEngineBrowser::raise(F&& f) {
    vcl::BrowserEngineClient* client = Client();
    if (!client)
        return true;
    QPointer<WebEngineBrowser> self(this);
    ++m_raiseDepth;
    f(client);
    if (!self)
        return false;
    --m_raiseDepth;
    return true;
}

WebEngineBrowser::Outcome WebEngineBrowser::raiseBeforeNavigate(const vcl::FrameRef& frame,
                                                                const QString& url,
                                                                const vcl::NavigationBody& body) {
    bool cancel = false;
    const quint64 navigates = m_navigateSerial, stops = m_stopSerial;
    if (!raise([&](vcl::BrowserEngineClient* c) { c->EngineBeforeNavigate(frame, url, body, cancel); }))
        return Outcome::Gone;
    // A handler that navigates elsewhere or stops the browser ends this
    // navigation as surely as one that cancels it.
    if (cancel || navigates != m_navigateSerial || stops != m_stopSerial)
        return Outcome::Cancelled;
    return Outcome::Go;
}

bool WebEngineBrowser::raiseNavigateComplete(const vcl::FrameRef& frame, const QString& url) {
    return raise([&](vcl::BrowserEngineClient* c) { c->EngineNavigateComplete(frame, url); });
}

bool WebEngineBrowser::raiseDocumentComplete(const vcl::FrameRef& frame, const QString& url) {
    return raise([&](vcl::BrowserEngineClient* c) { c->EngineDocumentComplete(frame, url); });
}

bool WebEngineBrowser::raiseDownloadComplete() {
    return raise([&](vcl::BrowserEngineClient* c) { c->EngineDownloadComplete(); });
}

bool WebEngineBrowser::raiseTitleChange(const QString& title) {
    return raise([&](vcl::BrowserEngineClient* c) { c->EngineTitleChange(title); });
}

// --- navigating -------------------------------------------------------------

void WebEngineBrowser::Navigate(const QString& text, const QByteArray& postData, const QString& headers) {
    ++m_navigateSerial;
    m_programAddress = text;
    m_recoveries = 0;
    QUrl url;
    const AddressKind kind = ClassifyAddress(text, &url);
    // Raised with the exact text before anything else happens: an address of
    // the game-start scheme is no valid URL and exists nowhere else.
    if (raiseBeforeNavigate(topFrame(), text, {postData, headers}) != Outcome::Go)
        return;
    if (kind == AddressKind::Refused || !m_page)
        return;
    if (m_requestDepth > 0) {
        // Asked from inside a navigation request: load once it has returned.
        const quint64 navigates = m_navigateSerial, stops = m_stopSerial;
        m_load = Load::Asked;
        QMetaObject::invokeMethod(
            this,
            [this, navigates, stops, url, kind, postData, headers] {
                if (navigates != m_navigateSerial || (stops != m_stopSerial && kind != AddressKind::Blank))
                    return;
                startLoad(url, kind, postData, headers);
            },
            Qt::QueuedConnection);
        return;
    }
    startLoad(url, kind, postData, headers);
}

void WebEngineBrowser::startLoad(const QUrl& url, AddressKind kind, const QByteArray& postData,
                                 const QString& headers) {
    if (!m_page)
        return;
    if (m_pingSerial != 0 && !m_afterPing) {
        // The page has not answered its last ping yet: this load goes ahead
        // in it, and into a new page if no answer comes in time.
        m_afterPing = [this, url, kind, postData, headers] { startLoad(url, kind, postData, headers); };
    } else if (m_topDocument != TopDocument::Awaited || m_showedWeb) {
        // A renderer stuck in a page's script never begins the next load: a
        // page that does not answer in time is replaced by a new one.
        m_afterPing = [this, url, kind, postData, headers] { startLoad(url, kind, postData, headers); };
        pingPage();
    }
    m_load = Load::Asked;
    m_budget.DropDeferred(this);
    fitRenderWidget();
    if (kind == AddressKind::Blank) {
        m_blankPending = true;
        if (!m_everLoaded && !m_page->isVisible() &&
            m_budget.DeferBlank(this, [this] { startDeferredBlank(); }))
            return;
        m_everLoaded = true;
        m_page->load(url);
        return;
    }
    m_everLoaded = true;
    m_blankPending = false;
    QWebEngineHttpRequest request(url, postData.isEmpty() ? QWebEngineHttpRequest::Get
                                                          : QWebEngineHttpRequest::Post);
    bool hasContentType = false;
    for (const auto& [name, value] : ParseRequestHeaders(headers)) {
        request.setHeader(name, value);
        hasContentType = hasContentType || name.compare("content-type", Qt::CaseInsensitive) == 0;
    }
    if (!postData.isEmpty()) {
        request.setPostData(postData);
        if (!hasContentType)
            request.setHeader(QByteArrayLiteral("Content-Type"),
                              QByteArrayLiteral("application/x-www-form-urlencoded"));
    }
    m_typedLoads.append(url);
    if (IsWebScheme(url.scheme()))
        countWebLoad(true);
    m_page->load(request);
}

void WebEngineBrowser::pingPage() {
    if (!m_page)
        return;
    const quint64 serial = ++m_pingsSent;
    m_pingSerial = serial;
    QPointer<WebEngineBrowser> self(this);
    QPointer<EnginePage> page(m_page);
    m_page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                          [self, serial](const QVariant&) {
                              if (self && self->m_pingSerial == serial) {
                                  self->m_pingSerial = 0;
                                  self->m_afterPing = nullptr;
                              }
                          });
    QTimer::singleShot(HangMs, this, [this, serial, page, doc = m_topDoc] {
        if (m_pingSerial != serial || page != m_page)
            return;
        m_pingSerial = 0;
        if (!m_topDoc.isEmpty() && m_topDoc != doc) {
            // A new document reported itself meanwhile (the ping went with
            // the old one): the renderer answers.
            m_afterPing = nullptr;
            return;
        }
        // Hung: a new page takes the old one's place, and the load that was
        // waiting (or a reload of the page kept alive) goes there.
        std::function<void()> next = std::exchange(m_afterPing, nullptr);
        if (!next && !(m_keepAlive && mayRecover()))
            return;
        replacePage();
        if (next)
            next();
        else
            recoverPage();
    });
}

void WebEngineBrowser::replacePage() {
    if (!m_page || !m_view)
        return;
    EnginePage* old = m_page;
    old->Detach();
    disconnect(old, nullptr, this, nullptr);
    countWebLoad(false);
    m_page = createPage();
    m_view->setPage(m_page);
    // Deleting the page lets the engine end its renderer; queued, as the
    // page may be inside one of its own signals.
    old->deleteLater();
    rendererGone();
}

void WebEngineBrowser::KeepPageAlive() {
    if (m_keepAlive)
        return;
    m_keepAlive = true;
    // A renderer that stops answering is found by a ping now and then, while
    // the page is shown; a dead one says so itself (rendererGone).
    auto* watch = new QTimer(this);
    watch->setInterval(HangMs);
    connect(watch, &QTimer::timeout, this, [this] {
        if (m_page && m_page->isVisible() && m_pingSerial == 0 && !m_afterPing && m_showedWeb)
            pingPage();
    });
    watch->start();
}

void WebEngineBrowser::AllowFullScreenAndPointerLock() {
    m_pageControls = true;
    if (m_page)
        m_page->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
}

bool WebEngineBrowser::fullScreenRequested(bool on) {
    // Leaving full screen is always granted; the engine has left it already
    // when it asks (a navigation, a renderer gone).
    if (on && !m_pageControls)
        return false;
    bool accepted = false;
    if (!raise([&](vcl::BrowserEngineClient* c) { accepted = c->EngineFullScreenRequested(on); }))
        return false;
    return accepted || !on;
}

void WebEngineBrowser::ExitFullScreen() {
    if (m_page)
        m_page->triggerAction(QWebEnginePage::ExitFullScreen);
}

void WebEngineBrowser::ExitPointerLock() {
    if (m_page && m_pageControls)
        m_page->runJavaScript(QStringLiteral("document.exitPointerLock && document.exitPointerLock()"),
                              QWebEngineScript::ApplicationWorld);
}

bool WebEngineBrowser::mayRecover() const {
    // Never in a loop: at most once in a while, a few times for each address
    // the program navigated to, and only when there is one to come back to.
    return !m_programAddress.isEmpty() && m_recoveries < MaxRecoveries &&
           (m_lastRecovery < 0 || now() - m_lastRecovery >= RecoverGapMs);
}

void WebEngineBrowser::recoverPage() {
    if (!mayRecover())
        return;
    m_lastRecovery = now();
    const int recoveries = m_recoveries + 1;
    Navigate(m_programAddress, {}, {});
    m_recoveries = recoveries;
}

void WebEngineBrowser::startDeferredBlank() {
    if (!m_page)
        return;
    m_everLoaded = true;
    m_page->load(QUrl(QStringLiteral("about:blank")));
}

bool WebEngineBrowser::recentGesture() const {
    return m_lastGesture >= 0 && now() - m_lastGesture <= GestureLifeMs;
}

void WebEngineBrowser::countWebLoad(bool underWay) {
    m_budget.SetWebLoad(this, underWay);
}

void WebEngineBrowser::Stop() {
    ++m_stopSerial;
    if (!m_page)
        return;
    // A blank page replaces whatever was loading; the original control shows
    // it at once, so a stop right after asking for it keeps it.
    if (m_blankPending)
        return;
    m_page->triggerAction(QWebEnginePage::Stop);
    if (m_load == Load::Asked || m_load == Load::Unannounced) {
        // Stopped before the engine began it, or a load it never announced:
        // the engine says nothing of a load it never started, so the halt is
        // reported here.
        countWebLoad(false);
        m_load = Load::Idle;
        QMetaObject::invokeMethod(
            this, [this] { raiseDownloadComplete(); }, Qt::QueuedConnection);
    }
}

void WebEngineBrowser::ExpectWindow(const QString& address) {
    // For the statement run next, in this turn of the event loop: a statement
    // that never ran (no document) leaves no window open to the page.
    m_armedWindow = QUrl(address);
    QMetaObject::invokeMethod(
        this, [this] { m_armedWindow.clear(); }, Qt::QueuedConnection);
}

// --- reading and writing the page ---------------------------------------------

QString WebEngineBrowser::LocationURL() const {
    if (!m_page)
        return QString();
    const QUrl url = m_page->url();
    if (url.isEmpty())
        return QStringLiteral("about:blank");
    if (!m_topHref.isEmpty() && SameAddress(QUrl(m_topHref), url))
        return m_topHref;
    return url.toString(QUrl::FullyEncoded);
}

void WebEngineBrowser::ExecScript(const QString& statement) {
    if (!m_page)
        return;
    if (!m_armedWindow.isEmpty()) {
        m_windows.Expect(m_armedWindow, now());
        m_armedWindow.clear();
    }
    m_page->runJavaScript(statement, QWebEngineScript::MainWorld);
}

void WebEngineBrowser::SetStyle(const QString& element, const QString& property, const QString& value) {
    if (!m_page || (element != QLatin1String("documentElement") && element != QLatin1String("body")))
        return;
    const QByteArray args = QJsonDocument(QJsonArray{property, value}).toJson(QJsonDocument::Compact);
    const QString script =
        QStringLiteral("(function (a) { var e = document.%1; if (e && e.style) e.style[a[0]] = a[1]; })(%2)")
            .arg(element, QString::fromUtf8(args));
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

void WebEngineBrowser::SetPageVisible(bool visible) {
    // The view itself stays shown: the page sees itself as its window is.
    if (!m_view)
        return;
    if (visible) {
        delete m_cover;
        return;
    }
    if (!m_cover)
        m_cover = new PageCover(m_view);
    m_cover->setGeometry(m_view->rect());
    m_cover->raise();
    m_cover->show();
}

} // namespace kestrune::engine
