// What the rows of the bench share: the harness, the run settings, and the
// runs already measured, each set measured once, when the first row that
// needs it asks, so rows read the same runs and the runs happen in the
// order of the rows.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cmath>
#include <functional>
#include <optional>

#include "ProgramRun.h"
#include "Table.h"

namespace kestrune::bench {

// Where a row's programs run: the platform, and the cores they are pinned
// to (taskset's CPU list; empty: not pinned).
struct Setup {
    Platform platform = Platform::Offscreen;
    QString cores;
};

QString PlatformName(Platform platform); // "offscreen", "Xvfb"

struct MicroFigure {
    double median = std::nan("");
    QString unit;
};

class Bench {
public:
    // Cold profile, a fresh HOME each run: ours signs in and plays; the bare
    // program with the game in the same view, in a second view opened once
    // the login page has loaded, and in a second view shown once the game
    // page has loaded.
    struct ColdRuns {
        QList<RunResult> ours, bareOneView, bareTwoViews, bareTwoViewsHidden;
    };
    // Warm profile: the same HOME each run, after one run that filled it;
    // the login page only.
    struct WarmRuns {
        QList<RunResult> ours, bare;
    };

    explicit Bench(Harness& h) : harness(h) {}

    Harness& harness;
    int runs = 5; // the playing rows'
    // The start-up, hand-off and memory rows' goals sit within a few per
    // cent of the bare program, and on this machine a set of 5 moved from
    // 0.93 to 1.21 of it within an hour (the core-count pass) and from 0.89
    // to 1.08 (the first row, on every core): their runs are 9 unless --runs
    // says otherwise.
    int launchRuns = 9;
    QString logs;
    bool x = false;    // an X display with a window manager
    bool tray = false; // ... and a notification area
    std::function<bool(const QString& group)> wanted;
    QStringList play; // of the playing runs only these (empty: all wanted)
    QString cores;    // the CPU list every program is pinned to (--cores), or empty

    const ColdRuns& cold(const Setup& setup);          // LaunchRows.cpp
    const WarmRuns& warm(const Setup& setup);          // LaunchRows.cpp
    const QHash<QString, QList<RunResult>>& playing(); // DesktopRows.cpp, by run label
    const QHash<QString, MicroFigure>& micro();        // MicroRows.cpp, by benchmark name

private:
    static QString key(const Setup& setup);
    QHash<QString, ColdRuns> m_cold;
    QHash<QString, WarmRuns> m_warm;
    std::optional<QHash<QString, QList<RunResult>>> m_playing;
    std::optional<QHash<QString, MicroFigure>> m_micro;
};

// ---- the rows: each returns its cells, value and note; the table adds the
// figure's name and judges the goal.

// Start-up, hand-off and memory (LaunchRows.cpp).
Row StartupColdRow(Bench& bench, const Setup& setup);
Row StartupWarmRow(Bench& bench, const Setup& setup);
Row MainCpuStartupRow(Bench& bench, const Setup& setup);
Row HandoffOpenViewRow(Bench& bench, const Setup& setup);
Row HandoffHiddenViewRow(Bench& bench, const Setup& setup);
Row MemoryRow(Bench& bench, const Setup& setup);
// Where start-up time goes, ours beside the bare program (--phases).
void PrintPhases(Harness& harness, int runs, const QString& cores, bool warm);

// Playing under Xvfb, and hidden in the tray (DesktopRows.cpp).
Row PlayingRow(Bench& bench, const QString& ours, const QString& anchor);
Row TrayRow(Bench& bench);
bool XAvailable();
bool TrayAvailable();

// In-process benchmarks (MicroRows.cpp).
Row FilterRow(Bench& bench);
Row NotifyRow(Bench& bench);
Row TitleBarRow(Bench& bench);
Row UrlCacheRow(Bench& bench);

} // namespace kestrune::bench
