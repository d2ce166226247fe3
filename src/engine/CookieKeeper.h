// The cookies the profile's store reported lately, to set them again after
// the engine restarts its network stack.
//
// Clearing the HTTP cache makes the engine start its network stack afresh,
// and the new stack reads the cookies from the profile's cookie database.
// The engine writes changes to that database only half a minute after they
// happen, or when the old stack goes down, and the old stack may still be
// going down when the new one reads: a cookie set shortly before a cleaning
// (a fresh login) is then missing from the new stack, and the player is
// logged out. The keeper notes every change the store reports and sets the
// recently added cookies again once the stack is back. (A cookie deleted
// shortly before may come back the same way; deleting it again by name
// could take another cookie, so that is left.)
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QSet>
#include <functional>

class QWebEngineProfile;

namespace kestrune::engine {

class CookieKeeper : public QObject {
    Q_OBJECT
public:
    // Changes older than this are in the database (the engine writes them
    // after 30 s); twice that for a loaded machine.
    static constexpr qint64 RecentMs = 60000;

    // The keeper of `profile`, made (as its child) on first use; it sees
    // the changes from then on, so make it with the profile.
    static CookieKeeper* Of(QWebEngineProfile* profile);

    // Sets again the unexpired cookies added in the last RecentMs and waits
    // (handling events but no input) until the store has reported each of
    // them back, so a request begun afterwards carries them. False when it
    // did not within `timeoutMs` or the application is ending.
    bool Restore(int timeoutMs);

private:
    struct Change {
        QNetworkCookie cookie;
        bool removed = false;
        qint64 at = 0; // on m_clock
    };

    explicit CookieKeeper(QWebEngineProfile* profile);
    void note(const QNetworkCookie& cookie, bool removed);

    QWebEngineProfile* m_profile;
    QElapsedTimer m_clock;
    QList<Change> m_changes; // the last change of each name, domain and path
    QSet<QString> m_awaited; // identities of cookies set again, not yet reported
};

} // namespace kestrune::engine
