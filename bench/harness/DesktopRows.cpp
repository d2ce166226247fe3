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
//
// The WebGL rows (--only webgl) play a three.js scene, and the 2D pages
// again, under each of the two ways a display whose only OpenGL is a CPU
// rasteriser can be driven: Qt Quick's software scene graph (no GPU process
// in the engine, so no WebGL), and Qt Quick on OpenGL with the engine's GPU
// process allowed on that rasteriser (Chromium blocks llvmpipe unless told
// to ignore its blocklist). The bare program plays the scene on OpenGL with
// the blocklist ignored.
enum class Page { Light, Demo, WebGL };

const QByteArray gpuOnRasteriser = "--ignore-gpu-blocklist";

struct PlayConfig {
    const char* label;
    const char* group; // what --only selects it by, besides "cpu" (webgl: only by "webgl")
    Program program;
    QByteArray backend;
    Page page;
    QByteArray scale;
    bool hide; // hidden in the tray after playing, when there is a tray
    QByteArray flags = {}; // the engine's switches
};

const PlayConfig playConfigs[] = {
    {"ours", "cpu", Program::Ours, {}, Page::Light, {}, true},
    {"ours-gl", "cpu", Program::Ours, "rhi", Page::Light, {}, false},
    {"ours-software", "cpu", Program::Ours, "software", Page::Light, {}, false},
    {"bare", "cpu", Program::BareMemory, {}, Page::Light, {}, false},
    {"bare-software", "cpu", Program::BareMemory, "software", Page::Light, {}, false},
    {"ours-demo", "demo", Program::Ours, {}, Page::Demo, {}, false},
    {"bare-demo", "demo", Program::BareMemory, "software", Page::Demo, {}, false},
    {"ours-dpr2", "dpr2", Program::Ours, {}, Page::Demo, "2", false},
    {"bare-dpr2", "dpr2", Program::BareMemory, "software", Page::Demo, "2", false},
    {"ours-webgl", "webgl", Program::Ours, {}, Page::WebGL, {}, false},
    {"bare-webgl", "webgl", Program::BareMemory, {}, Page::WebGL, {}, false, gpuOnRasteriser},
    {"ours-webgl-software", "webgl", Program::Ours, "software", Page::WebGL, {}, false},
    {"ours-webgl-gpu", "webgl", Program::Ours, "rhi", Page::WebGL, {}, false, gpuOnRasteriser},
    {"ours-light-gpu", "webgl", Program::Ours, "rhi", Page::Light, {}, false, gpuOnRasteriser},
    {"ours-demo-gpu", "webgl", Program::Ours, "rhi", Page::Demo, {}, false, gpuOnRasteriser},
    {"ours-demo-software", "webgl", Program::Ours, "software", Page::Demo, {}, false},
    {"bare-light-gpu", "webgl", Program::BareMemory, {}, Page::Light, {}, false, gpuOnRasteriser},
    {"bare-demo-gpu", "webgl", Program::BareMemory, {}, Page::Demo, {}, false, gpuOnRasteriser},
    {"bare-light-software", "webgl", Program::BareMemory, "software", Page::Light, {}, false},
    {"bare-demo-software", "webgl", Program::BareMemory, "software", Page::Demo, {}, false},
};

// A program whose every run crashed shows as "crashed"; a crash among good
// runs is counted in the note.
QString cell(const QList<RunResult>& v) {
    const double cpu = median(pick(v, &RunResult::cpuPlaying));
    if (std::isnan(cpu) && std::any_of(v.begin(), v.end(), [](const RunResult& r) { return r.crashed; }))
        return QStringLiteral("crashed");
    // A WebGL scene without a context draws nothing, at any frame rate.
    if (!v.isEmpty() && std::all_of(v.begin(), v.end(), [](const RunResult& r) {
            return r.webglRenderer == QLatin1String("none");
        }))
        return QStringLiteral("no WebGL, %1 %").arg(fmt(cpu, 0));
    return QStringLiteral("%1 % @ %2 fps").arg(fmt(cpu, 0), fmt(median(pick(v, &RunResult::fps)), 1));
}

// The WebGL scene's frame rate, 0 for a run where it had no context.
QList<double> webglFps(const QList<RunResult>& v) {
    QList<double> out;
    for (const RunResult& r : v) {
        if (r.ok)
            out.append(r.webglRenderer.isEmpty() || r.webglRenderer == QLatin1String("none") ? 0.0 : r.fps);
    }
    return out;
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
            const bool webglSet = qstrcmp(c.group, "webgl") == 0;
            if (!((!webglSet && wanted(QStringLiteral("cpu"))) || wanted(QLatin1String(c.group))) ||
                (!play.isEmpty() && !play.contains(label)))
                continue;
            RunSpec s;
            s.platform = Platform::Xvfb;
            s.cores = cores;
            s.program = c.program;
            s.cpu = true;
            s.hide = c.hide && tray;
            s.quickBackend = c.backend;
            s.lightGame = c.page == Page::Light;
            s.webglGame = c.page == Page::WebGL;
            s.chromiumFlags = c.flags;
            // Other switches for the GPU-process runs, for trying them.
            if (c.flags == gpuOnRasteriser && qEnvironmentVariableIsSet("KESTRUNE_BENCH_GPU_FLAGS"))
                s.chromiumFlags = qgetenv("KESTRUNE_BENCH_GPU_FLAGS");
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
    // Where the CPU went, in the run nearest each side's median.
    const auto nearestMedian = [](const QList<RunResult>& v, double m) {
        const RunResult* best = nullptr;
        for (const RunResult& x : v) {
            if (x.ok && (!best || std::abs(x.cpuPlaying - m) < std::abs(best->cpuPlaying - m)))
                best = &x;
        }
        return best ? best->playingByProcess : QString();
    };
    r.note +=
        QStringLiteral("; by process ours: %1; anchor: %2").arg(nearestMedian(o, oc), nearestMedian(a, ac));
    const bool webgl =
        std::any_of(o.begin(), o.end(), [](const RunResult& x) { return !x.webglRenderer.isEmpty(); });
    if (webgl) {
        QStringList renderers;
        for (const RunResult& x : o)
            renderers.append(x.webglRenderer);
        renderers.removeDuplicates();
        r.note += QStringLiteral("; WebGL renderer ours: %1").arg(renderers.join(QStringLiteral(", ")));
    }
    // Ours must hold the frame rate where the row has that goal (a WebGL
    // scene with no context has none).
    r.value = webgl ? median(webglFps(o)) : median(pick(o, &RunResult::fps));
    // The two programs must show the page at the same size for the CPU to
    // compare.
    QStringList oursSizes, anchorSizes;
    for (const RunResult& x : o)
        oursSizes.append(x.canvasSize);
    for (const RunResult& x : a)
        anchorSizes.append(x.canvasSize);
    oursSizes.removeAll(QString());
    anchorSizes.removeAll(QString());
    oursSizes.removeDuplicates();
    anchorSizes.removeDuplicates();
    if (!oursSizes.isEmpty() && !anchorSizes.isEmpty() && oursSizes != anchorSizes)
        r.note += QStringLiteral("; PAGE SIZES DIFFER: ours %1, anchor %2")
                      .arg(oursSizes.join(QLatin1Char(' ')), anchorSizes.join(QLatin1Char(' ')));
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
