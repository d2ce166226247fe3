// The rows of the X desktop's playing runs (Xvfb, no GPU): CPU of the tree
// and the page's frame rate while the game plays, and CPU once the game
// window is hidden in the tray.
#include <QProcess>

#include <algorithm>
#include <cstdio>

#include "Bench.h"

namespace kestrune::bench {

namespace {

// The light page as shipped, with the GL scene graph (llvmpipe) forced and
// with the software scene graph forced; the bare program with the engine's
// default and with software. The demo game as shipped against the bare
// program with the software scene graph, which is what ours picks here, at
// device pixel ratio 1 and 2. Ratio 2 comes from QT_SCALE_FACTOR in the
// measured program's own environment: both programs get the same scale
// without a change to the shared display that every later run would see.
struct PlayConfig {
    const char* label;
    const char* group; // what --only selects it by, besides "cpu"
    Program program;
    QByteArray backend;
    bool light;
    QByteArray scale;
    bool hide; // hidden in the tray after playing, when there is a tray
};

const PlayConfig playConfigs[] = {
    {"ours", "cpu", Program::Ours, {}, true, {}, true},
    {"ours-gl", "cpu", Program::Ours, "rhi", true, {}, false},
    {"ours-software", "cpu", Program::Ours, "software", true, {}, false},
    {"bare", "cpu", Program::BareMemory, {}, true, {}, false},
    {"bare-software", "cpu", Program::BareMemory, "software", true, {}, false},
    {"ours-demo", "demo", Program::Ours, {}, false, {}, false},
    {"bare-demo", "demo", Program::BareMemory, "software", false, {}, false},
    {"ours-dpr2", "dpr2", Program::Ours, {}, false, "2", false},
    {"bare-dpr2", "dpr2", Program::BareMemory, "software", false, "2", false},
};

// A program whose every run crashed shows as "crashed"; a crash among good
// runs is counted in the note.
QString cell(const QList<RunResult>& v) {
    const double cpu = median(pick(v, &RunResult::cpuPlaying));
    if (std::isnan(cpu) && std::any_of(v.begin(), v.end(), [](const RunResult& r) { return r.crashed; }))
        return QStringLiteral("crashed");
    return QStringLiteral("%1 % @ %2 fps").arg(fmt(cpu, 0), fmt(median(pick(v, &RunResult::fps)), 1));
}

QString crashes(const QString& who, const QList<RunResult>& v) {
    const auto crashed = std::count_if(v.begin(), v.end(), [](const RunResult& r) { return r.crashed; });
    if (!crashed)
        return QString();
    const auto first = std::find_if(v.begin(), v.end(), [](const RunResult& r) { return r.crashed; });
    return QStringLiteral("; %1: %2 of %3 runs %4").arg(who).arg(crashed).arg(v.size()).arg(first->error);
}

QString ratios(const QList<RunResult>& v) {
    QStringList s;
    for (const RunResult& r : v) {
        if (r.ok)
            s.append(QStringLiteral("%1 (%2)").arg(fmt(r.pageRatio, 2), r.canvasSize));
    }
    return s.join(QLatin1Char(' '));
}

} // namespace

const QHash<QString, QList<RunResult>>& Bench::playing() {
    if (m_playing)
        return *m_playing;
    QHash<QString, QList<RunResult>>& results = m_playing.emplace();
    std::fprintf(stderr, "Xvfb, playing:\n");
    for (int i = 0; i < runs; ++i) {
        for (const PlayConfig& c : playConfigs) {
            const QString label = QLatin1String(c.label);
            if (!(wanted(QStringLiteral("cpu")) || wanted(QLatin1String(c.group))) ||
                (!play.isEmpty() && !play.contains(label)))
                continue;
            RunSpec s;
            s.platform = Platform::Xvfb;
            s.cores = cores;
            s.program = c.program;
            s.cpu = true;
            s.hide = c.hide && tray;
            s.quickBackend = c.backend;
            s.lightGame = c.light;
            s.scaleFactor = c.scale;
            s.label = QStringLiteral("xvfb-play-") + label;
            results[label].append(harness.run(s));
            progress(s.label, results[label].last());
        }
    }
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        const QString f = failures(it.value());
        if (!f.isEmpty())
            std::fprintf(stderr, "failed runs (%s): %s\n", qPrintable(it.key()), qPrintable(f));
    }
    return results;
}

Row PlayingRow(Bench& bench, const QString& ours, const QString& anchor) {
    const QList<RunResult> o = bench.playing().value(ours);
    const QList<RunResult> a = bench.playing().value(anchor);
    Row r;
    const double oc = median(pick(o, &RunResult::cpuPlaying)), ac = median(pick(a, &RunResult::cpuPlaying));
    r.ours = cell(o);
    r.anchor = cell(a);
    r.compare = fmt(oc / ac, 2, QStringLiteral("x CPU"));
    r.note =
        QStringLiteral("CPU ours %1 (X server %2); anchor %3 (X server %4); fps ours %5; anchor %6; "
                       "page's device pixel ratio (canvas) ours %7; anchor %8")
            .arg(list(pick(o, &RunResult::cpuPlaying), 0), fmt(median(pick(o, &RunResult::xCpuPlaying)), 0),
                 list(pick(a, &RunResult::cpuPlaying), 0), fmt(median(pick(a, &RunResult::xCpuPlaying)), 0),
                 list(pick(o, &RunResult::fps), 1), list(pick(a, &RunResult::fps), 1), ratios(o), ratios(a)) +
        crashes(QStringLiteral("ours"), o) + crashes(QStringLiteral("anchor"), a);
    // Ours must hold the frame rate where the row has that goal.
    r.value = median(pick(o, &RunResult::fps));
    r.failed = r.ours == QLatin1String("crashed");
    return r;
}

Row TrayRow(Bench& bench) {
    if (!bench.tray) {
        Row r;
        r.ours = r.anchor = QStringLiteral("n/a");
        r.note = QStringLiteral("no notification area (trayer) on the display");
        return r;
    }
    const QList<RunResult> o = bench.playing().value(QStringLiteral("ours"));
    Row h;
    const double hidden = median(pick(o, &RunResult::cpuHidden));
    h.ours = fmt(hidden, 2, QStringLiteral(" %"));
    h.anchor = fmt(median(pick(o, &RunResult::cpuPlaying)), 1, QStringLiteral(" % shown"));
    h.compare = fmt(hidden / median(pick(o, &RunResult::cpuPlaying)), 3, QStringLiteral("x"));
    h.value = hidden;
    QStringList states;
    for (const RunResult& r : o)
        states.append(r.hiddenVisibility);
    h.note = QStringLiteral("hidden %1 (page visibility: %2); by process, first run: %3")
                 .arg(list(pick(o, &RunResult::cpuHidden), 2), states.join(QLatin1Char(' ')),
                      o.isEmpty() ? QString() : o.first().hiddenByProcess);
    return h;
}

bool XAvailable() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")});
    return p.waitForFinished(5000) && p.exitCode() == 0;
}

bool TrayAvailable() {
    QProcess p;
    p.start(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("trayer")});
    return p.waitForFinished(5000) && !p.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace kestrune::bench
