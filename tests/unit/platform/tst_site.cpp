// Which site an address belongs to: its scheme and registrable domain, as
// browsers draw the line between one party's pages and another's. Addresses
// and loopback names get a site each; ports do not count.
#include <QTest>

#include "platform/Site.h"

using namespace kestrune::platform;

// Two table-driven tests, one per question: what part of a host names its site, and whether two
// addresses share one. Qt Test runs each _data slot first, then calls the slot of the same name
// once per row, which fetches its columns by name. Bare hosts go through RegistrableDomain; whole
// addresses go through SameSite as QUrl objects. The tables share no state, so a row can be added
// to one without touching the other.
class SiteTest : public QObject {
    Q_OBJECT
private slots:
    void registrableDomain_data() {
        // The column names and types must match the QFETCH lines in the test slot, or the fetch
        // fails at run time.
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("domain");
        QTest::newRow("a name") << "www.emberlane.example"
                                << "emberlane.example";
        QTest::newRow("deeper") << "a.b.pay.emberlane.example"
                                << "emberlane.example";
        QTest::newRow("the domain itself") << "emberlane.example"
                                           << "emberlane.example";
        // Keeping the last two labels would give co.uk here and put unrelated shops in one site;
        // the suffix plus one label gives shop.co.uk.
        QTest::newRow("two-label public suffix") << "www.shop.co.uk"
                                                 << "shop.co.uk";
        // With no label in front of the suffix, the host comes back whole.
        QTest::newRow("a public suffix itself") << "co.uk"
                                                << "co.uk";
        QTest::newRow("a hosting suffix: each user a site") << "game.player.github.io"
                                                            << "player.github.io";
        // Spellings of one host must give one result, so the expected value is in lower case and
        // has no root dot.
        QTest::newRow("capitals and a final dot") << "WWW.Emberlane.Example."
                                                  << "emberlane.example";
        // The result is in the ASCII form. The last escape ends at the dot; a hex digit straight
        // after it would be read as part of the escape.
        QTest::newRow("international name")
            << QString::fromUtf8("www.\xe6\xb8\xb8\xe6\x88\x8f.example") << "xn--unup4y.example";
        QTest::newRow("localhost") << "localhost"
                                   << "localhost";
        QTest::newRow("under localhost") << "ads.localhost"
                                         << "ads.localhost";
        // One label below localhost is kept, as below a public suffix: x.ads.localhost gives
        // ads.localhost.
        QTest::newRow("deeper under localhost") << "x.ads.localhost"
                                                << "ads.localhost";
        QTest::newRow("a single label") << "gameserver"
                                        << "gameserver";
        // Cut by labels like a name, this would become 0.1.
        QTest::newRow("IPv4 loopback") << "127.0.0.1"
                                       << "127.0.0.1";
        QTest::newRow("IPv4") << "192.168.1.20"
                              << "192.168.1.20";
        QTest::newRow("IPv6") << "::1"
                              << "::1";
        QTest::newRow("empty") << ""
                               << "";
    }
    void registrableDomain() {
        QFETCH(QString, host);
        QFETCH(QString, domain);
        QCOMPARE(RegistrableDomain(host), domain);
    }

    void sameSite_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        const QString login = QStringLiteral("http://www.emberlane.example/lander/ktrn");
        QTest::newRow("same origin") << login << "http://www.emberlane.example" << true;
        QTest::newRow("another subdomain") << login << "http://pay.emberlane.example/x" << true;
        QTest::newRow("another port") << login << "http://www.emberlane.example:8080/" << true;
        QTest::newRow("another scheme") << login << "https://www.emberlane.example/" << false;
        QTest::newRow("another domain") << login << "http://ads.elsewhere.example/" << false;
        QTest::newRow("a look-alike suffix") << login << "http://emberlane.example.evil.example/" << false;
        // The text ends in emberlane.example but not at a label boundary, so a plain ends-with
        // comparison would wrongly match.
        QTest::newRow("a domain ending alike") << login << "http://xemberlane.example/" << false;
        QTest::newRow("neighbours under a public suffix") << "http://one.co.uk/"
                                                          << "http://two.co.uk/" << false;
        QTest::newRow("two users of a hosting suffix") << "https://alice.github.io/"
                                                       << "https://bob.github.io/" << false;
        QTest::newRow("loopback, another port") << "http://127.0.0.1:8765/login"
                                                << "http://127.0.0.1:40000/" << true;
        QTest::newRow("loopback address and localhost") << "http://127.0.0.1/"
                                                        << "http://localhost/" << false;
        QTest::newRow("two loopback addresses") << "http://127.0.0.1/"
                                                << "http://127.0.0.2/" << false;
        // Both end in 0.1, so this row fails if addresses are cut like names.
        QTest::newRow("addresses sharing their last numbers") << "http://10.0.0.1/"
                                                              << "http://192.168.0.1/" << false;
        QTest::newRow("two names under localhost") << "http://login.localhost/"
                                                   << "http://ads.localhost/" << false;
        QTest::newRow("IPv6 loopback, another port") << "http://[::1]:80/"
                                                     << "http://[::1]:81/" << true;
        QTest::newRow("an opaque origin") << login << "null" << false;
        // Scheme and empty host are equal on both sides, so comparing those alone would answer
        // true.
        QTest::newRow("a file") << "file:///etc/passwd"
                                << "file:///etc/hosts" << false;
        QTest::newRow("nothing") << login << "" << false;
    }
    void sameSite() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(SameSite(QUrl(a), QUrl(b)), same);
        // Swapped arguments must give the same answer, so each row needs only one order.
        QCOMPARE(SameSite(QUrl(b), QUrl(a)), same);
    }
};

QTEST_APPLESS_MAIN(SiteTest)
#include "tst_site.moc"
