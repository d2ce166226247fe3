// The load and its documents: the engine's loading signals, the page script's
// reports of documents in the top window and in frames, a snapshot of the
// document where its own word is late, the title, and a renderer that died.
#include <QLoggingCategory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>

#include "engine/EnginePage.h"
#include "engine/PageScript.h"
#include "engine/WebEngineBrowser.h"

#include <utility>

Q_LOGGING_CATEGORY(lcEngineReports, "kestrune.engine.reports", QtWarningMsg)

namespace kestrune::engine {

namespace {

bool startsWith(const QString& s, const char* prefix) {
    return s.startsWith(QLatin1String(prefix));
}

// A later word on the same document keeps the title it had if it has none.
void updateState(vcl::DocumentState& state, const ReportedDocument& document) {
    const QString title = state.title;
    state = document.state;
    if (state.title.isEmpty())
        state.title = title;
}

} // namespace

// --- the page script's reports ------------------------------------------------

void WebEngineBrowser::report(const QString& json) {
    QString error;
    const std::optional<PageReport> r = ParsePageReport(json, &error);
    if (!r) {
        qCDebug(lcEngineReports).noquote() << "ignored a report of the page script:" << error;
        return;
    }
    if (r->kind == PageReport::Kind::Navigate)
        navReport(*r);
    else if (r->top)
        topReport(*r);
    else
        frameReport(*r);
}

void WebEngineBrowser::adoptTopDocument(const QString& docId, const QString& href,
                                        const ReportedDocument& document) {
    if (startsWith(href, "http:") || startsWith(href, "https:"))
        m_showedWeb = true;
    m_topDoc = docId;
    m_topHref = href;
    // An error page stands for the address that failed.
    m_topShown = startsWith(href, "chrome-error:") ? m_loadingUrl.toString(QUrl::FullyEncoded) : href;
    m_state = document.state;
    m_topDocument = TopDocument::Created;
    m_blankPending = false;
}

void WebEngineBrowser::topReport(const PageReport& r) {
    if (r.kind == PageReport::Kind::Create) {
        if (r.doc == m_topDoc) // adopted from a snapshot already
            return;
        // A load asked for while the previous one (a blank page) is still
        // under way can be folded by the engine into that load, whose end it
        // reports when the previous document is done: a document still
        // loading when no load is under way is such a load, and completes on
        // its own load.
        const bool unannounced = m_load == Load::Idle && !m_completionPending &&
                                 r.document.readyState != QLatin1String("complete");
        adoptTopDocument(r.doc, r.href, r.document);
        if (unannounced)
            m_load = Load::Unannounced;
        if (!raiseNavigateComplete(topFrame(), m_topShown))
            return;
        if (m_completionPending && r.doc == m_topDoc && r.document.readyState == QLatin1String("complete"))
            completeTop();
        return;
    }
    if (r.doc != m_topDoc)
        return; // a late word from a document that is gone
    updateState(m_state, r.document);
    if (r.kind == PageReport::Kind::Load) {
        if (m_topDocument == TopDocument::Created)
            m_topDocument = TopDocument::Loaded;
        if (m_load == Load::Unannounced) {
            m_load = Load::Idle;
            m_topDocument = TopDocument::Completed;
            completeTop();
        } else if (m_completionPending) {
            completeTop();
        }
    }
}

void WebEngineBrowser::frameReport(const PageReport& r) {
    const vcl::FrameRef frame{r.frame, false, r.origins};
    if (startsWith(r.href, "chrome-error:"))
        return;
    if (r.kind == PageReport::Kind::Create) {
        // A frame's initial empty document is no navigation; an about:blank
        // the frame was sent to has a history entry.
        if (r.href != QLatin1String("about:blank") || r.hasEntry)
            raiseNavigateComplete(frame, r.href);
    } else if (r.kind == PageReport::Kind::Load) {
        if (raiseDownloadComplete())
            raiseDocumentComplete(frame, r.href);
    }
}

// --- loading ------------------------------------------------------------------

void WebEngineBrowser::loadingChanged(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        countWebLoad(IsWebScheme(info.url().scheme()));
        m_load = Load::Loading;
        m_loadingUrl = info.url();
        m_topDocument = TopDocument::Awaited;
        m_completionPending = false;
        m_docAtStart = m_topDoc;
        ++m_loadSerial;
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        countWebLoad(false);
        m_load = Load::Idle;
        m_blankPending = false;
        m_completionPending = false;
        raiseDownloadComplete();
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus:
        countWebLoad(false);
        m_load = Load::Idle;
        m_blankPending = false;
        m_completionPending = true;
        if (m_topDocument == TopDocument::Loaded) {
            completeTop();
        } else if (m_topDocument == TopDocument::Completed) {
            // A late end of a folded load whose document completed already.
            m_completionPending = false;
            raiseDownloadComplete();
        } else {
            requestSnapshot(); // the document's word has not come yet (about:blank reports late)
        }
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
                              if (self)
                                  self->snapshotTaken(serial, result.toString());
                          });
}

void WebEngineBrowser::snapshotTaken(quint64 serial, const QString& json) {
    if (m_loadSerial != serial || !m_completionPending)
        return;
    const std::optional<DocumentSnapshot> s = ParseDocumentSnapshot(json);
    if (s && (s->doc.isEmpty() || s->doc != m_docAtStart) &&
        s->document.readyState != QLatin1String("complete")) {
        // A document still loading after the load ended: the load was the one
        // this document's was folded into, and it completes on its own load.
        m_completionPending = false;
        if (!s->doc.isEmpty() && s->doc != m_topDoc) {
            adoptTopDocument(s->doc, s->href, s->document);
            m_load = Load::Unannounced;
            raiseNavigateComplete(topFrame(), m_topShown);
        } else if (!s->doc.isEmpty()) {
            updateState(m_state, s->document);
            m_load = Load::Unannounced;
        } else if (!m_topDoc.isEmpty() && m_topDoc != m_docAtStart) {
            m_load = Load::Unannounced; // its word came before the snapshot's
        }
        // Otherwise the page script has yet to run there: its word on
        // creation will find no load under way.
        return;
    }
    if (s && (s->doc.isEmpty() || s->doc != m_docAtStart)) {
        if (s->doc.isEmpty() || s->doc != m_topDoc) {
            adoptTopDocument(s->doc, s->href, s->document);
            if (!raiseNavigateComplete(topFrame(), m_topShown))
                return;
        } else {
            updateState(m_state, s->document);
        }
        if (m_completionPending && m_loadSerial == serial)
            completeTop();
        return;
    }
    // The load ended without a document of its own.
    m_completionPending = false;
    raiseDownloadComplete();
}

void WebEngineBrowser::completeTop() {
    m_completionPending = false;
    const QString url = m_topShown;
    if (raiseDownloadComplete() && raiseDocumentComplete(topFrame(), url))
        QMetaObject::invokeMethod(this, &WebEngineBrowser::releaseIfParked, Qt::QueuedConnection);
}

void WebEngineBrowser::titleChanged() {
    if (!m_page)
        return;
    // Qt offers the address when a page has no title; the page's own title is
    // what the control reports.
    QPointer<WebEngineBrowser> self(this);
    m_page->runJavaScript(DocumentTitleScript(), QWebEngineScript::ApplicationWorld,
                          [self](const QVariant& result) {
                              if (self)
                                  self->titleRead(result.toString());
                          });
}

void WebEngineBrowser::titleRead(const QString& json) {
    const std::optional<DocumentTitle> t = ParseDocumentTitle(json);
    if (!t)
        return;
    if (m_lastTitle && t->doc == m_lastTitle->doc && t->title == m_lastTitle->title)
        return;
    m_lastTitle = t;
    if (!t->doc.isEmpty() && t->doc == m_topDoc)
        m_state.title = t->title;
    raiseTitleChange(t->title);
}

void WebEngineBrowser::rendererGone() {
    // The page is empty until the next navigation brings a new renderer.
    countWebLoad(false);
    m_load = Load::Idle;
    m_state = {};
    m_topDoc.clear();
    m_topHref.clear();
    m_topShown.clear();
    m_topDocument = TopDocument::Awaited;
    m_completionPending = false;
    m_blankPending = false;
    m_typedLoads.clear();
    m_ledger.Clear();
    m_showedWeb = false; // its renderer, which held the site, is gone
    // A ping the dead renderer will never answer.
    m_pingSerial = 0;
    if (std::function<void()> next = std::exchange(m_afterPing, nullptr))
        QMetaObject::invokeMethod(this, next, Qt::QueuedConnection);
}

} // namespace kestrune::engine
