// The table the harness prints: one row per figure, ours beside its anchor,
// the ratio or difference, the goal and whether it is met, then the rows'
// notes; and the small helpers that turn runs into cells.
#pragma once

#include <QList>
#include <QString>

#include <cmath>
#include <functional>

#include "ProgramRun.h"

namespace kestrune::bench {

struct Row {
    QString figure;
    QString ours;
    QString anchor;
    QString compare;
    QString goal;
    QString met;
    QString note;
    double value = std::nan(""); // what the goal is checked against (n/a when NaN)
    bool failed = false;         // the goal is not met whatever the value (ours crashed)
};

// A goal as printed, and the check of a row's value against it; a row
// without a check is a figure only.
struct Goal {
    QString text;
    std::function<bool(double)> holds;
};
Goal RatioAtMost(double limit);                     // "<= 1.05x"
Goal MoreAtMost(double limit, const QString& unit); // "<= +10 ms"
Goal AtMost(double limit, const QString& text);
Goal AtLeast(double limit, const QString& text);
Goal Below(double limit, const QString& text);
Goal FigureOnly();
// Fills in the row's goal and whether it is met.
void Judge(Row& row, const Goal& goal);

QString fmt(double v, int decimals, const QString& unit = QString());
// A difference, with its sign.
QString signedFmt(double v, int decimals, const QString& unit = QString());
QString yesNo(bool ok);
QString list(const QList<double>& v, int decimals);
double median(QList<double> v);

// Ours against the anchor by their medians, as a ratio or a difference; the
// note lists every run.
Row ratioRow(const QList<double>& ours, const QList<double>& anchor, int decimals, const QString& unit);
Row differenceRow(const QList<double>& ours, const QList<double>& anchor, int decimals, const QString& unit);

// One figure of the good runs.
QList<double> pick(const QList<RunResult>& runs, double RunResult::*field);
// The errors of the runs that failed.
QString failures(const QList<RunResult>& runs);

void printTable(const QList<Row>& rows);

} // namespace kestrune::bench
