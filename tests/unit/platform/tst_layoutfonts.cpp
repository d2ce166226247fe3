// The font configuration read ahead on a thread of idle priority, while the
// main thread needs fonts at the same moment, and the layouts' Tahoma.

#include "platform/LayoutFonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTest>

#include <fontconfig/fontconfig.h>

#include <optional>

using namespace kestrune;

class LayoutFontsTest : public QObject {
    Q_OBJECT

private slots:
    void configurationReadBesideTheMainThread();
    void readerKeepsOffTheMainThreadsCore_data();
    void readerKeepsOffTheMainThreadsCore();
    void tahomaForTheLayouts();
};

void LayoutFontsTest::configurationReadBesideTheMainThread() {
    // The main thread asks for fonts while the reader is still at work, as
    // the engine does at start-up; neither waits for the other, and the one
    // configuration both end with lists the system's fonts.
    std::optional<platform::FontConfigurationReader> reader;
    reader.emplace();
    const QStringList families = QFontDatabase::families();
    QVERIFY(!families.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(reader->Done(), 30000);
    reader.reset();
    FcConfig* config = FcConfigGetCurrent();
    QVERIFY(config);
    FcFontSet* fonts = FcConfigGetFonts(config, FcSetSystem);
    QVERIFY(fonts && fonts->nfont > 0);
    // A second reader finds it read and ends at once.
    platform::FontConfigurationReader again;
    QTRY_VERIFY_WITH_TIMEOUT(again.Done(), 30000);
}

void LayoutFontsTest::readerKeepsOffTheMainThreadsCore_data() {
    QTest::addColumn<QList<int>>("allowed");
    QTest::addColumn<int>("mainCore");
    QTest::addColumn<int>("expected");
    QTest::newRow("two cores, main on the first") << QList<int>{0, 1} << 0 << 1;
    QTest::newRow("two cores, main on the second") << QList<int>{0, 1} << 1 << 0;
    QTest::newRow("cores apart, main on the highest") << QList<int>{2, 5, 9} << 9 << 5;
    QTest::newRow("main's core not known") << QList<int>{4, 6} << -1 << 6;
    QTest::newRow("one core, the main thread's") << QList<int>{3} << 3 << -1;
    QTest::newRow("no core") << QList<int>{} << 0 << -1;
}

void LayoutFontsTest::readerKeepsOffTheMainThreadsCore() {
    QFETCH(QList<int>, allowed);
    QFETCH(int, mainCore);
    QFETCH(int, expected);
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int core : allowed)
        CPU_SET(core, &set);
    QCOMPARE(platform::ReaderCore(set, mainCore), expected);
}

void LayoutFontsTest::tahomaForTheLayouts() {
    if (!QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf")))
        QSKIP("no Tahoma face on this system (fonts-wine)");
    QVERIFY(platform::EnsureLayoutFonts());
    QVERIFY(QFontDatabase::hasFamily(QStringLiteral("Tahoma")));
    QCOMPARE(QFontInfo(QFont(QStringLiteral("Tahoma"), 12)).family(), QStringLiteral("Tahoma"));
    // Asking again adds nothing twice.
    QVERIFY(platform::EnsureLayoutFonts());
}

QTEST_MAIN(LayoutFontsTest)
#include "tst_layoutfonts.moc"
