#include "engine/CookieKeeper.h"

#include "framework/Application.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace kestrune::engine {

namespace {

QString identity(const QNetworkCookie& c) {
    return QString::fromUtf8(c.name()) + QLatin1Char('\n') + c.domain() + QLatin1Char('\n') + c.path();
}

bool ApplicationEnding() {
    return QCoreApplication::closingDown() || (vcl::Application && vcl::Application->Terminated());
}

// The cookie as the store takes it, and the address it is for; false when
// it names no host.
bool forStore(const QNetworkCookie& c, QNetworkCookie* out, QUrl* origin) {
    const bool hostOnly = !c.domain().startsWith(QLatin1Char('.'));
    const QString host = hostOnly ? c.domain() : c.domain().mid(1);
    *origin = QUrl(QLatin1String(c.isSecure() ? "https://" : "http://") + host + c.path());
    if (host.isEmpty() || !origin->isValid())
        return false;
    *out = c;
    // Set with a domain, a host-only cookie would come back as one for the
    // host's subdomains too.
    if (hostOnly)
        out->setDomain(QString());
    return true;
}

} // namespace

CookieKeeper* CookieKeeper::Of(QWebEngineProfile* profile) {
    if (!profile)
        return nullptr;
    if (auto* keeper = profile->findChild<CookieKeeper*>(QString(), Qt::FindDirectChildrenOnly))
        return keeper;
    return new CookieKeeper(profile);
}

CookieKeeper::CookieKeeper(QWebEngineProfile* profile) : QObject(profile), m_profile(profile) {
    m_clock.start();
    QWebEngineCookieStore* store = profile->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this,
            [this](const QNetworkCookie& c) { note(c, false); });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this,
            [this](const QNetworkCookie& c) { note(c, true); });
}

void CookieKeeper::note(const QNetworkCookie& cookie, bool removed) {
    const qint64 now = m_clock.elapsed();
    // An overwrite is reported as a removal, then an addition.
    for (qsizetype i = 0; i < m_changes.size(); ++i) {
        if (m_changes[i].cookie.hasSameIdentifier(cookie) || now - m_changes[i].at > RecentMs)
            m_changes.removeAt(i--);
    }
    m_changes.append({cookie, removed, now});
    if (!removed)
        m_awaited.remove(identity(cookie));
}

bool CookieKeeper::Restore(int timeoutMs) {
    QWebEngineCookieStore* store = m_profile->cookieStore();
    const qint64 since = m_clock.elapsed() - RecentMs;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    m_awaited.clear();
    // A copy: setting a cookie again is reported as a change.
    const QList<Change> changes = m_changes;
    for (const Change& change : changes) {
        const QNetworkCookie& c = change.cookie;
        QNetworkCookie again;
        QUrl origin;
        // A removal is not repeated: the store deletes by name for an
        // address, which would take a live cookie of that name on a wider
        // path too. An expired cookie would only be deleted, never reported.
        if (change.at < since || change.removed || (!c.isSessionCookie() && c.expirationDate() <= now) ||
            !forStore(c, &again, &origin))
            continue;
        m_awaited.insert(identity(c));
        store->setCookie(again, origin);
    }
    QElapsedTimer clock;
    clock.start();
    while (!m_awaited.isEmpty()) {
        if (ApplicationEnding() || clock.elapsed() > timeoutMs)
            return false;
        QEventLoop wait;
        QTimer::singleShot(5, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return true;
}

} // namespace kestrune::engine
