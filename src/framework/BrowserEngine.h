// The seam between the browser control and the engine that renders pages.
// The real engine runs Qt WebEngine; tests use a scripted one that records
// what the control asks and raises events in any order.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "framework/Messages.h"

class QWidget;

namespace kestrune::vcl {

// What the control knows of the top-level document without asking the page.
// The engine keeps it current from the page's own reports.
struct DocumentState {
    bool present = false; // there is a document
    bool html = false;    // it is an HTML document
    bool hasCompatMode = false;
    QString compatMode;
    bool hasDocumentElement = false;
    bool hasBody = false;
    bool hasBodyStyle = false;
    QString title;
};

// A frame of the page: empty id for the top-level document.
struct FrameRef {
    QString id;
    bool isTop = true;
    // Who asked, as the engine saw it from inside the page where no page
    // script can change it: the origin of the document that made the
    // navigation (of the new document, once a navigation has completed),
    // then the origins of the frames above it up to the top one. Empty where
    // no document asked (a redirect, a reload, the program's own loads).
    QStringList sourceOrigins;
};

// What a navigation sends besides its address: a form's body and the
// request headers for it ("Name: value" lines, each ending in CR LF). Empty
// for a plain GET.
struct NavigationBody {
    QByteArray postData;
    QString headers;
};

class BrowserEngineClient {
public:
    virtual ~BrowserEngineClient() = default;
    // Before any navigation, with the exact text the page asked for and the
    // body a form submission carries.
    virtual void EngineBeforeNavigate(const FrameRef& frame, const QString& url, const NavigationBody& body,
                                      bool& cancel) = 0;
    virtual void EngineNavigateComplete(const FrameRef& frame, const QString& url) = 0;
    virtual void EngineDocumentComplete(const FrameRef& frame, const QString& url) = 0;
    virtual void EngineDownloadComplete() = 0;
    virtual void EngineTitleChange(const QString& title) = 0;
    // The page asks to show one of its elements over the whole screen (on)
    // or to end that (off); true when the program does so.
    virtual bool EngineFullScreenRequested(bool on) {
        (void)on;
        return false;
    }
};

class BrowserEngine {
public:
    virtual ~BrowserEngine() = default;

    void SetClient(BrowserEngineClient* client) { m_client = client; }
    BrowserEngineClient* Client() const { return m_client; }

    // The widget that shows the page, owned by the engine; may be null.
    virtual QWidget* View() = 0;
    virtual void Navigate(const QString& url, const QByteArray& postData, const QString& headers) = 0;
    virtual void Stop() = 0;
    virtual bool Busy() const = 0;
    virtual QString LocationURL() const = 0;
    virtual DocumentState Document() const = 0;
    // Runs one statement in the page's top-level window.
    virtual void ExecScript(const QString& statement) = 0;
    // Writes one inline style property of the top-level document's
    // "documentElement" or "body".
    virtual void SetStyle(const QString& element, const QString& property, const QString& value) = 0;
    // Offers a key to the engine's own accelerators; true when it took it.
    virtual bool TranslateAccelerator(const MSG& msg) = 0;
    // Shows or hides what the page displays, as the browser object's own
    // visible flag does.
    virtual void SetPageVisible(bool visible) = 0;
    // The program is about to run a statement that opens `address` in a new
    // window for the player: that one window may open although the page, not
    // a click in it, asks for it.
    virtual void ExpectWindow(const QString& address) = 0;
    // From now on a page whose renderer dies or stops answering is loaded
    // again from the last address the program navigated to, at most once in
    // a while; engines without renderers of their own ignore it.
    virtual void KeepPageAlive() {}
    // From now on the page may ask for full screen (see
    // BrowserEngineClient::EngineFullScreenRequested) and, after a person's
    // click in it, for pointer lock; both are refused otherwise.
    virtual void AllowFullScreenAndPointerLock() {}
    // Ends the page's full screen, as its own exitFullscreen would.
    virtual void ExitFullScreen() {}
    // Releases a pointer the page has locked.
    virtual void ExitPointerLock() {}

private:
    BrowserEngineClient* m_client = nullptr;
};

using BrowserEngineFactory = std::function<std::unique_ptr<BrowserEngine>(QWidget* host)>;

} // namespace kestrune::vcl
