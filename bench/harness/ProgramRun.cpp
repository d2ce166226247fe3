// The run of one measured program; see ProgramRun.h.
#include "ProgramRun.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

#include "Procfs.h"
#include "site/DemoSite.h"

namespace kestrune::bench {

// Wall-clock time in ms with fractions: tv_sec 5 and tv_nsec 250000000 give 5250.0. The spawn, the
// login request and the beacons are all stamped with it. run() also subtracts the spawn time from
// the phase stamps a program logs, so those have to come from CLOCK_REALTIME too.
double wallMs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// Polls done() while an event loop runs, because the server and the QProcess notices are handled
// in this process: a plain sleep here would leave the measured page without answers. done() is
// asked before the deadline is looked at, so a condition that already holds, or came true in the
// last slice, counts even when the time is up.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // A slice of about 2 ms. Beacon times are taken in the route's handler as the request
        // arrives, so this step does not enter them.
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Whether some line of the log begins with the given text: either the file's first line or one
// right after a newline, so the same words in the middle of a line do not match. The file is read
// anew at each call because the program is still writing it; one that cannot be opened counts as
// not having the line.
static bool logHasLine(const QString& path, const QByteArray& start) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = f.readAll();
    return text.startsWith(start) || text.contains('\n' + start);
}

// The condition never holds, so this lasts the full time while beacons are still taken in. -1
// would mean a wait without end to QDeadlineTimer.
void pause(int ms) {
    waitUntil([] { return false; }, ms);
}

// Sets up the routes once for all runs. The page handlers build their bodies from m_options at the
// moment of the request, so run() changes what is served by setting the options before it starts a
// program. An xServerPid of 0 leaves the X server's CPU out of the figures.
Harness::Harness(const QString& logs, int xServerPid) : m_logs(logs), m_xServerPid(xServerPid) {
    installDemoSite(m_server);
    m_server.route(demo::LoginPagePath, [this](const demo::HttpRequest&) {
        // NaN stands for "not asked for yet", so a reload does not move the stamp of the first
        // request.
        if (std::isnan(m_loginRequested))
            m_loginRequested = wallMs();
        return page(LoginPage(m_options));
    });
    // One handler for two paths, so the game page is the same under either.
    const auto game = [this](const demo::HttpRequest&) { return page(GamePage(m_options)); };
    m_server.route(demo::GamePagePath, game);
    m_server.route(ThreeModulePath, [this](const demo::HttpRequest&) {
        QFile module(QStringLiteral(KESTRUNE_BENCH_THREE));
        if (!module.open(QIODevice::ReadOnly))
            qFatal("bench: three.js is missing from the build (%s)", KESTRUNE_BENCH_THREE);
        demo::HttpResponse r = page(module.readAll());
        // Set after page(), which leaves the type at its default: browsers refuse to run a module
        // script that is not served with a JavaScript type.
        r.contentType = "text/javascript";
        return r;
    });
    m_server.route("/game/", game);
    if (m_verbose) {
        QObject::connect(&m_server, &demo::LoopbackHttpServer::requestReceived, &m_server,
                         [this](const demo::HttpRequest& r) {
                             std::fprintf(stderr, "    request %s %s at %.1f ms\n", r.method.constData(),
                                          r.path.constData(), wallMs() - m_spawned);
                         });
    }
    // The pages report events here by query: "e=login-load&t=812.5" becomes the event "login-load"
    // with a page time of 812.5 ms. Further items, such as the frame count, stay in b.query for
    // measure() to read.
    m_server.route(BeaconPath, [this](const demo::HttpRequest& request) {
        Beacon b;
        // Taken before the query is parsed, so that the parsing is not part of the measured time.
        b.serverMs = wallMs();
        b.query = QUrlQuery(QString::fromLatin1(request.query));
        b.event = b.query.queryItemValue(QStringLiteral("e"));
        b.pageMs = b.query.queryItemValue(QStringLiteral("t")).toDouble();
        // Read as the report arrives: the moment the harness knows of.
        if (m_pid > 0)
            b.mainCpuMs = ProcessCpuMs(m_pid);
        // Kept in order of arrival, which beacon() and the frame count in measure() rely on.
        m_beacons.append(b);
        if (m_verbose)
            std::fprintf(stderr, "    beacon %s at %.1f ms: %s\n", qPrintable(b.event),
                         b.serverMs - m_spawned, request.query.constData());
        demo::HttpResponse r;
        // 204 means an answer without a body, hence no content type; no-store keeps the browser
        // from answering a repeated report out of its cache.
        r.status = 204;
        r.contentType.clear();
        r.headers.emplaceBack("Cache-Control", "no-store");
        return r;
    });
}

// False while the port is taken; it can be asked again.
bool Harness::listen() {
    // The port is fixed at build time, so the pages keep the same URLs from run to run, and a
    // profile kept over several runs can find what it cached.
    return m_server.listen(KESTRUNE_BENCH_PORT);
}

// One run from start to end: reset the shared state, start the program, measure, stop it, then
// read its log. The route handlers work on the same members (m_beacons, m_options, m_pid,
// m_spawned) and the waits spin the event loop, so two runs must not overlap. A failure is told in
// result.error, and ok means that this stayed empty.
RunResult Harness::run(const RunSpec& spec) {
    RunResult result;
    // beacon() returns the first match, so a "login-load" left from the run before would end the
    // first wait at once and give a start-up time before the spawn.
    m_beacons.clear();
    m_loginRequested = std::nan("");
    m_options = PageOptions{};
    m_options.autologin = spec.game;
    m_options.frames = spec.cpu;
    m_options.lightGame = spec.lightGame;
    m_options.webglGame = spec.webglGame;

    // Without a given home the run gets a new, empty profile, deleted when this function returns.
    // It is declared before the process so that it outlives it. A given home belongs to the caller
    // and keeps its contents for the next run.
    std::optional<QTemporaryDir> fresh;
    QString home = spec.home;
    if (home.isEmpty()) {
        fresh.emplace();
        home = fresh->path();
    }
    QProcess process;
    process.setProcessEnvironment(environment(spec, home));
    process.setWorkingDirectory(home);
    // The running number keeps repeated runs of one label apart; the smaps copy and the record of
    // helpers left behind use it again.
    const QString log = m_logs + QStringLiteral("/%1-%2.log").arg(spec.label).arg(++m_runNumber);
    process.setStandardOutputFile(log);
    process.setStandardErrorFile(log);
    QString path;
    QStringList args;
    const QString login = m_server.baseUrl() + QLatin1String(demo::LoginPagePath);
    const QString game =
        m_server.baseUrl() + QLatin1String(demo::GamePagePath) + QLatin1String("?session=bench");
    // The two client builds get no arguments; the bare program is told both URLs and a mode.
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
        // The three bare variants are one executable, told apart by this word alone.
        const QString mode = spec.program == Program::BareHandoff         ? QStringLiteral("handoff")
                             : spec.program == Program::BareHandoffHidden ? QStringLiteral("handoff-hidden")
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
        // With the variable set to "prof -o out", program P and arguments A, the result is the
        // program "prof" with the arguments -o, out, P, A. P has to go into the list before path
        // is overwritten.
        args.prepend(path);
        args = wrap.mid(1) + args;
        path = wrap.first();
    }
    // Only the measured program is pinned (with what it starts), not the
    // harness and its server.
    if (!spec.cores.isEmpty()) {
        // Comes after the wrapper, so a profiler is pinned along with the program. taskset
        // replaces itself with the command it is given, so the process id read below is not that
        // of a leftover taskset.
        args = QStringList{QStringLiteral("-c"), spec.cores, path} + args;
        path = QStringLiteral("taskset");
    }
    // Taken before start(), so that creating the process counts as part of the start-up.
    const double spawned = wallMs();
    m_spawned = spawned;
    process.start(path, args);
    // With taskset or a wrapper in front this tells whether that one started; a program they
    // cannot find shows up in measure() as having ended before the login page loaded.
    if (!process.waitForStarted(10000)) {
        result.error = QStringLiteral("did not start: ") + process.errorString();
        return result;
    }
    const int pid = int(process.processId());
    // From here to the reset after stop(), the beacon route reads this process's CPU clock for
    // each report.
    m_pid = pid;
    measure(spec, process, pid, spawned, result);
    if (spec.stampLoaded && result.error.isEmpty()) {
        // The program's own thread writes the thread times after the load's
        // stamp; the program must not be stopped before it has.
        waitUntil([&] { return logHasLine(log, "threads done "); }, 10000);
    }
    if (!result.error.isEmpty())
        result.error += QStringLiteral(" (log: %1)").arg(log);
    // Stopped before the log is parsed, so that lines written while it shuts down are read as
    // well.
    stop(process, pid, spec);
    m_pid = 0;
    result.ok = result.error.isEmpty();
    if (!std::isnan(m_loginRequested))
        result.phases.insert(QStringLiteral("login-request"), m_loginRequested - spawned);
    QFile logFile(log);
    if (logFile.open(QIODevice::ReadOnly)) {
        // Three kinds of line count, split at single spaces, so names must hold none: "phase NAME
        // WALL CPU MAINCPU", "thread NAME CPU ISMAIN" and "threads done TOTAL". With a spawn at
        // 1000000, "phase shown 1000250 80.5 60.2" gives 250 ms after the spawn, 80.5 ms of CPU
        // and 60.2 of the main thread. A phase line without the last fields fills just the maps it
        // has values for.
        for (const QByteArray& line : logFile.readAll().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() >= 3 && f[0] == "phase")
                result.phases.insert(QString::fromLatin1(f[1]), f[2].toDouble() - spawned);
            if (f.size() >= 4 && f[0] == "phase")
                result.phaseCpu.insert(QString::fromLatin1(f[1]), f[3].toDouble());
            if (f.size() >= 5 && f[0] == "phase")
                result.phaseMainCpu.insert(QString::fromLatin1(f[1]), f[4].toDouble());
            if (f.size() >= 4 && f[0] == "thread") {
                // The main thread is filed under a fixed name whatever it calls itself. Others of
                // one name are added up: two at 3.0 and 4.5 ms give 7.5.
                const QString name = f[3] == "1" ? QStringLiteral("(main)") : QString::fromLatin1(f[1]);
                result.threadCpu[name] += f[2].toDouble();
            }
            if (f.size() >= 3 && f[0] == "threads" && f[1] == "done") {
                // What the process used beyond its listed threads is put down to threads that had
                // ended: a total of 120.0 with 112.5 listed leaves 7.5. The readings are not taken
                // at one instant, so a small negative rest is cut to 0. The sum covers the thread
                // lines read so far, so this line has to follow them in the log.
                double live = 0;
                for (auto it = result.threadCpu.cbegin(); it != result.threadCpu.cend(); ++it)
                    live += it.value();
                result.threadCpu.insert(QStringLiteral("(ended)"), std::max(0.0, f[2].toDouble() - live));
            }
        }
    }
    return result;
}

// no-cache lets the browser store the page but makes it ask before using it again, so the request
// reaches the server with a warm profile too.
demo::HttpResponse Harness::page(const QByteArray& body) {
    demo::HttpResponse r;
    r.body = body;
    r.headers.emplaceBack("Cache-Control", "no-cache");
    return r;
}

// The harness's own environment, less what would change how the program draws, scales or finds its
// session, plus what the run sets. The removals have to come first, since several of the same
// names are inserted again below.
QProcessEnvironment Harness::environment(const RunSpec& spec, const QString& home) const {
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
    // HOME and the XDG directories all lie below the run's home, so a new home is a wholly cold
    // profile and a reused one carries everything over.
    env.insert(QStringLiteral("HOME"), home);
    if (spec.stampLoaded)
        env.insert(QStringLiteral("KESTRUNE_BENCH_THREAD_TIMES"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    const QString runtime = home + QStringLiteral("/runtime");
    // The XDG specification wants the runtime directory open to its owner alone. In a reused home
    // it exists already, which mkpath takes as success.
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // Without DISPLAY an offscreen run cannot reach an X server by chance. The other branch leaves
    // DISPLAY as inherited, so the harness itself must run with the right one.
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
    if (!spec.chromiumFlags.isEmpty())
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QString::fromLatin1(spec.chromiumFlags));
    // Chromium's sandbox cannot run as root; only then is it switched off.
    if (::geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    // Nothing may leave for a real browser.
    env.insert(QStringLiteral("BROWSER"), QStringLiteral("/bin/true"));
    return env;
}

// The first report of this event in the run, or null. The pointer goes into m_beacons, which may
// move its contents when a report is added, so it must be fetched again after anything that spins
// the event loop.
const Beacon* Harness::beacon(const QString& event) const {
    for (const Beacon& b : m_beacons) {
        if (b.event == event)
            return &b;
    }
    return nullptr;
}
// All reports of the event, oldest first; the pointers last no longer than those of beacon().
QList<const Beacon*> Harness::beacons(const QString& event) const {
    QList<const Beacon*> out;
    for (const Beacon& b : m_beacons) {
        if (b.event == event)
            out.append(&b);
    }
    return out;
}

// Also stops when the process has ended, so a crash does not cost the whole timeout. The second
// look at the beacon tells the two apart: the result is true just when the event came, even if the
// process ended right after. Without a process the event and the timeout alone count.
bool Harness::waitFor(const QString& event, int timeoutMs, const QProcess* process) {
    return waitUntil([&] { return beacon(event) || (process && process->state() == QProcess::NotRunning); },
                     timeoutMs) &&
           beacon(event);
}

// Whether the program has ended on its own; if so the result says how,
// and when.
bool Harness::ended(const QProcess& process, const char* when, RunResult& result) {
    if (process.state() != QProcess::NotRunning)
        return false;
    // The harness stops the program itself after measuring, so any earlier end is an error, exit
    // code 0 included.
    result.crashed = true;
    // After a crash exit QProcess gives the signal's number as the exit code on Unix, so 11 reads
    // as "signal 11, Segmentation fault".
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

// Goes through the stages in order: login page, hand-off and memory, CPU while playing, CPU while
// hidden. The spec decides where it stops, and an early return leaves the later figures untouched.
// Stopping the program is left to run(), whichever way this returns.
void Harness::measure(const RunSpec& spec, const QProcess& process, int pid, double spawned,
                      RunResult& result) {
    if (!waitFor(QStringLiteral("login-load"), 60000, &process)) {
        if (!ended(process, "before the login page loaded", result))
            result.error = QStringLiteral("no login page load");
        return;
    }
    const Beacon* loginLoad = beacon(QStringLiteral("login-load"));
    // Both times are from the harness's clock. The CPU time below needs no subtraction, since it
    // counts from the process's own start.
    result.startupMs = loginLoad->serverMs - spawned;
    result.mainCpuStartupMs = loginLoad->mainCpuMs;
    // Asks the program to stamp the load; run() then waits for its "threads done" line. The
    // default action of SIGUSR1 ends a process, so stampLoaded is for programs that handle the
    // signal.
    if (spec.stampLoaded)
        ::kill(pid, SIGUSR1);
    if (!spec.game)
        return;
    // The launcher alone, settled, just before the sign-in.
    pause(m_options.delayMs - 150);
    if (ended(process, "on the login page", result))
        return;
    // Pss divides a shared page among the processes that map it, so the tree's values can be added
    // up without counting such a page several times.
    result.launcherPssMiB = TreePssKiB(ProcessTree(pid)) / 1024.0;
    result.launcherMainPssMiB = PssKiB(pid) / 1024.0;
    if (!waitFor(QStringLiteral("game-load"), 60000, &process)) {
        if (ended(process, "before the game page loaded", result))
            return;
        // Whether the sign-in was reported tells at which of the two steps the run got stuck.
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
        // Both are fetched again, since reports taken in during the wait may have moved the list.
        load = beacon(QStringLiteral("game-load"));
    }
    // Without the sign-in's report the hand-off figures stay unset, but the run goes on and the
    // memory is still measured.
    if (nav) {
        // Sign-in at 1000.0 and load at 1180.0 give 180 ms. The two stamps come from different
        // pages, so their clock has to be one that both share, not the time since each page's own
        // start. The server's figure below compares arrivals instead.
        result.handoffMs = load->pageMs - nav->pageMs;
        result.handoffServerMs = load->serverMs - nav->serverMs;
        result.mainCpuHandoffMs = load->mainCpuMs - nav->mainCpuMs;
    }

    // Memory once the game has settled.
    pause(3000);
    if (ended(process, "on the game page", result))
        return;
    // One snapshot serves the memory sums, the process count and the helper types, so they all
    // speak of the same processes.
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
    // Despite the field's name this lists the type of each helper, not of renderers alone; the
    // main process has no type and is left out.
    for (const ProcessEntry& e : tree) {
        if (!e.type.isEmpty())
            result.rendererTypes.append(QString::fromLatin1(e.type));
    }
    if (!spec.cpu)
        return;

    // Playing: CPU of the whole tree and the page's frame rate.
    const int window = 5000;
    // Frame reports seen before the window are skipped later: with 12 now and 17 afterwards, the
    // last five are used.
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
    // The measured time, not the nominal window, since the pause and the readings of /proc take a
    // little longer.
    const double seconds = clock.nsecsElapsed() / 1e9;
    // In percent of one core, so several busy processes can exceed 100: 600 ticks at 100 a second
    // over 5 s are 120 %.
    result.cpuPlaying = 100.0 * TicksBetween(before, after) / TicksPerSecond() / seconds;
    result.playingByProcess = ByProcess(pid, before, after, seconds, 0);
    if (m_xServerPid > 0)
        result.xCpuPlaying = 100.0 * (xAfter - xBefore) / TicksPerSecond() / seconds;
    const QList<const Beacon*> frames = beacons(QStringLiteral("frames")).mid(framesFrom);
    // A rate needs two reports. n is the page's running frame count, timed by the page's own
    // clock: from 100 to 340 between 1000 and 5000 ms is 240 frames in 4 s, 60 fps.
    if (frames.size() >= 2) {
        const double n = frames.last()->query.queryItemValue(QStringLiteral("n")).toDouble() -
                         frames.first()->query.queryItemValue(QStringLiteral("n")).toDouble();
        result.fps = n * 1000.0 / (frames.last()->pageMs - frames.first()->pageMs);
    }
    // The page as it played: its view may still have been small at load.
    if (!frames.isEmpty()) {
        result.pageRatio = frames.last()->query.queryItemValue(QStringLiteral("r")).toDouble();
        result.canvasSize = frames.last()->query.queryItemValue(QStringLiteral("c"));
        // Fully decoded, because the default form can leave some characters of the renderer's name
        // percent-encoded.
        result.webglRenderer = frames.last()->query.queryItemValue(QStringLiteral("gl"), QUrl::FullyDecoded);
    }
    if (!spec.hide)
        return;

    // Hidden in the tray as a player hides it: F9 on the game window.
    const quint32 window_id = gameWindow(pid);
    // 0 is not a valid X window id, so gameWindow() uses it for "none found".
    if (!window_id) {
        result.error = QStringLiteral("no game window on screen");
        return;
    }
    // xdotool sends a key without a named window to the one that has the focus, so the game window
    // is activated first, and --sync waits until it is.
    x({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window_id)});
    pause(200);
    x({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("F9")});
    // Without this check a key press that went astray would give the figures of a visible game as
    // those of a hidden one.
    if (!waitUntil([&] { return !viewable(window_id); }, 5000)) {
        result.error = QStringLiteral("F9 did not hide the game window");
        return;
    }
    pause(2000);
    // Sampled two seconds after the hiding, so its own work is not counted. The window is twice as
    // long as the one for playing because little is used here: at 100 ticks a second, one tick in
    // 10 s is 0.1 %.
    const QHash<int, qint64> hiddenBefore = CpuTicks(ProcessTree(pid));
    clock.restart();
    pause(10000);
    const QHash<int, qint64> hiddenAfter = CpuTicks(ProcessTree(pid));
    const double hiddenSeconds = clock.nsecsElapsed() / 1e9;
    result.cpuHidden = 100.0 * TicksBetween(hiddenBefore, hiddenAfter) / TicksPerSecond() / hiddenSeconds;
    result.hiddenByProcess = ByProcess(pid, hiddenBefore, hiddenAfter, hiddenSeconds, 2);
    // The reports of the whole run; the last one is the state the page was in when the measuring
    // ended.
    const QList<const Beacon*> changes = beacons(QStringLiteral("visibility"));
    result.hiddenVisibility = changes.isEmpty() ? QStringLiteral("(no change)")
                                                : changes.last()->query.queryItemValue(QStringLiteral("s"));
}

// Where the tree's CPU went between two readings, process by process (the
// main process, then the engine's helpers by type), in % of a core.
QString Harness::ByProcess(int pid, const QHash<int, qint64>& before, const QHash<int, qint64>& after,
                           double seconds, int decimals) {
    // The readings hold just pids and ticks, so the tree is read once more for the names; a
    // process that has ended by now is not listed.
    QStringList parts;
    for (const ProcessEntry& e : ProcessTree(pid)) {
        // A process missing from the first reading counts from zero, as in TicksBetween. One
        // missing from the second comes out at 0 or less and is skipped.
        const qint64 used = after.value(e.pid) - before.value(e.pid, 0);
        if (used > 0)
            parts.append(QStringLiteral("%1 %2 %")
                             .arg(e.pid == pid ? QStringLiteral("main") : QString::fromLatin1(e.type))
                             .arg(100.0 * used / TicksPerSecond() / seconds, 0, 'f', decimals));
    }
    return parts.join(QStringLiteral(", "));
}

// The biggest window of the process that is on screen: the game window,
// once the launcher has stepped aside.
quint32 Harness::gameWindow(int pid) const {
    const QByteArray out = x({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--pid"), QString::number(pid)});
    quint32 best = 0;
    qint64 bestArea = 0;
    for (const QByteArray& line : out.split('\n')) {
        bool ok = false;
        // The output ends in a newline, so the last piece is empty; it fails to parse and is
        // skipped.
        const quint32 id = line.trimmed().toUInt(&ok);
        if (!ok)
            continue;
        const QByteArray geometry = x({QStringLiteral("getwindowgeometry"), QString::number(id)});
        const qsizetype at = geometry.indexOf("Geometry: ");
        if (at < 0)
            continue;
        // 10 is the length of "Geometry: ". "Geometry: 1280x720" leaves "1280x720", an area of
        // 921600. A missing part counts as 0, and an area of 0 is never chosen; of two equal
        // windows the first stays.
        const QList<QByteArray> wh = geometry.mid(at + 10).split('\n').first().split('x');
        const qint64 area = wh.value(0).toLongLong() * wh.value(1).toLongLong();
        if (area > bestArea) {
            bestArea = area;
            best = id;
        }
    }
    return best;
}

// xwininfo prints the map state, and "IsViewable" means that the window and all its ancestors are
// mapped. A window that no longer exists has no such line and counts as not viewable.
bool Harness::viewable(quint32 id) const {
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)});
    p.waitForFinished(5000);
    return p.readAllStandardOutput().contains("IsViewable");
}

// Runs xdotool and returns what it printed. The exit code is not looked at; the callers go by the
// output or by the effect on the window. The wait blocks without an event loop, so the server
// answers nothing meanwhile.
QByteArray Harness::x(const QStringList& args) const {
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
QString ProgramName(Program program) {
    // No default label, so that a compiler can warn when a new program has no name here.
    switch (program) {
    case Program::Ours:
        return QStringLiteral("ours");
    case Program::OursPhases:
        return QStringLiteral("ours (phase stamps)");
    case Program::BareHandoff:
        return QStringLiteral("bare (hand-off)");
    case Program::BareHandoffHidden:
        return QStringLiteral("bare (hand-off, hidden)");
    case Program::BareMemory:
        return QStringLiteral("bare (memory)");
    }
    return QStringLiteral("?");
}

void Harness::stop(QProcess& process, int pid, const RunSpec& spec) {
    // Read before the program is told to end: once it is gone, its helpers get another parent and
    // can no longer be found from its pid.
    QList<ProcessEntry> tree = ProcessTree(pid);
    // A program that crashed left its helpers to this process: they are
    // its descendants now.
    for (const ProcessEntry& e : ProcessTree(int(::getpid()))) {
        // The harness's own pid must stay out, or the loop below would end up killing the harness
        // itself.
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
            // The main program is known by its empty type and its name. The kernel keeps just 15
            // characters of a process name, so the beginning is compared.
            if (e.pid != pid && e.type.isEmpty() && e.name.startsWith("kestrune_bench"))
                ::kill(e.pid, SIGTERM);
        }
        patience = 120000;
    }
    // Kept for the record below: helpers left after a forced kill are another matter than those
    // left after an orderly end.
    bool mainKilled = false;
    if (!process.waitForFinished(patience)) {
        process.kill();
        process.waitForFinished(5000);
        mainKilled = true;
    }
    // Helpers the program left behind were adopted by this process.
    QElapsedTimer t;
    t.start();
    for (;;) {
        QList<int> left;
        for (const ProcessEntry& e : tree) {
            // Signal 0 sends nothing and just tests whether the pid exists. An ended child still
            // exists until it is reaped, hence waitpid and then a second test. The main process is
            // left to QProcess, which reaps it itself.
            if (e.pid != pid && ::kill(e.pid, 0) == 0) {
                ::waitpid(e.pid, nullptr, WNOHANG);
                if (::kill(e.pid, 0) == 0)
                    left.append(e.pid);
            }
        }
        if (left.isEmpty())
            break;
        if (t.elapsed() > 5000) {
            // After five seconds the rest are written down and killed. Each is read before its
            // SIGKILL, since afterwards there would be nothing to read; one that has gone by then
            // is not listed.
            LeftBehind record{ProgramName(spec.program), spec.label, m_runNumber, mainKilled, {}};
            for (int p : left) {
                ProcessEntry e;
                if (ReadProcess(p, e))
                    record.helpers << QStringLiteral("%1%2%3 (%4)")
                                          .arg(QString::fromLocal8Bit(e.name),
                                               e.type.isEmpty() ? QString() : QStringLiteral(" --type="),
                                               QString::fromLocal8Bit(e.type), QChar::fromLatin1(e.state));
                ::kill(p, SIGKILL);
                ::waitpid(p, nullptr, 0);
            }
            m_leftBehind.append(record);
            break;
        }
        ::usleep(20000);
    }
}

// One line for each run, on stderr, so that the tables printed to stdout stay apart. NaN in the
// playing or hidden figure means that the stage was not reached, and its part is left out.
void progress(const QString& what, const RunResult& r) {
    // The qPrintable() texts point into temporaries that live until the end of this statement, so
    // they have to be built inside the call.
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

} // namespace kestrune::bench
