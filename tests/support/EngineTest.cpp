#include "support/EngineTest.h"

#include <QFile>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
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
    QVariant result = QStringLiteral("<no answer>");
    bool done = false;
    page->runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    (void)WaitUntil([&] { return done; }, 10000);
    return result;
}

EngineTestHome::EngineTestHome() {
    const QByteArray home = QFile::encodeName(m_dir.path());
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

} // namespace kestrune::test
