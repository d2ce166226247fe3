// The benchmark harness: serves the demo operator's pages on the client's
// loopback host, starts the client and the bare Qt WebEngine program the same
// way, reads the moments the pages report and what /proc says of the process
// trees, runs the in-process benchmarks, and prints one table: each figure of
// ours beside its anchor from the same run, with the ratio or difference and
// the goal.
//
//   kestrune_bench_harness [--runs N] [--only LIST] [--logs DIR]
//
// LIST is any of startup, handoff, memory, cpu, demo, dpr2, micro
// (comma-separated; cpu is every playing row, demo and dpr2 the demo game's at
// device pixel ratio 1 and 2); the Xvfb rows run when DISPLAY reaches an X
// server with a window manager (and a notification area for the tray row), as
// scripts/bench provides.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchPages.h"
#include "Procfs.h"
#include "server/LoopbackHttpServer.h"
#include "site/DemoSite.h"

using namespace kestrune;
using namespace kestrune::bench;

namespace {

double wallMs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// Runs the event loop (the server answers meanwhile) until `done` holds or
// the time is up; returns whether it holds.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void pause(int ms) {
    waitUntil([] { return false; }, ms);
}

double median(QList<double> v) {
    if (v.isEmpty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QString list(const QList<double>& v, int decimals) {
    QStringList s;
    for (double d : v)
        s.append(QString::number(d, 'f', decimals));
    return s.join(QLatin1Char(' '));
}

struct Beacon {
    QString event;
    double serverMs = 0; // when the harness received it
    double pageMs = 0;   // the page's own clock when it sent it
    QUrlQuery query;
};

// ---- the run of one program -------------------------------------------------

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
    QByteArray scaleFactor;   // QT_SCALE_FACTOR, or unset
    QString label;
};

struct RunResult {
    bool ok = false;
    bool crashed = false; // the program ended before the harness ended it
    QString error;
    double startupMs = std::nan("");
    double handoffMs = std::nan("");       // page clocks: login page's request -> game page's load
    double handoffServerMs = std::nan(""); // the same, by the beacons' arrival
    double launcherPssMiB = std::nan("");  // before the hand-off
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
    int hiddenFrames = -1;   // frames the page drew while hidden, as it says after
    QStringList rendererTypes;
    double pageRatio = std::nan(""); // the game page's devicePixelRatio
    QString canvasSize;              // its canvas's backing store, device pixels
    QMap<QString, double> phases;    // start-up phases the program stamped, ms after the spawn
    QMap<QString, double> phaseCpu;  // the program's own CPU time (all its threads) at each, ms
};

class Harness {
public:
    Harness(const QString& logs, int xServerPid) : m_logs(logs), m_xServerPid(xServerPid) {
        installDemoSite(m_server);
        m_server.route(demo::LoginPagePath, [this](const demo::HttpRequest&) {
            if (std::isnan(m_loginRequested))
                m_loginRequested = wallMs();
            return page(LoginPage(m_options));
        });
        const auto game = [this](const demo::HttpRequest&) { return page(GamePage(m_options)); };
        m_server.route(demo::GamePagePath, game);
        m_server.route("/game/", game);
        m_server.route(BeaconPath, [this](const demo::HttpRequest& request) {
            Beacon b;
            b.serverMs = wallMs();
            b.query = QUrlQuery(QString::fromLatin1(request.query));
            b.event = b.query.queryItemValue(QStringLiteral("e"));
            b.pageMs = b.query.queryItemValue(QStringLiteral("t")).toDouble();
            m_beacons.append(b);
            if (m_verbose)
                std::fprintf(stderr, "    beacon %s at %.1f ms: %s\n", qPrintable(b.event),
                             b.serverMs - m_spawned, request.query.constData());
            demo::HttpResponse r;
            r.status = 204;
            r.contentType.clear();
            r.headers.emplaceBack("Cache-Control", "no-store");
            return r;
        });
    }

    bool listen() {
        if (m_verbose) {
            QObject::connect(&m_server, &demo::LoopbackHttpServer::requestReceived, &m_server,
                             [this](const demo::HttpRequest& r) {
                                 std::fprintf(stderr, "    request %s %s at %.1f ms\n", r.method.constData(),
                                              r.path.constData(), wallMs() - m_spawned);
                             });
        }
        return m_server.listen(KESTRUNE_BENCH_PORT);
    }

    RunResult run(const RunSpec& spec) {
        RunResult result;
        m_beacons.clear();
        m_loginRequested = std::nan("");
        m_options = PageOptions{};
        m_options.autologin = spec.game;
        m_options.frames = spec.cpu;
        m_options.lightGame = spec.lightGame;

        std::optional<QTemporaryDir> fresh;
        QString home = spec.home;
        if (home.isEmpty()) {
            fresh.emplace();
            home = fresh->path();
        }
        QProcess process;
        process.setProcessEnvironment(environment(spec, home));
        process.setWorkingDirectory(home);
        const QString log = m_logs + QStringLiteral("/%1-%2.log").arg(spec.label).arg(++m_runNumber);
        process.setStandardOutputFile(log);
        process.setStandardErrorFile(log);
        QString path;
        QStringList args;
        const QString login = m_server.baseUrl() + QLatin1String(demo::LoginPagePath);
        const QString game =
            m_server.baseUrl() + QLatin1String(demo::GamePagePath) + QLatin1String("?session=bench");
        switch (spec.program) {
        case Program::Ours:
            path = QStringLiteral(KESTRUNE_BENCH_CLIENT);
            break;
        case Program::OursPhases:
            path = QStringLiteral(KESTRUNE_BENCH_PHASES);
            break;
        case Program::BareHandoff:
        case Program::BareHandoffHidden:
        case Program::BareMemory: {
            const QString mode = spec.program == Program::BareHandoff ? QStringLiteral("handoff")
                                 : spec.program == Program::BareHandoffHidden
                                     ? QStringLiteral("handoff-hidden")
                                     : QStringLiteral("memory");
            path = QStringLiteral(KESTRUNE_BENCH_BARE);
            args = {QStringLiteral("--login"), login, QStringLiteral("--game"), game,
                    QStringLiteral("--mode"),  mode};
            break;
        }
        }

        // A profiler can be put in front of the program for a look at where
        // its time goes (figures taken so are not comparable).
        const QStringList wrap =
            qEnvironmentVariable("KESTRUNE_BENCH_WRAP").split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!wrap.isEmpty()) {
            args.prepend(path);
            args = wrap.mid(1) + args;
            path = wrap.first();
        }
        const double spawned = wallMs();
        m_spawned = spawned;
        process.start(path, args);
        if (!process.waitForStarted(10000)) {
            result.error = QStringLiteral("did not start: ") + process.errorString();
            return result;
        }
        const int pid = int(process.processId());
        measure(spec, process, pid, spawned, result);
        if (!result.error.isEmpty())
            result.error += QStringLiteral(" (log: %1)").arg(log);
        stop(process, pid);
        result.ok = result.error.isEmpty();
        if (!std::isnan(m_loginRequested))
            result.phases.insert(QStringLiteral("login-request"), m_loginRequested - spawned);
        QFile logFile(log);
        if (logFile.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : logFile.readAll().split('\n')) {
                const QList<QByteArray> f = line.split(' ');
                if (f.size() >= 3 && f[0] == "phase")
                    result.phases.insert(QString::fromLatin1(f[1]), f[2].toDouble() - spawned);
                if (f.size() >= 4 && f[0] == "phase")
                    result.phaseCpu.insert(QString::fromLatin1(f[1]), f[3].toDouble());
            }
        }
        return result;
    }

private:
    static demo::HttpResponse page(const QByteArray& body) {
        demo::HttpResponse r;
        r.body = body;
        r.headers.emplaceBack("Cache-Control", "no-cache");
        return r;
    }

    QProcessEnvironment environment(const RunSpec& spec, const QString& home) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM",
                                 "QT_QUICK_BACKEND",
                                 "QSG_RHI_BACKEND",
                                 "QTWEBENGINE_CHROMIUM_FLAGS",
                                 "QTWEBENGINE_DISABLE_SANDBOX",
                                 "XDG_CONFIG_HOME",
                                 "XDG_DATA_HOME",
                                 "XDG_CACHE_HOME",
                                 "XDG_RUNTIME_DIR",
                                 "XDG_SESSION_TYPE",
                                 "XDG_CURRENT_DESKTOP",
                                 "DBUS_SESSION_BUS_ADDRESS",
                                 "WAYLAND_DISPLAY",
                                 "SESSION_MANAGER",
                                 "QT_LOGGING_RULES",
                                 "QT_SCALE_FACTOR",
                                 "QT_SCREEN_SCALE_FACTORS",
                                 "QT_ENABLE_HIGHDPI_SCALING",
                                 "QT_SCALE_FACTOR_ROUNDING_POLICY",
                                 "QT_FONT_DPI",
                                 "QT_AUTO_SCREEN_SCALE_FACTOR"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        const QString runtime = home + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        if (spec.platform == Platform::Offscreen) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            env.remove(QStringLiteral("DISPLAY"));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
        }
        if (!spec.quickBackend.isEmpty())
            env.insert(QStringLiteral("QT_QUICK_BACKEND"), QString::fromLatin1(spec.quickBackend));
        if (!spec.scaleFactor.isEmpty())
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(spec.scaleFactor));
        // Chromium's sandbox cannot run as root; only then is it switched off.
        if (::geteuid() == 0)
            env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        // Nothing may leave for a real browser.
        env.insert(QStringLiteral("BROWSER"), QStringLiteral("/bin/true"));
        return env;
    }

    const Beacon* beacon(const QString& event) const {
        for (const Beacon& b : m_beacons) {
            if (b.event == event)
                return &b;
        }
        return nullptr;
    }
    QList<const Beacon*> beacons(const QString& event) const {
        QList<const Beacon*> out;
        for (const Beacon& b : m_beacons) {
            if (b.event == event)
                out.append(&b);
        }
        return out;
    }

    bool waitFor(const QString& event, int timeoutMs, const QProcess* process = nullptr) {
        return waitUntil(
                   [&] { return beacon(event) || (process && process->state() == QProcess::NotRunning); },
                   timeoutMs) &&
               beacon(event);
    }

    // Whether the program has ended on its own; if so the result says how,
    // and when.
    static bool ended(const QProcess& process, const char* when, RunResult& result) {
        if (process.state() != QProcess::NotRunning)
            return false;
        result.crashed = true;
        result.error = process.exitStatus() == QProcess::CrashExit
                           ? QStringLiteral("crashed %1 (signal %2, %3)")
                                 .arg(QLatin1String(when))
                                 .arg(process.exitCode())
                                 .arg(QString::fromLocal8Bit(::strsignal(process.exitCode())))
                           : QStringLiteral("crashed %1 (ended with exit code %2)")
                                 .arg(QLatin1String(when))
                                 .arg(process.exitCode());
        return true;
    }

    void measure(const RunSpec& spec, const QProcess& process, int pid, double spawned, RunResult& result) {
        if (!waitFor(QStringLiteral("login-load"), 60000, &process)) {
            if (!ended(process, "before the login page loaded", result))
                result.error = QStringLiteral("no login page load");
            return;
        }
        result.startupMs = beacon(QStringLiteral("login-load"))->serverMs - spawned;
        if (spec.stampLoaded)
            ::kill(pid, SIGUSR1);
        if (!spec.game)
            return;
        // The launcher alone, settled, just before the sign-in.
        pause(m_options.delayMs - 150);
        if (ended(process, "on the login page", result))
            return;
        result.launcherPssMiB = TreePssKiB(ProcessTree(pid)) / 1024.0;
        result.launcherMainPssMiB = PssKiB(pid) / 1024.0;
        if (!waitFor(QStringLiteral("game-load"), 60000, &process)) {
            if (ended(process, "before the game page loaded", result))
                return;
            result.error = beacon(QStringLiteral("login-nav"))
                               ? QStringLiteral("no game page load")
                               : QStringLiteral("the login page never handed off");
            return;
        }
        const Beacon* nav = beacon(QStringLiteral("login-nav"));
        const Beacon* load = beacon(QStringLiteral("game-load"));
        if (!nav) {
            // The request beacon may come a moment after the game's.
            waitFor(QStringLiteral("login-nav"), 2000);
            nav = beacon(QStringLiteral("login-nav"));
            load = beacon(QStringLiteral("game-load"));
        }
        if (nav) {
            result.handoffMs = load->pageMs - nav->pageMs;
            result.handoffServerMs = load->serverMs - nav->serverMs;
        }

        // Memory once the game has settled.
        pause(3000);
        if (ended(process, "on the game page", result))
            return;
        const QList<ProcessEntry> tree = ProcessTree(pid);
        result.pssMiB = TreePssKiB(tree) / 1024.0;
        result.anonPssMiB = TreeAnonPssKiB(tree) / 1024.0;
        result.mainPssMiB = PssKiB(pid) / 1024.0;
        if (m_verbose) {
            // The main process's mappings, for a look at where its memory is.
            QFile in(QStringLiteral("/proc/%1/smaps").arg(pid));
            QFile out(m_logs + QStringLiteral("/%1-%2.smaps").arg(spec.label).arg(m_runNumber));
            if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
                out.write(in.readAll());
        }
        result.processes = int(tree.size());
        result.renderers = Renderers(tree);
        for (const ProcessEntry& e : tree) {
            if (!e.type.isEmpty())
                result.rendererTypes.append(QString::fromLatin1(e.type));
        }
        if (!spec.cpu)
            return;

        // Playing: CPU of the whole tree and the page's frame rate.
        const int window = 5000;
        const qint64 framesFrom = beacons(QStringLiteral("frames")).size();
        const QHash<int, qint64> before = CpuTicks(ProcessTree(pid));
        const qint64 xBefore = m_xServerPid > 0 ? CpuTicks(m_xServerPid) : 0;
        QElapsedTimer clock;
        clock.start();
        pause(window);
        if (ended(process, "while the game played", result))
            return;
        const QHash<int, qint64> after = CpuTicks(ProcessTree(pid));
        const qint64 xAfter = m_xServerPid > 0 ? CpuTicks(m_xServerPid) : 0;
        const double seconds = clock.nsecsElapsed() / 1e9;
        result.cpuPlaying = 100.0 * TicksBetween(before, after) / TicksPerSecond() / seconds;
        if (m_xServerPid > 0)
            result.xCpuPlaying = 100.0 * (xAfter - xBefore) / TicksPerSecond() / seconds;
        const QList<const Beacon*> frames = beacons(QStringLiteral("frames")).mid(framesFrom);
        if (frames.size() >= 2) {
            const double n = frames.last()->query.queryItemValue(QStringLiteral("n")).toDouble() -
                             frames.first()->query.queryItemValue(QStringLiteral("n")).toDouble();
            result.fps = n * 1000.0 / (frames.last()->pageMs - frames.first()->pageMs);
        }
        // The page as it played: its view may still have been small at load.
        if (!frames.isEmpty()) {
            result.pageRatio = frames.last()->query.queryItemValue(QStringLiteral("r")).toDouble();
            result.canvasSize = frames.last()->query.queryItemValue(QStringLiteral("c"));
        }
        if (!spec.hide)
            return;

        // Hidden in the tray as a player hides it: F9 on the game window.
        const quint32 window_id = gameWindow(pid);
        if (!window_id) {
            result.error = QStringLiteral("no game window on screen");
            return;
        }
        x({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window_id)});
        pause(200);
        x({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("F9")});
        if (!waitUntil([&] { return !viewable(window_id); }, 5000)) {
            result.error = QStringLiteral("F9 did not hide the game window");
            return;
        }
        pause(2000);
        const QHash<int, qint64> hiddenBefore = CpuTicks(ProcessTree(pid));
        clock.restart();
        pause(10000);
        const QHash<int, qint64> hiddenAfter = CpuTicks(ProcessTree(pid));
        const double hiddenSeconds = clock.nsecsElapsed() / 1e9;
        result.cpuHidden = 100.0 * TicksBetween(hiddenBefore, hiddenAfter) / TicksPerSecond() / hiddenSeconds;
        QStringList parts;
        for (const ProcessEntry& e : ProcessTree(pid)) {
            const qint64 used = hiddenAfter.value(e.pid) - hiddenBefore.value(e.pid, 0);
            if (used > 0)
                parts.append(QStringLiteral("%1 %2 %")
                                 .arg(e.pid == pid ? QStringLiteral("main") : QString::fromLatin1(e.type))
                                 .arg(100.0 * used / TicksPerSecond() / hiddenSeconds, 0, 'f', 2));
        }
        result.hiddenByProcess = parts.join(QStringLiteral(", "));
        const QList<const Beacon*> changes = beacons(QStringLiteral("visibility"));
        result.hiddenVisibility = changes.isEmpty()
                                      ? QStringLiteral("(no change)")
                                      : changes.last()->query.queryItemValue(QStringLiteral("s"));
    }

    // The biggest window of the process that is on screen: the game window,
    // once the launcher has stepped aside.
    quint32 gameWindow(int pid) const {
        const QByteArray out = x({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--pid"), QString::number(pid)});
        quint32 best = 0;
        qint64 bestArea = 0;
        for (const QByteArray& line : out.split('\n')) {
            bool ok = false;
            const quint32 id = line.trimmed().toUInt(&ok);
            if (!ok)
                continue;
            const QByteArray geometry = x({QStringLiteral("getwindowgeometry"), QString::number(id)});
            const qsizetype at = geometry.indexOf("Geometry: ");
            if (at < 0)
                continue;
            const QList<QByteArray> wh = geometry.mid(at + 10).split('\n').first().split('x');
            const qint64 area = wh.value(0).toLongLong() * wh.value(1).toLongLong();
            if (area > bestArea) {
                bestArea = area;
                best = id;
            }
        }
        return best;
    }

    bool viewable(quint32 id) const {
        QProcess p;
        p.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)});
        p.waitForFinished(5000);
        return p.readAllStandardOutput().contains("IsViewable");
    }

    QByteArray x(const QStringList& args) const {
        QProcess p;
        p.start(QStringLiteral("xdotool"), args);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(1000);
        }
        return p.readAllStandardOutput();
    }

    // Ends the program as its user would (a terminate signal), then anything
    // of its tree still running.
    void stop(QProcess& process, int pid) {
        QList<ProcessEntry> tree = ProcessTree(pid);
        // A program that crashed left its helpers to this process: they are
        // its descendants now.
        for (const ProcessEntry& e : ProcessTree(int(::getpid()))) {
            if (e.pid != int(::getpid()) &&
                std::none_of(tree.begin(), tree.end(), [&](const ProcessEntry& t) { return t.pid == e.pid; }))
                tree.append(e);
        }
        process.terminate();
        int patience = 15000;
        if (qEnvironmentVariableIsSet("KESTRUNE_BENCH_WRAP")) {
            // The program runs below its wrapper, which must see it end (and
            // write what it gathered).
            for (const ProcessEntry& e : tree) {
                if (e.pid != pid && e.type.isEmpty() && e.name.startsWith("kestrune_bench"))
                    ::kill(e.pid, SIGTERM);
            }
            patience = 120000;
        }
        if (!process.waitForFinished(patience)) {
            process.kill();
            process.waitForFinished(5000);
        }
        // Helpers the program left behind were adopted by this process.
        QElapsedTimer t;
        t.start();
        for (;;) {
            QList<int> left;
            for (const ProcessEntry& e : tree) {
                if (e.pid != pid && ::kill(e.pid, 0) == 0) {
                    ::waitpid(e.pid, nullptr, WNOHANG);
                    if (::kill(e.pid, 0) == 0)
                        left.append(e.pid);
                }
            }
            if (left.isEmpty())
                break;
            if (t.elapsed() > 5000) {
                for (int p : left) {
                    ::kill(p, SIGKILL);
                    ::waitpid(p, nullptr, 0);
                }
                ++m_leftBehind;
                break;
            }
            ::usleep(20000);
        }
    }

public:
    int leftBehind() const { return m_leftBehind; }

private:
    demo::LoopbackHttpServer m_server;
    PageOptions m_options;
    QList<Beacon> m_beacons;
    QString m_logs;
    int m_xServerPid = 0;
    int m_runNumber = 0;
    int m_leftBehind = 0;
    double m_loginRequested = std::nan("");
    double m_spawned = 0;
    bool m_verbose = qEnvironmentVariableIsSet("KESTRUNE_BENCH_VERBOSE");
};

// ---- the table ----------------------------------------------------------------

struct Row {
    QString figure;
    QString ours;
    QString anchor;
    QString compare;
    QString goal;
    QString met;
    QString note;
};

QString fmt(double v, int decimals, const QString& unit = QString()) {
    if (std::isnan(v))
        return QStringLiteral("n/a");
    return QString::number(v, 'f', decimals) + unit;
}

// A difference, with its sign.
QString signedFmt(double v, int decimals, const QString& unit = QString()) {
    return (v >= 0 ? QStringLiteral("+") : QString()) + fmt(v, decimals, unit);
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

QString yesNo(bool ok) {
    return ok ? QStringLiteral("yes") : QStringLiteral("NO");
}

Row ratioRow(const QString& figure, const QList<double>& ours, const QList<double>& anchor, int decimals,
             const QString& unit, double goal) {
    Row r;
    r.figure = figure;
    const double o = median(ours), a = median(anchor);
    r.ours = fmt(o, decimals, unit);
    r.anchor = fmt(a, decimals, unit);
    const double ratio = o / a;
    r.compare = fmt(ratio, 3, QStringLiteral("x"));
    r.goal = QStringLiteral("<= %1x").arg(goal, 0, 'f', 2);
    r.met = std::isnan(ratio) ? QStringLiteral("n/a") : yesNo(ratio <= goal);
    r.note = QStringLiteral("ours %1; anchor %2").arg(list(ours, decimals), list(anchor, decimals));
    return r;
}

Row differenceRow(const QString& figure, const QList<double>& ours, const QList<double>& anchor, int decimals,
                  const QString& unit, double goal) {
    Row r;
    r.figure = figure;
    const double o = median(ours), a = median(anchor);
    r.ours = fmt(o, decimals, unit);
    r.anchor = fmt(a, decimals, unit);
    const double diff = o - a;
    r.compare = signedFmt(diff, decimals, unit);
    r.goal = QStringLiteral("<= +%1%2").arg(goal).arg(unit);
    r.met = std::isnan(diff) ? QStringLiteral("n/a") : yesNo(diff <= goal);
    r.note = QStringLiteral("ours %1; anchor %2").arg(list(ours, decimals), list(anchor, decimals));
    return r;
}

// Collects one figure of several runs.
QList<double> pick(const QList<RunResult>& runs, double RunResult::*field) {
    QList<double> out;
    for (const RunResult& r : runs) {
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

// ---- the in-process benchmarks ---------------------------------------------------

struct MicroFigure {
    double median = std::nan("");
    QString unit;
};

QHash<QString, MicroFigure> runMicro(const QString& logs) {
    QHash<QString, MicroFigure> out;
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

double toUnit(const MicroFigure& f, const QString& unit) {
    static const QHash<QString, double> ns = {{QStringLiteral("ns"), 1.0},
                                              {QStringLiteral("us"), 1e3},
                                              {QStringLiteral("ms"), 1e6},
                                              {QStringLiteral("s"), 1e9}};
    if (!ns.contains(f.unit) || !ns.contains(unit))
        return std::nan("");
    return f.median * ns.value(f.unit) / ns.value(unit);
}

bool xAvailable() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")});
    return p.waitForFinished(5000) && p.exitCode() == 0;
}

bool trayAvailable() {
    QProcess p;
    p.start(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("trayer")});
    return p.waitForFinished(5000) && !p.readAllStandardOutput().trimmed().isEmpty();
}

void progress(const QString& what, const RunResult& r) {
    std::fprintf(
        stderr,
        "  %-28s %s start %.0f ms, hand-off %.1f ms, PSS %.0f MiB (main %.0f; before the hand-off %.0f, main "
        "%.0f; %d renderers)%s%s\n",
        qPrintable(what), r.ok ? "ok " : "ERR", r.startupMs, r.handoffMs, r.pssMiB, r.mainPssMiB,
        r.launcherPssMiB, r.launcherMainPssMiB, r.renderers,
        std::isnan(r.cpuPlaying) ? ""
                                 : qPrintable(QStringLiteral(", playing %1 % at %2 fps")
                                                  .arg(r.cpuPlaying, 0, 'f', 1)
                                                  .arg(r.fps, 0, 'f', 1)),
        std::isnan(r.cpuHidden)
            ? ""
            : qPrintable(
                  QStringLiteral(", hidden %1 % (%2)").arg(r.cpuHidden, 0, 'f', 2).arg(r.hiddenVisibility)));
    if (!r.ok)
        std::fprintf(stderr, "    %s\n", qPrintable(r.error));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Kestrune benchmarks: the client against a bare engine."));
    parser.addHelpOption();
    const QCommandLineOption runsOption(QStringLiteral("runs"),
                                        QStringLiteral("Runs per figure (at least 5)."), QStringLiteral("N"),
                                        QStringLiteral("5"));
    const QCommandLineOption onlyOption(
        QStringLiteral("only"), QStringLiteral("startup,handoff,memory,cpu,demo,dpr2,micro (default: all)."),
        QStringLiteral("LIST"));
    const QCommandLineOption logsOption(
        QStringLiteral("logs"), QStringLiteral("Folder for the programs' logs."), QStringLiteral("DIR"),
        QDir::tempPath() + QStringLiteral("/kestrune-bench"));
    const QCommandLineOption phasesOption(
        QStringLiteral("phases"),
        QStringLiteral("Only print where start-up time goes, ours and the bare program's."));
    const QCommandLineOption playOption(
        QStringLiteral("play"),
        QStringLiteral("Of the playing runs only these: ours,ours-gl,ours-software,bare,bare-software,"
                       "ours-demo,bare-demo,ours-dpr2,bare-dpr2."),
        QStringLiteral("LIST"));
    parser.addOptions({runsOption, onlyOption, logsOption, phasesOption, playOption});
    parser.process(app);
    const int runs = std::max(1, parser.value(runsOption).toInt());
    const QStringList only = parser.value(onlyOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
    auto wanted = [&](const char* what) { return only.isEmpty() || only.contains(QLatin1String(what)); };
    const QString logs = parser.value(logsOption);
    QDir().mkpath(logs);

    // Helpers a program leaves behind become this process's children, so
    // they can be found and ended.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    const bool x = xAvailable();
    const bool tray = x && trayAvailable();
    const int xServerPid = qEnvironmentVariableIntValue("KESTRUNE_BENCH_X_PID");
    Harness harness(logs, xServerPid);
    if (!harness.listen()) {
        std::fprintf(stderr, "port %d on 127.0.0.1 is taken; the bench client is built for it\n",
                     KESTRUNE_BENCH_PORT);
        return 1;
    }
    std::fprintf(stderr, "runs per figure: %d; X display: %s; notification area: %s; logs in %s\n", runs,
                 x ? qPrintable(qEnvironmentVariable("DISPLAY")) : "none", tray ? "yes" : "no",
                 qPrintable(logs));

    if (parser.isSet(phasesOption)) {
        QMap<QString, QList<double>> ours, bare, oursCpu, bareCpu;
        for (int i = 0; i < runs; ++i) {
            for (Program p : {Program::OursPhases, Program::BareMemory}) {
                RunSpec s;
                s.program = p;
                s.game = false;
                s.stampLoaded = true;
                s.label =
                    p == Program::OursPhases ? QStringLiteral("phases-ours") : QStringLiteral("phases-bare");
                const RunResult r = harness.run(s);
                progress(s.label, r);
                QMap<QString, QList<double>>& into = p == Program::OursPhases ? ours : bare;
                QMap<QString, QList<double>>& cpuInto = p == Program::OursPhases ? oursCpu : bareCpu;
                for (auto it = r.phases.begin(); it != r.phases.end(); ++it)
                    into[it.key()].append(it.value());
                for (auto it = r.phaseCpu.begin(); it != r.phaseCpu.end(); ++it)
                    cpuInto[it.key()].append(it.value());
                into[QStringLiteral("login-load")].append(r.startupMs);
            }
        }
        std::printf("start-up phases, offscreen, cold profile: ms after the spawn, and the CPU ms the main\n"
                    "process (all its threads) has used by then; \"loaded\" is stamped when the harness\n"
                    "has seen the login page's load (medians of %d)\n",
                    runs);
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
        std::sort(names.begin(), names.end(),
                  [&](const QString& x, const QString& y) { return at(x) < at(y); });
        for (const QString& name : names) {
            std::printf("  %-14s ours %7s cpu %7s   bare %7s cpu %7s\n", qPrintable(name),
                        qPrintable(fmt(median(ours.value(name)), 1)),
                        qPrintable(fmt(median(oursCpu.value(name)), 1)),
                        qPrintable(fmt(median(bare.value(name)), 1)),
                        qPrintable(fmt(median(bareCpu.value(name)), 1)));
        }
        return 0;
    }

    QList<Row> rows;
    const bool macro = wanted("startup") || wanted("handoff") || wanted("memory") || wanted("cpu");
    QList<Platform> platforms{Platform::Offscreen};
    if (x)
        platforms.append(Platform::Xvfb);

    for (Platform platform : macro ? platforms : QList<Platform>{}) {
        const bool xvfb = platform == Platform::Xvfb;
        const QString where = xvfb ? QStringLiteral("Xvfb") : QStringLiteral("offscreen");
        const QString tag = xvfb ? QStringLiteral("xvfb") : QStringLiteral("offscreen");

        // Cold profile: a fresh home each run. Ours signs in and plays; the
        // bare program once with the game in a second view, once in the same view.
        QList<RunResult> ours, bareHandoff, bareHandoffHidden, bareMemory;
        if (wanted("startup") || wanted("handoff") || wanted("memory")) {
            std::fprintf(stderr, "%s, cold profile:\n", qPrintable(where));
            for (int i = 0; i < runs; ++i) {
                RunSpec s;
                s.platform = platform;
                s.program = Program::Ours;
                s.label = tag + QStringLiteral("-ours");
                ours.append(harness.run(s));
                progress(s.label, ours.last());
                s.program = Program::BareMemory;
                s.label = tag + QStringLiteral("-bare-one-view");
                bareMemory.append(harness.run(s));
                progress(s.label, bareMemory.last());
                s.program = Program::BareHandoff;
                s.label = tag + QStringLiteral("-bare-two-views");
                bareHandoff.append(harness.run(s));
                progress(s.label, bareHandoff.last());
                s.program = Program::BareHandoffHidden;
                s.label = tag + QStringLiteral("-bare-two-views-hidden");
                bareHandoffHidden.append(harness.run(s));
                progress(s.label, bareHandoffHidden.last());
            }
        }
        if (wanted("startup")) {
            Row r = ratioRow(QStringLiteral("start-up, %1, cold profile").arg(where),
                             pick(ours, &RunResult::startupMs), pick(bareMemory, &RunResult::startupMs), 0,
                             QStringLiteral(" ms"), 1.05);
            rows.append(r);

            // Warm profile: the same home again, after one run that filled it.
            std::fprintf(stderr, "%s, warm profile:\n", qPrintable(where));
            QTemporaryDir oursHome, bareHome;
            QList<RunResult> oursWarm, bareWarm;
            for (int i = 0; i <= runs; ++i) {
                RunSpec s;
                s.platform = platform;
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
                if (i > 0) {
                    oursWarm.append(o);
                    bareWarm.append(b);
                }
            }
            rows.append(ratioRow(QStringLiteral("start-up, %1, warm profile").arg(where),
                                 pick(oursWarm, &RunResult::startupMs), pick(bareWarm, &RunResult::startupMs),
                                 0, QStringLiteral(" ms"), 1.05));
        }
        if (wanted("handoff")) {
            // The anchor: the game page loaded into a second view that is
            // open on about:blank. Beside it, the same with the view kept
            // hidden until the page has loaded, as the client's game window
            // is: a visible view draws the game's first frame before its load
            // event, a hidden one does not.
            Row r = differenceRow(QStringLiteral("hand-off, %1 (vs an open second view)").arg(where),
                                  pick(ours, &RunResult::handoffMs), pick(bareHandoff, &RunResult::handoffMs),
                                  1, QStringLiteral(" ms"), 10);
            r.note += QStringLiteral("; by beacon arrival: ours %1 ms, anchor %2 ms")
                          .arg(fmt(median(pick(ours, &RunResult::handoffServerMs)), 1),
                               fmt(median(pick(bareHandoff, &RunResult::handoffServerMs)), 1));
            rows.append(r);
            rows.append(
                differenceRow(QStringLiteral("hand-off, %1 (vs a second view shown once loaded)").arg(where),
                              pick(ours, &RunResult::handoffMs),
                              pick(bareHandoffHidden, &RunResult::handoffMs), 1, QStringLiteral(" ms"), 10));
        }
        if (wanted("memory")) {
            Row r = ratioRow(QStringLiteral("memory (PSS of the tree), %1").arg(where),
                             pick(ours, &RunResult::pssMiB), pick(bareMemory, &RunResult::pssMiB), 1,
                             QStringLiteral(" MiB"), 1.10);
            auto renderers = [](const QList<RunResult>& v) {
                QList<double> n;
                for (const RunResult& x : v)
                    n.append(x.renderers);
                return median(n);
            };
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
            if (!ours.isEmpty())
                r.note +=
                    QStringLiteral("; ours' helpers: ") + ours.first().rendererTypes.join(QLatin1Char(' '));
            rows.append(r);
        }
        for (const QList<RunResult>* v : {&ours, &bareMemory, &bareHandoff, &bareHandoffHidden}) {
            const QString f = failures(*v);
            if (!f.isEmpty())
                std::fprintf(stderr, "failed runs: %s\n", qPrintable(f));
        }
    }

    // Playing under Xvfb, no GPU: "cpu" runs every playing row, "demo" and
    // "dpr2" one each.
    auto playWanted = [&](const char* group) { return wanted("cpu") || wanted(group); };
    if (x && (playWanted("demo") || playWanted("dpr2"))) {
        // The light page as shipped, with the GL scene graph (llvmpipe)
        // forced and with the software scene graph forced; the bare program
        // with the engine's default and with software. The demo game as
        // shipped against the bare program with the software scene graph,
        // which is what ours picks here, at device pixel ratio 1 and 2.
        // Ratio 2 comes from QT_SCALE_FACTOR in the measured program's own
        // environment: both programs get the same scale without a change to
        // the shared display that every later run would see.
        struct Config {
            QString label;
            const char* group;
            Program program;
            QByteArray backend;
            bool light;
            QByteArray scale;
            bool hide;
        };
        const QList<Config> configs = {
            {QStringLiteral("ours"), "cpu", Program::Ours, {}, true, {}, tray},
            {QStringLiteral("ours-gl"), "cpu", Program::Ours, "rhi", true, {}, false},
            {QStringLiteral("ours-software"), "cpu", Program::Ours, "software", true, {}, false},
            {QStringLiteral("bare"), "cpu", Program::BareMemory, {}, true, {}, false},
            {QStringLiteral("bare-software"), "cpu", Program::BareMemory, "software", true, {}, false},
            {QStringLiteral("ours-demo"), "demo", Program::Ours, {}, false, {}, false},
            {QStringLiteral("bare-demo"), "demo", Program::BareMemory, "software", false, {}, false},
            {QStringLiteral("ours-dpr2"), "dpr2", Program::Ours, {}, false, "2", false},
            {QStringLiteral("bare-dpr2"), "dpr2", Program::BareMemory, "software", false, "2", false},
        };
        QHash<QString, QList<RunResult>> results;
        std::fprintf(stderr, "Xvfb, playing:\n");
        const QStringList play = parser.value(playOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (int i = 0; i < runs; ++i) {
            for (const Config& c : configs) {
                if (!playWanted(c.group) || (!play.isEmpty() && !play.contains(c.label)))
                    continue;
                RunSpec s;
                s.platform = Platform::Xvfb;
                s.program = c.program;
                s.cpu = true;
                s.hide = c.hide;
                s.quickBackend = c.backend;
                s.lightGame = c.light;
                s.scaleFactor = c.scale;
                s.label = QStringLiteral("xvfb-play-") + c.label;
                results[c.label].append(harness.run(s));
                progress(s.label, results[c.label].last());
            }
        }

        // A program whose every run crashed shows as "crashed"; a crash
        // among good runs is counted in the note.
        auto cell = [](const QList<RunResult>& v) {
            const double cpu = median(pick(v, &RunResult::cpuPlaying));
            if (std::isnan(cpu) &&
                std::any_of(v.begin(), v.end(), [](const RunResult& r) { return r.crashed; }))
                return QStringLiteral("crashed");
            return QStringLiteral("%1 % @ %2 fps").arg(fmt(cpu, 0), fmt(median(pick(v, &RunResult::fps)), 1));
        };
        auto crashes = [](const QString& who, const QList<RunResult>& v) {
            const auto crashed =
                std::count_if(v.begin(), v.end(), [](const RunResult& r) { return r.crashed; });
            if (!crashed)
                return QString();
            const auto first = std::find_if(v.begin(), v.end(), [](const RunResult& r) { return r.crashed; });
            return QStringLiteral("; %1: %2 of %3 runs %4")
                .arg(who)
                .arg(crashed)
                .arg(v.size())
                .arg(first->error);
        };
        auto ratios = [](const QList<RunResult>& v) {
            QStringList s;
            for (const RunResult& r : v) {
                if (r.ok)
                    s.append(QStringLiteral("%1 (%2)").arg(fmt(r.pageRatio, 2), r.canvasSize));
            }
            return s.join(QLatin1Char(' '));
        };
        auto playRow = [&](const QString& figure, const QString& ours, const QString& anchor) {
            Row r;
            r.figure = figure;
            const QList<RunResult>& o = results[ours];
            const QList<RunResult>& a = results[anchor];
            const double oc = median(pick(o, &RunResult::cpuPlaying)),
                         ac = median(pick(a, &RunResult::cpuPlaying));
            r.ours = cell(o);
            r.anchor = cell(a);
            r.compare = fmt(oc / ac, 2, QStringLiteral("x CPU"));
            r.note =
                QStringLiteral("CPU ours %1 (X server %2); anchor %3 (X server %4); fps ours %5; anchor %6; "
                               "page's device pixel ratio (canvas) ours %7; anchor %8")
                    .arg(list(pick(o, &RunResult::cpuPlaying), 0),
                         fmt(median(pick(o, &RunResult::xCpuPlaying)), 0),
                         list(pick(a, &RunResult::cpuPlaying), 0),
                         fmt(median(pick(a, &RunResult::xCpuPlaying)), 0), list(pick(o, &RunResult::fps), 1),
                         list(pick(a, &RunResult::fps), 1), ratios(o), ratios(a)) +
                crashes(QStringLiteral("ours"), o) + crashes(QStringLiteral("anchor"), a);
            return r;
        };

        // The rows: the runs of ours against the anchor's, and whether ours
        // must hold the frame rate.
        struct PlayRow {
            QString figure;
            const char* group;
            QString ours;
            QString anchor;
            bool holdsFrameRate;
        };
        const QList<PlayRow> playRows = {
            {QStringLiteral("playing (light page), Xvfb, as shipped (vs bare, engine default)"), "cpu",
             QStringLiteral("ours"), QStringLiteral("bare"), true},
            {QStringLiteral("playing (light page), Xvfb, GL scene graph forced (vs bare)"), "cpu",
             QStringLiteral("ours-gl"), QStringLiteral("bare"), false},
            {QStringLiteral("playing (light page), Xvfb, software scene graph (vs bare software)"), "cpu",
             QStringLiteral("ours-software"), QStringLiteral("bare-software"), false},
            {QStringLiteral("playing the demo game, Xvfb, as shipped (vs bare, software scene graph)"),
             "demo", QStringLiteral("ours-demo"), QStringLiteral("bare-demo"), true},
            {QStringLiteral("playing the demo game at device pixel ratio 2, Xvfb (vs bare at 2)"), "dpr2",
             QStringLiteral("ours-dpr2"), QStringLiteral("bare-dpr2"), true},
        };
        for (const PlayRow& p : playRows) {
            if (!playWanted(p.group))
                continue;
            Row r = playRow(p.figure, p.ours, p.anchor);
            if (p.holdsFrameRate) {
                const double fps = median(pick(results[p.ours], &RunResult::fps));
                r.goal = QStringLiteral(">= 55 fps");
                r.met = r.ours == QLatin1String("crashed") ? QStringLiteral("NO")
                        : std::isnan(fps)                  ? QStringLiteral("n/a")
                                                           : yesNo(fps >= 55);
            } else {
                r.goal = QStringLiteral("(figure)");
                r.met = QStringLiteral("-");
            }
            rows.append(r);
        }

        if (wanted("cpu") && tray) {
            const QList<RunResult>& o = results[QStringLiteral("ours")];
            Row h;
            h.figure = QStringLiteral("CPU hidden in the tray, Xvfb");
            const double hidden = median(pick(o, &RunResult::cpuHidden));
            h.ours = fmt(hidden, 2, QStringLiteral(" %"));
            h.anchor = fmt(median(pick(o, &RunResult::cpuPlaying)), 1, QStringLiteral(" % shown"));
            h.compare = fmt(hidden / median(pick(o, &RunResult::cpuPlaying)), 3, QStringLiteral("x"));
            h.goal = QStringLiteral("< 1 % of a core");
            h.met = std::isnan(hidden) ? QStringLiteral("n/a") : yesNo(hidden < 1.0);
            QStringList states;
            for (const RunResult& r : o)
                states.append(r.hiddenVisibility);
            h.note = QStringLiteral("hidden %1 (page visibility: %2); by process, first run: %3")
                         .arg(list(pick(o, &RunResult::cpuHidden), 2), states.join(QLatin1Char(' ')),
                              o.isEmpty() ? QString() : o.first().hiddenByProcess);
            rows.append(h);
        } else if (wanted("cpu")) {
            rows.append({QStringLiteral("CPU hidden in the tray, Xvfb"), QStringLiteral("n/a"),
                         QStringLiteral("n/a"), QString(), QStringLiteral("< 1 % of a core"),
                         QStringLiteral("n/a"),
                         QStringLiteral("no notification area (trayer) on the display")});
        }
        for (auto it = results.begin(); it != results.end(); ++it) {
            const QString f = failures(it.value());
            if (!f.isEmpty())
                std::fprintf(stderr, "failed runs (%s): %s\n", qPrintable(it.key()), qPrintable(f));
        }
    }

    if (wanted("micro")) {
        std::fprintf(stderr, "in-process benchmarks...\n");
        const QHash<QString, MicroFigure> m = runMicro(logs);
        auto get = [&](const char* name, const char* unit) {
            return toUnit(m.value(QLatin1String(name)), QLatin1String(unit));
        };
        Row filter;
        filter.figure = QStringLiteral("filter, non-key message (AEMessage, WM_MOUSEMOVE)");
        const double f = get("BM_FilterMouseMove_median", "ns");
        filter.ours = fmt(f, 1, QStringLiteral(" ns"));
        filter.anchor = QStringLiteral("-");
        filter.goal = QStringLiteral("<= 50 ns");
        filter.met = std::isnan(f) ? QStringLiteral("n/a") : yesNo(f <= 50);
        rows.append(filter);
        const double nf = get("BM_NotifyMouseMoveFiltered_median", "ns"),
                     nq = get("BM_NotifyMouseMoveQt_median", "ns");
        rows.append({QStringLiteral("mouse move through notify, filter installed (vs Qt's notify)"),
                     fmt(nf, 1, QStringLiteral(" ns")), fmt(nq, 1, QStringLiteral(" ns")),
                     signedFmt(nf - nq, 1, QStringLiteral(" ns")), QStringLiteral("<= +50 ns"),
                     std::isnan(nf - nq) ? QStringLiteral("n/a") : yesNo(nf - nq <= 50), QString()});
        const double tt = get("BM_TitleBarRepaintTiled_median", "ms"),
                     tp = get("BM_TitleBarRepaintPlain_median", "ms");
        rows.append({QStringLiteral("title bar repaint at 3840 px, tiled (vs plain panel)"),
                     fmt(tt, 3, QStringLiteral(" ms")), fmt(tp, 3, QStringLiteral(" ms")),
                     signedFmt(tt - tp, 3, QStringLiteral(" ms")), QStringLiteral("tiling <= 0.2 ms"),
                     std::isnan(tt - tp) ? QStringLiteral("n/a") : yesNo(tt - tp <= 0.2),
                     QStringLiteral("the tiling rule alone: %1")
                         .arg(fmt(get("BM_TitleBarTiles_median", "us"), 2, QStringLiteral(" us")))});
        const double d = get("BM_DeleteUrlCache10k_median", "ms"),
                     e = get("BM_EnumerateUrlCache10k_median", "ms");
        rows.append({QStringLiteral("DeleteUrlCache, 10,000 entries (vs bare enumeration)"),
                     fmt(d, 2, QStringLiteral(" ms")), fmt(e, 2, QStringLiteral(" ms")),
                     fmt(d / e, 2, QStringLiteral("x")), QStringLiteral("<= 20 ms"),
                     std::isnan(d) ? QStringLiteral("n/a") : yesNo(d <= 20), QString()});
    }

    QFile loadavg(QStringLiteral("/proc/loadavg"));
    const QByteArray load = loadavg.open(QIODevice::ReadOnly) ? loadavg.readAll().trimmed() : QByteArray();
    std::printf("\nKestrune benchmarks: medians of %d runs (in-process: of 7 repetitions, CPU time); "
                "cold profile = a fresh HOME each run, warm = the same HOME after one unmeasured run; "
                "load average at the end: %s\n\n",
                runs, load.constData());
    printTable(rows);
    if (harness.leftBehind() > 0)
        std::printf("\nruns that left engine helpers running after the program ended: %d\n",
                    harness.leftBehind());
    return 0;
}
