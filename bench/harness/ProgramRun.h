// The run of one measured program: the harness's loopback server with the
// bench pages, the program started the same way whichever it is (its own
// HOME, a clean environment, pinned to cores or not), the moments its pages
// report, and what /proc says of its process tree meanwhile.
#pragma once

#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <cmath>
#include <functional>

#include "BenchPages.h"
#include "server/LoopbackHttpServer.h"

namespace kestrune::bench {

// Milliseconds since the epoch, the clock the pages' reports carry.
double wallMs();
// Runs the event loop (the server answers meanwhile) until `done` holds or
// the time is up; returns whether it holds.
bool waitUntil(const std::function<bool()>& done, int timeoutMs);
void pause(int ms);

enum class Program { Ours, OursPhases, BareHandoff, BareHandoffHidden, BareMemory };
enum class Platform { Offscreen, Xvfb };

struct RunSpec {
    Program program = Program::Ours;
    Platform platform = Platform::Offscreen;
    QString home;             // empty: a fresh one (cold profile)
    bool game = true;         // sign in and go on to the game page
    bool stampLoaded = false; // SIGUSR1 once the login page has loaded: the phases programs stamp it
    bool cpu = false;         // CPU and frame rate while the game plays (Xvfb)
    bool hide = false;        // ... then hidden with F9 (ours)
    QByteArray quickBackend;  // QT_QUICK_BACKEND, or unset
    bool lightGame = false;   // the light animating page in place of the demo game
    bool webglGame = false;   // the three.js scene in place of the demo game
    QByteArray chromiumFlags; // QTWEBENGINE_CHROMIUM_FLAGS, or unset
    QByteArray scaleFactor;   // QT_SCALE_FACTOR, or unset
    QString cores;            // taskset's CPU list the program is pinned to, or empty
    QString label;
};

struct RunResult {
    bool ok = false;
    bool crashed = false; // the program ended before the harness ended it
    QString error;
    double startupMs = std::nan("");
    double handoffMs = std::nan("");       // page clocks: login page's request -> game page's load
    double handoffServerMs = std::nan(""); // the same, by the beacons' arrival
    // CPU time of the program's own process (its CPU clock: utime + stime to
    // the nanosecond): from its start to the arrival of the login page's load
    // report, and from the login page's navigation report to the game page's
    // load report.
    double mainCpuStartupMs = std::nan("");
    double mainCpuHandoffMs = std::nan("");
    double launcherPssMiB = std::nan(""); // before the hand-off
    double launcherMainPssMiB = std::nan("");
    double pssMiB = std::nan("");
    double anonPssMiB = std::nan(""); // Pss_Anon + Pss_Shmem of the tree
    double mainPssMiB = std::nan(""); // the program's own process
    int processes = 0;
    int renderers = 0;
    double cpuPlaying = std::nan(""); // % of one core, game shown
    double fps = std::nan("");
    double xCpuPlaying = std::nan(""); // the X server meanwhile
    double cpuHidden = std::nan("");
    QString hiddenVisibility;
    QString hiddenByProcess; // where the hidden CPU went
    QString playingByProcess; // where the playing CPU went
    int hiddenFrames = -1;   // frames the page drew while hidden, as it says after
    QStringList rendererTypes;
    double pageRatio = std::nan("");    // the game page's devicePixelRatio
    QString canvasSize;                 // its canvas's backing store, device pixels
    QString webglRenderer;              // the WebGL scene's context renderer, "none" without one
    QMap<QString, double> phases;       // start-up phases the program stamped, ms after the spawn
    QMap<QString, double> phaseCpu;     // the program's own CPU time (all its threads) at each, ms
    QMap<QString, double> phaseMainCpu; // its main thread's CPU time at each, ms
    // With stampLoaded: each thread name's CPU time once the load was stamped
    // ("(main)" for the main thread, "(ended)" for the threads that had
    // ended by then), ms.
    QMap<QString, double> threadCpu;
};

struct Beacon {
    QString event;
    double serverMs = 0;  // when the harness received it
    double pageMs = 0;    // the page's own clock when it sent it
    double mainCpuMs = 0; // the program's own CPU time then (all its threads)
    QUrlQuery query;
};

// A run whose program's engine helpers were still running 5 s after the
// program itself had ended (the harness then killed them).
struct LeftBehind {
    QString program;         // ProgramName()
    QString label;           // the run's label, which names its row
    int run = 0;             // its number, as in the log's name
    bool mainKilled = false; // the program itself outlived the terminate signal
    QStringList helpers;     // each one left: its name and --type
};

// "ours", "bare (memory)", ...: the program a run measured.
QString ProgramName(Program program);

class Harness {
public:
    Harness(const QString& logs, int xServerPid);
    bool listen();
    RunResult run(const RunSpec& spec);
    // Runs that left engine helpers running after the program ended.
    const QList<LeftBehind>& leftBehind() const { return m_leftBehind; }

private:
    static demo::HttpResponse page(const QByteArray& body);
    QProcessEnvironment environment(const RunSpec& spec, const QString& home) const;
    const Beacon* beacon(const QString& event) const;
    QList<const Beacon*> beacons(const QString& event) const;
    bool waitFor(const QString& event, int timeoutMs, const QProcess* process = nullptr);
    // Whether the program has ended on its own; if so the result says how,
    // and when.
    static bool ended(const QProcess& process, const char* when, RunResult& result);
    void measure(const RunSpec& spec, const QProcess& process, int pid, double spawned, RunResult& result);
    // The biggest window of the process that is on screen: the game window,
    // once the launcher has stepped aside.
    quint32 gameWindow(int pid) const;
    static QString ByProcess(int pid, const QHash<int, qint64>& before, const QHash<int, qint64>& after,
                             double seconds, int decimals);
    bool viewable(quint32 id) const;
    QByteArray x(const QStringList& args) const;
    // Ends the program as its user would (a terminate signal), then anything
    // of its tree still running.
    void stop(QProcess& process, int pid, const RunSpec& spec);

    demo::LoopbackHttpServer m_server;
    PageOptions m_options;
    QList<Beacon> m_beacons;
    QString m_logs;
    int m_xServerPid = 0;
    int m_pid = 0; // the measured program while it runs
    int m_runNumber = 0;
    QList<LeftBehind> m_leftBehind;
    double m_loginRequested = std::nan("");
    double m_spawned = 0;
    bool m_verbose = qEnvironmentVariableIsSet("KESTRUNE_BENCH_VERBOSE");
};

// One line on stderr per run, as the runs go.
void progress(const QString& what, const RunResult& r);

} // namespace kestrune::bench
