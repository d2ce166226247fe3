// The page of a real browser control and its rules: what may load, that no
// window opens inside the program, which of the page's requests are refused
// outright (permissions, bad certificates, file system access, protocol
// handlers), which its browser decides (full screen, pointer lock), the page
// script that reports to the engine, and the media script that keeps the page
// from being told the engine plays what it cannot (MediaScript.h).
#pragma once

#include <QString>
#include <QWebEnginePage>

class QWebEngineProfile;

namespace kestrune::engine {

class WebEngineBrowser;

class EnginePage : public QWebEnginePage {
    Q_OBJECT
public:
    // `token` prefixes the page script's reports; `owner` decides the
    // navigations and reads the reports until Detach.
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

} // namespace kestrune::engine
