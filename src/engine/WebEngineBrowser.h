// The real engine behind the browser control: a QWebEngineView whose page
// shares the program's one profile. Navigations are raised once each, with
// the exact text the page asked for (from the page script's report, or from
// the navigation request where nothing was reported); what the control must
// read at once (busy, address, the document's shape) is kept here, current
// from the page's own reports, so nothing ever waits on the page.
//
// By concern: WebEngineBrowser.cpp the control's face (navigating, stopping,
// reading and writing the page, the page's life and recycling),
// WebEngineBrowserNavigation.cpp what may navigate and which windows leave,
// WebEngineBrowserLoad.cpp the load and the documents' reports, the title.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>

#include <functional>
#include <optional>

#include "engine/EngineRules.h"
#include "engine/PageReports.h"
#include "framework/BrowserEngine.h"

class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;
class QWebEngineProfile;
class QWebEngineView;

namespace kestrune::engine {

class EnginePage;
class RendererBudget;

class WebEngineBrowser : public QObject, public vcl::BrowserEngine {
    Q_OBJECT
public:
    // `budget` is shared by every browser of the engine and must last until
    // Release.
    WebEngineBrowser(QWebEngineProfile* profile, const QString& token, RendererBudget& budget, QWidget* host);
    ~WebEngineBrowser() override;

    QWidget* View() override;
    void Navigate(const QString& url, const QByteArray& postData, const QString& headers) override;
    void Stop() override;
    bool Busy() const override { return m_load != Load::Idle; }
    QString LocationURL() const override;
    vcl::DocumentState Document() const override { return m_state; }
    void ExecScript(const QString& statement) override;
    void SetStyle(const QString& element, const QString& property, const QString& value) override;
    // The page's own editing keys reach it through Qt WebEngine; the engine
    // has no accelerators of its own to take a key for.
    bool TranslateAccelerator(const vcl::MSG&) override { return false; }
    void SetPageVisible(bool visible) override;
    void ExpectWindow(const QString& address) override;
    void KeepPageAlive() override;
    void AllowFullScreenAndPointerLock() override;
    void ExitFullScreen() override;
    void ExitPointerLock() override;

    // A page that has not answered a script for this long has a hung
    // renderer: a navigation then goes to a new page (and renderer).
    static constexpr int HangMs = 2000;
    // The least time between two reloads of a page kept alive.
    static constexpr qint64 RecoverGapMs = 5000;
    // How often a page kept alive is loaded again for one address the
    // program navigated to.
    static constexpr int MaxRecoveries = 3;

    // Drops the view and its page before the profile goes; the engine then
    // answers as a control without a page.
    void Release();
    QWebEnginePage* Page() const;
    // A download the page started: the engine has cancelled it already. One
    // that follows a person's click or key in the page, of a web address,
    // goes to the player's default browser; anything else is dropped.
    void DownloadRequested(const QUrl& url);
    // How long after a person's press in the page a download or a pointer
    // lock counts as asked for (as long as the engine's own user activation).
    static constexpr qint64 GestureLifeMs = 5000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class EnginePage; // hands its requests and reports to navigationRequested and report
    // The page's requests for full screen and pointer lock (EnginePage).
    bool fullScreenRequested(bool on);
    bool grantsPointerLock() const { return m_pageControls && recentGesture(); }
    enum class Outcome { Go, Cancelled, Gone };
    // Where the control's current load stands; the control is busy unless Idle.
    enum class Load {
        Idle,
        Asked,   // Navigate gave the engine a load it has not begun yet
        Loading, // the engine has begun it
        // A top document is loading that the engine announced no load for
        // (folded into the load before it): it ends with its own load.
        Unannounced,
    };
    // How far the top document of the engine's current load has come.
    enum class TopDocument {
        Awaited,   // none yet
        Created,   // the load has its document
        Loaded,    // ... and that document fired load
        Completed, // ... and, its load unannounced, was completed on it
    };

    static qint64 now();
    static vcl::FrameRef topFrame() { return {QString(), true, {}}; }

    // navigation
    bool navigationRequested(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame);
    void navReport(const PageReport& r);
    void newWindowRequested(QWebEngineNewWindowRequest& request);
    // Opens a web address the page asked for in the player's browser when a
    // person asked for it (the window rule); drops it otherwise. `what` names
    // it for the log. True when it left.
    bool leaveForPlayersBrowser(const QUrl& requested, bool personAsked, const char* what);

    // the load and the documents
    void report(const QString& json);
    void topReport(const PageReport& r);
    void frameReport(const PageReport& r);
    void loadingChanged(const QWebEngineLoadingInfo& info);
    void adoptTopDocument(const QString& docId, const QString& href, const ReportedDocument& document);
    void requestSnapshot();
    void snapshotTaken(quint64 serial, const QString& json);
    void completeTop();
    void titleChanged();
    void titleRead(const QString& json);
    void rendererGone();

    // the page's life
    EnginePage* createPage();
    void fitRenderWidget();
    void replacePage();
    void pingPage();
    void recoverPage();
    bool mayRecover() const;
    bool recentGesture() const;
    void releaseIfParked();
    void startLoad(const QUrl& url, AddressKind kind, const QByteArray& postData, const QString& headers);
    void startDeferredBlank();
    void countWebLoad(bool underWay);

    // Each raise answers whether the engine outlived the handler.
    template <class F> bool raise(F&& f);
    Outcome raiseBeforeNavigate(const vcl::FrameRef& frame, const QString& url,
                                const vcl::NavigationBody& body = {});
    bool raiseNavigateComplete(const vcl::FrameRef& frame, const QString& url);
    bool raiseDocumentComplete(const vcl::FrameRef& frame, const QString& url);
    bool raiseDownloadComplete();
    bool raiseTitleChange(const QString& title);

    QWebEngineProfile* m_profile;
    QString m_token;
    RendererBudget& m_budget;
    QPointer<QWebEngineView> m_view;
    QPointer<QWidget> m_cover; // over the page while the visible flag is off
    EnginePage* m_page = nullptr;
    NavigationLedger m_ledger;
    PlayerWindowRule m_windows; // which of the page's new windows a person asked for
    QUrl m_armedWindow;         // expected by the statement about to run
    qint64 m_lastGesture = -1;
    // Hang watch: the serial of the ping not answered yet (0 none), and a
    // load waiting on its answer.
    quint64 m_pingSerial = 0;
    quint64 m_pingsSent = 0;
    std::function<void()> m_afterPing;
    bool m_keepAlive = false;
    bool m_pageControls = false; // full screen and pointer lock allowed
    qint64 m_lastRecovery = -1;
    int m_recoveries = 0;     // since the program last navigated
    QString m_programAddress; // the last address the program navigated to  // when a person last pressed a
                              // key or button in the page; -1 none
    QList<QUrl> m_typedLoads; // our own loads whose request is still to come

    vcl::DocumentState m_state;
    QString m_topDoc;   // id of the top document the state describes
    QString m_topHref;  // its address as the page gives it
    QString m_topShown; // the address the events give for it
    QString m_docAtStart;
    QUrl m_loadingUrl;
    std::optional<DocumentTitle> m_lastTitle; // the last title raised

    Load m_load = Load::Idle;
    TopDocument m_topDocument = TopDocument::Awaited;
    // The engine's last load has ended and waits for its document's load
    // report; a load asked for meanwhile does not end the wait.
    bool m_completionPending = false;
    bool m_blankPending = false; // a Navigate to about:blank not yet shown
    bool m_showedWeb = false;    // the page has shown a web document since it was made
    bool m_everLoaded = false;   // the engine was given a load for this control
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
