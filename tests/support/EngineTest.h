// Helpers shared by the tests that run the real browser engine.
#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include "engine/WebEngine.h"
#include "framework/Application.h"
#include "platform/UrlCache.h"
#include "support/TestApp.h"

class QWebEnginePage;

namespace kestrune::vcl {
class TWebBrowser;
}

namespace kestrune::test {

// Waits, with the event loop running all the while, until `done` holds or
// `ms` have passed. (QTest::qWaitFor sleeps between passes, which slows every
// step of the engine's own messaging.)
template <class F> bool WaitUntil(F done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

// The engine's page behind a browser control, or null.
QWebEnginePage* PageOf(vcl::TWebBrowser* browser);

// Runs a script in the page's own world and waits for its value; "<no page>"
// or "<no answer>" when there is none.
QVariant Evaluate(vcl::TWebBrowser* browser, const QString& script);

// A login page with one link, "go", to `action` (a game-start address).
QByteArray LinkLoginPage(const QByteArray& action);
// Loads `login` in a launcher's browser and follows its "go" link as a
// player would; false when the page did not load in time.
bool FollowLoginLink(vcl::TWebBrowser* launcherBrowser, const QString& login);

// A home of the test's own (HOME and the XDG folders), so the engine's
// profile, its cache and the desktop shortcut touch nothing of the user's.
// Chromium's sandbox cannot start as root; it stays on for everyone else.
class EngineTestHome {
public:
    EngineTestHome();
    bool IsValid() const { return m_dir.isValid(); }
    QString Path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Starts the real engine, runs the test object T and shuts the engine down
// in order (a URL cache over it first, then the views, then the profile).
template <class T> int RunEngineTest(int argc, char** argv) {
    engine::PrepareProcess();
    vcl::TApplication app(argc, argv);
    engine::Install();
    CaptureErrorBox();
    int rc = 0;
    {
        T t;
        rc = QTest::qExec(&t, argc, argv);
    }
    platform::UrlCache::SetCurrent(nullptr);
    engine::Shutdown();
    return rc;
}

} // namespace kestrune::test
