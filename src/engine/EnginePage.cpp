#include "engine/EnginePage.h"

#include <QLoggingCategory>
#include <QWebEngineCertificateError>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include "engine/EngineRules.h"
#include "engine/MediaScript.h"
#include "engine/PageScript.h"
#include "engine/WebEngineBrowser.h"

Q_LOGGING_CATEGORY(lcEnginePage, "kestrune.engine.page", QtWarningMsg)

namespace kestrune::engine {

EnginePage::EnginePage(QWebEngineProfile* profile, const QString& token, WebEngineBrowser* owner,
                       QObject* parent)
    : QWebEnginePage(profile, parent), m_owner(owner), m_token(token) {
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    // In the page's own collection: Qt WebEngine 6.4 does not give the
    // profile's scripts to a renderer started again after a crash, and
    // without this script no navigation would be seen (no hand-off).
    QWebEngineScript script;
    script.setName(QStringLiteral("kestrune-page"));
    script.setSourceCode(PageScriptSource(m_token));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    scripts().insert(script);
    // In the page's own world, where its audio library asks what plays.
    QWebEngineScript media;
    media.setName(QStringLiteral("kestrune-media"));
    media.setSourceCode(MediaScriptSource());
    media.setInjectionPoint(QWebEngineScript::DocumentCreation);
    media.setWorldId(QWebEngineScript::MainWorld);
    media.setRunsOnSubFrames(true);
    scripts().insert(media);

    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                // Pointer lock only where the program allows it, after a
                // person's click in the page; nothing else at all.
                const bool grant =
                    feature == QWebEnginePage::MouseLock && m_owner && m_owner->grantsPointerLock();
                setFeaturePermission(origin, feature,
                                     grant ? QWebEnginePage::PermissionGrantedByUser
                                           : QWebEnginePage::PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError& error) {
        QWebEngineCertificateError e = error;
        e.rejectCertificate();
    });
    connect(this, &QWebEnginePage::fullScreenRequested, this, [this](QWebEngineFullScreenRequest request) {
        if (m_owner && m_owner->fullScreenRequested(request.toggleOn()))
            request.accept();
        else
            request.reject();
    });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
}

bool EnginePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // The game-start scheme and every other scheme a view may not load are
    // refused whatever the handlers say.
    const bool go = m_owner && m_owner->navigationRequested(url, type, isMainFrame);
    return go && IsWebScheme(url.scheme());
}

void EnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int line,
                                          const QString& source) {
    if (message.startsWith(m_token)) {
        if (m_owner)
            m_owner->report(message.mid(m_token.size()));
        return;
    }
    // The page's own console output: off unless asked for.
    qCDebug(lcEnginePage).noquote() << source << line << message;
}

QWebEnginePage* EnginePage::createWindow(WebWindowType) {
    // No window opens inside the program; the browser's newWindowRequested
    // decides what may open in the player's own browser.
    return nullptr;
}

} // namespace kestrune::engine
