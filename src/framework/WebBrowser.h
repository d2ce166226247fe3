// The browser control placed on a form. Its operations, properties and events
// are the ones the forms use; the page itself lives in a BrowserEngine.
#pragma once

#include <memory>

#include "framework/BrowserEngine.h"
#include "framework/Controls.h"
#include "framework/Dispatch.h"

namespace kestrune::vcl {

class TWebBrowser : public TWinControl, private BrowserEngineClient {
    Q_OBJECT
public:
    explicit TWebBrowser(QWidget* parent = nullptr);
    ~TWebBrowser() override;

    // Every browser control asks this factory for its engine; without one the
    // control cannot be created.
    static void SetEngineFactory(BrowserEngineFactory factory);
    static bool HasEngineFactory();

    void Navigate(const QString& url);
    void Navigate(const QString& url, OleVariant& Flags, OleVariant& TargetFrameName, OleVariant& PostData,
                  OleVariant& Headers);
    void Stop();
    // The next statement run in the page opens `address` for the player (a
    // link button's); see BrowserEngine::ExpectWindow.
    void ExpectWindow(const QString& address);
    // See BrowserEngine::KeepPageAlive.
    void KeepPageAlive() { m_engine->KeepPageAlive(); }
    // See BrowserEngine::AllowFullScreenAndPointerLock; OnFullScreenRequest
    // then decides each request.
    void AllowFullScreenAndPointerLock() { m_engine->AllowFullScreenAndPointerLock(); }
    void ExitFullScreen() { m_engine->ExitFullScreen(); }
    void ExitPointerLock() { m_engine->ExitPointerLock(); }
    bool Busy() const;
    QString LocationURL() const;
    // The current document, or nullptr.
    DispatchPtr Document() const;
    // The object that takes keys for the page's own accelerators.
    DispatchPtr Application() const;
    // The control's automation object for late-bound access.
    QVariant OleObject() const;
    // The browser object's own visible flag (not the control's window).
    bool PageVisible() const { return m_pageVisible; }

    BrowserEngine* Engine() const { return m_engine.get(); }
    // The page's view follows at once, also while hidden.
    void SetBounds(int left, int top, int width, int height) override;
    // The frame an event's frame argument stands for; null for any other
    // object.
    static const FrameRef* FrameOf(const DispatchPtr& frame);

    TEvent<TObject*, DispatchPtr, OleVariant&, OleVariant&, OleVariant&, OleVariant&, OleVariant&, bool&>
        OnBeforeNavigate2;
    TEvent<TObject*, DispatchPtr, OleVariant&> OnNavigateComplete2;
    TEvent<TObject*, DispatchPtr, OleVariant&> OnDocumentComplete;
    TNotifyEvent OnDownloadComplete;
    TEvent<TObject*, const QString&> OnTitleChange;
    // The page asks for full screen (on) or to leave it; set the flag to
    // accept.
    TEvent<TObject*, bool, bool&> OnFullScreenRequest;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class BrowserDispatch;
    void SetPageVisible(bool v);
    DispatchPtr frameObject(const FrameRef& frame) const;
    void EngineBeforeNavigate(const FrameRef& frame, const QString& url, const NavigationBody& body,
                              bool& cancel) override;
    void EngineNavigateComplete(const FrameRef& frame, const QString& url) override;
    void EngineDocumentComplete(const FrameRef& frame, const QString& url) override;
    void EngineDownloadComplete() override;
    void EngineTitleChange(const QString& title) override;
    bool EngineFullScreenRequested(bool on) override;
    template <class F> void raise(F&& f);

    std::unique_ptr<BrowserEngine> m_engine;
    bool m_pageVisible = true;
    std::shared_ptr<struct BrowserAlive> m_alive;
};

} // namespace kestrune::vcl
