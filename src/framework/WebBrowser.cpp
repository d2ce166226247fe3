/*
 * Implements the browser control as a shell around a BrowserEngine, which a factory shared by the
 * whole program supplies. Calls made on the control go down to the engine; what the engine reports
 * comes back through the Engine... methods, which wrap it in variants and frame objects and raise
 * the control's events. Late-bound access goes through small dispatch objects that answer names by
 * asking the engine at the time of the call. They reach it through a weak token the control owns,
 * so the factory must be set before a control is created, and the token must go first when it is
 * destroyed.
 */
#include "framework/WebBrowser.h"

#include <QResizeEvent>

#include "framework/Application.h"
#include "framework/Layout.h"

namespace kestrune::vcl {

// The control holds the one lasting shared_ptr to this token and page objects hold weak ones.
// Locking it tells whether the control still exists but does not extend the control's life.
struct BrowserAlive {
    TWebBrowser* browser;
};

namespace {
// A local static is built on first use, so a factory can be set even while other files' globals
// are still being initialised.
BrowserEngineFactory& factory() {
    static BrowserEngineFactory f;
    return f;
}

bool is(const QString& a, const char* b) {
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// The page objects hold the control weakly: a page object kept past its
// control's life answers as an empty page.
class PageObject : public DispatchObject {
public:
    explicit PageObject(std::weak_ptr<BrowserAlive> alive) : m_alive(std::move(alive)) {}

protected:
    // The lock ends with this call, so callers use the pointer at once and ask again next time
    // rather than store it.
    BrowserEngine* engine() const {
        auto a = m_alive.lock();
        return a ? a->browser->Engine() : nullptr;
    }
    DocumentState doc() const {
        BrowserEngine* e = engine();
        return e ? e->Document() : DocumentState{};
    }
    std::weak_ptr<BrowserAlive> m_alive;
};

class StyleObject : public PageObject {
public:
    StyleObject(std::weak_ptr<BrowserAlive> alive, QString element)
        : PageObject(std::move(alive)), m_element(std::move(element)) {}
    QString TypeName() const override { return QStringLiteral("IHTMLStyle"); }
    // The engine gets the spelling from the table, not the caller's: BACKGROUNDCOLOR arrives as
    // backgroundColor. A known name is silently dropped once the control is gone, while an unknown
    // one raises either way.
    void Put(const QString& name, const QVariant& value) override {
        static const char* known[] = {"overflow", "border", "borderWidth", "backgroundColor", "scroll"};
        for (const char* k : known) {
            if (is(name, k)) {
                if (BrowserEngine* e = engine())
                    e->SetStyle(m_element, QString::fromLatin1(k), value.toString());
                return;
            }
        }
        RaiseUnknownName(name);
    }

private:
    QString m_element;
};

class ElementObject : public PageObject {
public:
    ElementObject(std::weak_ptr<BrowserAlive> alive, QString element)
        : PageObject(std::move(alive)), m_element(std::move(element)) {}
    QString TypeName() const override { return QStringLiteral("IHTMLElement"); }
    QVariant Get(const QString& name) override {
        if (is(name, "style")) {
            // Only the body is checked for a missing style, which gives an empty variant; any
            // other element gets a style object.
            const DocumentState d = doc();
            if (m_element == QLatin1String("body") && !d.hasBodyStyle)
                return QVariant();
            return VarFromDispatch(std::make_shared<StyleObject>(m_alive, m_element));
        }
        RaiseUnknownName(name);
    }

private:
    QString m_element;
};

class WindowObject : public PageObject {
public:
    using PageObject::PageObject;
    QString TypeName() const override { return QStringLiteral("IHTMLWindow2"); }
    // Only the first argument is run, as the script text; further ones are ignored. The result is
    // an empty variant, so a script cannot hand a value back this way.
    QVariant Invoke(const QString& name, const QVariantList& args) override {
        if (!is(name, "execScript"))
            RaiseUnknownName(name);
        if (BrowserEngine* e = engine(); e && !args.isEmpty())
            e->ExecScript(args.first().toString());
        return QVariant();
    }
};

class DocumentObject : public PageObject {
public:
    using PageObject::PageObject;
    // The answer follows the page shown now: an object kept across a navigation can change from
    // one type name to the other.
    QString TypeName() const override {
        return doc().html ? QStringLiteral("IHTMLDocument2") : QStringLiteral("IDocument");
    }
    QVariant Get(const QString& name) override {
        // One snapshot serves the whole lookup, so the tests and the value returned agree. A
        // document that is not HTML has no names here, and each one raises.
        const DocumentState d = doc();
        if (d.html) {
            if (is(name, "compatMode")) {
                // A missing compatMode raises as an unknown name, whereas a missing body or
                // documentElement gives an empty variant.
                if (!d.hasCompatMode)
                    RaiseUnknownName(name);
                return d.compatMode;
            }
            if (is(name, "documentElement"))
                return d.hasDocumentElement ? VarFromDispatch(std::make_shared<ElementObject>(
                                                  m_alive, QStringLiteral("documentElement")))
                                            : QVariant();
            if (is(name, "body"))
                return d.hasBody
                           ? VarFromDispatch(std::make_shared<ElementObject>(m_alive, QStringLiteral("body")))
                           : QVariant();
            if (is(name, "title"))
                return d.title;
            if (is(name, "parentWindow"))
                return VarFromDispatch(std::make_shared<WindowObject>(m_alive));
        }
        RaiseUnknownName(name);
    }
};

// Takes keys for the page's own accelerators: TranslateAccelerator(msg)
// answers true when the engine acted on the key.
class InPlaceObject : public PageObject {
public:
    using PageObject::PageObject;
    QString TypeName() const override { return QStringLiteral("IOleInPlaceActiveObject"); }
    QVariant Invoke(const QString& name, const QVariantList& args) override {
        if (!is(name, "TranslateAccelerator") || args.isEmpty())
            RaiseUnknownName(name);
        BrowserEngine* e = engine();
        // The message travels as a void pointer to the caller's MSG and is read only during this
        // call. A variant holding something else yields null, and the answer is then false.
        const auto* msg = static_cast<const MSG*>(args.first().value<void*>());
        return e && msg ? e->TranslateAccelerator(*msg) : false;
    }
};

class FrameObject : public DispatchObject {
public:
    // The frame is held by value with no link to the control's token, so FrameOf can still read it
    // from an object kept after the event.
    explicit FrameObject(FrameRef f) : frame(std::move(f)) {}
    QString TypeName() const override { return QStringLiteral("IWebBrowser2"); }
    FrameRef frame;
};
} // namespace

// The control's own automation object.
class BrowserDispatch : public PageObject {
public:
    using PageObject::PageObject;
    QString TypeName() const override { return QStringLiteral("IWebBrowser2"); }
    QVariant Get(const QString& name) override {
        // Unlike the page objects above, this one raises even for known names once the control is
        // gone.
        auto a = m_alive.lock();
        if (!a)
            RaiseUnknownName(name);
        TWebBrowser* b = a->browser;
        if (is(name, "document"))
            return VarFromDispatch(b->Document());
        if (is(name, "Busy"))
            return b->Busy();
        if (is(name, "LocationURL"))
            return b->LocationURL();
        if (is(name, "Visible"))
            return b->PageVisible();
        if (is(name, "Application"))
            return VarFromDispatch(b->Application());
        RaiseUnknownName(name);
    }
    // SetPageVisible is private, and the control's friend declaration names a BrowserDispatch in
    // kestrune::vcl; inside the unnamed namespace this class would be a different one without that
    // access.
    void Put(const QString& name, const QVariant& value) override {
        auto a = m_alive.lock();
        if (a && is(name, "Visible")) {
            a->browser->SetPageVisible(value.toBool());
            return;
        }
        RaiseUnknownName(name);
    }
};

TWebBrowser::TWebBrowser(QWidget* parent) : TWinControl(parent) {
    // The token exists before the factory receives this control, so a dispatch object made from
    // then on has something to lock.
    m_alive = std::make_shared<BrowserAlive>(BrowserAlive{this});
    if (!factory())
        throw Exception(QStringLiteral("The browser control cannot be created: no browser engine"));
    m_engine = factory()(this);
    if (!m_engine)
        throw Exception(QStringLiteral("The browser control cannot be created"));
    m_engine->SetClient(this);
    if (QWidget* v = m_engine->View()) {
        v->setParent(this);
        v->setGeometry(rect());
        v->show();
        // Focus given to the control goes to the page.
        setFocusProxy(v);
    }
}

// The order matters. Dropping the token makes kept page objects answer as empty, and clearing the
// client stops the engine from raising events on a control that is going away. Only then is the
// engine destroyed.
TWebBrowser::~TWebBrowser() {
    m_alive.reset();
    if (m_engine)
        m_engine->SetClient(nullptr);
    m_engine.reset();
}

// Controls that already exist keep their engine. Setting an empty factory makes later
// constructions throw.
void TWebBrowser::SetEngineFactory(BrowserEngineFactory f) {
    factory() = std::move(f);
}
bool TWebBrowser::HasEngineFactory() {
    return static_cast<bool>(factory());
}

void TWebBrowser::resizeEvent(QResizeEvent* e) {
    TWinControl::resizeEvent(e);
    // The engine is still null while the factory runs and null again once the destructor resets
    // it; an engine may also have no view. The view is a child, so it takes rect(), whose corner
    // is 0,0, not the control's position on the form.
    if (QWidget* v = m_engine ? m_engine->View() : nullptr)
        v->setGeometry(rect());
}

void TWebBrowser::SetBounds(int left, int top, int width, int height) {
    TWinControl::SetBounds(left, top, width, height);
    // A hidden control has no resize event until it is shown; the page's
    // view must have its size before a page loads in it.
    if (QWidget* v = m_engine ? m_engine->View() : nullptr)
        v->setGeometry(rect());
}

void TWebBrowser::Navigate(const QString& url) {
    m_engine->Navigate(url, {}, {});
}

void TWebBrowser::Navigate(const QString& url, OleVariant& Flags, OleVariant& TargetFrameName,
                           OleVariant& PostData, OleVariant& Headers) {
    // The flags of a before-navigate event are always 0, and a target names
    // a frame of the page that asked, not of this browser: both stay unused.
    Q_UNUSED(Flags);
    Q_UNUSED(TargetFrameName);
    // A byte array is sent unchanged and a string as UTF-8, so one accented letter can become two
    // bytes. Any other type, the empty variant included, leaves the body empty.
    QByteArray post;
    if (PostData.metaType().id() == QMetaType::QByteArray)
        post = PostData.toByteArray();
    else if (PostData.metaType().id() == QMetaType::QString)
        post = PostData.toString().toUtf8();
    m_engine->Navigate(url, post, Headers.toString());
}

void TWebBrowser::Stop() {
    m_engine->Stop();
}
void TWebBrowser::ExpectWindow(const QString& address) {
    m_engine->ExpectWindow(address);
}
bool TWebBrowser::Busy() const {
    return m_engine->Busy();
}
QString TWebBrowser::LocationURL() const {
    return m_engine->LocationURL();
}

// Each call makes a new object, so comparing two pointers does not tell whether the page changed.
// The object describes whatever document is current when it is asked, not the one present here.
DispatchPtr TWebBrowser::Document() const {
    if (!m_engine->Document().present)
        return nullptr;
    return std::make_shared<DocumentObject>(m_alive);
}

// This needs no document and is never null. The object looks up the engine on each key, so the
// message filter can keep one across navigations.
DispatchPtr TWebBrowser::Application() const {
    return std::make_shared<InPlaceObject>(m_alive);
}

QVariant TWebBrowser::OleObject() const {
    return VarFromDispatch(std::make_shared<BrowserDispatch>(m_alive));
}

void TWebBrowser::SetPageVisible(bool v) {
    m_pageVisible = v;
    m_engine->SetPageVisible(v);
}

// The result points into the frame object and is valid only while something still holds that
// object. A null argument gives null.
const FrameRef* TWebBrowser::FrameOf(const DispatchPtr& frame) {
    const auto* object = dynamic_cast<const FrameObject*>(frame.get());
    return object ? &object->frame : nullptr;
}

DispatchPtr TWebBrowser::frameObject(const FrameRef& frame) const {
    return std::make_shared<FrameObject>(frame);
}

template <class F> void TWebBrowser::raise(F&& f) {
    // An error in a handler is shown, and the event returns normally to the
    // engine, whatever raised it.
    Guarded(std::forward<F>(f));
}

// The handler writes straight into the engine's cancel flag, so a value set before an error is
// kept. The other arguments are local copies, and changing them does not redirect the navigation.
void TWebBrowser::EngineBeforeNavigate(const FrameRef& frame, const QString& url, const NavigationBody& body,
                                       bool& cancel) {
    raise([&] {
        // A form's body travels as bytes, as the handlers hand it on to
        // Navigate; a navigation without one has an empty PostData.
        OleVariant URL = url, Flags = 0, Target = QString(), Headers = body.headers;
        // A body of a=1 becomes a byte array, which Navigate passes on unchanged; an empty body
        // becomes an empty variant, which Navigate turns back into no body.
        OleVariant Post = body.postData.isEmpty() ? QVariant() : QVariant(body.postData);
        OnBeforeNavigate2(this, frameObject(frame), URL, Flags, Target, Post, Headers, cancel);
    });
}

void TWebBrowser::EngineNavigateComplete(const FrameRef& frame, const QString& url) {
    raise([&] {
        // The event takes a reference the handler may write to, so it gets a local copy; the
        // engine does not see changes.
        OleVariant URL = url;
        OnNavigateComplete2(this, frameObject(frame), URL);
    });
}

void TWebBrowser::EngineDocumentComplete(const FrameRef& frame, const QString& url) {
    raise([&] {
        OleVariant URL = url;
        OnDocumentComplete(this, frameObject(frame), URL);
    });
}

void TWebBrowser::EngineDownloadComplete() {
    raise([&] { OnDownloadComplete(this); });
}

void TWebBrowser::EngineTitleChange(const QString& title) {
    raise([&] { OnTitleChange(this, title); });
}

bool TWebBrowser::EngineFullScreenRequested(bool on) {
    // Refusal is the default: with no handler, or one that raises before setting the flag, the
    // request is turned down.
    bool accept = false;
    raise([&] { OnFullScreenRequest(this, on, accept); });
    return accept;
}

void RegisterWebBrowserClass() {
    // The static makes registration happen on the first call only; repeated calls do nothing.
    static const RegisterClass<TWebBrowser> reg{
        KESTRUNE_EVENT(TWebBrowser, OnBeforeNavigate2),  KESTRUNE_EVENT(TWebBrowser, OnNavigateComplete2),
        KESTRUNE_EVENT(TWebBrowser, OnDocumentComplete), KESTRUNE_EVENT(TWebBrowser, OnDownloadComplete),
        KESTRUNE_EVENT(TWebBrowser, OnTitleChange),      KESTRUNE_EVENT(TWebBrowser, OnFullScreenRequest)};
}

} // namespace kestrune::vcl
