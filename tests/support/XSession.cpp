/*
 * Runs a private X desktop for tests: an X server, a window manager and, on request, a panel or
 * tray as child processes, observed and driven through command line tools such as xprop, xwininfo
 * and xdotool. start() brings up the server first, because the display number it reports goes into
 * the environment that later programs are given, and then polls X properties until the manager
 * shows itself at work. Long-lived programs are kept in m_processes and ended in reverse order of
 * starting, while tools run to completion through RunCommand. The window queries keep no state:
 * they parse a tool's text output, so an answer is a snapshot. Set-up steps report failure as
 * false with a message in *error, so that pointer must not be null.
 */
#include "XSession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

namespace kestrune::e2e {

// Runs one program to its end and collects its output. After a failed start or a timeout,
// `finished` and `exitCode` stay as constructed, and `err` holds Qt's error text or what the
// program wrote until it was killed.
CommandResult RunCommand(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                         int timeoutMs) {
    CommandResult result;
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForStarted(5000)) {
        result.err = process.errorString().toUtf8();
        return result;
    }
    // A tool that reads its standard input sees end of file at once instead of waiting until the
    // timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        // Waiting again after the kill reaps the child and takes in what is still in its pipes, so
        // a timeout yields partial output.
        process.kill();
        process.waitForFinished(2000);
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }
    // A program ended by a signal does not count as finished, since an exit code means something
    // only after a normal exit.
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Polls until the condition holds or the time is up. The condition is tried before the clock is
// looked at and once more after it has run out, so a timeout of 0 still gives a real answer. A
// slow condition is not interrupted: the call can overrun by as long as the condition takes.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs, int pollMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (condition())
            return true;
        if (deadline.hasExpired())
            return condition();
        // The pause between polls handles the test process's own events, so conditions that depend
        // on signals, timers or a QProcess changing state can come true. Handlers may therefore
        // run in the middle of a wait. The short sleep keeps the loop from spinning when no events
        // are pending.
        QDeadlineTimer slice(pollMs);
        while (!slice.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }
}

// Looks the programs up on the test process's own PATH and returns those not found, in the order
// they were given.
QStringList MissingPrograms(const QStringList& programs) {
    QStringList missing;
    for (const QString& program : programs) {
        if (QStandardPaths::findExecutable(program).isEmpty())
            missing << program;
    }
    return missing;
}

XSession::XSession() = default;

// Ends the newest process first, so that window managers and panels can leave while the X server,
// which was started before them, still runs. stop() comes before pop_back() because destroying a
// running QProcess kills it without asking.
XSession::~XSession() {
    while (!m_processes.empty()) {
        stop(m_processes.back().get());
        m_processes.pop_back();
    }
}

// Starts a long-lived program. The returned pointer is borrowed: m_processes owns the object, and
// it stays valid until the session is destroyed, even after stop(). Null means the program did not
// start, and nothing is kept of it.
QProcess* XSession::startProcess(const QString& program, const QStringList& args,
                                 const QProcessEnvironment& env, const QString& logPath) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    // Both channels go to one file, opened for appending so that neither overwrites the other's
    // lines. Output redirected this way can no longer be read from the QProcess.
    if (!logPath.isEmpty()) {
        process->setStandardOutputFile(logPath, QIODevice::Append);
        process->setStandardErrorFile(logPath, QIODevice::Append);
    }
    process->start(program, args);
    if (!process->waitForStarted(5000))
        return nullptr;
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

// Asks with SIGTERM and kills after 5 seconds, so a call takes about 7 seconds at worst. Null and
// processes that have already ended are accepted. The entry in m_processes stays.
void XSession::stop(QProcess* process) {
    if (!process || process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished(2000);
    }
}

// Built afresh on each call, so it carries the display number as soon as that is known.
// WAYLAND_DISPLAY is taken out because toolkits that prefer Wayland would otherwise open their
// windows on the compositor the tests were launched from. The fixed locale keeps the tools'
// messages in the English that the parsers below match, and their text in UTF-8.
QProcessEnvironment XSession::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

CommandResult XSession::run(const QString& program, const QStringList& args, int timeoutMs) const {
    return RunCommand(program, args, environment(), timeoutMs);
}

// Takes the window manager, monitors and the rest from the defaults of XServerOptions.
bool XSession::start(const QSize& screen, const QString& workDir, QString* error) {
    XServerOptions options;
    options.screen = screen;
    return start(options, workDir, error);
}

// Brings up server and window manager. On failure, processes that did start stay in m_processes
// until the destructor ends them, so their logs can still be read.
bool XSession::start(const XServerOptions& options, const QString& workDir, QString* error) {
    m_workDir = workDir;
    QDir().mkpath(workDir);
    // Two or more monitors take the Xorg path, which can place RandR outputs. With none or one the
    // server is Xvfb at the size of options.screen, and the monitor list plays no part in setting
    // it up.
    const bool started =
        options.monitors.size() > 1 ? startXorg(options, error) : startXvfb(options.screen, error);
    if (!started)
        return false;
    // A display number alone does not show that clients are served, but a successful xdpyinfo
    // connection does. The window manager is started only after that.
    if (!WaitFor([&] { return run(QStringLiteral("xdpyinfo"), {}, 5000).ok(); }, 10000)) {
        *error = QStringLiteral("X display %1 does not answer").arg(m_display);
        return false;
    }
    return startWindowManager(options, error);
}

// -displayfd picks a free display number and writes it to the server's stdout.
bool XSession::readDisplayNumber(QProcess* server, const QString& log, QString* error) {
    // The number may arrive in pieces, so they are gathered until the newline that ends it: "99\n"
    // becomes display ":99". A server that has died ends the wait early.
    QByteArray number;
    WaitFor(
        [&] {
            number += server->readAllStandardOutput();
            return number.contains('\n') || server->state() == QProcess::NotRunning;
        },
        20000, 20);
    number = number.trimmed();
    // Reached with nothing read when the server ended, or stayed silent for 20 seconds, before
    // writing its number.
    if (number.isEmpty()) {
        *error = QStringLiteral("%1 gave no display number; see %2").arg(m_server, log);
        return false;
    }
    m_display = QStringLiteral(":") + QString::fromLatin1(number);
    return true;
}

// Standard output has to remain a pipe, because -displayfd 1 writes the display number there; only
// standard error goes to the log. -noreset matters because the first client is the short-lived
// xdpyinfo probe: without it the server would reset itself when its last client disconnects.
bool XSession::startXvfb(const QSize& screen, QString* error) {
    m_server = QStringLiteral("Xvfb");
    const QString log = m_workDir + QStringLiteral("/xvfb.log");
    auto xvfb = std::make_unique<QProcess>();
    xvfb->setStandardErrorFile(log);
    xvfb->start(QStringLiteral("Xvfb"),
                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                 QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                 QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!xvfb->waitForStarted(5000)) {
        *error = QStringLiteral("Xvfb did not start: ") + xvfb->errorString();
        return false;
    }
    // The server is handed to m_processes before its number is read, so that it is still ended by
    // the destructor if that read fails.
    QProcess* x = xvfb.get();
    m_processes.push_back(std::move(xvfb));
    return readDisplayNumber(x, log, error);
}

// Xorg with the dummy driver: a virtual screen whose RandR outputs are set
// like a player's monitors, the primary one wherever the options put it.
bool XSession::startXorg(const XServerOptions& options, QString* error) {
    // Names the server in the message readDisplayNumber() gives when no number comes.
    m_server = QStringLiteral("Xorg");
    // Uniting with the initial null rectangle gives the first monitor itself. The size counts from
    // the leftmost and topmost edges while xrandr's --pos counts from the screen's origin, so the
    // layout has to begin at (0, 0) for the two to agree.
    QRect bounds;
    for (const QRect& m : options.monitors)
        bounds = bounds.united(m);
    const QString config = m_workDir + QStringLiteral("/xorg.conf");
    const QString log = m_workDir + QStringLiteral("/Xorg.log");
    // A snippet folder of our own instead of /etc/X11/xorg.conf.d; Xorg passes
    // over a folder without a snippet, so it holds an empty one.
    const QString configDir = m_workDir + QStringLiteral("/xorg.conf.d");
    // The folder must exist before the snippet is opened, since QFile does not create parent
    // folders.
    QDir().mkpath(configDir);
    {
        QFile none(configDir + QStringLiteral("/00-none.conf"));
        if (!none.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            none.write("# nothing: the test's own xorg.conf says everything\n") < 0) {
            *error = QStringLiteral("cannot write ") + none.fileName();
            return false;
        }
    }
    // A virtual screen the size of the monitors' bounding box, with the video
    // memory it takes at 32 bits a pixel (in KiB) and some to spare.
    const QSize virtualSize = bounds.size().expandedTo(QSize(1920, 1080));
    // Widened to 64 bits before multiplying, so large layouts do not overflow an int. Two
    // 1920x1080 monitors side by side make 3840x1080, which is 16200 KiB of pixels, and with the
    // 16384 KiB to spare VideoRam becomes 32584.
    const qint64 videoRam = qint64(virtualSize.width()) * virtualSize.height() * 4 / 1024 + 16384;
    // With device hotplugging off, the server does not pick up the machine's own keyboards and
    // mice, so real input cannot disturb a test; xdotool's input comes through XTEST instead.
    // AllowMouseOpenFail lets the server start although no pointer device can be opened.
    const QByteArray conf = "Section \"ServerFlags\"\n"
                            "  Option \"DontVTSwitch\" \"true\"\n"
                            "  Option \"AutoAddDevices\" \"false\"\n"
                            "  Option \"AutoEnableDevices\" \"false\"\n"
                            "  Option \"AllowMouseOpenFail\" \"true\"\n"
                            "EndSection\n"
                            "Section \"Device\"\n"
                            "  Identifier \"dummy\"\n"
                            "  Driver \"dummy\"\n"
                            "  VideoRam " +
                            QByteArray::number(videoRam) +
                            "\n"
                            "EndSection\n"
                            "Section \"Screen\"\n"
                            "  Identifier \"screen\"\n"
                            "  Device \"dummy\"\n"
                            "  DefaultDepth 24\n"
                            "  SubSection \"Display\"\n"
                            "    Depth 24\n"
                            "    Virtual " +
                            QByteArray::number(virtualSize.width()) + ' ' +
                            QByteArray::number(virtualSize.height()) +
                            "\n"
                            "  EndSubSection\n"
                            "EndSection\n";
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(conf) != conf.size()) {
        *error = QStringLiteral("cannot write ") + config;
        return false;
    }
    // Closing writes out what QFile still buffers. Without it Xorg could read an incomplete
    // configuration.
    file.close();

    auto xorg = std::make_unique<QProcess>();
    // As with Xvfb, only standard error is redirected: the display number comes through the
    // standard output pipe.
    xorg->setStandardErrorFile(m_workDir + QStringLiteral("/xorg-stderr.log"));
    xorg->start(QStringLiteral("Xorg"),
                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-config"), config,
                 QStringLiteral("-configdir"), configDir, QStringLiteral("-noreset"),
                 QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-novtswitch"),
                 QStringLiteral("-logfile"), log});
    if (!xorg->waitForStarted(5000)) {
        *error = QStringLiteral("Xorg did not start: ") + xorg->errorString();
        return false;
    }
    QProcess* x = xorg.get();
    m_processes.push_back(std::move(xorg));
    if (!readDisplayNumber(x, log, error))
        return false;
    // start() makes this check too, but the xrandr calls below already need a display that
    // answers.
    if (!WaitFor([&] { return run(QStringLiteral("xdpyinfo"), {}, 5000).ok(); }, 10000)) {
        *error = QStringLiteral("X display %1 does not answer").arg(m_display);
        return false;
    }

    // One output a monitor: DUMMY0, DUMMY1, ... at their places.
    const QString modes = QString::fromUtf8(run(QStringLiteral("xrandr"), {}).out);
    // The arguments for the outputs are gathered here and applied in a single xrandr call after
    // the loop, so the monitors take their places together. A second monitor of 1280x1024 at
    // (1920, 0) adds "--output DUMMY1 --mode 1280x1024 --pos 1920x0".
    QStringList layout;
    for (int i = 0; i < options.monitors.size(); ++i) {
        const QRect m = options.monitors[i];
        const QString output = QStringLiteral("DUMMY%1").arg(i);
        const QString mode = QStringLiteral("%1x%2").arg(m.width()).arg(m.height());
        // The spaces around the name make it match a whole mode: "800x600" is not found inside
        // "1800x600". The list was read once before the loop, so modes created below do not appear
        // in it.
        if (!modes.contains(QStringLiteral(" ") + mode + QStringLiteral(" "))) {
            // A mode the driver does not list: make one from its timings.
            const QString gtf = QString::fromUtf8(
                run(QStringLiteral("gtf"),
                    {QString::number(m.width()), QString::number(m.height()), QStringLiteral("60")})
                    .out);
            // Captures what follows gtf's quoted mode name up to the end of that line: the clock,
            // the timings and the sync flags. gtf's own name is dropped, because the mode is
            // registered under the plain "WIDTHxHEIGHT" that --addmode and --mode use below.
            static const QRegularExpression modeline(QStringLiteral(R"(Modeline\s+"[^"]+"\s+(.*))"));
            const auto found = modeline.match(gtf);
            if (!found.hasMatch()) {
                *error = QStringLiteral("gtf gave no mode line for ") + mode;
                return false;
            }
            QStringList args{QStringLiteral("--newmode"), mode};
            // gtf separates its columns with runs of blanks. simplified() reduces them to single
            // ones, so the split gives no empty arguments.
            args << found.captured(1).simplified().split(QLatin1Char(' '));
            // The result is not looked at. A second monitor of the same unlisted size asks for a
            // name that already exists, which xrandr refuses although the mode is there; the steps
            // that follow show whether it can be used.
            run(QStringLiteral("xrandr"), args);
        }
        const CommandResult added =
            run(QStringLiteral("xrandr"), {QStringLiteral("--addmode"), output, mode});
        // BadMatch is let through here, which leaves it to the layout command after the loop to
        // accept or refuse the mode. Other errors end the set-up.
        if (!added.ok() && !added.err.contains("BadMatch")) {
            *error =
                QStringLiteral("xrandr --addmode %1 %2: %3").arg(output, mode, QString::fromUtf8(added.err));
            return false;
        }
        layout << QStringLiteral("--output") << output << QStringLiteral("--mode") << mode
               << QStringLiteral("--pos") << QStringLiteral("%1x%2").arg(m.x()).arg(m.y());
        // An index outside the list marks no output as primary.
        if (i == options.primary)
            layout << QStringLiteral("--primary");
    }
    const CommandResult set = run(QStringLiteral("xrandr"), layout);
    if (!set.ok()) {
        *error =
            QStringLiteral("xrandr %1: %2").arg(layout.join(QLatin1Char(' ')), QString::fromUtf8(set.err));
        return false;
    }
    return true;
}

// fluxbox has its own set-up, with its own home folder and no session bus. Other names go to
// startDesktopManager(), which refuses those it does not know.
bool XSession::startWindowManager(const XServerOptions& options, QString* error) {
    if (options.windowManager == QLatin1String("fluxbox"))
        return startFluxbox(options, error);
    return startDesktopManager(options, error);
}

namespace {
// Creates missing parent folders and replaces an existing file. The file is closed on return, so a
// program started next reads the whole text.
bool writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}
} // namespace

// A session bus of the desktop's own, listening under the work folder. The
// services Debian installs are started on demand only where the desktop needs
// them (xfconfd for XFCE's panel); without them nothing else comes along
// (kwin would start KDE's global shortcut daemon, which outlives the bus).
bool XSession::startSessionBus(bool services, QString* error) {
    const QString config = m_workDir + QStringLiteral("/session-bus.conf");
    // With "unix:dir=" the daemon picks the socket's name itself, so the address has to be read
    // back from what it prints. The socket lies directly in the work folder, and Unix socket paths
    // are limited to about a hundred bytes, so that folder's path must be short.
    const QByteArray text = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                            "<busconfig>\n  <type>session</type>\n  <listen>unix:dir=" +
                            m_workDir.toUtf8() + "</listen>\n  <auth>EXTERNAL</auth>\n" +
                            (services ? "  <standard_session_servicedirs/>\n" : "") +
                            "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                            "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
    if (!writeFile(config, text)) {
        *error = QStringLiteral("cannot write ") + config;
        return false;
    }
    auto bus = std::make_unique<QProcess>();
    // On the first call m_busAddress is still empty here, so the daemon is started without the bus
    // address of the surrounding session. Services it activates inherit this environment, and with
    // it the throw-away home.
    bus->setProcessEnvironment(desktopEnvironment());
    bus->setStandardErrorFile(m_workDir + QStringLiteral("/session-bus.log"));
    bus->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                               QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!bus->waitForStarted(5000)) {
        *error = QStringLiteral("dbus-daemon did not start: ") + bus->errorString();
        return false;
    }
    QProcess* b = bus.get();
    m_processes.push_back(std::move(bus));
    // Gathered like the display number: until the newline, the daemon's end or the timeout.
    QByteArray address;
    WaitFor(
        [&] {
            address += b->readAllStandardOutput();
            return address.contains('\n') || b->state() == QProcess::NotRunning;
        },
        10000, 20);
    // From here on desktopEnvironment() hands this address to the programs it is used for, so the
    // bus must be started before them.
    m_busAddress = QString::fromUtf8(address.trimmed());
    if (m_busAddress.isEmpty()) {
        *error = QStringLiteral("dbus-daemon gave no address; see ") + m_workDir + QStringLiteral("/session-bus.log");
        return false;
    }
    return true;
}

// The environment for desktop programs: environment() plus a home, configuration, cache and data
// folder under the work folder, so the user's own settings neither influence a test nor get
// changed by it. Although const, it creates the home and runtime folders on disk, and calling it
// again does no harm.
QProcessEnvironment XSession::desktopEnvironment() const {
    QProcessEnvironment env = environment();
    const QString home = m_workDir + QStringLiteral("/desktop-home");
    QDir().mkpath(home + QStringLiteral("/runtime"));
    // The XDG base directory specification asks for mode 0700 on the runtime folder, and programs
    // may complain about or refuse one that others can enter.
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
    // KDE's window manager is a Qt program: on the display, not offscreen,
    // and without compositing (no GPU here).
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("KWIN_COMPOSE"), QStringLiteral("N"));
    // No accessibility bus to start for the GTK programs.
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    // Makes GSettings read glib-2.0/settings/keyfile under XDG_CONFIG_HOME, the file
    // startDesktopManager() writes for mutter.
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    // Otherwise programs would register with the session manager of the desktop the tests were
    // launched from.
    env.remove(QStringLiteral("SESSION_MANAGER"));
    // Without a bus of its own the desktop gets no address at all, rather than the inherited one,
    // which would lead to the user's session bus.
    if (m_busAddress.isEmpty())
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    else
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    return env;
}

// Starts one of the known managers in a fixed order: settings files, session bus, manager, then
// the panel or task bar it reserves room for. The manager's name serves as the program to run and
// as the name of its log file. An unknown name fails before anything is started.
bool XSession::startDesktopManager(const XServerOptions& options, QString* error) {
    const QString wm = options.windowManager;
    QStringList args;
    if (wm == QLatin1String("mutter"))
        args << QStringLiteral("--x11") << QStringLiteral("--replace") << QStringLiteral("--sm-disable");
    else if (wm == QLatin1String("kwin_x11"))
        args << QStringLiteral("--replace");
    else if (wm == QLatin1String("xfwm4"))
        args << QStringLiteral("--replace") << QStringLiteral("--compositor=off") << QStringLiteral("--sm-client-disable");
    else if (wm == QLatin1String("icewm")) {
        // Its own task bar at the bottom with the notification area, and no
        // clock or mail check to draw.
        const QString prefs = m_workDir + QStringLiteral("/desktop-home/.icewm/preferences");
        // The path has to agree with the HOME that desktopEnvironment() sets, since icewm looks
        // for .icewm/preferences there.
        if (!writeFile(prefs, "TaskBarAtTop=0\nTaskBarShowClock=0\nTaskBarShowMailboxStatus=0\n"
                              "TaskBarEnableSystemTray=1\nShowTaskBar=1\nDesktopBackgroundColor=\"\"\n")) {
            *error = QStringLiteral("cannot write ") + prefs;
            return false;
        }
    } else {
        *error = QStringLiteral("no such window manager in the matrix: ") + wm;
        return false;
    }
    if (wm == QLatin1String("mutter")) {
        // Without a GPU mutter's map and unminimise animations can stop
        // half-way in this virtual X server; players' settings can turn them
        // off, and so do ours (GSettings' key file, no dconf needed).
        const QString keyfile = m_workDir + QStringLiteral("/desktop-home/.config/glib-2.0/settings/keyfile");
        // Must lie under the XDG_CONFIG_HOME of desktopEnvironment() and be written before mutter
        // starts, so that animations are off from its first window on.
        if (!writeFile(keyfile, "[org/gnome/desktop/interface]\nenable-animations=false\n")) {
            *error = QStringLiteral("cannot write ") + keyfile;
            return false;
        }
    }
    // icewm runs without a session bus; the other managers get one, with activatable services for
    // xfwm4 alone. This precedes startProcess() because the bus address is put into the
    // environment there.
    const bool bus = wm != QLatin1String("icewm");
    if (bus && !startSessionBus(wm == QLatin1String("xfwm4"), error))
        return false;
    QProcess* process =
        startProcess(wm, args, desktopEnvironment(), m_workDir + QStringLiteral("/%1.log").arg(wm));
    if (!process) {
        *error = wm + QStringLiteral(" did not start");
        return false;
    }
    if (!managesDisplay(process, 30000)) {
        *error = QStringLiteral("%1 did not take the display; see %2/%1.log").arg(wm, m_workDir);
        return false;
    }
    // Both waits are needed for xfce4-panel: its strut is the panel's request for room, and the
    // changed work area is the manager's answer to it. If the panel did not start, the
    // short-circuit skips both waits.
    if (wm == QLatin1String("xfwm4")) {
        // XFCE's panel as Debian sets it up: a top panel 27 pixels high with
        // the task list and the notification area, and a dock at the bottom.
        QProcess* panel = startProcess(QStringLiteral("xfce4-panel"), {QStringLiteral("--disable-wm-check")},
                                       desktopEnvironment(), m_workDir + QStringLiteral("/xfce4-panel.log"));
        // Ready once the manager's published work area leaves the panel its
        // room: programs read it when they start.
        if (!panel || !waitForStrut(QStringLiteral("xfce4-panel"), 30000) ||
            !waitForWorkAreaBesides(QRect(QPoint(0, 0), options.screen), 30000)) {
            *error = QStringLiteral("xfce4-panel reserved no room; see ") + m_workDir +
                     QStringLiteral("/xfce4-panel.log");
            return false;
        }
    } else if (wm == QLatin1String("icewm")) {
        // The task bar's strut is on a frame window without a class of its
        // own: ready once the published work area leaves it room.
        if (!waitForWorkAreaBesides(QRect(QPoint(0, 0), options.screen), 30000)) {
            *error = QStringLiteral("icewm's task bar reserved no room");
            return false;
        }
    }
    return true;
}

// An EWMH window manager sets _NET_SUPPORTING_WM_CHECK on the root window once it has taken over,
// and xprop then prints "window id" with the value. The process must also still be alive, because
// a property left behind by a manager that has ended would otherwise pass. An early death is
// reported only when the timeout is reached.
bool XSession::managesDisplay(QProcess* wm, int timeoutMs) const {
    return WaitFor(
        [&] {
            return wm->state() != QProcess::NotRunning &&
                   run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                       .out.contains("window id");
        },
        timeoutMs);
}

// Waits until the published work area differs from the full screen. On 1920x1080 a single 27 pixel
// top panel changes it from 1920x1080 at (0, 0) to 1920x1053 at (0, 27). An area not yet published
// comes back empty and does not count.
bool XSession::waitForWorkAreaBesides(const QRect& screen, int timeoutMs) const {
    return WaitFor(
        [&] {
            const QRect work = workArea();
            return !work.isEmpty() && work != screen;
        },
        timeoutMs);
}

// Waits until some window of that class reserves room at a screen edge. The pattern is anchored,
// so a class that merely contains the name does not match. A timeout of 0 checks without waiting,
// which startTray() relies on inside its own wait.
bool XSession::waitForStrut(const QString& windowClass, int timeoutMs) const {
    return WaitFor(
        [&] {
            const CommandResult found =
                run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--class"),
                                                QStringLiteral("^%1$").arg(windowClass)});
            // xdotool prints one id a line, and the newline after the last leaves an empty piece
            // to skip.
            for (const QByteArray& idText : found.out.split('\n')) {
                if (idText.trimmed().isEmpty())
                    continue;
                const CommandResult strut =
                    run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::fromLatin1(idText.trimmed()),
                                                  QStringLiteral("_NET_WM_STRUT_PARTIAL")});
                // The property's first four numbers are the widths reserved at the left, right,
                // top and bottom. "= 0, 0, 27, 0, ..." sums to 27 and counts, while four zeros or
                // a missing property do not.
                static const QRegularExpression values(QStringLiteral(R"(=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+))"));
                const auto m = values.match(QString::fromUtf8(strut.out));
                if (m.hasMatch() && (m.captured(1).toInt() + m.captured(2).toInt() + m.captured(3).toInt() +
                                     m.captured(4).toInt()) > 0)
                    return true;
            }
            return false;
        },
        timeoutMs);
}

// Starts tint2 at the given edge of the primary monitor. A window manager must already be running,
// because the panel's room shows in the work area only when a manager publishes one.
bool XSession::startPanel(const PanelOptions& panel, QString* error) {
    const QString config = m_workDir + QStringLiteral("/tint2rc");
    // strut_policy = follow_size makes tint2 reserve as much room as the panel takes, which is
    // what the wait below looks for. With autohide off that room does not change while a test
    // runs.
    const QByteArray text = "panel_items = TS\n"
                            "panel_monitor = primary\n"
                            "panel_position = " +
                            panel.edge.toUtf8() +
                            " center horizontal\n"
                            "panel_size = 100% " +
                            QByteArray::number(panel.height) +
                            "\n"
                            "panel_layer = top\n"
                            "strut_policy = follow_size\n"
                            "panel_background_id = 0\n"
                            "wm_menu = 0\n"
                            "panel_dock = 0\n"
                            "autohide = 0\n"
                            "taskbar_mode = single_desktop\n"
                            "systray_padding = 0 0 2\n"
                            "systray_icon_size = 0\n"
                            "task_font = DejaVu Sans 8\n";
    if (!writeFile(config, text)) {
        *error = QStringLiteral("cannot write ") + config;
        return false;
    }
    // Read before tint2 starts; taken later, it could already contain the change that is waited
    // for below.
    const QRect before = workArea();
    QProcess* tint2 = startProcess(QStringLiteral("tint2"), {QStringLiteral("-c"), config}, desktopEnvironment(),
                                   m_workDir + QStringLiteral("/tint2.log"));
    // Ready once its strut is set and, where the manager publishes one work
    // area for the whole desktop, that area has changed or spans several
    // monitors (a strut on one of them may leave the box as it was).
    if (!tint2 || !waitForStrut(QStringLiteral("Tint2"), 30000)) {
        *error = QStringLiteral("tint2 reserved no room; see ") + m_workDir + QStringLiteral("/tint2.log");
        return false;
    }
    // The result is ignored on purpose. The strut has been seen by now, and on several monitors
    // the area may rightly stay the same, which then costs the full 5 seconds but is no failure.
    WaitFor([&] { return workArea() != before; }, 5000);
    return true;
}

bool XSession::startFluxbox(const XServerOptions& options, QString* error) {
    const QString& workDir = m_workDir;
    // fluxbox keeps its settings under HOME: a throw-away one, without a tray
    // of its own in the toolbar (the notification area is trayer's, or none),
    // leaving the root window's colour alone, closing windows on Alt+F4, with
    // a font that has the Chinese window titles' glyphs.
    const QString fluxHome = workDir + QStringLiteral("/fluxbox-home");
    const QString dir = fluxHome + QStringLiteral("/.fluxbox");
    QDir().mkpath(dir);
    auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
    };
    // The overlay and key files are named by absolute path, so fluxbox takes these and not its
    // defaults. ClickFocus keeps the focus where it is when a test merely moves the pointer. A
    // placement is written even when the toolbar is hidden, and has no visible effect then.
    const QByteArray init =
        "session.styleOverlay: " + dir.toUtf8() + "/overlay\n" + "session.keyFile: " + dir.toUtf8() +
        "/keys\n" +
        "session.screen0.rootCommand:\n"
        "session.screen0.workspaces: 1\n"
        "session.screen0.toolbar.visible: " +
        (options.toolbarPlacement.isEmpty() ? "false" : "true") +
        "\n"
        "session.screen0.toolbar.tools: workspacename, iconbar, clock\n"
        "session.screen0.toolbar.placement: " +
        (options.toolbarPlacement.isEmpty() ? QByteArray("BottomLeft") : options.toolbarPlacement.toUtf8()) +
        "\n"
        "session.screen0.toolbar.widthPercent: 80\n"
        "session.screen0.focusModel: ClickFocus\n"
        "session.screen0.focusNewWindows: true\n";
    // The files must be complete before fluxbox starts, and the first one that cannot be written
    // ends the set-up.
    if (!write(dir + QStringLiteral("/init"), init) ||
        !write(dir + QStringLiteral("/overlay"), "background: none\n"
                                                 "*font: WenQuanYi Micro Hei-9\n") ||
        !write(dir + QStringLiteral("/keys"), "Mod1 F4 :Close\n")) {
        *error = QStringLiteral("cannot write the window manager's settings under ") + dir;
        return false;
    }
    // Based on environment(), not desktopEnvironment(): HOME is the only variable changed for
    // fluxbox.
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("HOME"), fluxHome);
    QProcess* wm =
        startProcess(QStringLiteral("fluxbox"), {QStringLiteral("-rc"), dir + QStringLiteral("/init")}, env,
                     workDir + QStringLiteral("/fluxbox.log"));
    if (!wm) {
        *error = QStringLiteral("fluxbox did not start");
        return false;
    }
    if (!managesDisplay(wm, 15000)) {
        *error = QStringLiteral("fluxbox did not take the display; see ") + workDir +
                 QStringLiteral("/fluxbox.log");
        return false;
    }
    // Programs read the work area when they start: with a toolbar, wait until
    // the published one leaves its room.
    if (!options.toolbarPlacement.isEmpty()) {
        // The work area covers the whole desktop, so it is compared with the box around the screen
        // and the monitors. With two 1920x1080 monitors side by side that is 3840x1080; compared
        // with one screen alone, the area would differ from the start and the wait would end too
        // early.
        QRect screen(QPoint(0, 0), options.screen);
        for (const QRect& m : options.monitors)
            screen = screen.united(m);
        if (!WaitFor(
                [&] {
                    const QRect work = workArea();
                    return !work.isEmpty() && work != screen;
                },
                15000)) {
            *error = QStringLiteral("fluxbox's toolbar takes no room from the work area %1x%2")
                         .arg(workArea().width())
                         .arg(workArea().height());
            return false;
        }
    }
    return true;
}

// QColor::name() gives "#rrggbb", a form xsetroot accepts; an alpha value is dropped.
bool XSession::setRootColour(const QColor& colour, QString* error) {
    const CommandResult r = run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), colour.name()});
    if (!r.ok()) {
        *error = QStringLiteral("xsetroot failed: ") + QString::fromUtf8(r.err);
        return false;
    }
    return true;
}

bool XSession::startTray(QString* error) {
    return startTray(QStringLiteral("bottom"), error);
}

// Starts trayer at the right end of the given edge of the primary monitor. m_tray remembers only
// the latest tray and does not own it, so stopTray() belongs before a second start; otherwise the
// earlier one runs on until the session ends.
bool XSession::startTray(const QString& edge, QString* error) {
    // The baseline for the wait below, so it has to be read before trayer can reserve any room.
    const QRect before = workArea();
    m_tray = startProcess(QStringLiteral("trayer"),
                          {QStringLiteral("--edge"), edge, QStringLiteral("--align"), QStringLiteral("right"),
                           QStringLiteral("--monitor"), QStringLiteral("primary"),
                           QStringLiteral("--widthtype"), QStringLiteral("request"),
                           QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetDockType"),
                           QStringLiteral("true"), QStringLiteral("--SetPartialStrut"),
                           QStringLiteral("true"), QStringLiteral("--transparent"), QStringLiteral("false"),
                           QStringLiteral("--tint"), QStringLiteral("0x202020")},
                          environment(), m_workDir + QStringLiteral("/trayer.log"));
    if (!m_tray) {
        *error = QStringLiteral("trayer did not start");
        return false;
    }
    // trayer is ready once its panel is managed and its strut is in the work area.
    const bool ready = WaitFor(
        [&] {
            // A tray that has ended cannot become ready, whatever windows or struts the display
            // still shows.
            if (m_tray->state() == QProcess::NotRunning)
                return false;
            // The whole tree is searched, so the panel is found whether or not the manager has put
            // it inside a frame. The strut check is given no waiting time, because this condition
            // is itself polled.
            const QList<XWindow> all = windows();
            const bool panel = std::any_of(all.begin(), all.end(), [](const XWindow& w) {
                return w.windowClass == QLatin1String("trayer") || w.windowClass == QLatin1String("Trayer");
            });
            // On several monitors the manager's one work area for all of
            // them may stay as it was: the panel's own strut says it is set.
            return panel && (workArea() != before || waitForStrut(QStringLiteral("trayer"), 0));
        },
        30000); // headroom: the whole suite may be running beside it
    // m_tray keeps pointing at the process after a failure, so the message can tell whether it
    // still runs and stopTray() can end it.
    if (!ready) {
        // The log is opened for appending and may hold the output of an earlier tray, so its last
        // 600 bytes are quoted.
        QFile log(m_workDir + QStringLiteral("/trayer.log"));
        const QByteArray said = log.open(QIODevice::ReadOnly) ? log.readAll().right(600) : QByteArray();
        *error =
            QStringLiteral("trayer did not come up (%1, work area %2x%3+%4+%5 before and after); it said: %6")
                .arg(m_tray->state() == QProcess::NotRunning ? QStringLiteral("it ended")
                                                             : QStringLiteral("it runs"))
                .arg(before.width())
                .arg(before.height())
                .arg(before.x())
                .arg(before.y())
                .arg(QString::fromUtf8(said));
        return false;
    }
    return true;
}

// Does nothing harmful when no tray was started, since stop() accepts null. The ended process
// object stays in m_processes, where the destructor passes over it.
void XSession::stopTray() {
    stop(m_tray);
    m_tray = nullptr;
}

// The answer is as recent as the last event handling: QProcess notices a child's end when events
// are processed, as WaitFor() does, or in one of its own waits.
bool XSession::trayRunning() const {
    return m_tray && m_tray->state() == QProcess::Running;
}

// Adds to the display's X resources and keeps those already set. It does not use run(), which
// closes the standard input at once, because the text is passed through it. -nocpp has xrdb take
// the text as it stands, without running the C preprocessor on it.
bool XSession::mergeResources(const QByteArray& resources, QString* error) {
    QProcess xrdb;
    xrdb.setProcessEnvironment(environment());
    xrdb.start(QStringLiteral("xrdb"),
               {QStringLiteral("-merge"), QStringLiteral("-nocpp"), QStringLiteral("-")});
    if (!xrdb.waitForStarted(5000)) {
        *error = QStringLiteral("xrdb did not start: ") + xrdb.errorString();
        return false;
    }
    xrdb.write(resources);
    // Marks the end of the text; bytes still waiting are written first. xrdb reads up to end of
    // file and would otherwise hang until the timeout.
    xrdb.closeWriteChannel();
    if (!xrdb.waitForFinished(10000) || xrdb.exitStatus() != QProcess::NormalExit || xrdb.exitCode() != 0) {
        *error = QStringLiteral("xrdb -merge failed: ") + QString::fromUtf8(xrdb.readAllStandardError());
        return false;
    }
    return true;
}

// Lists the windows below the root, in the order xwininfo prints its tree, so a parent comes
// before its children. The list is empty when xwininfo fails, which looks the same as a display
// without windows.
QList<XWindow> XSession::windows() const {
    QList<XWindow> list;
    const CommandResult r =
        run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!r.ok())
        return list;
    // Matches one window of the tree: indentation, id, name, the optional instance and class pair,
    // size, position in the parent, and absolute position. The last pair, groups 10 and 11, is
    // used for the geometry; groups 8 and 9 are relative to the parent and left out.
    static const QRegularExpression line(QStringLiteral(
        R"re(^(\s+)(0x[0-9a-fA-F]+) (.*): \((?:"([^"]*)" "([^"]*)")?\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)\s*$)re"));
    static const QRegularExpression rootLine(QStringLiteral(R"(^\s*Root window id: (0x[0-9a-fA-F]+))"));
    quint32 root = 0;
    QList<quint32> stack; // ids by depth
    for (const QString& text : QString::fromUtf8(r.out).split(QLatin1Char('\n'))) {
        // The root has no entry among its descendants, so its id is taken from this heading. It
        // comes before them and is appended to their ancestors below.
        if (const auto m = rootLine.match(text); m.hasMatch()) {
            root = m.captured(1).toUInt(nullptr, 16);
            continue;
        }
        const auto m = line.match(text);
        if (!m.hasMatch())
            continue;
        // xwininfo indents top-level windows by 5 characters and each further level by 3 more: 5
        // gives depth 0, 8 gives 1, 11 gives 2.
        const int depth = std::max<int>(0, (int(m.captured(1).size()) - 5) / 3);
        XWindow w;
        w.id = m.captured(2).toUInt(nullptr, 16);
        QString name = m.captured(3);
        // A real name is printed in quotes, which are cut off here. A window without one has an
        // unquoted remark in that place, and its name stays empty.
        if (name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')) && name.size() >= 2)
            w.name = name.mid(1, name.size() - 2);
        w.instance = m.captured(4);
        w.windowClass = m.captured(5);
        w.geometry = QRect(m.captured(10).toInt(), m.captured(11).toInt(), m.captured(6).toInt(),
                           m.captured(7).toInt());
        // Cuts the stack back to the path above this window. After A, B and C at depths 0, 1 and
        // 2, a window D at depth 1 leaves just A on the stack, so D's ancestors become A and the
        // root.
        while (stack.size() > depth)
            stack.removeLast();
        // Nearest parent first, so the root always ends the list.
        for (qsizetype i = stack.size() - 1; i >= 0; --i)
            w.ancestors << stack[i];
        w.ancestors << root;
        stack << w.id;
        list << w;
    }
    return list;
}

// Ids of the visible windows whose WM_CLASS instance is the given one. The name becomes part of an
// anchored regular expression, so characters special to it act as a pattern. No match and a failed
// search both give an empty set.
QSet<quint32> XSession::viewable(const QString& instance) const {
    QSet<quint32> ids;
    const CommandResult r =
        run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--classname"), QStringLiteral("^%1$").arg(instance)});
    for (const QByteArray& idText : r.out.split('\n')) {
        bool ok = false;
        // xdotool prints ids in decimal. The conversion fails on the empty piece after the last
        // newline, which is how that piece is dropped.
        const quint32 id = idText.trimmed().toUInt(&ok);
        if (ok)
            ids.insert(id);
    }
    return ids;
}

namespace {
// The 0x form that xwininfo and xprop take after -id: 26 becomes "0x1a".
QString hex(quint32 id) {
    return QStringLiteral("0x") + QString::number(id, 16);
}
} // namespace

// The X server calls a window viewable when it and all its ancestors are mapped, so a mapped
// window inside an unmapped frame gives false. So does an id that no longer exists, because
// xwininfo then fails.
bool XSession::isViewable(quint32 id) const {
    const CommandResult r = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hex(id)});
    return r.ok() && r.out.contains("Map State: IsViewable");
}

// Absolute position and size of the window itself, without the manager's frame around it;
// frameExtents() tells how wide that is. A window that cannot be queried gives a null rectangle.
QRect XSession::geometry(quint32 id) const {
    const CommandResult r = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hex(id)});
    if (!r.ok())
        return {};
    // Reads the number after a label. Matching is case-sensitive, so "Width:" does not hit the
    // "Border width:" line. A label that is not found reads as 0.
    auto field = [&](const char* label) {
        const QRegularExpression re(
            QStringLiteral("%1\\s*(-?\\d+)").arg(QRegularExpression::escape(QLatin1String(label))));
        return re.match(QString::fromUtf8(r.out)).captured(1).toInt();
    };
    return QRect(field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"),
                 field("Height:"));
}

// The manager publishes four numbers for each workspace, and the first four, those of the first
// workspace, are taken. A null rectangle means that no area has been published, which the waits
// above treat as not ready.
QRect XSession::workArea() const {
    const CommandResult r =
        run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
    static const QRegularExpression re(QStringLiteral(R"(=\s*(-?\d+),\s*(-?\d+),\s*(\d+),\s*(\d+))"));
    const auto m = re.match(QString::fromUtf8(r.out));
    if (!m.hasMatch())
        return {};
    return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
}

// The word after "window state:", for example "Normal" or "Iconic". Empty when the window has no
// WM_STATE or cannot be queried.
QString XSession::wmState(quint32 id) const {
    const CommandResult r =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), hex(id), QStringLiteral("WM_STATE")});
    static const QRegularExpression re(QStringLiteral(R"(window state:\s*(\w+))"));
    return re.match(QString::fromUtf8(r.out)).captured(1);
}

// The atoms listed after the equals sign: "= _NET_WM_STATE_ABOVE, _NET_WM_STATE_FULLSCREEN" gives
// two entries. xprop prints no equals sign for a window without the property, and the list is then
// empty.
QStringList XSession::netWmState(quint32 id) const {
    const CommandResult r =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), hex(id), QStringLiteral("_NET_WM_STATE")});
    const QString text = QString::fromUtf8(r.out);
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        return {};
    QStringList atoms;
    for (const QString& atom : text.mid(eq + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        atoms << atom.trimmed();
    return atoms;
}

// Prefers _NET_WM_NAME, which is UTF-8 by definition, and falls back to the older WM_NAME. A
// _NET_WM_NAME that is set but empty is returned as the title, without falling back.
QString XSession::title(quint32 id) const {
    for (const char* property : {"_NET_WM_NAME", "WM_NAME"}) {
        const CommandResult r =
            run(QStringLiteral("xprop"), {QStringLiteral("-id"), hex(id), QLatin1String(property)});
        const QString text = QString::fromUtf8(r.out).trimmed();
        // Finds where the value begins. In WM_NAME(STRING) = "Map", 23 characters long, this is
        // 16; the text then starts at 19 and has 23 - 16 - 4 = 3 characters, which leaves out both
        // quotes. Quotes within a title are unescaped, while other escapes stay as xprop writes
        // them.
        const qsizetype open = text.indexOf(QLatin1String("= \""));
        if (open >= 0 && text.endsWith(QLatin1Char('"')))
            return text.mid(open + 3, text.size() - open - 4)
                .replace(QLatin1String("\\\""), QLatin1String("\""));
    }
    return {};
}

// The property's order differs from that of QMargins, which takes left, top, right, bottom: "= 1,
// 1, 24, 5" becomes QMargins(1, 24, 1, 5). Zero margins can mean either a window without a frame
// or one without the property.
QMargins XSession::frameExtents(quint32 id) const {
    const CommandResult r =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), hex(id), QStringLiteral("_NET_FRAME_EXTENTS")});
    static const QRegularExpression re(QStringLiteral(R"(=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+))"));
    const auto m = re.match(QString::fromUtf8(r.out));
    if (!m.hasMatch())
        return {};
    // left, right, top, bottom
    return QMargins(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(2).toInt(),
                    m.captured(4).toInt());
}

// --sync makes xdotool return after the pointer has moved, so a click that follows lands at the
// new place.
bool XSession::move(const QPoint& at) const {
    return run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                           QString::number(at.x()), QString::number(at.y())})
        .ok();
}

// The sequence goes to xdotool as one command chain, so the pauses do not depend on how long a new
// process takes to start.
bool XSession::click(const QPoint& at, int button, int repeat) const {
    if (!move(at))
        return false;
    // Pressed and released as a hand does: a press and release in the same
    // instant races a window manager's move loop started by the press.
    QStringList args;
    const QString b = QString::number(button);
    for (int i = 0; i < repeat; ++i) {
        // The gap comes between clicks and not before the first. With the 0.08 seconds a button is
        // held, the presses of a double click are 0.2 seconds apart.
        if (i > 0)
            args << QStringLiteral("sleep") << QStringLiteral("0.12");
        args << QStringLiteral("mousedown") << b << QStringLiteral("sleep") << QStringLiteral("0.08")
             << QStringLiteral("mouseup") << b;
    }
    return run(QStringLiteral("xdotool"), args).ok();
}

// Faster than click() with a repeat of 2: the two clicks are 60 ms apart and the button is not
// held down between press and release.
bool XSession::quickDoubleClick(const QPoint& at) const {
    return move(at) && run(QStringLiteral("xdotool"),
                           {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                            QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")})
                           .ok();
}

// Asks the window manager to activate the window, so one must be running. True means the request
// went out, not that the focus has already changed.
bool XSession::activate(quint32 id) const {
    return run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(id)}).ok();
}

// Keys are separated by spaces and pressed one after another: "ctrl+a Delete" is a chord followed
// by a single key. --clearmodifiers lifts modifiers that are held down, so they do not alter the
// keys sent.
bool XSession::key(const QString& keys) const {
    QStringList args{QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("--delay"),
                     QStringLiteral("60")};
    args << keys.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return run(QStringLiteral("xdotool"), args).ok();
}

// The "--" ends the options, so text that starts with a dash is typed and not parsed. At 40 ms a
// character, 100 characters take about 4 seconds, which counts against run()'s default time limit.
bool XSession::type(const QString& text) const {
    return run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                           QStringLiteral("40"), QStringLiteral("--"), text})
        .ok();
}

// Photographs the root window into path and loads the file back. Converting to RGB32 gives callers
// one pixel layout, whichever one the file was saved with. The image is null when import fails or
// the file cannot be read.
QImage XSession::screenshot(const QString& path) const {
    const CommandResult r =
        run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
    if (!r.ok())
        return {};
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

} // namespace kestrune::e2e
