/*
 * Stands between the browser control and a unit test, passing traffic both ways. Calls from the
 * control are stored in public members for the test to inspect, while the Raise functions send
 * events to Client() and skip the call when there is none. Install sets a factory that creates
 * these engines; each engine adds itself to All() and leaves it on destruction, so a test can
 * reach engines it did not create itself.
 */
#include "support/ScriptedEngine.h"

namespace kestrune::test {

namespace {
int g_failNext = 0;
}

QList<ScriptedEngine*>& ScriptedEngine::All() {
    static QList<ScriptedEngine*> all;
    return all;
}

ScriptedEngine::ScriptedEngine(QWidget* host) : m_view(new QWidget(host)) {
    m_view->setObjectName(QStringLiteral("ScriptedView"));
    All().append(this);
}

ScriptedEngine::~ScriptedEngine() {
    All().removeAll(this);
}

ScriptedEngine* ScriptedEngine::Of(vcl::TWebBrowser* browser) {
    return browser ? dynamic_cast<ScriptedEngine*>(browser->Engine()) : nullptr;
}

void ScriptedEngine::Install() {
    vcl::TWebBrowser::SetEngineFactory([](QWidget* host) -> std::unique_ptr<vcl::BrowserEngine> {
        // Counts down once per creation, so after FailNextCreations(2) two controls get no engine
        // and the third gets one.
        if (g_failNext > 0) {
            --g_failNext;
            return nullptr;
        }
        return std::make_unique<ScriptedEngine>(host);
    });
}

void ScriptedEngine::FailNextCreations(int n) {
    g_failNext = n;
}

void ScriptedEngine::Navigate(const QString& url, const QByteArray& postData, const QString& headers) {
    navigations.append({url, postData, headers});
}

void ScriptedEngine::SetStyle(const QString& element, const QString& property, const QString& value) {
    // The map keeps the last value per "element.property" key, while styleWrites keeps repeated
    // writes too, in order.
    styles.insert(element + '.' + property, value);
    styleWrites.append({element + '.' + property, value});
}

bool ScriptedEngine::TranslateAccelerator(const vcl::MSG& msg) {
    acceleratorKeys.append(unsigned(msg.WParam));
    return acceleratorResult;
}

vcl::FrameRef ScriptedEngine::frameRef(const QString& frame) const {
    return {frame, frame.isEmpty(), frameOrigins};
}

bool ScriptedEngine::RaiseBeforeNavigate(const QString& url, const QString& frame,
                                         const vcl::NavigationBody& body) {
    bool cancel = false;
    if (Client())
        Client()->EngineBeforeNavigate(frameRef(frame), url, body, cancel);
    return cancel;
}

void ScriptedEngine::RaiseNavigateComplete(const QString& url, const QString& frame) {
    // An empty frame name means the top document, so a subframe's commit leaves location alone. It
    // is set before the event so that a handler asking for LocationURL() gets the new address.
    if (frame.isEmpty())
        location = url;
    if (Client())
        Client()->EngineNavigateComplete(frameRef(frame), url);
}

void ScriptedEngine::RaiseDocumentComplete(const QString& url, const QString& frame) {
    if (Client())
        Client()->EngineDocumentComplete(frameRef(frame), url);
}

void ScriptedEngine::RaiseDownloadComplete() {
    if (Client())
        Client()->EngineDownloadComplete();
}

void ScriptedEngine::RaiseTitleChange(const QString& title) {
    document.title = title;
    if (Client())
        Client()->EngineTitleChange(title);
}

void ScriptedEngine::LoadDocument(const QString& url, const vcl::DocumentState& state) {
    busy = true;
    RaiseNavigateComplete(url);
    // Replaced only after the commit event, so handlers of that event still see the previous
    // document, with busy true. Both completion events find the new one, with busy false and its
    // styles empty.
    document = state;
    styles.clear();
    busy = false;
    RaiseDownloadComplete();
    RaiseDocumentComplete(url);
}

vcl::DocumentState ScriptedEngine::StandardsPage(const QString& title) {
    vcl::DocumentState d;
    d.present = d.html = d.hasCompatMode = d.hasDocumentElement = d.hasBody = d.hasBodyStyle = true;
    d.compatMode = QStringLiteral("CSS1Compat");
    d.title = title;
    return d;
}

vcl::DocumentState ScriptedEngine::QuirksPage(const QString& title) {
    vcl::DocumentState d = StandardsPage(title);
    d.compatMode = QStringLiteral("BackCompat");
    return d;
}

} // namespace kestrune::test
