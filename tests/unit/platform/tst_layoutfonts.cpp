// The font configuration read ahead on a thread of idle priority, while the
// main thread needs fonts at the same moment; the first call that others
// wait for instead of repeating it; and the layouts' Tahoma.

#include "platform/LayoutFonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTest>

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

using namespace kestrune;

class LayoutFontsTest : public QObject {
    Q_OBJECT

private slots:
    void configurationReadBesideTheMainThread();
    void callersMeanwhileWaitForTheFirstCall();
    void aStarvedFirstCallIsNotWaitedForLong();
    void programsFcInitStandsInFront();
    void readerKeepsOffTheMainThreadsCore_data();
    void readerKeepsOffTheMainThreadsCore();
    void tahomaForTheLayouts();
};

void LayoutFontsTest::configurationReadBesideTheMainThread() {
    // The main thread asks for fonts while the reader is still at work, as
    // the engine does at start-up; whichever asks second waits for the first
    // (for a while: on a loaded machine it may build its own), and the one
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

namespace {

// A first call that lasts until every other caller is waiting for it.
std::atomic<int> calls{0}, waiting{0}, inside{0}, mostInside{0};
std::atomic<bool> waitedForTooLong{false};
constexpr int Callers = 6;

bool SlowFirstCall() {
    const int now = ++inside;
    for (int seen = mostInside; now > seen && !mostInside.compare_exchange_weak(seen, now);) {
    }
    ++calls;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (calls == 1 && waiting < Callers - 1) {
        if (std::chrono::steady_clock::now() > until) {
            waitedForTooLong = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    --inside;
    return true;
}

std::atomic<int> toldOther{0};
pthread_t firstCaller{};

void CountWaiter(pthread_t runner) {
    if (!pthread_equal(runner, firstCaller))
        ++toldOther;
    ++waiting;
}

} // namespace

void LayoutFontsTest::callersMeanwhileWaitForTheFirstCall() {
    // Six threads call at once. The first runs the call; the other five are
    // told who runs it, wait, and get its result without running it. A later
    // call runs it again, as a call without the sharing would.
    calls = waiting = inside = mostInside = toldOther = 0;
    waitedForTooLong = false;
    platform::SharedFirstCall first;
    std::atomic<int> results{0};
    std::vector<std::thread> threads;
    const auto caller = [&] {
        if (first.Call(
                [] {
                    firstCaller = pthread_self();
                    return SlowFirstCall();
                },
                std::chrono::seconds(60), CountWaiter))
            ++results;
    };
    threads.emplace_back(caller);
    QTRY_VERIFY_WITH_TIMEOUT(calls == 1, 30000);
    for (int i = 1; i < Callers; ++i)
        threads.emplace_back(caller);
    for (std::thread& t : threads)
        t.join();
    QVERIFY(!waitedForTooLong);
    QCOMPARE(calls.load(), 1);
    QCOMPARE(mostInside.load(), 1);
    QCOMPARE(waiting.load(), Callers - 1);
    QCOMPARE(toldOther.load(), 0);
    QCOMPARE(results.load(), Callers);
    QCOMPARE(first.FirstCalls(), 1);
    QVERIFY(first.Call([] { return ++calls, false; }, std::chrono::seconds(60)) == false);
    QCOMPARE(calls.load(), 2);
    QCOMPARE(first.FirstCalls(), 1);
}

namespace {
std::atomic<bool> released{false}, starvedInside{false};
} // namespace

void LayoutFontsTest::aStarvedFirstCallIsNotWaitedForLong() {
    // The first call does not end until released, as a reader that gets no
    // CPU; a second caller waits its 20 ms, runs the call itself and has its
    // result. The first ends later without changing what stands.
    released = starvedInside = false;
    platform::SharedFirstCall first;
    std::thread starved([&] {
        first.Call(
            [] {
                starvedInside = true;
                while (!released)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return false;
            },
            std::chrono::seconds(60));
    });
    QTRY_VERIFY_WITH_TIMEOUT(starvedInside, 30000);
    QVERIFY(first.Call([] { return true; }, std::chrono::milliseconds(20)));
    QCOMPARE(first.FirstCalls(), 2);
    released = true;
    starved.join();
    // A caller now finds it done and runs its own call straight away.
    QVERIFY(first.Call([] { return true; }, std::chrono::seconds(60)));
    QCOMPARE(first.FirstCalls(), 2);
}

void LayoutFontsTest::programsFcInitStandsInFront() {
    // The libraries that call FcInit find the program's definition first;
    // without that, the engine's call would build a second configuration.
    QCOMPARE(dlsym(RTLD_DEFAULT, "FcInit"), reinterpret_cast<void*>(&FcInit));
    QVERIFY(dlsym(RTLD_NEXT, "FcInit") != reinterpret_cast<void*>(&FcInit));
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
