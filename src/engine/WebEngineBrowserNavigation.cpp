// What may navigate and which of the page's windows leave for the player's
// browser: navigation requests paired with the page script's reports, so
// that each navigation is raised once, and the new-window rule.
#include <QLoggingCategory>
#include <QWebEngineNewWindowRequest>

#include "engine/WebEngineBrowser.h"

Q_LOGGING_CATEGORY(lcEngineWindows, "kestrune.engine.windows", QtWarningMsg)

namespace kestrune::engine {

bool WebEngineBrowser::navigationRequested(const QUrl& url, QWebEnginePage::NavigationType type,
                                           bool isMainFrame) {
    const vcl::FrameRef frame{QString(), isMainFrame, {}};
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

void WebEngineBrowser::navReport(const PageReport& r) {
    const vcl::FrameRef frame{r.frame, r.top, r.origins};
    const vcl::NavigationBody body = FormSubmissionBody(r.post, r.postType);
    if (!r.web || r.sameDocument) {
        // Cancelled by the page script already, or loading nothing: there is
        // no request to come.
        raiseBeforeNavigate(frame, r.url, body);
        return;
    }
    const int id = m_ledger.Report(QUrl(r.url), r.top, now());
    if (id < 0)
        return; // raised from its request already
    if (raiseBeforeNavigate(frame, r.url, body) == Outcome::Cancelled)
        m_ledger.Refuse(id);
}

bool WebEngineBrowser::leaveForPlayersBrowser(const QUrl& requested, bool personAsked, const char* what) {
    const bool asked = m_windows.Allow(requested, personAsked, now());
    const std::optional<QUrl> url = ExternalAddress(requested);
    if (asked && url) {
        OpenExternally(*url);
        return true;
    }
    qCDebug(lcEngineWindows).noquote()
        << "dropped" << what << "the page asked for:" << (asked ? "not a web address" : "nobody asked for it")
        << requested.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    NoteDroppedWindow(requested);
    return false;
}

void WebEngineBrowser::newWindowRequested(QWebEngineNewWindowRequest& request) {
    // Only an http or https address leaves, for the player's own browser, and
    // only when a person asked for it: a click or a key in the page (Chromium
    // lets one window open per gesture), or a link button's statement. A
    // page's own pop-ups, from timers, load handlers or frames, are dropped
    // without a word. Nothing opens inside the program.
    leaveForPlayersBrowser(request.requestedUrl(), request.isUserInitiated(), "a window");
}

void WebEngineBrowser::DownloadRequested(const QUrl& requested) {
    // The same rule as a window's; one press lets one download through.
    if (leaveForPlayersBrowser(requested, recentGesture(), "a download"))
        m_lastGesture = -1;
}

} // namespace kestrune::engine
