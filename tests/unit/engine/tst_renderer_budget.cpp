// The renderer budget the engine's pages share: a parked blank load starts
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
//   park:a           a's blank load is parked (Park answers true)
//   nopark:a         nothing to wait for (Park answers false)
//   unpark:a         a lets its parked load go
//   gone:a           page a is destroyed
//   now:a=N          a's parked load has started N times, before any event runs
//   runs:a=N         ... once the events posted so far have run
//   waits:a=N        ... within a generous time (for the cap)
// Rows without "cap" have a cap no run reaches.
void RendererBudgetTest::steps_data() {
    QTest::addColumn<int>("capMs");
    QTest::addColumn<QString>("steps");

    const int never = 3600 * 1000;
    QTest::newRow("nothing under way") << never << "nopark:a runs:a=0";
    QTest::newRow("own load ended before") << never << "load:a end:a nopark:a";
    QTest::newRow("starts after the last load, in the event loop")
        << never << "load:x load:y park:a end:x runs:a=0 end:y now:a=0 runs:a=1";
    QTest::newRow("a page counts once")
        << never << "load:x load:x park:a end:x now:a=0 runs:a=1 end:x runs:a=1";
    QTest::newRow("ending a load never started changes nothing")
        << never << "load:x park:a end:y runs:a=0 end:x runs:a=1";
    QTest::newRow("several parked pages all start")
        << never << "load:x park:a park:b end:x runs:a=1 runs:b=1";
    QTest::newRow("starts once however often loads end")
        << never << "load:x park:a end:x runs:a=1 load:x end:x runs:a=1";
    QTest::newRow("parked again: one start") << never << "load:x park:a park:a end:x runs:a=1";
    QTest::newRow("let go before the loads end") << never << "load:x park:a unpark:a end:x runs:a=0";
    QTest::newRow("let go after the loads ended, before its turn")
        << never << "load:x park:a end:x unpark:a runs:a=0";
    QTest::newRow("unparking one page keeps the other")
        << never << "load:x park:a park:b unpark:a end:x runs:a=0 runs:b=1";
    QTest::newRow("parked page gone") << never << "load:x park:a gone:a end:x runs:a=0";
    QTest::newRow("gone after its turn came") << never << "load:x park:a end:x gone:a runs:a=0";
    QTest::newRow("cap") << 20 << "load:x park:a waits:a=1 end:x runs:a=1";
    QTest::newRow("cap after being let go") << 20 << "load:x park:a unpark:a park:b waits:b=1 runs:a=0";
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
        } else if (op == QLatin1String("park") || op == QLatin1String("nopark")) {
            const bool parked = budget.Park(page(name), [&starts, name] { ++starts[name]; });
            QVERIFY2(parked == (op == QLatin1String("park")), qPrintable(step));
        } else if (op == QLatin1String("unpark")) {
            budget.Unpark(page(name));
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
