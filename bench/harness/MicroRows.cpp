// The in-process benchmarks (micro/, Google Benchmark): CPU time, medians of
// 7 repetitions, of the client's hot paths against a bare equivalent.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cstdio>

#include "Bench.h"

namespace kestrune::bench {

namespace {

// Goes through nanoseconds: a median of 2500 in "ns" asked for in "us" is 2500 * 1 / 1000 = 2.5. A
// unit outside the table, on either side, gives NaN rather than a number in the wrong scale.
double toUnit(const MicroFigure& f, const QString& unit) {
    static const QHash<QString, double> ns = {{QStringLiteral("ns"), 1.0},
                                              {QStringLiteral("us"), 1e3},
                                              {QStringLiteral("ms"), 1e6},
                                              {QStringLiteral("s"), 1e9}};
    if (!ns.contains(f.unit) || !ns.contains(unit))
        return std::nan("");
    return f.median * ns.value(f.unit) / ns.value(unit);
}

} // namespace

const QHash<QString, MicroFigure>& Bench::micro() {
    if (m_micro)
        return *m_micro;
    // The member is filled before the child runs, so a run that times out or cannot start is
    // remembered as an empty table and later rows do not start it again.
    QHash<QString, MicroFigure>& out = m_micro.emplace();
    std::fprintf(stderr, "in-process benchmarks...\n");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setStandardErrorFile(logs + QStringLiteral("/micro.log"));
    p.start(QStringLiteral(KESTRUNE_BENCH_MICRO),
            {QStringLiteral("--benchmark_repetitions=7"),
             QStringLiteral("--benchmark_report_aggregates_only=true"),
             QStringLiteral("--benchmark_format=json"), QStringLiteral("--benchmark_min_time=0.2")});
    if (!p.waitForFinished(600000))
        return out;
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    for (const QJsonValue& v : root.value(QStringLiteral("benchmarks")).toArray()) {
        const QJsonObject b = v.toObject();
        // Google Benchmark reports several aggregates per benchmark (mean, median, deviation). The
        // name of a median entry ends in "_median", which is why the rows below ask for names with
        // that ending.
        if (b.value(QStringLiteral("aggregate_name")).toString() != QLatin1String("median"))
            continue;
        MicroFigure f;
        // CPU time: on a busy machine the wall clock also counts the time the
        // benchmark's thread waited for a core.
        f.median = b.value(QStringLiteral("cpu_time")).toDouble();
        f.unit = b.value(QStringLiteral("time_unit")).toString();
        out.insert(b.value(QStringLiteral("name")).toString(), f);
    }
    return out;
}

namespace {
// A name missing from the table gives a default figure, so the unit check in toUnit() decides what
// comes back.
double get(Bench& bench, const char* name, const char* unit) {
    return toUnit(bench.micro().value(QLatin1String(name)), QLatin1String(unit));
}
} // namespace

Row FilterRow(Bench& bench) {
    Row r;
    r.value = get(bench, "BM_FilterMouseMove_median", "ns");
    r.ours = fmt(r.value, 1, QStringLiteral(" ns"));
    r.anchor = QStringLiteral("-");
    return r;
}

Row NotifyRow(Bench& bench) {
    const double nf = get(bench, "BM_NotifyMouseMoveFiltered_median", "ns"),
                 nq = get(bench, "BM_NotifyMouseMoveQt_median", "ns");
    Row r;
    r.ours = fmt(nf, 1, QStringLiteral(" ns"));
    r.anchor = fmt(nq, 1, QStringLiteral(" ns"));
    // Signed, in nanoseconds: 130 against 100 gives 30, and a negative figure means the filtered
    // path was the faster one.
    r.value = nf - nq;
    r.compare = signedFmt(r.value, 1, QStringLiteral(" ns"));
    return r;
}

Row TitleBarRow(Bench& bench) {
    const double tt = get(bench, "BM_TitleBarRepaintTiled_median", "ms"),
                 tp = get(bench, "BM_TitleBarRepaintPlain_median", "ms");
    Row r;
    r.ours = fmt(tt, 3, QStringLiteral(" ms"));
    r.anchor = fmt(tp, 3, QStringLiteral(" ms"));
    r.value = tt - tp;
    r.compare = signedFmt(r.value, 3, QStringLiteral(" ms"));
    // Read in microseconds while the rest of the row is in milliseconds; it is shown in the note
    // and does not enter value.
    r.note = QStringLiteral("the tiling rule alone: %1")
                 .arg(fmt(get(bench, "BM_TitleBarTiles_median", "us"), 2, QStringLiteral(" us")));
    return r;
}

Row UrlCacheRow(Bench& bench) {
    const double d = get(bench, "BM_DeleteUrlCache10k_median", "ms"),
                 e = get(bench, "BM_EnumerateUrlCache10k_median", "ms");
    Row r;
    r.ours = fmt(d, 2, QStringLiteral(" ms"));
    r.anchor = fmt(e, 2, QStringLiteral(" ms"));
    // A ratio here, not a difference: 30 ms to delete against 20 ms to enumerate shows as 1.50x,
    // while value keeps the 30 ms.
    r.compare = fmt(d / e, 2, QStringLiteral("x"));
    r.value = d;
    return r;
}

} // namespace kestrune::bench
