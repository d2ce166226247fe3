// The game-start rule of each channel and the game address cut from the
// navigated address.

#include "channel/GameStart.h"

#include <QTest>

#include <climits>

using namespace kestrune;

class GameStartTest : public QObject {
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
};

void GameStartTest::rule_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<QByteArray>("address");
    // Kept apart from the game address because a match may leave an empty one, as the rows with
    // the marker alone show.
    QTest::addColumn<bool>("matched");
    QTest::addColumn<QByteArray>("gameAddress");

    // Channel 1: "ktrn" anywhere, handed over whole.
    QTest::newRow("1: code in query") << 1 << QByteArray("http://g.example/play?code=ktrn&x=1") << true
                                      << QByteArray("http://g.example/play?code=ktrn&x=1");
    QTest::newRow("1: code in path") << 1 << QByteArray("http://g.example/ktrn/start.html") << true
                                     << QByteArray("http://g.example/ktrn/start.html");
    QTest::newRow("1: code in host") << 1 << QByteArray("http://ktrn.g.example/") << true
                                     << QByteArray("http://ktrn.g.example/");
    QTest::newRow("1: code alone") << 1 << QByteArray("ktrn") << true << QByteArray("ktrn");
    QTest::newRow("1: capital code") << 1 << QByteArray("http://g.example/?product=KTRN") << false
                                     << QByteArray();
    QTest::newRow("1: code split") << 1 << QByteArray("http://g.example/ktr/n") << false << QByteArray();
    // For channel 1 the marker counts for nothing without the code.
    QTest::newRow("1: marker only") << 1 << QByteArray("client://loadgame|http://g.example/") << false
                                    << QByteArray();
    QTest::newRow("1: marker and code, whole")
        << 1 << QByteArray("client://loadgame|http://g.example/ktrn") << true
        << QByteArray("client://loadgame|http://g.example/ktrn");
    QTest::newRow("1: empty") << 1 << QByteArray() << false << QByteArray();
    // The length is passed because a QByteArray built from the bare literal would stop at the NUL
    // and lose the code behind it.
    QTest::newRow("1: code after NUL") << 1 << QByteArray("a\0ktrn", 6) << true << QByteArray("a\0ktrn", 6);

    // Every other value: the marker anywhere, cut at the 19th byte.
    QTest::newRow("5: game address after the bar")
        << 5 << QByteArray("client://loadgame|http://127.0.0.1:8765/g.html?a=1|b") << true
        << QByteArray("http://127.0.0.1:8765/g.html?a=1|b");
    // The first letter is not part of the search text, so either case matches.
    QTest::newRow("5: capital C") << 5 << QByteArray("Client://loadgame|x") << true << QByteArray("x");
    QTest::newRow("5: one byte early") << 5 << QByteArray("xclient://loadgame|y") << true << QByteArray("|y");
    QTest::newRow("5: marker in a query")
        << 5 << QByteArray("http://login.example/go?to=client://loadgame|http://g.example/") << true
        << QByteArray("le/go?to=client://loadgame|http://g.example/");
    // The marker is one byte shorter than the cut, so the cut has to stop at the end of the data
    // and give an empty address.
    QTest::newRow("5: marker alone, 17 bytes")
        << 5 << QByteArray("lient://loadgame|") << true << QByteArray();
    QTest::newRow("5: prefix alone, 18 bytes")
        << 5 << QByteArray("client://loadgame|") << true << QByteArray();
    QTest::newRow("5: one byte after the prefix")
        << 5 << QByteArray("client://loadgame|z") << true << QByteArray("z");
    QTest::newRow("5: no bar") << 5 << QByteArray("client://loadgame") << false << QByteArray();
    QTest::newRow("5: capital marker") << 5 << QByteArray("CLIENT://LOADGAME|x") << false << QByteArray();
    QTest::newRow("5: channel 1 code") << 5 << QByteArray("http://g.example/ktrn") << false << QByteArray();
    QTest::newRow("5: login page") << 5 << QByteArray("http://www.emberlane.example/lander/ktrn") << false
                                   << QByteArray();
    QTest::newRow("5: empty") << 5 << QByteArray() << false << QByteArray();
    QTest::newRow("5: NUL in game address")
        << 5 << QByteArray("client://loadgame|a\0b", 21) << true << QByteArray("a\0b", 3);
    QTest::newRow("5: NULs before marker")
        << 5 << QByteArray("\0\0client://loadgame|z", 21) << true << QByteArray("e|z");
    QTest::newRow("5: marker split by NUL")
        << 5 << QByteArray("client://load\0game|z", 20) << false << QByteArray();
    // The address is handled as bytes, so values above 0x7F come through unchanged.
    QTest::newRow("5: narrow non-ASCII bytes kept")
        << 5 << QByteArray("client://loadgame|http://g.example/\xd6\xd0\xce\xc4") << true
        << QByteArray("http://g.example/\xd6\xd0\xce\xc4");

    const QByteArray gameStart("client://loadgame|http://g.example/");
    // Channel numbers without a table entry, down to the limits of int, follow the marker rule as
    // well.
    for (int channel : {0, 2, 16, 17, -1, INT_MIN, INT_MAX}) {
        QTest::addRow("%d: marker rule", channel)
            << channel << gameStart << true << QByteArray("http://g.example/");
        QTest::addRow("%d: code is no game start", channel)
            << channel << QByteArray("http://g.example/ktrn") << false << QByteArray();
    }

    // Two megabytes either side of the rule.
    const QByteArray big(2 * 1024 * 1024, 'a');
    QTest::newRow("5: 2 MB game address") << 5 << QByteArray("client://loadgame|" + big) << true << big;
    // The marker stands at the end but the cut is made at the front, so 18 of the filler bytes go
    // and the marker itself stays in the result.
    QTest::newRow("5: 2 MB, marker at the end") << 5 << QByteArray(big + "client://loadgame|") << true
                                                << QByteArray(big.sliced(18) + "client://loadgame|");
    QTest::newRow("5: 2 MB, no marker") << 5 << big << false << QByteArray();
    QTest::newRow("1: 2 MB, code at the end")
        << 1 << QByteArray(big + "ktrn") << true << QByteArray(big + "ktrn");
}

void GameStartTest::rule() {
    QFETCH(int, channel);
    QFETCH(QByteArray, address);
    QFETCH(bool, matched);
    QFETCH(QByteArray, gameAddress);

    const GameStartMatch match = MatchGameStart(channel, address);
    QCOMPARE(match.matched, matched);
    // Sizes come first, so a wrong cut in a 2 MB row is reported as two numbers.
    QCOMPARE(match.address.size(), gameAddress.size());
    QVERIFY(match.address == gameAddress);
}

QTEST_GUILESS_MAIN(GameStartTest)
#include "tst_gamestart.moc"
