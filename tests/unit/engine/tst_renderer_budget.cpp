// The renderer budget the engine's pages share: a deferred blank load starts
// once, after the last web load of any page has ended or after the cap, and
// never once its page has let it go or is gone.
#include <QtTest>

#include <map>
#include <memory>

#include "engine/RendererBudget.h"

using namespace kestrune::engine;

class RendererBudgetTest : public QObject {
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
};

// Each row is a run of steps on one budget, with pages named by a letter:
//   load:a / end:a   page a's web load starts / ends
//   defer:a          a's blank load is deferred (DeferBlank answers true)
//   nodefer:a        nothing to wait for (DeferBlank answers false)
//   drop:a           a lets its deferred load go
//   gone:a           page a is destroyed
//   now:a=N          a's deferred load has started N times, before any event runs
//   runs:a=N         ... once the events posted so far have run
//   waits:a=N        ... within a generous time (for the cap)
// Rows without "cap" have a cap no run reaches.
void RendererBudgetTest::steps_data() {
    QTest::addColumn<int>("capMs");
    QTest::addColumn<QString>("steps");

    const int never = 3600 * 1000;
    QTest::newRow("nothing under way") << never << "nodefer:a runs:a=0";
    QTest::newRow("own load ended before") << never << "load:a end:a nodefer:a";
    QTest::newRow("starts after the last load, in the event loop")
        << never << "load:x load:y defer:a end:x runs:a=0 end:y now:a=0 runs:a=1";
    QTest::newRow("a page counts once")
        << never << "load:x load:x defer:a end:x now:a=0 runs:a=1 end:x runs:a=1";
    QTest::newRow("ending a load never started changes nothing")
        << never << "load:x defer:a end:y runs:a=0 end:x runs:a=1";
    QTest::newRow("several deferred pages all start")
        << never << "load:x defer:a defer:b end:x runs:a=1 runs:b=1";
    QTest::newRow("starts once however often loads end")
        << never << "load:x defer:a end:x runs:a=1 load:x end:x runs:a=1";
    QTest::newRow("deferred again: one start") << never << "load:x defer:a defer:a end:x runs:a=1";
    QTest::newRow("let go before the loads end") << never << "load:x defer:a drop:a end:x runs:a=0";
    QTest::newRow("let go after the loads ended, before its turn")
        << never << "load:x defer:a end:x drop:a runs:a=0";
    QTest::newRow("dropping one page keeps the other")
        << never << "load:x defer:a defer:b drop:a end:x runs:a=0 runs:b=1";
    QTest::newRow("deferring page gone") << never << "load:x defer:a gone:a end:x runs:a=0";
    QTest::newRow("gone after its turn came") << never << "load:x defer:a end:x gone:a runs:a=0";
    QTest::newRow("cap") << 20 << "load:x defer:a waits:a=1 end:x runs:a=1";
    QTest::newRow("cap after being let go") << 20 << "load:x defer:a drop:a defer:b waits:b=1 runs:a=0";
}

void RendererBudgetTest::steps() {
    QFETCH(int, capMs);
    QFETCH(QString, steps);

    std::map<QString, int> starts;
    RendererBudget budget(capMs); // outlives the pages, as the engine's does
    std::map<QString, std::unique_ptr<QObject>> pages;
    const auto page = [&](const QString& name) {
        std::unique_ptr<QObject>& p = pages[name];
        if (!p)
            p = std::make_unique<QObject>();
        return p.get();
    };
    const auto run = [&] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    };

    for (const QString& step : steps.split(' ')) {
        const qsizetype colon = step.indexOf(':');
        const QString op = step.left(colon);
        const QString arg = step.mid(colon + 1);
        const QString name = arg.section('=', 0, 0);
        const int count = arg.section('=', 1).toInt();
        if (op == QLatin1String("load") || op == QLatin1String("end")) {
            budget.SetWebLoad(page(name), op == QLatin1String("load"));
        } else if (op == QLatin1String("defer") || op == QLatin1String("nodefer")) {
            const bool deferred = budget.DeferBlank(page(name), [&starts, name] { ++starts[name]; });
            QVERIFY2(deferred == (op == QLatin1String("defer")), qPrintable(step));
        } else if (op == QLatin1String("drop")) {
            budget.DropDeferred(page(name));
        } else if (op == QLatin1String("gone")) {
            pages[name].reset();
        } else if (op == QLatin1String("now")) {
            QVERIFY2(starts[name] == count, qPrintable(step));
        } else if (op == QLatin1String("runs")) {
            run();
            QVERIFY2(starts[name] == count, qPrintable(step + " started " + QString::number(starts[name])));
        } else if (op == QLatin1String("waits")) {
            QTRY_VERIFY2_WITH_TIMEOUT(starts[name] == count, qPrintable(step), 30000);
        } else {
            QFAIL(qPrintable("unknown step " + step));
        }
    }
}

QTEST_GUILESS_MAIN(RendererBudgetTest)
#include "tst_renderer_budget.moc"
