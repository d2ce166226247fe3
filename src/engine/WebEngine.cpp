#include "engine/WebEngine.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QList>
#include <QLoggingCategory>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlScheme>

#include <cstdio>
#include <memory>
#include <optional>

#include "engine/CookieKeeper.h"
#include "engine/EngineRules.h"
#include "engine/ProfileLock.h"
#include "engine/RendererBudget.h"
#include "engine/WebEngineBrowser.h"
#include "framework/WebBrowser.h"

namespace kestrune::engine {

namespace {

const char* const profileName = "kestrune";

struct Engines {
    QWebEngineProfile* profile = nullptr;
    QString token;
    std::function<void(const QUrl&)> opener;
    std::function<void(const QUrl&)> droppedWindows;
    std::unique_ptr<ProfileLock> lock; // this copy's hold on its profile folders
    QList<QPointer<WebEngineBrowser>> browsers;
    RendererBudget renderers; // shared by the browsers until each is released
    bool postRoutine = false;
};

Engines& engines() {
    static Engines e;
    return e;
}

// A fresh token each run: the page script prefixes its reports with it, and
// the page cannot read it from the isolated world.
QString newToken() {
    QString token;
    for (int i = 0; i < 4; ++i)
        token +=
            QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, QLatin1Char('0'));
    return token + QLatin1Char(':');
}

QString defaultPath(QStandardPaths::StandardLocation location) {
    return QStandardPaths::writableLocation(location) + QLatin1String("/QtWebEngine/") +
           QLatin1String(profileName);
}

// Where the only OpenGL is a rasteriser on the CPU (a desktop without a GPU,
// Xvfb), compositing the views through it takes several cores and still
// drops frames; Qt Quick's software renderer shows the same pages at full
// frame rate for a quarter of that. WebGL still needs the engine's GPU
// process, which then runs on the rasteriser for WebGL alone (see
// WebGlOnSoftwareRasteriserFlags). A player's own choice stands. True when
// the software renderer was chosen here.
bool ChooseSceneGraph() {
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QMLSCENE_DEVICE"))
        return false;
    QOpenGLContext* context = QOpenGLContext::globalShareContext();
    if (!context || !context->isValid())
        return false; // no OpenGL at all: the engine renders in software already
    QOffscreenSurface surface;
    surface.setFormat(context->format());
    surface.create();
    if (!surface.isValid() || !context->makeCurrent(&surface))
        return false;
    const auto* renderer = reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER));
    const bool software = renderer && IsSoftwareGlRenderer(QByteArray(renderer));
    context->doneCurrent();
    if (software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return software;
}

const char* const engineSwitchesVariable = "QTWEBENGINE_CHROMIUM_FLAGS";

// The engine reads its switches from the environment once, as the first
// profile starts it; processes the client starts later get the player's own.
// Other threads (fonts, images) run meanwhile and read the environment too:
// the variable already exists (PrepareProcess), so setting it only replaces
// its value and never moves the environment under them.
class EngineSwitches {
public:
    explicit EngineSwitches(const QByteArray& flags) : m_player(qgetenv(engineSwitchesVariable)) {
        qputenv(engineSwitchesVariable, flags);
    }
    ~EngineSwitches() { qputenv(engineSwitchesVariable, m_player); }
    EngineSwitches(const EngineSwitches&) = delete;
    EngineSwitches& operator=(const EngineSwitches&) = delete;

private:
    QByteArray m_player;
};

// Set while the environment holds the platform this process chose for itself.
bool platformChosenHere = false;

// Qt reads QT_QPA_PLATFORM only while the application object creates its
// platform integration; Qt runs this right after that, still inside the
// constructor and before any thread or child process of ours starts. Whatever
// the client starts later (the default browser through xdg-open, gio, the
// engine's helpers) gets the environment the player gave it, not our choice.
void ForgetPlatformChoice() {
    if (!platformChosenHere)
        return;
    platformChosenHere = false;
    qunsetenv("QT_QPA_PLATFORM");
}

// Qt WebEngine describes its GL set-up on every start; a player sees that only
// after enabling the category (QT_LOGGING_RULES overrides these rules).
void QuietEngineStartLog() {
    QLoggingCategory::setFilterRules(
        QStringLiteral("qt.webenginecontext.debug=false\nqt.webenginecontext.info=false"));
}

// The profile this copy owns: the first one no other running copy holds.
// Without a usable home or data folder the engine keeps nothing on disk, and
// the player is told so once.
QWebEngineProfile* CreateOwnProfile(std::unique_ptr<ProfileLock>* lock) {
    QString problem = HomeFolderProblem("XDG_DATA_HOME");
    ProfileClaim claim;
    if (problem.isEmpty()) {
        claim = ClaimProfile(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                             QString::fromLatin1(profileName));
        problem = claim.problem;
    }
    if (claim.name.isEmpty()) {
        std::fprintf(stderr, "kestrune: cookies and logins will not be kept after this run (%s)\n",
                     qPrintable(problem));
        return new QWebEngineProfile();
    }
    auto* profile = new QWebEngineProfile(claim.name);
    // A cache folder that cannot come from the home folder stays in memory.
    profile->setHttpCacheType(HomeFolderProblem("XDG_CACHE_HOME").isEmpty()
                                  ? QWebEngineProfile::DiskHttpCache
                                  : QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    *lock = std::move(claim.lock);
    return profile;
}

} // namespace

void PrepareProcess() {
    static bool done = false;
    if (done)
        return;
    done = true;
    // The game-start address must reach the page's navigate event as written;
    // a host syntax would mangle it, and local-scheme flags would block it.
    QWebEngineUrlScheme scheme(QByteArrayLiteral("client"));
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags({});
    QWebEngineUrlScheme::registerScheme(scheme);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Made now, while this is the only thread: the engine's switches are set
    // in it later, with other threads running (see EngineSwitches). Empty
    // means none, as unset does.
    if (!qEnvironmentVariableIsSet(engineSwitchesVariable))
        qputenv(engineSwitchesVariable, QByteArray());
    // Window placement is part of the program's behaviour, and Wayland does
    // not let a client place its windows.
    const QByteArray platform =
        PlatformOverride(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE"),
                         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
    if (!platform.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", platform);
        platformChosenHere = true;
        qAddPreRoutine(&ForgetPlatformChoice);
    }
}

void Install() {
    Engines& e = engines();
    if (!e.profile) {
        // Before the profile starts the engine, which reads the choice.
        std::optional<EngineSwitches> switches;
        if (ChooseSceneGraph())
            switches.emplace(WebGlOnSoftwareRasteriserFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
        QuietEngineStartLog();
        e.token = newToken();
        auto* profile = CreateOwnProfile(&e.lock);
        switches.reset();
        profile->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        // The page script goes into each page's own collection (see
        // EnginePage), not the profile's.

        // Pages never save anything on the player's disk: a download the
        // player asked for opens in the player's own browser instead.
        QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                         [](QWebEngineDownloadRequest* request) {
                             request->cancel();
                             if (request->isSavePageDownload())
                                 return;
                             for (WebEngineBrowser* b : std::as_const(engines().browsers)) {
                                 if (b && b->Page() && b->Page() == request->page()) {
                                     b->DownloadRequested(request->url());
                                     return;
                                 }
                             }
                         });
        // From the start, so it sees every cookie the pages set.
        CookieKeeper::Of(profile);
        e.profile = profile;
        if (!e.postRoutine && QCoreApplication::instance()) {
            // Runs before the engine's own clean-up, which was registered
            // when the profile above started it.
            qAddPostRoutine(&Shutdown);
            e.postRoutine = true;
        }
    }
    vcl::TWebBrowser::SetEngineFactory([](QWidget* host) -> std::unique_ptr<vcl::BrowserEngine> {
        Engines& e = engines();
        if (!e.profile)
            return nullptr;
        auto browser = std::make_unique<WebEngineBrowser>(e.profile, e.token, e.renderers, host);
        e.browsers.removeAll(nullptr);
        e.browsers.append(browser.get());
        return browser;
    });
}

void Shutdown() {
    Engines& e = engines();
    if (!e.profile)
        return;
    // Views go before the profile they use.
    const QList<QPointer<WebEngineBrowser>> browsers = e.browsers;
    e.browsers.clear();
    for (const QPointer<WebEngineBrowser>& b : browsers) {
        if (b)
            b->Release();
    }
    delete e.profile;
    e.profile = nullptr;
    // Only once the engine has let go of the profile's files.
    e.lock.reset();
}

QString CachePath() {
    const Engines& e = engines();
    return e.profile ? e.profile->cachePath() : defaultPath(QStandardPaths::CacheLocation);
}

QString StoragePath() {
    const Engines& e = engines();
    return e.profile ? e.profile->persistentStoragePath() : defaultPath(QStandardPaths::AppDataLocation);
}

QWebEngineProfile* Profile() {
    return engines().profile;
}

void SetExternalOpenerForTesting(std::function<void(const QUrl&)> opener) {
    engines().opener = std::move(opener);
}

void SetDroppedWindowObserverForTesting(std::function<void(const QUrl&)> observer) {
    engines().droppedWindows = std::move(observer);
}

void NoteDroppedWindow(const QUrl& url) {
    const Engines& e = engines();
    if (e.droppedWindows)
        e.droppedWindows(url);
}

QString OwnProfileName() {
    const Engines& e = engines();
    return e.profile ? e.profile->storageName() : QString();
}

void OpenExternally(const QUrl& url) {
    const Engines& e = engines();
    if (e.opener)
        e.opener(url);
    else
        QDesktopServices::openUrl(url);
}

} // namespace kestrune::engine
