/*
 * Runs scripts in the page behind a browser control and points the process at a temporary home.
 * Evaluate finds the page through PageOf, then waits with the event loop running so that the
 * engine's answer can arrive. LinkLoginPage writes the element id "go" that FollowLoginLink
 * clicks.
 */
#include "support/EngineTest.h"

#include <QFile>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <memory>
#include <unistd.h>

#include "framework/WebBrowser.h"

namespace kestrune::test {

QWebEnginePage* PageOf(vcl::TWebBrowser* browser) {
    auto* view = browser ? browser->findChild<QWebEngineView*>() : nullptr;
    return view ? view->page() : nullptr;
}

QVariant Evaluate(vcl::TWebBrowser* browser, const QString& script) {
    QWebEnginePage* page = PageOf(browser);
    if (!page)
        return QStringLiteral("<no page>");
    // The answer may come after the wait has given up (or never, when the
    // page goes): the callback owns what it writes into.
    struct Answer {
        QVariant value = QStringLiteral("<no answer>");
        bool done = false;
    };
    const auto answer = std::make_shared<Answer>();
    page->runJavaScript(script, QWebEngineScript::MainWorld, [answer](const QVariant& v) {
        answer->value = v;
        answer->done = true;
    });
    (void)WaitUntil([&] { return answer->done; }, 20000);
    return answer->value;
}

QByteArray LinkLoginPage(const QByteArray& action) {
    return "<!DOCTYPE html><html><head><title>Login</title></head><body><a id='go' href='" + action +
           "'>Enter</a></body></html>";
}

bool FollowLoginLink(vcl::TWebBrowser* launcherBrowser, const QString& login) {
    launcherBrowser->Navigate(login);
    // Both are needed: the address may already match while the page still loads, and a control
    // that is not busy may still show the page before.
    if (!WaitUntil([&] { return launcherBrowser->LocationURL() == login && !launcherBrowser->Busy(); },
                   60000))
        return false;
    // True means only that the click was sent; waiting for what it opens is left to the caller.
    launcherBrowser->Engine()->ExecScript(QStringLiteral("document.getElementById('go').click();"));
    return true;
}

EngineTestHome::EngineTestHome() {
    // The variables hold for the whole process but the folder goes with m_dir, so this object must
    // outlive whatever uses the home.
    const QByteArray home = QFile::encodeName(m_dir.path());
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

} // namespace kestrune::test
