// Wide text to the narrow "ANSI" text of a code page and back: lossless in
// UTF-8 (and the C locale, which we run as UTF-8), '?' for what a legacy code
// page lacks, U+FFFD for bytes it does not know.

#include "platform/AnsiCodePage.h"

#include <QTest>

#include <langinfo.h>

using namespace kestrune;

namespace {
// Written as escapes so the expectations do not depend on the source encoding.
const QString Cjk = QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87"); // 中文
// One character outside the BMP, so this QString holds two UTF-16 units (a surrogate pair). The
// cases that expect a single '?' for it rely on that difference.
const QString Emoji = QString::fromUtf8("\xf0\x9f\x98\x80");       // U+1F600
const QString Eacute = QString::fromUtf8("\xc3\xa9");              // é
const QString Euro = QString::fromUtf8("\xe2\x82\xac");            // €
const QString Fffd = QString(QChar(QChar::ReplacementCharacter));

// Tells whether iconv knows a legacy codeset by building a page for it: a name that cannot be
// opened falls back to UTF-8, so isUtf8() gives the answer. UTF-8 and C locale names also yield
// false here, so the result means "known" for legacy names only.
bool known(const char* codeset) {
    return !AnsiCodePage(codeset).isUtf8();
}
} // namespace

// Qt Test runs the private slots in declaration order and calls a slot with the suffix _data first
// to fill the table for the test of the same name. The test then runs once per row and reads its
// columns by name with QFETCH, so column names and types must match on both sides.
class AnsiCodePageTest : public QObject {
    Q_OBJECT

private slots:
    void utf8IsLossless_data();
    void utf8IsLossless();
    void legacyCodePages_data();
    void legacyCodePages();
    void invalidBytes_data();
    void invalidBytes();
    void unknownCodesetRunsAsUtf8();
    void statefulEncodingClosesItsShift();
    void largeText();
    void systemUsesTheLocaleCodeset();
};

void AnsiCodePageTest::utf8IsLossless_data() {
    QTest::addColumn<QByteArray>("codeset");
    QTest::addColumn<QString>("text");
    const QList<QByteArray> codesets{"UTF-8", "utf8", "ANSI_X3.4-1968", "ASCII", ""};
    const QList<std::pair<const char*, QString>> texts{
        {"address", QStringLiteral("client://loadgame|http://127.0.0.1:8765/g.html?a=1|b")},
        {"CJK", QStringLiteral("http://g.example/?n=") + Cjk},
        {"emoji", QStringLiteral("a") + Emoji + QStringLiteral("b")},
        {"latin", QStringLiteral("caf") + Eacute + Euro},
        {"NUL", QString(QChar(0)) + QStringLiteral("x")},
        // Not a byte-order mark: the text is an address, and each trip keeps it.
        {"leading U+FEFF", QString(QChar(0xFEFF)) + QChar(0xFEFF) + QStringLiteral("x")},
    };
    // Crosses every codeset name with every text: 5 names by 6 texts gives 30 rows. The codeset
    // goes into the row name so that a failure shows which pair broke.
    for (const QByteArray& codeset : codesets) {
        for (const auto& [name, text] : texts) {
            QTest::addRow("%s %s", codeset.isEmpty() ? "(empty)" : codeset.constData(), name)
                << codeset << text;
        }
    }
}

void AnsiCodePageTest::utf8IsLossless() {
    QFETCH(QByteArray, codeset);
    QFETCH(QString, text);
    const AnsiCodePage page(codeset);
    QVERIFY(page.isUtf8());
    // The page reports the name exactly as it was given, so "utf8" does not turn into "UTF-8".
    QCOMPARE(page.codeset(), codeset);
    QCOMPARE(page.fromUnicode(text), text.toUtf8());
    QCOMPARE(page.roundTrip(text), text);
}

void AnsiCodePageTest::legacyCodePages_data() {
    QTest::addColumn<QByteArray>("codeset");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("narrow");
    QTest::addColumn<QString>("back");

    const QString ascii = QStringLiteral("http://g.example/?a=1|b");
    QTest::newRow("8859-1 ASCII") << QByteArray("ISO-8859-1") << ascii << ascii.toLatin1() << ascii;
    QTest::newRow("8859-1 e-acute") << QByteArray("ISO-8859-1") << QString("caf" + Eacute)
                                    << QByteArray("caf\xe9") << QString("caf" + Eacute);
    // Two characters that Latin-1 lacks become two '?', and the loss is permanent: decoding gives
    // the question marks back, not the text.
    QTest::newRow("8859-1 CJK") << QByteArray("ISO-8859-1") << QString("x=" + Cjk) << QByteArray("x=??")
                                << QStringLiteral("x=??");
    // One '?' per character, not per UTF-16 unit.
    QTest::newRow("8859-1 emoji") << QByteArray("ISO-8859-1") << QString("a" + Emoji + "b")
                                  << QByteArray("a?b") << QStringLiteral("a?b");
    // Half a surrogate pair is not a character, yet it still costs exactly one '?' and must not
    // swallow the "b" after it.
    QTest::newRow("8859-1 lone surrogate")
        << QByteArray("ISO-8859-1") << QString(QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"))
        << QByteArray("a?b") << QStringLiteral("a?b");
    // The byte array is built with an explicit length, because a "\0" literal would be measured up
    // to its terminator and come out empty.
    QTest::newRow("8859-1 NUL") << QByteArray("ISO-8859-1") << QString(QChar(0)) << QByteArray(1, '\0')
                                << QString(QChar(0));
    QTest::newRow("CP1252 euro") << QByteArray("CP1252") << Euro << QByteArray("\x80") << Euro;
    QTest::newRow("CP1252 CJK") << QByteArray("CP1252") << Cjk << QByteArray("??") << QStringLiteral("??");
    QTest::newRow("GBK CJK") << QByteArray("GBK") << Cjk << QByteArray("\xd6\xd0\xce\xc4") << Cjk;
    QTest::newRow("GBK emoji") << QByteArray("GBK") << QString(Cjk + Emoji) << QByteArray("\xd6\xd0\xce\xc4?")
                               << QString(Cjk + "?");
    QTest::newRow("GB18030 CJK") << QByteArray("GB18030") << Cjk << QByteArray("\xd6\xd0\xce\xc4") << Cjk;
    // GB18030 covers all of Unicode, so the emoji that GBK turns into '?' survives here as a
    // four-byte sequence.
    QTest::newRow("GB18030 emoji") << QByteArray("GB18030") << Emoji << QByteArray("\x94\x39\xfc\x36")
                                   << Emoji;
}

void AnsiCodePageTest::legacyCodePages() {
    QFETCH(QByteArray, codeset);
    QFETCH(QString, text);
    QFETCH(QByteArray, narrow);
    QFETCH(QString, back);
    // Without this skip the page would run as UTF-8 and the narrow bytes expected below would not
    // match.
    if (!known(codeset.constData())) {
        QSKIP("iconv does not know this code page here");
    }
    const AnsiCodePage page(codeset);
    QCOMPARE(page.fromUnicode(text), narrow);
    // Decodes the expected bytes rather than the output of fromUnicode(), so each direction is
    // checked on its own before roundTrip() joins them.
    QCOMPARE(page.toUnicode(narrow), back);
    QCOMPARE(page.roundTrip(text), back);
}

void AnsiCodePageTest::invalidBytes_data() {
    QTest::addColumn<QByteArray>("codeset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // The literal is split after \xff because "b" is a hex digit and would otherwise be read as
    // part of the escape.
    QTest::newRow("UTF-8 stray byte") << QByteArray("UTF-8")
                                      << QByteArray("a\xff"
                                                    "b")
                                      << QString("a" + Fffd + "b");
    // One replacement per byte that does not decode, in every code page.
    QTest::newRow("UTF-8 cut sequence")
        << QByteArray("UTF-8") << QByteArray("a\xe4\xb8") << QString("a" + Fffd + Fffd);
    QTest::newRow("C locale stray byte")
        << QByteArray("ANSI_X3.4-1968") << QByteArray("\xff") << QString(Fffd);
    QTest::newRow("C locale UTF-8 bytes")
        << QByteArray("ANSI_X3.4-1968") << QByteArray("\xe4\xb8\xad\xe6\x96\x87") << Cjk;
    QTest::newRow("GBK cut at the end") << QByteArray("GBK") << QByteArray("a\xd6") << QString("a" + Fffd);
    // 0xD6 opens a two-byte character, but a space cannot be its second byte. Only the 0xD6 is
    // replaced; the space is kept, and decoding picks up again in time to read D6 D0 as the first
    // CJK character.
    QTest::newRow("GBK bad trail byte")
        << QByteArray("GBK") << QByteArray("\xd6 \xd6\xd0") << QString(Fffd + " " + Cjk.left(1));
    QTest::newRow("GBK 0xFF") << QByteArray("GBK")
                              << QByteArray("\xff"
                                            "x")
                              << QString(Fffd + "x");
    QTest::newRow("CP1252 undefined 0x81") << QByteArray("CP1252")
                                           << QByteArray("a\x81"
                                                         "b")
                                           << QString("a" + Fffd + "b");
}

void AnsiCodePageTest::invalidBytes() {
    QFETCH(QByteArray, codeset);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const AnsiCodePage page(codeset);
    if (!page.isUtf8() && !known(codeset.constData())) {
        QSKIP("iconv does not know this code page here");
    }
    QCOMPARE(page.toUnicode(bytes), text);
}

void AnsiCodePageTest::unknownCodesetRunsAsUtf8() {
    const AnsiCodePage page("NO-SUCH-CODESET-42");
    QVERIFY(page.isUtf8());
    // The fallback changes the conversion only; the name that was asked for is still reported.
    QCOMPARE(page.codeset(), QByteArray("NO-SUCH-CODESET-42"));
    QCOMPARE(page.roundTrip(Cjk + Emoji), Cjk + Emoji);
}

void AnsiCodePageTest::statefulEncodingClosesItsShift() {
    if (!known("ISO-2022-JP")) {
        QSKIP("iconv does not know ISO-2022-JP here");
    }
    const AnsiCodePage page("ISO-2022-JP");
    const QString text = QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac"); // 日本
    // ISO-2022-JP switches character sets with escape sequences, so the encoder has to be flushed
    // at the end of the text. Without the closing shift, any ASCII appended later would be read as
    // JIS.
    const QByteArray narrow = page.fromUnicode(text);
    // Shift to JIS X 0208, the two characters, shift back to ASCII.
    QCOMPARE(narrow, QByteArray("\x1b$BF|K\\\x1b(B"));
    QCOMPARE(page.toUnicode(narrow), text);
}

void AnsiCodePageTest::largeText() {
    if (!known("GB18030")) {
        QSKIP("iconv does not know GB18030 here");
    }
    const AnsiCodePage page("GB18030");
    // 2 MB of narrow text, mixed one- and two-byte characters, with bad bytes.
    QByteArray narrow;
    QString wide;
    // Each pass adds 8 narrow bytes (a, b, D6 D0, c, d, FF, e) but 7 UTF-16 units, so 262,144
    // passes give 2,097,152 bytes and 1,835,008 units.
    for (int i = 0; i < 256 * 1024; ++i) {
        narrow += "ab\xd6\xd0"
                  "cd\xff"
                  "e";
        wide += QStringLiteral("ab") + Cjk.left(1) + QStringLiteral("cd") + Fffd + QStringLiteral("e");
    }
    QCOMPARE(narrow.size(), 2 * 1024 * 1024);
    const QString decoded = page.toUnicode(narrow);
    // Comparing the sizes first reports both numbers on a mismatch, which the plain true-or-false
    // check after it cannot do.
    QCOMPARE(decoded.size(), wide.size());
    QVERIFY(decoded == wide);
    // And back: U+FFFD is a GB18030 character, so it survives as its own bytes.
    QCOMPARE(page.toUnicode(page.fromUnicode(wide)), wide);
}

void AnsiCodePageTest::systemUsesTheLocaleCodeset() {
    // QCoreApplication has applied the environment's locale.
    const AnsiCodePage& page = AnsiCodePage::system();
    QCOMPARE(page.codeset(), QByteArray(nl_langinfo(CODESET)));
    // Both calls must return the same object, so a reference to it can be kept.
    QCOMPARE(&AnsiCodePage::system(), &page);
    // Plain ASCII keeps this check independent of the locale the test happens to run in.
    const QString ascii = QStringLiteral("client://loadgame|http://127.0.0.1:8765/g.html");
    QCOMPARE(page.roundTrip(ascii), ascii);
}

// Creates a QCoreApplication before the tests run, which systemUsesTheLocaleCodeset() depends on,
// and needs no display.
QTEST_GUILESS_MAIN(AnsiCodePageTest)
#include "tst_ansicodepage.moc"
