// The anchor of the client's figures: a bare Qt WebEngine program, written
// the way the engine's documentation shows, with nothing of the client in it:
// one persistent profile, one view (two for the hand-off), the pages.
//
//   kestrune_bench_bare --login URL --game URL --mode handoff|handoff-hidden|memory
//
// It shows the login page in one view. When the page asks for the game-start
// address, the game page loads: in "handoff" mode into a second view that was
// opened (on about:blank) once the login page had loaded; in "handoff-hidden"
// mode into a second view made at start and kept hidden until the game page
// has loaded; in "memory" mode in the same view. The views are sized like the client's. SIGTERM ends it
// through its event loop.
#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>
#include <QSocketNotifier>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <csignal>
#include <functional>
#include <sys/socket.h>
#include <unistd.h>

#include "PhaseStamps.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// The game-start address is no web address; the page's request for it is
// the signal, and the page stays where it is.
class LoginPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    std::function<void()> onGameStart;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        const QString scheme = url.scheme();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
            scheme == QLatin1String("about"))
            return true;
        if (isMainFrame && onGameStart) {
            kestrune::bench::Stamp("game-start");
            onGameStart();
        }
        return false;
    }
};

// Chromium drops a navigation to a scheme nothing handles before the page is
// asked about it; with a handler installed the page is asked (and refuses).
class GameStartHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
};

} // namespace

int main(int argc, char** argv) {
    kestrune::bench::Stamp("main");
    kestrune::bench::InstallLoadedStamp();
    // The page navigates to "client://loadgame|..."; without a path syntax
    // for the scheme the page could not even form that address.
    QWebEngineUrlScheme scheme(QByteArrayLiteral("client"));
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(scheme);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    kestrune::bench::Stamp("application");

    QCommandLineParser parser;
    const QCommandLineOption login(QStringLiteral("login"), QStringLiteral("Login page."),
                                   QStringLiteral("URL"));
    const QCommandLineOption game(QStringLiteral("game"), QStringLiteral("Game page."),
                                  QStringLiteral("URL"));
    const QCommandLineOption mode(QStringLiteral("mode"), QStringLiteral("handoff or memory."),
                                  QStringLiteral("MODE"), QStringLiteral("memory"));
    parser.addOptions({login, game, mode});
    parser.process(app);
    const QUrl gameUrl(parser.value(game));
    const bool secondView = parser.value(mode) == QLatin1String("handoff");

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        std::signal(SIGTERM, onSignal);
    }

    // The client's sizes: the launcher's browser, and the game browser at
    // four fifths of the work area, the game window no smaller than its
    // 800 x 600 minimum (which a small screen, the offscreen one among
    // them, reaches), below a 30-pixel title bar.
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize gameWindow =
        QSize(int(work.width() * 0.8f), int(work.height() * 0.8f)).expandedTo(QSize(800, 600));
    const QSize gameSize(gameWindow.width() - 4 + 6, gameWindow.height() - 4 - 30 + 6);

    // A persistent profile with a disk cache and stored cookies, as any
    // program that keeps a player signed in needs.
    GameStartHandler handler;
    QWebEngineProfile profile(QStringLiteral("bench"));
    profile.setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile.setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    profile.installUrlSchemeHandler("client", &handler);
    kestrune::bench::Stamp("engine");

    QWebEngineView view;
    auto* page = new LoginPage(&profile, &view);
    view.setPage(page);
    view.resize(681, 366);
    view.show();

    QWebEngineView* gameView = nullptr;
    if (parser.value(mode) == QLatin1String("handoff-hidden")) {
        // The second view made at start, hidden on about:blank, and shown
        // once the game page has loaded, as the client's game window does.
        gameView = new QWebEngineView;
        gameView->setPage(new QWebEnginePage(&profile, gameView));
        gameView->resize(gameSize);
        gameView->load(QUrl(QStringLiteral("about:blank")));
        QObject::connect(gameView->page(), &QWebEnginePage::loadFinished, gameView, [&](bool) {
            if (gameView->url().scheme().startsWith(QLatin1String("http")))
                gameView->show();
        });
        page->onGameStart = [&] { gameView->load(gameUrl); };
    } else if (secondView) {
        QObject::connect(page, &QWebEnginePage::loadFinished, &app, [&](bool) {
            if (gameView)
                return;
            gameView = new QWebEngineView;
            gameView->setPage(new QWebEnginePage(&profile, gameView));
            gameView->resize(gameSize);
            gameView->show();
            gameView->load(QUrl(QStringLiteral("about:blank")));
        });
        page->onGameStart = [&] {
            if (gameView)
                gameView->load(gameUrl);
        };
    } else {
        page->onGameStart = [&] {
            QMetaObject::invokeMethod(
                &view,
                [&] {
                    view.resize(gameSize);
                    view.load(gameUrl);
                },
                Qt::QueuedConnection);
        };
    }
    view.load(QUrl(parser.value(login)));
    kestrune::bench::Stamp("forms");
    const int rc = app.exec();
    delete gameView;
    return rc;
}
