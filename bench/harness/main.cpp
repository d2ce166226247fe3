// The benchmark harness: serves the demo operator's pages on the client's
// loopback host, starts the client and the bare Qt WebEngine program the same
// way, reads the moments the pages report and what /proc says of the process
// trees, runs the in-process benchmarks, and prints one table: each figure of
// ours beside its anchor from the same run, with the ratio or difference and
// the goal.
//
//   kestrune_bench_harness [--runs N] [--only LIST] [--cores N [--first-core K]] [--logs DIR]
//   kestrune_bench_harness --list
//
// LIST is any of startup, handoff, memory, cores, cpu, demo, dpr2, webgl, micro
// (comma-separated; cpu is every 2D playing row, demo and dpr2 the demo game's at
// device pixel ratio 1 and 2; webgl a three.js scene and the 2D pages under
// each scene graph a display without a GPU can have; cores the start-up and hand-off rows again with
// the programs pinned to N cores, 2 unless --cores says otherwise); the Xvfb
// rows run when DISPLAY reaches an X server with a window manager (and a
// notification area for the tray row), as scripts/bench provides.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/prctl.h>
#include <unistd.h>

#include "Bench.h"

using namespace kestrune::bench;

namespace {

// Where a row runs: offscreen, under Xvfb (skipped without an X display), or
// in-process.
enum class Where { Offscreen, Xvfb, InProcess };

// One row before it is measured. rowTable() fills these by position, so a field added or moved
// here has to move in every initialiser there. main() either prints them for --list or calls
// `measure` on each wanted one, then overwrites the returned row's figure and has Judge() set its
// goal and result.
struct RowEntry {
    QStringList groups; // what --only selects it by
    // Xvfb rows are left out when there is no X display. InProcess rows are not, and main() hands
    // them the Offscreen platform in their Setup.
    Where where;
    bool pass; // the core-count pass: pinned to --cores N cores, 2 by default
    // May hold "%1" for the platform. Callers look for the marker before calling arg(), because
    // QString::arg() warns when there is nothing to replace.
    QString figure;
    QString measures;
    // A std::function, so that a plain row function, the closure from playing() and an inProcess<>
    // wrapper all fit the same field.
    std::function<Row(Bench&, const Setup&)> measure;
    Goal goal;
};

// These strings are compared whole and case-sensitively with the parts of --only, so a new group
// has to be spelled the same here and in that option's help. A row's first group is also the word
// --list prints at the start of its line.
const QString startup = QStringLiteral("startup"), handoff = QStringLiteral("handoff"),
              memory = QStringLiteral("memory"), cores = QStringLiteral("cores"), cpu = QStringLiteral("cpu"),
              demo = QStringLiteral("demo"), dpr2 = QStringLiteral("dpr2"), micro = QStringLiteral("micro"),
              webgl = QStringLiteral("webgl");

// Makes the measure function of a playing row from the names of two run sets. The closure keeps
// only the pointers, so the arguments must be string literals or live as long as the table. The
// Setup is dropped: such a row gets its settings from Bench and the two names.
auto playing(const char* ours, const char* anchor) {
    return [=](Bench& b, const Setup&) { return PlayingRow(b, QLatin1String(ours), QLatin1String(anchor)); };
}
// Adapts a row function that takes only a Bench to the signature RowEntry wants. The function is a
// template argument, so nothing is captured. It serves rows that need no Setup, which includes the
// tray row although that one runs under Xvfb.
template <Row (*F)(Bench&)> Row inProcess(Bench& b, const Setup&) {
    return F(b);
}

// The rows, in the order of the table (and of the measuring: each set of runs
// is measured when the first row that reads it comes). "%1" is the platform.
QList<RowEntry> rowTable() {
    // The texts up to `hidden` are what --list prints under a row. They only describe: changing
    // one does not change what is measured, so they have to be kept in step with the row functions
    // by hand.
    const QString sinceSpawn = QStringLiteral("spawn to the arrival of the login page's load report");
    const QString cold = sinceSpawn + QStringLiteral(", fresh HOME");
    const QString warm = sinceSpawn + QStringLiteral(", HOME of a run before");
    const QString handoffTime =
        QStringLiteral("the login page's navigation to the game page's load, page clocks");
    const QString mainCpu = QStringLiteral("CPU time (utime + stime, to the nanosecond) of the program's own "
                                           "process when the login page's load report arrives");
    const QString pss = QStringLiteral("Pss of the process tree 3 s after the game page loaded");
    const QString play = QStringLiteral("CPU of the process tree and the page's frame rate over 5 s of play");
    const QString hidden =
        QStringLiteral("CPU of the tree over 10 s with the game window hidden by F9, beside it shown");
    // Goals that several rows share. The text is printed and the number is checked, and for
    // AtLeast the two are given separately, so both need changing together.
    const Goal ms10 = MoreAtMost(10, QStringLiteral(" ms")), fps55 = AtLeast(55, QStringLiteral(">= 55 fps")),
               fps30 = AtLeast(30, QStringLiteral(">= 30 fps"));
    QList<RowEntry> rows;
    // clang-format off
    for (Where w : {Where::Offscreen, Where::Xvfb}) {
        // Five rows for each platform, all the offscreen ones before the first Xvfb one.
        rows += {
            {{startup}, w, false, QStringLiteral("start-up, %1, cold profile"),
                 cold, StartupColdRow, RatioAtMost(1.05)},
            {{startup}, w, false, QStringLiteral("start-up, %1, warm profile"),
                 warm, StartupWarmRow, RatioAtMost(1.05)},
            {{handoff}, w, false, QStringLiteral("hand-off, %1 (vs an open second view)"),
                 handoffTime, HandoffOpenViewRow, ms10},
            {{handoff}, w, false, QStringLiteral("hand-off, %1 (vs a second view shown once loaded)"),
                 handoffTime, HandoffHiddenViewRow, ms10},
            {{memory}, w, false, QStringLiteral("memory (PSS of the tree), %1"),
                 pss, MemoryRow, RatioAtMost(1.10)},
        };
    }
    // The pinned pass has its own loop so that its rows follow all the unpinned ones. `pass` is
    // true here, which gives the row functions the pass's cores and adds ", on N cores" to the
    // figure; without that suffix these start-up rows would read the same as those above. The
    // hand-off limit is 5 ms here instead of 10.
    for (Where w : {Where::Offscreen, Where::Xvfb}) {
        rows += {
            {{cores}, w, true, QStringLiteral("start-up, %1, cold profile"),
                 cold, StartupColdRow, RatioAtMost(1.05)},
            {{cores}, w, true, QStringLiteral("start-up, %1, warm profile"),
                 warm, StartupWarmRow, RatioAtMost(1.05)},
            {{cores}, w, true, QStringLiteral("hand-off, %1 (vs a second view shown once loaded)"),
                 handoffTime, HandoffHiddenViewRow, MoreAtMost(5, QStringLiteral(" ms"))},
            {{cores}, w, true,
                 QStringLiteral("main process CPU until the login page loaded, %1, cold profile"),
                 mainCpu, MainCpuStartupRow, RatioAtMost(1.10)},
        };
    }
    // These rows name their place outright and have no "%1". A run set may serve several rows:
    // "bare-webgl" is the anchor of three, and "ours-light-gpu" is set against two anchors. Rows
    // with two groups are chosen by either, so --only demo takes just the demo game row while
    // --only cpu takes it with the other cpu rows.
    rows += {
        {{cpu}, Where::Xvfb, false,
             QStringLiteral("playing (light page), Xvfb, as shipped (vs bare, engine default)"),
             play, playing("ours", "bare"), fps55},
        {{cpu}, Where::Xvfb, false,
             QStringLiteral("playing (light page), Xvfb, GL scene graph forced (vs bare)"),
             play, playing("ours-gl", "bare"), FigureOnly()},
        {{cpu}, Where::Xvfb, false,
             QStringLiteral("playing (light page), Xvfb, software scene graph (vs bare software)"),
             play, playing("ours-software", "bare-software"), FigureOnly()},
        {{cpu, demo}, Where::Xvfb, false,
             QStringLiteral("playing the demo game, Xvfb, as shipped (vs bare, software scene graph)"),
             play, playing("ours-demo", "bare-demo"), fps55},
        {{cpu, dpr2}, Where::Xvfb, false,
             QStringLiteral("playing the demo game at device pixel ratio 2, Xvfb (vs bare at 2)"),
             play, playing("ours-dpr2", "bare-dpr2"), fps55},
        {{webgl}, Where::Xvfb, false,
             QStringLiteral("playing a WebGL scene (three.js), Xvfb, as shipped (vs bare on GL, blocklist ignored)"),
             play, playing("ours-webgl", "bare-webgl"), fps30},
        {{webgl}, Where::Xvfb, false,
             QStringLiteral("WebGL scene, software scene graph forced (vs bare on GL, blocklist ignored)"),
             play, playing("ours-webgl-software", "bare-webgl"), FigureOnly()},
        {{webgl}, Where::Xvfb, false,
             QStringLiteral("WebGL scene, GL scene graph + GPU process on llvmpipe forced (vs bare the same)"),
             play, playing("ours-webgl-gpu", "bare-webgl"), FigureOnly()},
        {{webgl}, Where::Xvfb, false,
             QStringLiteral("light page, GL scene graph + GPU process on llvmpipe forced (vs bare the same)"),
             play, playing("ours-light-gpu", "bare-light-gpu"), FigureOnly()},
        {{webgl}, Where::Xvfb, false,
             QStringLiteral("light page, GL scene graph + GPU process on llvmpipe forced (vs bare software)"),
             play, playing("ours-light-gpu", "bare-light-software"), FigureOnly()},
        {{webgl}, Where::Xvfb, false,
             QStringLiteral("demo game, GL scene graph + GPU process on llvmpipe forced (vs bare the same)"),
             play, playing("ours-demo-gpu", "bare-demo-gpu"), FigureOnly()},
        {{webgl}, Where::Xvfb, false,
             QStringLiteral("demo game, GL scene graph + GPU process on llvmpipe forced (vs bare software)"),
             play, playing("ours-demo-gpu", "bare-demo-software"), FigureOnly()},
        {{webgl}, Where::Xvfb, false,
             QStringLiteral("demo game, software scene graph forced (vs bare software)"),
             play, playing("ours-demo-software", "bare-demo-software"), FigureOnly()},
        {{cpu}, Where::Xvfb, false, QStringLiteral("CPU hidden in the tray, Xvfb"),
             hidden, inProcess<TrayRow>, Below(1.0, QStringLiteral("< 1 % of a core"))},
        {{micro}, Where::InProcess, false,
             QStringLiteral("filter, non-key message (AEMessage, WM_MOUSEMOVE)"),
             QStringLiteral("CPU time of one call"),
             inProcess<FilterRow>, AtMost(50, QStringLiteral("<= 50 ns"))},
        {{micro}, Where::InProcess, false,
             QStringLiteral("mouse move through notify, filter installed (vs Qt's notify)"),
             QStringLiteral("CPU time of one event through the application's notify"),
             inProcess<NotifyRow>, AtMost(50, QStringLiteral("<= +50 ns"))},
        {{micro}, Where::InProcess, false,
             QStringLiteral("title bar repaint at 3840 px, tiled (vs plain panel)"),
             QStringLiteral("CPU time of one real repaint"),
             inProcess<TitleBarRow>, AtMost(0.2, QStringLiteral("tiling <= 0.2 ms"))},
        {{micro}, Where::InProcess, false,
             QStringLiteral("DeleteUrlCache, 10,000 entries (vs bare enumeration)"),
             QStringLiteral("CPU time of one pass over 10,000 MemoryUrlCache entries"),
             inProcess<UrlCacheRow>, AtMost(20, QStringLiteral("<= 20 ms"))},
    };
    // clang-format on
    return rows;
}

// taskset's list for N cores from `first` on: "0,1".
QString coreList(int first, int count) {
    // For first 2 and count 3 this gives "2,3,4". A count below 1 would give an empty list, which
    // elsewhere means not pinned; main() refuses such a count before calling.
    QStringList s;
    for (int c = first; c < first + count; ++c)
        s.append(QString::number(c));
    return s.join(QLatin1Char(','));
}

} // namespace

// Exit status: 0 when the rows, the phases or the list were printed, 1 when the port could not be
// had, 2 for a bad core option. The order matters: options are checked first, then the lock and
// the port are taken, and only then is any program started.
int main(int argc, char** argv) {
    // Has to exist before the parser reads the arguments and before the harness's server needs an
    // event loop.
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Kestrune benchmarks: the client against a bare engine."));
    parser.addHelpOption();
    // The default of 5 is the playing rows' count. The launch rows have a count of their own in
    // Bench, which is replaced only when the option is really given, so isSet() is asked further
    // down as well as the value.
    const QCommandLineOption runsOption(QStringLiteral("runs"),
                                        QStringLiteral("Runs per figure (9; the playing rows 5)."),
                                        QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption onlyOption(
        QStringLiteral("only"),
        QStringLiteral("startup,handoff,memory,cores,cpu,demo,dpr2,webgl,micro (default: all)."),
        QStringLiteral("LIST"));
    // Has no default value on purpose: whether the option is set decides if the ordinary rows are
    // pinned at all, while the core-count pass is pinned either way.
    const QCommandLineOption coresOption(
        QStringLiteral("cores"),
        QStringLiteral("Pin the measured programs, ours and the bare one alike, to N cores (taskset), "
                       "and make the core-count pass one of N cores (default: not pinned; the pass on 2)."),
        QStringLiteral("N"));
    const QCommandLineOption firstCoreOption(QStringLiteral("first-core"),
                                             QStringLiteral("The pinned cores are K..K+N-1 (default 0)."),
                                             QStringLiteral("K"), QStringLiteral("0"));
    const QCommandLineOption logsOption(
        QStringLiteral("logs"), QStringLiteral("Folder for the programs' logs."), QStringLiteral("DIR"),
        QDir::tempPath() + QStringLiteral("/kestrune-bench"));
    const QCommandLineOption phasesOption(
        QStringLiteral("phases"),
        QStringLiteral("Only print where start-up time goes, ours and the bare program's."));
    const QCommandLineOption warmOption(QStringLiteral("warm"),
                                        QStringLiteral("With --phases: a HOME kept from run to run."));
    // The names are those given to playing() in rowTable(); a run set added there belongs in this
    // text too.
    const QCommandLineOption playOption(
        QStringLiteral("play"),
        QStringLiteral("Of the playing runs only these: ours,ours-gl,ours-software,bare,bare-software,"
                       "ours-demo,bare-demo,ours-dpr2,bare-dpr2, and the WebGL set: "
                       "ours-webgl,bare-webgl,ours-webgl-software,ours-webgl-gpu,ours-light-gpu,"
                       "ours-demo-gpu,ours-demo-software,bare-light-gpu,bare-demo-gpu,"
                       "bare-light-software,bare-demo-software."),
        QStringLiteral("LIST"));
    const QCommandLineOption listOption(QStringLiteral("list"),
                                        QStringLiteral("Print the rows, what each measures and its goal."));
    parser.addOptions({runsOption, onlyOption, coresOption, firstCoreOption, logsOption, phasesOption,
                       warmOption, playOption, listOption});
    // Ends the process itself on --help or on an unknown option, so the code below sees only
    // options that parsed.
    parser.process(app);

    const QList<RowEntry> table = rowTable();
    // Answered before the core checks, the lock and the port, so the list can be printed while
    // another bench run is going on.
    if (parser.isSet(listOption)) {
        for (const RowEntry& e : table) {
            // An in-process row would fall under "offscreen" here, but its figure has no "%1", so
            // the word is not printed for it.
            const QString where =
                e.where == Where::Xvfb ? QStringLiteral("Xvfb") : QStringLiteral("offscreen");
            const QString figure = e.figure.contains(QLatin1String("%1")) ? e.figure.arg(where) : e.figure;
            // The pointers from qPrintable() last only until the end of this statement, so they
            // must not be kept in variables.
            std::printf("%-8s %s%s\n         %s; goal %s\n", qPrintable(e.groups.first()), qPrintable(figure),
                        e.pass ? ", on N cores" : "", qPrintable(e.measures), qPrintable(e.goal.text));
        }
        return 0;
    }

    // The cores to pin to: N of the machine's, from K on.
    const int online = int(::sysconf(_SC_NPROCESSORS_ONLN));
    // Both start as true because toInt() is not called for the count when --cores is absent, and
    // the check below must then pass.
    bool countOk = true, firstOk = true;
    // The smaller of 2 and the cores online, so that on a machine with one core the default pass
    // uses 1 and is not refused.
    const int coreCount =
        parser.isSet(coresOption) ? parser.value(coresOption).toInt(&countOk) : std::min(2, online);
    const int firstCore = parser.value(firstCoreOption).toInt(&firstOk);
    // Comes before the check of the first core, whose message prints the cores online minus the
    // count and relies on that not being negative.
    if (!countOk || coreCount < 1 || coreCount > online) {
        std::fprintf(stderr,
                     "--cores N: N must be a whole number from 1 to %d (the cores online), not \"%s\"\n",
                     online, qPrintable(parser.value(coresOption)));
        return 2;
    }
    // With 4 cores online and N = 2, K may be 0 to 2: K = 3 would need core 4, and 3 + 2 > 4
    // refuses it. The default K of 0 passes for any count accepted above.
    if (!firstOk || firstCore < 0 || firstCore + coreCount > online) {
        std::fprintf(
            stderr,
            "--first-core K: K must be a whole number from 0 to %d, so that %d cores from K on exist "
            "(%d online), not \"%s\"\n",
            online - coreCount, coreCount, online, qPrintable(parser.value(firstCoreOption)));
        return 2;
    }
    // `passCores` always names at least one core, while `pinned` is empty without --cores. With
    // --cores 2 --first-core 2 both are "2,3"; with neither option, on two cores or more, they are
    // "0,1" and empty.
    const QString passCores = coreList(firstCore, coreCount);
    const QString pinned = parser.isSet(coresOption) ? passCores : QString();

    // Zero, a negative number or text that is no number (toInt() gives 0) becomes one run.
    const int runs = std::max(1, parser.value(runsOption).toInt());
    // Skipping empty parts makes the list empty when --only is not given, which `wanted` below
    // takes as every group. Otherwise the list would hold one empty name and match no row.
    const QStringList only = parser.value(onlyOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QString logs = parser.value(logsOption);
    QDir().mkpath(logs);

    // Helpers a program leaves behind become this process's children, so
    // they can be found and ended.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    // The tray is asked for only once an X display is known to be there.
    const bool x = XAvailable();
    const bool tray = x && TrayAvailable();
    // Gives 0 when the variable is unset or is not a number.
    const int xServerPid = qEnvironmentVariableIntValue("KESTRUNE_BENCH_X_PID");
    Harness harness(logs, xServerPid);
    // The port is compiled into the bench client: one bench run at a time
    // on it, whichever build folder it comes from. A run that holds it is
    // waited for, not measured beside.
    QLockFile lock(QDir::tempPath() + QStringLiteral("/kestrune-bench-%1.lock").arg(KESTRUNE_BENCH_PORT));
    // QLockFile by default takes a lock older than 30 s for stale, and a bench run lasts longer
    // than that. 0 turns the age test off; a lock whose process no longer runs is still recognised
    // by its process id.
    lock.setStaleLockTime(0);
    const int patienceMs = 30 * 60 * 1000;
    // Started before the first try, so the wait for the lock and the wait for the port share the
    // same 30 minutes: a lock gained after 25 leaves 5 for the port.
    QElapsedTimer waited;
    waited.start();
    bool said = false;
    // Called from both waits and on every turn of the loop below; `said` keeps it to one line.
    auto sayWaiting = [&] {
        if (!said)
            std::fprintf(stderr, "port %d on 127.0.0.1 is held by another bench run; waiting for it\n",
                         KESTRUNE_BENCH_PORT);
        said = true;
    };
    // Tries without waiting first, so that the message is out before the call that may block for
    // half an hour. The result of the second try is not read here: isLocked() tells it next.
    if (!lock.tryLock(0)) {
        sayWaiting();
        lock.tryLock(patienceMs);
    }
    // listen() is reached only with the lock held.
    bool listening = lock.isLocked() && harness.listen();
    // The port can be taken even with the lock in hand, by a program that knows nothing of the
    // lock, so listening is tried again each second until the time is up.
    while (lock.isLocked() && !listening && waited.elapsed() < patienceMs) {
        sayWaiting();
        pause(1000);
        listening = harness.listen();
    }
    // Reached both when the lock was never gained and when the port stayed busy.
    if (!listening) {
        std::fprintf(stderr,
                     "port %d on 127.0.0.1 stayed taken for 30 minutes; the bench client is built for it\n",
                     KESTRUNE_BENCH_PORT);
        return 1;
    }
    // Goes to stderr, like the other messages about the run, so that stdout carries only the
    // results.
    std::fprintf(stderr, "runs per figure: %d; X display: %s; notification area: %s; logs in %s\n", runs,
                 x ? qPrintable(qEnvironmentVariable("DISPLAY")) : "none", tray ? "yes" : "no",
                 qPrintable(logs));

    // Placed after the wait for the port because this too runs the programs through the harness.
    // It uses the plain run count and --cores, and ends before --only and --play have any effect.
    if (parser.isSet(phasesOption)) {
        PrintPhases(harness, runs, pinned, parser.isSet(warmOption));
        return 0;
    }

    Bench bench(harness);
    bench.runs = runs;
    // Without --runs the launch rows keep Bench's own count; with it, both kinds of row use the
    // given number.
    if (parser.isSet(runsOption))
        bench.launchRuns = runs;
    bench.logs = logs;
    bench.x = x;
    bench.tray = tray;
    bench.play = parser.value(playOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
    bench.cores = pinned;
    // Refers to `only` by reference, which is sound because that list is declared earlier in
    // main() and outlives `bench`.
    bench.wanted = [&](const QString& group) { return only.isEmpty() || only.contains(group); };

    QList<Row> rows;
    for (const RowEntry& e : table) {
        // One wanted group is enough, and since the loop goes over rows, --only cpu,demo still
        // measures the demo row once. Skipped rows do not appear in the table at all.
        if (std::none_of(e.groups.begin(), e.groups.end(), bench.wanted) || (e.where == Where::Xvfb && !x))
            continue;
        // Rows of the pass get its cores even when nothing else is pinned; the others get
        // `pinned`, which may be empty.
        const Setup setup{e.where == Where::Xvfb ? Platform::Xvfb : Platform::Offscreen,
                          e.pass ? passCores : pinned};
        Row r = e.measure(bench, setup);
        // Set after measuring, so the table's wording replaces whatever figure the row function
        // left.
        r.figure =
            e.figure.contains(QLatin1String("%1")) ? e.figure.arg(PlatformName(setup.platform)) : e.figure;
        if (e.pass)
            r.figure += QStringLiteral(", on %1 cores").arg(coreCount);
        // Has to follow the measuring, since it checks the value the row function stored.
        Judge(r, e.goal);
        rows.append(r);
    }

    // Read after the last row, so it shows how busy the machine was by the end of the measuring.
    // If the file cannot be opened the text is left empty and the table is printed all the same.
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    const QByteArray load = loadavg.open(QIODevice::ReadOnly) ? loadavg.readAll().trimmed() : QByteArray();
    // The launch rows' count and the playing rows' count come from the variables, but the 7
    // in-process repetitions are written into the text and must be changed by hand along with
    // those benchmarks.
    std::printf("\nKestrune benchmarks: medians of %d runs (the playing rows: of %d; in-process: of 7 "
                "repetitions, CPU time); cold profile = a fresh HOME each run, warm = the same HOME after "
                "one unmeasured run; load average at the end: %s\n",
                bench.launchRuns, runs, load.constData());
    std::printf("measured programs %s; the core-count pass on cores %s\n\n",
                pinned.isEmpty() ? "not pinned" : qPrintable(QStringLiteral("pinned to cores ") + pinned),
                qPrintable(passCores));
    printTable(rows);
    if (!harness.leftBehind().isEmpty()) {
        // The cast is needed because size() may be wider than the int that %d reads.
        std::printf("\nruns that left engine helpers running 5 s after the program ended: %d\n",
                    int(harness.leftBehind().size()));
        for (const LeftBehind& l : harness.leftBehind())
            std::printf("  %s, run %d (%s)%s: %s\n", qPrintable(l.program), l.run, qPrintable(l.label),
                        l.mainKilled ? ", itself killed after the terminate signal" : "",
                        qPrintable(l.helpers.join(QStringLiteral(", "))));
    }
    // A missed goal does not change the exit status; it shows only in the table.
    return 0;
}
