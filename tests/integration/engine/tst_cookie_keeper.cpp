// The cookie keeper on the real engine's cookie store: a cookie set again
// after a network restart must come back as the store had it, or the player
// gets a different cookie than the site set (a host-only one widened to the
// subdomains, a secure one readable over plain HTTP).
#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "engine/CookieKeeper.h"
#include "engine/WebEngine.h"
#include "support/EngineTest.h"

using namespace kestrune;

class CookieKeeperTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void settingAgainKeepsTheCookieAsReported_data();
    void settingAgainKeepsTheCookieAsReported();

private:
    std::unique_ptr<QWebEnginePage> m_page;
};

void CookieKeeperTest::initTestCase() {
    QVERIFY(engine::Profile());
    // The store answers once the profile's network stack runs.
    m_page = std::make_unique<QWebEnginePage>(engine::Profile());
    QSignalSpy loaded(m_page.get(), &QWebEnginePage::loadFinished);
    m_page->setUrl(QUrl(QStringLiteral("about:blank")));
    QVERIFY(loaded.wait(30000));
}

void CookieKeeperTest::settingAgainKeepsTheCookieAsReported_data() {
    QTest::addColumn<QByteArray>("setCookie");
    QTest::addColumn<QUrl>("origin");
    QTest::newRow("host-only") << QByteArray("hostonly=1; Max-Age=3600; Path=/")
                               << QUrl("http://keeper.test/");
    QTest::newRow("domain") << QByteArray("domain=2; Domain=keeper.test; Max-Age=3600; Path=/game")
                            << QUrl("http://www.keeper.test/game/");
    QTest::newRow("secure, http-only")
        << QByteArray("secure=3; Secure; HttpOnly; Max-Age=3600; Path=/") << QUrl("https://keeper.test/");
    QTest::newRow("session") << QByteArray("session=4; Path=/") << QUrl("http://keeper.test/");
}

void CookieKeeperTest::settingAgainKeepsTheCookieAsReported() {
    QFETCH(QByteArray, setCookie);
    QFETCH(QUrl, origin);
    const QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies(setCookie);
    QCOMPARE(parsed.size(), 1);
    const QByteArray name = parsed.first().name();

    QWebEngineCookieStore* store = engine::Profile()->cookieStore();
    QList<QNetworkCookie> reports;
    QObject row; // ends the connection with the row, however it ends
    connect(store, &QWebEngineCookieStore::cookieAdded, &row, [&](const QNetworkCookie& c) {
        if (c.name() == name)
            reports << c;
    });
    store->setCookie(parsed.first(), origin);
    QVERIFY(QTest::qWaitFor([&] { return reports.size() == 1; }, 30000));
    const QNetworkCookie first = reports.first();

    QVERIFY(engine::CookieKeeper::Of(engine::Profile())->Restore(30000));
    // Reported back once, as it was.
    QCOMPARE(reports.size(), 2);
    const QNetworkCookie again = reports.last();
    QCOMPARE(again.value(), first.value());
    QCOMPARE(again.domain(), first.domain());
    QCOMPARE(again.path(), first.path());
    QCOMPARE(again.isSecure(), first.isSecure());
    QCOMPARE(again.isHttpOnly(), first.isHttpOnly());
    QCOMPARE(again.isSessionCookie(), first.isSessionCookie());
    // The set-cookie form carries whole seconds.
    QVERIFY2(qAbs(again.expirationDate().secsTo(first.expirationDate())) <= 1,
             qPrintable(again.expirationDate().toString(Qt::ISODate) + QLatin1Char(' ') +
                        first.expirationDate().toString(Qt::ISODate)));
}

int main(int argc, char** argv) {
    test::EngineTestHome home;
    return test::RunEngineTest<CookieKeeperTest>(argc, argv);
}

#include "tst_cookie_keeper.moc"
