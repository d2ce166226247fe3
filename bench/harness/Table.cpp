// The table and its cells; see Table.h.
#include "Table.h"

#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace kestrune::bench {

Goal RatioAtMost(double limit) {
    // Two fixed decimals, so a limit of 1.1 prints as "<= 1.10x". The bound is inclusive.
    return {QStringLiteral("<= %1x").arg(limit, 0, 'f', 2), [limit](double v) { return v <= limit; }};
}

Goal MoreAtMost(double limit, const QString& unit) {
    // No space is put before the unit, so the caller supplies it: 10 with " ms" gives "<= +10 ms".
    return {QStringLiteral("<= +%1%2").arg(limit).arg(unit), [limit](double v) { return v <= limit; }};
}

Goal AtMost(double limit, const QString& text) {
    // The text is printed as given and the check sees only the limit, so a caller who changes one
    // must change the other.
    return {text, [limit](double v) { return v <= limit; }};
}

Goal AtLeast(double limit, const QString& text) {
    return {text, [limit](double v) { return v >= limit; }};
}

Goal Below(double limit, const QString& text) {
    return {text, [limit](double v) { return v < limit; }};
}

Goal FigureOnly() {
    // The empty function is what tells Judge that there is nothing to check.
    return {QStringLiteral("(figure)"), {}};
}

// The order of the tests matters: a row without a check gets "-" even if it failed, and a failed
// row gets "NO" before its value is looked at, so a crash with a NaN value does not pass as "n/a".
void Judge(Row& row, const Goal& goal) {
    row.goal = goal.text;
    if (!goal.holds)
        row.met = QStringLiteral("-");
    else if (row.failed)
        row.met = QStringLiteral("NO");
    else
        row.met = std::isnan(row.value) ? QStringLiteral("n/a") : yesNo(goal.holds(row.value));
}

QString fmt(double v, int decimals, const QString& unit) {
    if (std::isnan(v))
        return QStringLiteral("n/a");
    return QString::number(v, 'f', decimals) + unit;
}

// A difference, with its sign.
QString signedFmt(double v, int decimals, const QString& unit) {
    // NaN fails the comparison, so a missing difference reads "n/a" with no plus sign.
    return (v >= 0 ? QStringLiteral("+") : QString()) + fmt(v, decimals, unit);
}

QString yesNo(bool ok) {
    return ok ? QStringLiteral("yes") : QStringLiteral("NO");
}

QString list(const QList<double>& v, int decimals) {
    QStringList s;
    for (double d : v)
        s.append(QString::number(d, 'f', decimals));
    return s.join(QLatin1Char(' '));
}

// Sorts its own copy, so the caller's list keeps its order for the note. An even count averages
// the middle two: 1, 2, 3, 10 gives 2.5. The values must not be NaN, which would break the sort's
// ordering; pick drops them.
double median(QList<double> v) {
    if (v.isEmpty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// If either list is empty its median is NaN, which carries into the ratio, and both cells read
// "n/a". The value stays unrounded for Judge: 1.0504 prints as "1.050x" yet misses a limit of
// 1.05.
Row ratioRow(const QList<double>& ours, const QList<double>& anchor, int decimals, const QString& unit) {
    Row r;
    const double o = median(ours), a = median(anchor);
    r.ours = fmt(o, decimals, unit);
    r.anchor = fmt(a, decimals, unit);
    r.value = o / a;
    r.compare = fmt(r.value, 3, QStringLiteral("x"));
    r.note = QStringLiteral("ours %1; anchor %2").arg(list(ours, decimals), list(anchor, decimals));
    return r;
}

Row differenceRow(const QList<double>& ours, const QList<double>& anchor, int decimals, const QString& unit) {
    Row r;
    const double o = median(ours), a = median(anchor);
    r.ours = fmt(o, decimals, unit);
    r.anchor = fmt(a, decimals, unit);
    // Positive means ours is the larger: medians of 112 and 100 give 12, which misses a goal of
    // "<= +10 ms".
    r.value = o - a;
    r.compare = signedFmt(r.value, decimals, unit);
    r.note = QStringLiteral("ours %1; anchor %2").arg(list(ours, decimals), list(anchor, decimals));
    return r;
}

QList<double> pick(const QList<RunResult>& runs, double RunResult::*field) {
    QList<double> out;
    for (const RunResult& r : runs) {
        // A run can succeed without having measured this field, so the result may be shorter than
        // the runs, or empty.
        if (r.ok && !std::isnan(r.*field))
            out.append(r.*field);
    }
    return out;
}

QString failures(const QList<RunResult>& runs) {
    QStringList out;
    for (const RunResult& r : runs) {
        if (!r.ok)
            out.append(r.error);
    }
    return out.join(QStringLiteral("; "));
}

void printTable(const QList<Row>& rows) {
    const QStringList heads = {QStringLiteral("figure"), QStringLiteral("ours"),
                               QStringLiteral("anchor"), QStringLiteral("ratio / diff"),
                               QStringLiteral("goal"),   QStringLiteral("met?")};
    QList<int> w;
    for (const QString& h : heads)
        w.append(int(h.size()));
    for (const Row& r : rows) {
        const QStringList cells = {r.figure, r.ours, r.anchor, r.compare, r.goal, r.met};
        // Cells must match the headings in number and order, since the widths are indexed by
        // column.
        for (int i = 0; i < cells.size(); ++i)
            w[i] = std::max(w[i], int(cells[i].size()));
    }
    auto line = [&](const QStringList& cells) {
        QString s = QStringLiteral("|");
        for (int i = 0; i < cells.size(); ++i)
            s += QLatin1Char(' ') + cells[i].leftJustified(w[i]) + QStringLiteral(" |");
        std::printf("%s\n", qPrintable(s));
    };
    line(heads);
    QStringList rule;
    for (int width : w)
        rule.append(QString(width, QLatin1Char('-')));
    line(rule);
    for (const Row& r : rows)
        line({r.figure, r.ours, r.anchor, r.compare, r.goal, r.met});
    std::printf("\n");
    for (const Row& r : rows) {
        if (!r.note.isEmpty())
            std::printf("- %s: %s\n", qPrintable(r.figure), qPrintable(r.note));
    }
    std::fflush(stdout);
}

} // namespace kestrune::bench
