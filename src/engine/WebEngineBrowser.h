// The real engine behind the browser control: a QWebEngineView whose page
// shares the program's one profile. Navigations are raised once each, with
// the exact text the page asked for (from the page script's report, or from
// the navigation request where nothing was reported); what the control must
// read at once (busy, address, the document's shape) is kept here, current
// from the page's own reports, so nothing ever waits on the page.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>

#include <functional>

#include "engine/EngineRules.h"
#include "framework/BrowserEngine.h"

class QJsonObject;
class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;
class QWebEngineProfile;
class QWebEngineView;

namespace kestrune::engine {

class WebEngineBrowser;

// The page: refuses what may not load, keeps windows from opening inside the
// program, and passes the page script's reports to its engine.
class EnginePage : public QWebEnginePage {
    Q_OBJECT
public:
    EnginePage(QWebEngineProfile* profile, const QString& token, WebEngineBrowser* owner, QObject* parent);
    void Detach() { m_owner = nullptr; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    WebEngineBrowser* m_owner;
    QString m_token;
};

class WebEngineBrowser : public QObject, public vcl::BrowserEngine {
    Q_OBJECT
public:
    WebEngineBrowser(QWebEngineProfile* profile, const QString& token, QWidget* host);
    ~WebEngineBrowser() override;

    QWidget* View() override;
    void Navigate(const QString& url, const QByteArray& postData, const QString& headers) override;
    void Stop() override;
    bool Busy() const override { return m_busy; }
    QString LocationURL() const override;
    vcl::DocumentState Document() const override { return m_state; }
    void ExecScript(const QString& statement) override;
    void SetStyle(const QString& element, const QString& property, const QString& value) override;
    // The page's own editing keys reach it through Qt WebEngine; the engine
    // has no accelerators of its own to take a key for.
    bool TranslateAccelerator(const vcl::MSG&) override { return false; }
    void SetPageVisible(bool visible) override;
    void ExpectWindow(const QString& address) override;

    // Drops the view and its page before the profile goes; the engine then
    // answers as a control without a page.
    void Release();
    QWebEnginePage* Page() const { return m_page; }

private:
    friend class EnginePage;
    enum class Outcome { Go, Cancelled, Gone };

    bool navigationRequested(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame);
    void report(const QString& json);
    void topReport(const QString& kind, const QJsonObject& o);
    void frameReport(const QString& kind, const QJsonObject& o);
    void navReport(const QJsonObject& o);
    void loadingChanged(const QWebEngineLoadingInfo& info);
    void titleChanged();
    void newWindowRequested(QWebEngineNewWindowRequest& request);
    void rendererGone();
    void releaseIfParked();
    void startDeferredBlank();
    void countWebLoad(bool started);
    static void StartDeferredBlanks();
    EnginePage* createPage();

    void startLoad(const QUrl& url, AddressKind kind, const QByteArray& postData, const QString& headers);
    void adoptTopDocument(const QString& docId, const QString& href, const QJsonObject& state);
    void requestSnapshot();
    void completeTop();

    // Each raise answers whether the engine outlived the handler.
    template <class F> bool raise(F&& f);
    Outcome raiseBeforeNavigate(const vcl::FrameRef& frame, const QString& url,
                                const vcl::NavigationBody& body = {});
    bool raiseNavigateComplete(const vcl::FrameRef& frame, const QString& url);
    bool raiseDocumentComplete(const vcl::FrameRef& frame, const QString& url);
    bool raiseDownloadComplete();

    QWebEngineProfile* m_profile;
    QString m_token;
    QPointer<QWebEngineView> m_view;
    EnginePage* m_page = nullptr;
    NavigationLedger m_ledger;
    PlayerWindowRule m_windows; // which of the page's new windows a person asked for
    QUrl m_armedWindow;         // expected by the statement about to run
    QList<QUrl> m_typedLoads;   // our own loads whose request is still to come

    vcl::DocumentState m_state;
    QString m_topDoc;   // id of the top document the state describes
    QString m_topHref;  // its address as the page gives it
    QString m_topShown; // the address the events give for it
    QString m_docAtStart;
    QUrl m_loadingUrl;
    QString m_lastTitleDoc;
    QString m_lastTitle;
    bool m_titleRaised = false;

    bool m_busy = false;
    bool m_showedWeb = false;     // the page has shown a web document
    bool m_everLoaded = false;    // the engine was given a load for this page
    bool m_deferredBlank = false; // its first blank page waits for other pages' loads
    bool m_countedLoad = false;   // a web load of this page is under way
    bool m_loadAnnounced = false; // the engine began the load Navigate asked for
    bool m_blankPending = false;  // a Navigate to about:blank not yet shown
    bool m_committed = false;     // the current load has its document
    bool m_topLoaded = false;     // ... and that document fired load
    bool m_completionPending = false;
    quint64 m_loadSerial = 0;
    quint64 m_navigateSerial = 0; // counts Navigate calls
    quint64 m_stopSerial = 0;     // counts Stop calls
    int m_raiseDepth = 0;
    int m_requestDepth = 0; // inside acceptNavigationRequest
};

// Opens an address in the player's default browser (QDesktopServices unless
// a test replaced it).
void OpenExternally(const QUrl& url);
// A window the page asked for that nobody asked for: dropped, and told to a
// test's observer if there is one.
void NoteDroppedWindow(const QUrl& url);

} // namespace kestrune::engine
