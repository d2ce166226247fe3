// The start-up, hand-off and memory rows, offscreen and under Xvfb, pinned
// or not, and the start-up phases.
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "Bench.h"

namespace kestrune::bench {

namespace {

// The main process's CPU time beside a row's wall time, medians of the runs.
QString mainCpuNote(const QList<RunResult>& ours, const QList<RunResult>& anchor, double RunResult::*field) {
    return QStringLiteral("; main process's CPU time: ours %1 ms, anchor %2 ms")
        .arg(fmt(median(pick(ours, field)), 0), fmt(median(pick(anchor, field)), 0));
}

// The runs' log names: "xvfb-...", "offscreen-cores-0-1-...".
QString tagOf(const Setup& setup) {
    // With cores "0,1" under Xvfb the tag is "xvfb-cores-0-1". The list is copied first because
    // replace() edits in place and the setup is const.
    QString tag = setup.platform == Platform::Xvfb ? QStringLiteral("xvfb") : QStringLiteral("offscreen");
    if (!setup.cores.isEmpty())
        tag += QStringLiteral("-cores-") + QString(setup.cores).replace(QLatin1Char(','), QLatin1Char('-'));
    return tag;
}

// One start of each program that no figure counts: the first start of a set
// of runs was most often its slowest (ours' 18 to 45 ms over the set's
// median in five sets of six offscreen, once 315 ms where the next eight
// took 126 to 149).
void FirstStarts(Harness& harness, const Setup& setup, const QString& tag) {
    for (Program p : {Program::Ours, Program::BareMemory}) {
        RunSpec s;
        s.platform = setup.platform;
        s.cores = setup.cores;
        s.program = p;
        s.game = false;
        s.label = tag + (p == Program::Ours ? QStringLiteral("-ours-first") : QStringLiteral("-bare-first"));
        const RunResult r = harness.run(s);
        progress(s.label + QStringLiteral(" (not counted)"), r);
    }
}

} // namespace

QString PlatformName(Platform platform) {
    return platform == Platform::Xvfb ? QStringLiteral("Xvfb") : QStringLiteral("offscreen");
}

QString Bench::key(const Setup& setup) {
    // Gives "offscreen@0,1" for a pinned setup and "offscreen@" for an unpinned one, so the two
    // never share measured runs.
    return PlatformName(setup.platform) + QLatin1Char('@') + setup.cores;
}

const Bench::ColdRuns& Bench::cold(const Setup& setup) {
    const QString k = key(setup);
    if (const auto it = m_cold.constFind(k); it != m_cold.constEnd())
        return *it;
    ColdRuns& c = m_cold[k];
    const QString tag = tagOf(setup);
    std::fprintf(stderr, "%s%s, cold profile:\n", qPrintable(PlatformName(setup.platform)),
                 setup.cores.isEmpty() ? "" : qPrintable(QStringLiteral(" on cores ") + setup.cores));
    const struct {
        Program program;
        const char* label;
        QList<RunResult>* into;
    } programs[] = {
        {Program::Ours, "-ours", &c.ours},
        {Program::BareMemory, "-bare-one-view", &c.bareOneView},
        {Program::BareHandoff, "-bare-two-views", &c.bareTwoViews},
        {Program::BareHandoffHidden, "-bare-two-views-hidden", &c.bareTwoViewsHidden},
    };
    // Runs of ours and of the anchors alternate, so that a change in the
    // machine's load falls on both. A run can leave work behind for the
    // next (the kernel writing back and freeing what it used), so the order
    // changes from round to round: over four rounds each program comes
    // once after each of the others.
    static constexpr int order[4][4] = {{0, 1, 3, 2}, {1, 2, 0, 3}, {2, 3, 1, 0}, {3, 0, 2, 1}};
    static_assert(sizeof(programs) / sizeof(programs[0]) == 4);
    FirstStarts(harness, setup, tag);
    for (int i = 0, n = launchRuns; i < n; ++i) {
        for (int k : order[i % 4]) {
            const auto& p = programs[k];
            RunSpec s;
            s.platform = setup.platform;
            s.cores = setup.cores;
            s.program = p.program;
            s.label = tag + QLatin1String(p.label);
            p.into->append(harness.run(s));
            progress(s.label, p.into->last());
        }
    }
    for (const auto& p : programs) {
        const QString f = failures(*p.into);
        if (!f.isEmpty())
            std::fprintf(stderr, "failed runs: %s\n", qPrintable(f));
    }
    return c;
}

const Bench::WarmRuns& Bench::warm(const Setup& setup) {
    const QString k = key(setup);
    if (const auto it = m_warm.constFind(k); it != m_warm.constEnd())
        return *it;
    WarmRuns& w = m_warm[k];
    const QString tag = tagOf(setup);
    std::fprintf(stderr, "%s%s, warm profile:\n", qPrintable(PlatformName(setup.platform)),
                 setup.cores.isEmpty() ? "" : qPrintable(QStringLiteral(" on cores ") + setup.cores));
    QTemporaryDir oursHome, bareHome;
    for (int i = 0, n = launchRuns; i <= n; ++i) {
        RunSpec s;
        s.platform = setup.platform;
        s.cores = setup.cores;
        s.game = false;
        s.program = Program::Ours;
        s.home = oursHome.path();
        s.label = tag + QStringLiteral("-ours-warm");
        RunResult o = harness.run(s);
        progress(s.label, o);
        s.program = Program::BareMemory;
        s.home = bareHome.path();
        s.label = tag + QStringLiteral("-bare-warm");
        RunResult b = harness.run(s);
        progress(s.label, b);
        // The first run fills the profiles and is not counted.
        if (i > 0) {
            w.ours.append(o);
            w.bare.append(b);
        }
    }
    return w;
}

Row StartupColdRow(Bench& bench, const Setup& setup) {
    // The anchor is the bare program that stays in one view, so no second view's work is part of
    // its figures.
    const Bench::ColdRuns& c = bench.cold(setup);
    Row r = ratioRow(pick(c.ours, &RunResult::startupMs), pick(c.bareOneView, &RunResult::startupMs), 0,
                     QStringLiteral(" ms"));
    // The note is extended, not set, because ratioRow() has already built the row.
    r.note += mainCpuNote(c.ours, c.bareOneView, &RunResult::mainCpuStartupMs);
    return r;
}

Row StartupWarmRow(Bench& bench, const Setup& setup) {
    const Bench::WarmRuns& w = bench.warm(setup);
    Row r = ratioRow(pick(w.ours, &RunResult::startupMs), pick(w.bare, &RunResult::startupMs), 0,
                     QStringLiteral(" ms"));
    r.note += mainCpuNote(w.ours, w.bare, &RunResult::mainCpuStartupMs);
    return r;
}

// The CPU time of the program's own process (its CPU clock: utime + stime to
// the nanosecond) when the login page's load report arrives: what start-up
// costs the main thread and its own workers, apart from the engine's helper
// processes.
Row MainCpuStartupRow(Bench& bench, const Setup& setup) {
    const Bench::ColdRuns& c = bench.cold(setup);
    // The reverse of StartupColdRow on the same launches: here CPU time is the figure compared and
    // wall time goes into the note.
    Row r = ratioRow(pick(c.ours, &RunResult::mainCpuStartupMs),
                     pick(c.bareOneView, &RunResult::mainCpuStartupMs), 0, QStringLiteral(" ms"));
    r.note += QStringLiteral("; wall time to the load: ours %1 ms, anchor %2 ms")
                  .arg(fmt(median(pick(c.ours, &RunResult::startupMs)), 0),
                       fmt(median(pick(c.bareOneView, &RunResult::startupMs)), 0));
    return r;
}

// The anchor: the game page loaded into a second view that is open on
// about:blank.
Row HandoffOpenViewRow(Bench& bench, const Setup& setup) {
    const Bench::ColdRuns& c = bench.cold(setup);
    // Compared as a difference in milliseconds, where the start-up rows use a ratio.
    Row r = differenceRow(pick(c.ours, &RunResult::handoffMs), pick(c.bareTwoViews, &RunResult::handoffMs), 1,
                          QStringLiteral(" ms"));
    r.note += QStringLiteral("; by beacon arrival: ours %1 ms, anchor %2 ms")
                  .arg(fmt(median(pick(c.ours, &RunResult::handoffServerMs)), 1),
                       fmt(median(pick(c.bareTwoViews, &RunResult::handoffServerMs)), 1));
    r.note += mainCpuNote(c.ours, c.bareTwoViews, &RunResult::mainCpuHandoffMs);
    return r;
}

// The same with the view kept hidden until the page has loaded, as the
// client's game window is: a visible view draws the game's first frame
// before its load event, a hidden one does not.
Row HandoffHiddenViewRow(Bench& bench, const Setup& setup) {
    // Our runs are the same ones HandoffOpenViewRow reads; only the anchor changes, so the two
    // rows differ by how the bare program treats its second view.
    const Bench::ColdRuns& c = bench.cold(setup);
    Row r = differenceRow(pick(c.ours, &RunResult::handoffMs),
                          pick(c.bareTwoViewsHidden, &RunResult::handoffMs), 1, QStringLiteral(" ms"));
    r.note += mainCpuNote(c.ours, c.bareTwoViewsHidden, &RunResult::mainCpuHandoffMs);
    return r;
}

Row MemoryRow(Bench& bench, const Setup& setup) {
    // The one-view program is the anchor because it loads the game in place of the login page and
    // so holds a single view.
    const Bench::ColdRuns& c = bench.cold(setup);
    const QList<RunResult>& ours = c.ours;
    const QList<RunResult>& bareMemory = c.bareOneView;
    Row r = ratioRow(pick(ours, &RunResult::pssMiB), pick(bareMemory, &RunResult::pssMiB), 1,
                     QStringLiteral(" MiB"));
    // Copies the renderer count of each run into a list of doubles for median(), where the other
    // figures go through pick().
    auto renderers = [](const QList<RunResult>& v) {
        QList<double> n;
        for (const RunResult& x : v)
            n.append(x.renderers);
        return median(n);
    };
    // Each single arg() call fills the lowest marker left, so the two renderer counts must come
    // first, as %1 and %2; the last call then fills %3 to %8 together. The own-memory ratio
    // divides the two medians: 300 against 200 MiB gives 1.5.
    r.note += QStringLiteral("; renderers: ours %1, anchor %2; main process ours %3, anchor %4 MiB; "
                             "own memory (Pss_Anon + Pss_Shmem) ours %5, anchor %6 MiB (%7x); ours "
                             "before the hand-off %8 MiB")
                  .arg(renderers(ours))
                  .arg(renderers(bareMemory))
                  .arg(fmt(median(pick(ours, &RunResult::mainPssMiB)), 1),
                       fmt(median(pick(bareMemory, &RunResult::mainPssMiB)), 1),
                       fmt(median(pick(ours, &RunResult::anonPssMiB)), 1),
                       fmt(median(pick(bareMemory, &RunResult::anonPssMiB)), 1),
                       fmt(median(pick(ours, &RunResult::anonPssMiB)) /
                               median(pick(bareMemory, &RunResult::anonPssMiB)),
                           3),
                       fmt(median(pick(ours, &RunResult::launcherPssMiB)), 1));
    // first() needs a non-empty list, and the list is empty when the bench is set to zero runs.
    // The helper types come from the first run only.
    if (!ours.isEmpty())
        r.note += QStringLiteral("; ours' helpers: ") + ours.first().rendererTypes.join(QLatin1Char(' '));
    return r;
}

namespace {
// Each thread name's CPU time when the load was stamped, medians over the
// runs; a run in which no thread had the name counts as 0.
void PrintThreadTimes(const QList<QMap<QString, double>>& ours, const QList<QMap<QString, double>>& bare) {
    if (ours.isEmpty() && bare.isEmpty())
        return;
    const auto medianOf = [](const QList<QMap<QString, double>>& runs, const QString& name) {
        QList<double> v;
        for (const QMap<QString, double>& run : runs)
            v.append(run.value(name, 0.0));
        return median(v);
    };
    QStringList names;
    for (const auto* runs : {&ours, &bare})
        for (const QMap<QString, double>& run : *runs)
            for (auto it = run.cbegin(); it != run.cend(); ++it)
                if (!names.contains(it.key()))
                    names.append(it.key());
    std::sort(names.begin(), names.end(), [&](const QString& x, const QString& y) {
        return std::max(medianOf(ours, x), medianOf(bare, x)) >
               std::max(medianOf(ours, y), medianOf(bare, y));
    });
    std::printf("CPU ms of each thread name when the load was stamped (medians of %lld and %lld runs; one\n"
                "name's threads together; \"(ended)\": threads that had ended by then)\n",
                qlonglong(ours.size()), qlonglong(bare.size()));
    for (const QString& name : names) {
        const double o = medianOf(ours, name), b = medianOf(bare, name);
        std::printf("  %-18s ours %7s   bare %7s   %8s\n", qPrintable(name), qPrintable(fmt(o, 2)),
                    qPrintable(fmt(b, 2)),
                    qPrintable((o >= b ? QStringLiteral("+") : QString()) + fmt(o - b, 2)));
    }
}
} // namespace

void PrintPhases(Harness& harness, int runs, const QString& cores, bool warm) {
    QMap<QString, QList<double>> ours, bare, oursCpu, bareCpu, oursMain, bareMain;
    QList<QMap<QString, double>> oursThreads, bareThreads;
    // The first round is not counted: a set's first start is most often its
    // slowest (see FirstStarts), and a warm pass, which keeps one HOME per
    // program, fills it then.
    QTemporaryDir oursHome, bareHome;
    for (int i = -1; i < runs; ++i) {
        for (Program p : {Program::OursPhases, Program::BareMemory}) {
            RunSpec s;
            s.cores = cores;
            if (warm)
                s.home = p == Program::OursPhases ? oursHome.path() : bareHome.path();
            s.program = p;
            s.game = false;
            s.stampLoaded = true;
            s.label =
                p == Program::OursPhases ? QStringLiteral("phases-ours") : QStringLiteral("phases-bare");
            const RunResult r = harness.run(s);
            progress(s.label, r);
            if (i < 0)
                continue;
            QMap<QString, QList<double>>& into = p == Program::OursPhases ? ours : bare;
            QMap<QString, QList<double>>& cpuInto = p == Program::OursPhases ? oursCpu : bareCpu;
            for (auto it = r.phases.begin(); it != r.phases.end(); ++it)
                into[it.key()].append(it.value());
            for (auto it = r.phaseCpu.begin(); it != r.phaseCpu.end(); ++it)
                cpuInto[it.key()].append(it.value());
            QMap<QString, QList<double>>& mainInto = p == Program::OursPhases ? oursMain : bareMain;
            for (auto it = r.phaseMainCpu.begin(); it != r.phaseMainCpu.end(); ++it)
                mainInto[it.key()].append(it.value());
            into[QStringLiteral("login-load")].append(r.startupMs);
            // The bench rows' reading: the process's CPU clock as the load report arrives.
            cpuInto[QStringLiteral("login-load")].append(r.mainCpuStartupMs);
            if (!r.threadCpu.isEmpty())
                (p == Program::OursPhases ? oursThreads : bareThreads).append(r.threadCpu);
        }
    }
    std::printf("start-up phases, offscreen, %s profile: ms after the spawn, the CPU ms the main\n"
                "process (all its threads) has used by then, and of that its main thread's; \"loaded\"\n"
                "is stamped when the harness has seen the login page's load (medians of %d)\n",
                warm ? "warm" : "cold", runs);
    // Every phase either program stamped, in the order ours reached them.
    QStringList names = ours.keys();
    for (const QString& name : bare.keys()) {
        if (!names.contains(name))
            names.append(name);
    }
    auto at = [&](const QString& name) {
        const double o = median(ours.value(name));
        return std::isnan(o) ? median(bare.value(name)) : o;
    };
    std::sort(names.begin(), names.end(), [&](const QString& x, const QString& y) { return at(x) < at(y); });
    for (const QString& name : names) {
        std::printf(
            "  %-14s ours %7s cpu %7s main %7s   bare %7s cpu %7s main %7s\n", qPrintable(name),
            qPrintable(fmt(median(ours.value(name)), 1)), qPrintable(fmt(median(oursCpu.value(name)), 1)),
            qPrintable(fmt(median(oursMain.value(name)), 1)), qPrintable(fmt(median(bare.value(name)), 1)),
            qPrintable(fmt(median(bareCpu.value(name)), 1)),
            qPrintable(fmt(median(bareMain.value(name)), 1)));
    }
    PrintThreadTimes(oursThreads, bareThreads);
}

} // namespace kestrune::bench
