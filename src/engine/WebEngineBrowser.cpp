#include "engine/WebEngineBrowser.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <utility>

#include "engine/ContextMenuRoute.h"
#include "engine/PageScript.h"

Q_LOGGING_CATEGORY(lcEnginePage, "kestrune.engine.page", QtWarningMsg)
Q_LOGGING_CATEGORY(lcEngineWindows, "kestrune.engine.windows", QtWarningMsg)

namespace kestrune::engine {

namespace {

// Web loads of all pages under way. A hidden page's first blank page waits
// while there are any: its new renderer would start beside the one the
// visible page's first load is starting, and slow it.
int g_webLoads = 0;
QList<QPointer<WebEngineBrowser>>& deferredBlanks() {
    static QList<QPointer<WebEngineBrowser>> list;
    return list;
}
constexpr int kBlankDeferralCapMs = 1500;

qint64 now() {
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

bool startsWith(const QString& s, const char* prefix) {
    return s.startsWith(QLatin1String(prefix));
}

vcl::DocumentState stateFrom(const QJsonObject& st) {
    vcl::DocumentState d;
    d.present = true;
    d.html = st.value(QLatin1String("html")).toBool();
    const QJsonValue compat = st.value(QLatin1String("compat"));
    d.hasCompatMode = d.html && compat.isString();
    d.compatMode = d.hasCompatMode ? compat.toString() : QString();
    d.hasDocumentElement = st.value(QLatin1String("de")).toBool();
    d.hasBody = st.value(QLatin1String("body")).toBool();
    d.hasBodyStyle = st.value(QLatin1String("bodyStyle")).toBool();
    d.title = st.value(QLatin1String("title")).toString();
    return d;
}

QJsonObject parseObject(const QString& json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    return error.error == QJsonParseError::NoError && doc.isObject() ? doc.object() : QJsonObject();
}

const vcl::FrameRef topFrame{QString(), true};

} // namespace

// ---------------------------------------------------------------------------

EnginePage::EnginePage(QWebEngineProfile* profile, const QString& token, WebEngineBrowser* owner,
                       QObject* parent)
    : QWebEnginePage(profile, parent), m_owner(owner), m_token(token) {}

bool EnginePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // The game-start scheme and every other scheme a view may not load are
    // refused whatever the handlers say.
    const bool go = m_owner && m_owner->navigationRequested(url, type, isMainFrame);
    return go && IsWebScheme(url.scheme());
}

void EnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int line,
                                          const QString& source) {
    if (message.startsWith(m_token)) {
        if (m_owner)
            m_owner->report(message.mid(m_token.size()));
        return;
    }
    // The page's own console output: off unless asked for.
    qCDebug(lcEnginePage).noquote() << source << line << message;
}

QWebEnginePage* EnginePage::createWindow(WebWindowType) {
    // No window opens inside the program; newWindowRequested decides what may
    // open in the player's own browser.
    return nullptr;
}

// ---------------------------------------------------------------------------

WebEngineBrowser::WebEngineBrowser(QWebEngineProfile* profile, const QString& token, QWidget* host)
    : m_profile(profile), m_token(token) {
    m_view = new QWebEngineView(host);
    m_page = createPage();
    m_view->setPage(m_page);
    RouteContextMenuThroughApplication(m_view);
}

EnginePage* WebEngineBrowser::createPage() {
    auto* page = new EnginePage(m_profile, m_token, this, m_view);
    page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    // In the page's own collection: Qt WebEngine 6.4 does not give the
    // profile's scripts to a renderer started again after a crash, and
    // without this script no navigation would be seen (no hand-off).
    QWebEngineScript script;
    script.setName(QStringLiteral("kestrune-page"));
    script.setSourceCode(PageScriptSource(m_token));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    page->scripts().insert(script);

    connect(page, &QWebEnginePage::loadingChanged, this, &WebEngineBrowser::loadingChanged);
    connect(page, &QWebEnginePage::titleChanged, this, &WebEngineBrowser::titleChanged);
    connect(page, &QWebEnginePage::newWindowRequested, this, &WebEngineBrowser::newWindowRequested);
    connect(page, &QWebEnginePage::renderProcessTerminated, this, &WebEngineBrowser::rendererGone);
    connect(page, &QWebEnginePage::visibleChanged, this, [this](bool visible) {
        if (!visible)
            QMetaObject::invokeMethod(this, &WebEngineBrowser::releaseIfParked, Qt::QueuedConnection);
    });
    connect(page, &QWebEnginePage::featurePermissionRequested, page,
            [page](const QUrl& origin, QWebEnginePage::Feature feature) {
                page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
    connect(page, &QWebEnginePage::certificateError, page, [](const QWebEngineCertificateError& error) {
        QWebEngineCertificateError e = error;
        e.rejectCertificate();
    });
    connect(page, &QWebEnginePage::fullScreenRequested, page,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(page, &QWebEnginePage::fileSystemAccessRequested, page,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(page, &QWebEnginePage::registerProtocolHandlerRequested, page,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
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
    m_deferredBlank = false;
    QWebEngineView* view = m_view;
    m_view = nullptr;
    m_page = nullptr;
    m_busy = false;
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

QWidget* WebEngineBrowser::View() {
    return m_view;
}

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

// --- navigating -------------------------------------------------------------

void WebEngineBrowser::Navigate(const QString& text, const QByteArray& postData, const QString& headers) {
    ++m_navigateSerial;
    QUrl url;
    const AddressKind kind = ClassifyAddress(text, &url);
    // Raised with the exact text before anything else happens: an address of
    // the game-start scheme is no valid URL and exists nowhere else.
    if (raiseBeforeNavigate(topFrame, text, {postData, headers}) != Outcome::Go)
        return;
    if (kind == AddressKind::Refused || !m_page)
        return;
    if (m_requestDepth > 0) {
        // Asked from inside a navigation request: load once it has returned.
        const quint64 navigates = m_navigateSerial, stops = m_stopSerial;
        m_busy = true;
        m_loadAnnounced = false;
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
    m_busy = true;
    m_loadAnnounced = false;
    m_deferredBlank = false;
    if (kind == AddressKind::Blank) {
        m_blankPending = true;
        if (!m_everLoaded && g_webLoads > 0 && !m_page->isVisible()) {
            m_deferredBlank = true;
            deferredBlanks().append(this);
            QTimer::singleShot(kBlankDeferralCapMs, this, &WebEngineBrowser::startDeferredBlank);
            return;
        }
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

void WebEngineBrowser::startDeferredBlank() {
    if (!m_deferredBlank || !m_page)
        return;
    m_deferredBlank = false;
    m_everLoaded = true;
    m_page->load(QUrl(QStringLiteral("about:blank")));
}

void WebEngineBrowser::StartDeferredBlanks() {
    const QList<QPointer<WebEngineBrowser>> waiting = std::exchange(deferredBlanks(), {});
    for (const QPointer<WebEngineBrowser>& b : waiting) {
        if (b)
            QMetaObject::invokeMethod(b.data(), &WebEngineBrowser::startDeferredBlank, Qt::QueuedConnection);
    }
}

void WebEngineBrowser::countWebLoad(bool started) {
    if (started == m_countedLoad)
        return;
    m_countedLoad = started;
    g_webLoads += started ? 1 : -1;
    if (g_webLoads == 0)
        StartDeferredBlanks();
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
    if (m_busy && !m_loadAnnounced) {
        // Stopped before the engine began it: the engine says nothing of a
        // load it never started, so the halt is reported here.
        countWebLoad(false);
        m_busy = false;
        QMetaObject::invokeMethod(
            this, [this] { raiseDownloadComplete(); }, Qt::QueuedConnection);
    }
}

bool WebEngineBrowser::navigationRequested(const QUrl& url, QWebEnginePage::NavigationType type,
                                           bool isMainFrame) {
    const vcl::FrameRef frame{QString(), isMainFrame};
    if (type == QWebEnginePage::NavigationTypeTyped && isMainFrame) {
        for (qsizetype i = 0; i < m_typedLoads.size(); ++i) {
            if (SameAddress(m_typedLoads[i], url)) {
                // Ours, raised by Navigate already.
                m_typedLoads.remove(0, i + 1);
                return true;
            }
        }
    }
    const qint64 t = now();
    switch (m_ledger.Request(url, isMainFrame, t)) {
    case NavigationLedger::Verdict::Go:
        return true;
    case NavigationLedger::Verdict::Refused:
        return false;
    case NavigationLedger::Verdict::Unreported:
        break;
    }
    // Browser-initiated (reload, history, redirects) or a page navigation the
    // page script did not see: raised here, with the request's address.
    const QString text = url.toString(QUrl::FullyEncoded);
    if (text.isEmpty())
        return false;
    m_ledger.RaisedFromRequest(url, isMainFrame, t);
    ++m_requestDepth;
    QPointer<WebEngineBrowser> self(this);
    const Outcome outcome = raiseBeforeNavigate(frame, text);
    if (!self || outcome == Outcome::Gone)
        return false;
    --m_requestDepth;
    return outcome == Outcome::Go;
}

void WebEngineBrowser::newWindowRequested(QWebEngineNewWindowRequest& request) {
    // Only an http or https address leaves, for the player's own browser, and
    // only when a person asked for it: a click or a key in the page (Chromium
    // lets one window open per gesture), or a link button's statement. A
    // page's own pop-ups, from timers, load handlers or frames, are dropped
    // without a word. Nothing opens inside the program.
    const QUrl requested = request.requestedUrl();
    const bool asked = m_windows.Allow(requested, request.isUserInitiated(), now());
    const std::optional<QUrl> url = ExternalAddress(requested);
    if (asked && url) {
        OpenExternally(*url);
        return;
    }
    qCDebug(lcEngineWindows).noquote()
        << "dropped a window the page asked for:" << (asked ? "not a web address" : "nobody asked for it")
        << requested.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    NoteDroppedWindow(requested);
}

void WebEngineBrowser::ExpectWindow(const QString& address) {
    // For the statement run next, in this turn of the event loop: a statement
    // that never ran (no document) leaves no window open to the page.
    m_armedWindow = QUrl(address);
    QMetaObject::invokeMethod(
        this, [this] { m_armedWindow.clear(); }, Qt::QueuedConnection);
}

// --- the page script's reports ------------------------------------------------

void WebEngineBrowser::report(const QString& json) {
    const QJsonObject o = parseObject(json);
    const QString kind = o.value(QLatin1String("k")).toString();
    if (kind.isEmpty())
        return;
    if (kind == QLatin1String("nav")) {
        navReport(o);
        return;
    }
    if (o.value(QLatin1String("top")).toBool())
        topReport(kind, o);
    else
        frameReport(kind, o);
}

void WebEngineBrowser::navReport(const QJsonObject& o) {
    const QString text = o.value(QLatin1String("url")).toString();
    if (text.isEmpty())
        return;
    const bool isTop = o.value(QLatin1String("top")).toBool();
    const vcl::FrameRef frame{isTop ? QString() : o.value(QLatin1String("f")).toString(), isTop};
    const vcl::NavigationBody body = FormSubmissionBody(o.value(QLatin1String("post")).toString(),
                                                        o.value(QLatin1String("type")).toString());
    if (!o.value(QLatin1String("web")).toBool() || o.value(QLatin1String("same")).toBool()) {
        // Cancelled by the page script already, or loading nothing: there is
        // no request to come.
        raiseBeforeNavigate(frame, text, body);
        return;
    }
    const int id = m_ledger.Report(QUrl(text), isTop, now());
    if (id < 0)
        return; // raised from its request already
    if (raiseBeforeNavigate(frame, text, body) == Outcome::Cancelled)
        m_ledger.Refuse(id);
}

void WebEngineBrowser::adoptTopDocument(const QString& docId, const QString& href, const QJsonObject& state) {
    if (startsWith(href, "http:") || startsWith(href, "https:"))
        m_showedWeb = true;
    m_topDoc = docId;
    m_topHref = href;
    // An error page stands for the address that failed.
    m_topShown = startsWith(href, "chrome-error:") ? m_loadingUrl.toString(QUrl::FullyEncoded) : href;
    m_state = stateFrom(state);
    m_committed = true;
    m_topLoaded = false;
    m_blankPending = false;
}

void WebEngineBrowser::topReport(const QString& kind, const QJsonObject& o) {
    const QString doc = o.value(QLatin1String("d")).toString();
    const QString href = o.value(QLatin1String("href")).toString();
    const QJsonObject st = o.value(QLatin1String("st")).toObject();
    if (kind == QLatin1String("create")) {
        if (doc == m_topDoc) // adopted from a snapshot already
            return;
        adoptTopDocument(doc, href, st);
        if (!raiseNavigateComplete(topFrame, m_topShown))
            return;
        if (m_completionPending && doc == m_topDoc &&
            st.value(QLatin1String("rs")).toString() == QLatin1String("complete"))
            completeTop();
        return;
    }
    if (doc != m_topDoc)
        return; // a late word from a document that is gone
    const QString title = m_state.title;
    m_state = stateFrom(st);
    if (m_state.title.isEmpty())
        m_state.title = title;
    if (kind == QLatin1String("load")) {
        m_topLoaded = true;
        if (m_completionPending)
            completeTop();
    }
}

void WebEngineBrowser::frameReport(const QString& kind, const QJsonObject& o) {
    const QString href = o.value(QLatin1String("href")).toString();
    const vcl::FrameRef frame{o.value(QLatin1String("f")).toString(), false};
    if (startsWith(href, "chrome-error:"))
        return;
    if (kind == QLatin1String("create")) {
        // A frame's initial empty document is no navigation; an about:blank
        // the frame was sent to has a history entry.
        if (href != QLatin1String("about:blank") || o.value(QLatin1String("entry")).toBool())
            raiseNavigateComplete(frame, href);
    } else if (kind == QLatin1String("load")) {
        if (raiseDownloadComplete())
            raiseDocumentComplete(frame, href);
    }
}

// --- loading ------------------------------------------------------------------

void WebEngineBrowser::loadingChanged(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        countWebLoad(IsWebScheme(info.url().scheme()));
        m_busy = true;
        m_loadAnnounced = true;
        m_loadingUrl = info.url();
        m_committed = false;
        m_topLoaded = false;
        m_completionPending = false;
        m_docAtStart = m_topDoc;
        ++m_loadSerial;
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        countWebLoad(false);
        m_busy = false;
        m_blankPending = false;
        m_completionPending = false;
        raiseDownloadComplete();
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus:
        countWebLoad(false);
        m_busy = false;
        m_blankPending = false;
        m_completionPending = true;
        if (m_committed && m_topLoaded)
            completeTop();
        else
            requestSnapshot(); // the document's word has not come yet (about:blank reports late)
        break;
    }
}

void WebEngineBrowser::requestSnapshot() {
    if (!m_page)
        return;
    QPointer<WebEngineBrowser> self(this);
    const quint64 serial = m_loadSerial;
    m_page->runJavaScript(DocumentSnapshotScript(), QWebEngineScript::ApplicationWorld,
                          [self, serial](const QVariant& result) {
                              if (!self || self->m_loadSerial != serial || !self->m_completionPending)
                                  return;
                              const QJsonObject o = parseObject(result.toString());
                              const QString doc = o.value(QLatin1String("d")).toString();
                              if (!o.isEmpty() && (doc.isEmpty() || doc != self->m_docAtStart)) {
                                  if (doc.isEmpty() || doc != self->m_topDoc) {
                                      self->adoptTopDocument(doc, o.value(QLatin1String("href")).toString(),
                                                             o.value(QLatin1String("st")).toObject());
                                      if (!self->raiseNavigateComplete(topFrame, self->m_topShown))
                                          return;
                                  } else {
                                      const QString title = self->m_state.title;
                                      self->m_state = stateFrom(o.value(QLatin1String("st")).toObject());
                                      if (self->m_state.title.isEmpty())
                                          self->m_state.title = title;
                                  }
                                  if (self->m_completionPending && self->m_loadSerial == serial)
                                      self->completeTop();
                                  return;
                              }
                              // The load ended without a document of its own.
                              self->m_completionPending = false;
                              self->raiseDownloadComplete();
                          });
}

void WebEngineBrowser::completeTop() {
    m_completionPending = false;
    const QString url = m_topShown;
    if (raiseDownloadComplete() && raiseDocumentComplete(topFrame, url))
        QMetaObject::invokeMethod(this, &WebEngineBrowser::releaseIfParked, Qt::QueuedConnection);
}

void WebEngineBrowser::releaseIfParked() {
    // A hidden page sent back to the blank page after it showed a site still
    // holds that site's renderer, which nothing will use again (the launcher
    // once the game has started). A new page, which starts no renderer until
    // it loads, takes its place; the blank document it showed stays the
    // current one for what the control reports.
    if (!m_page || !m_view || m_page->isVisible() || m_busy || m_completionPending || !m_showedWeb ||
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

void WebEngineBrowser::titleChanged() {
    if (!m_page)
        return;
    // Qt offers the address when a page has no title; the page's own title is
    // what the control reports.
    QPointer<WebEngineBrowser> self(this);
    m_page->runJavaScript(
        DocumentTitleScript(), QWebEngineScript::ApplicationWorld, [self](const QVariant& result) {
            if (!self)
                return;
            const QJsonObject o = parseObject(result.toString());
            if (o.isEmpty())
                return;
            const QString doc = o.value(QLatin1String("d")).toString();
            const QString title = o.value(QLatin1String("t")).toString();
            if (self->m_titleRaised && doc == self->m_lastTitleDoc && title == self->m_lastTitle)
                return;
            self->m_titleRaised = true;
            self->m_lastTitleDoc = doc;
            self->m_lastTitle = title;
            if (!doc.isEmpty() && doc == self->m_topDoc)
                self->m_state.title = title;
            self->raise([&](vcl::BrowserEngineClient* c) { c->EngineTitleChange(title); });
        });
}

void WebEngineBrowser::rendererGone() {
    // The page is empty until the next navigation brings a new renderer.
    countWebLoad(false);
    m_busy = false;
    m_state = {};
    m_topDoc.clear();
    m_topHref.clear();
    m_topShown.clear();
    m_committed = false;
    m_topLoaded = false;
    m_completionPending = false;
    m_blankPending = false;
    m_typedLoads.clear();
    m_ledger.Clear();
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
    if (m_view)
        m_view->setVisible(visible);
}

} // namespace kestrune::engine
