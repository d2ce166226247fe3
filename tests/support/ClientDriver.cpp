/*
 * Drives a real client process on an X display against a demo web server running in the test
 * itself, and judges what happens from screenshots, window lists and the requests received.
 * setUpFixture comes first: it takes the lock, opens the server port and builds a throwaway home,
 * and the environment and launch methods then use that port and home. Window lookups match on
 * m_instance, the client's file name, and the page checks count coloured or changed pixels inside
 * rectangles scaled by dp(). Most waits poll through WaitFor and keep their own result variable,
 * because several of them also stop when the client ends. tearDownFixture undoes this in order,
 * client first and server last.
 */
#include "ClientDriver.h"

#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

#include "EngineProcesses.h"
#include "site/DemoSite.h"

namespace kestrune::e2e {

namespace {
// A variable that is set but empty counts as unset, so exporting an empty value gives the
// fallback.
QString setting(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}
} // namespace

// Compares channel by channel and ignores alpha; the tolerance is inclusive. With tolerance 6,
// (100,100,100) is near (106,94,100) but not near (107,100,100).
bool Near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Clipping to the image keeps pixel() in range. QRect's right and bottom are the last pixels
// inside it, hence the <= in the loops; an area wholly outside the image, or a null image, gives
// an empty rectangle and a count of 0.
int CountPixels(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& test) {
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (test(image.pixel(x, y)))
                ++n;
        }
    }
    return n;
}

// Looks at every second pixel in both directions, so the result is a count of sample points, about
// a quarter of the changed area: a 100x100 area yields at most 50 x 50 = 2500. Thresholds such as
// the one in pageIsLive are in these points. A difference of up to 6 per channel is not counted.
int DifferingPixels(const QImage& a, const QImage& b, const QRect& area) {
    int n = 0;
    const QRect r = area.intersected(a.rect()).intersected(b.rect());
    for (int y = r.top(); y <= r.bottom(); y += 2) {
        for (int x = r.left(); x <= r.right(); x += 2) {
            if (!Near(a.pixel(x, y), b.pixel(x, y), 6))
                ++n;
        }
    }
    return n;
}

// Written as size then position: a rectangle at (10,20) of 800 by 600 becomes "800x600+10+20".
QString RectText(const QRect& r) {
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// The factor is the float 0.8 widened to double, slightly above 0.8, and the product is truncated,
// so the last pixel depends on this exact arithmetic. 1366x768 gives 1092x614 (from 1092.8 and
// 614.4); 1280x720 gives 1024x600, as 576 is below the minimum height.
QSize RestoredSize(const QSize& work) {
    auto scaled = [](int extent) { return int(double(extent) * double(0.8f)); };
    return QSize(std::max(800, scaled(work.width())), std::max(600, scaled(work.height())));
}

ClientDriver::ClientDriver(const QString& defaultClient, const QString& defaultArtifacts) {
    // Made absolute because launchClient runs the client with the temporary home as its working
    // directory, not the directory the tests started in.
    m_clientPath = QFileInfo(setting("KESTRUNE_E2E_CLIENT", defaultClient)).absoluteFilePath();
    // 0: a free port, taken when the server starts.
    m_port = quint16(setting("KESTRUNE_E2E_PORT", QStringLiteral("0")).toUInt());
    m_artifacts = QDir(setting("KESTRUNE_E2E_ARTIFACTS", defaultArtifacts)).absolutePath();
    m_sourceDir = QStringLiteral(KESTRUNE_SOURCE_DIR);
    // Window searches compare this with each window's instance name, so it has to follow the file
    // name of the binary that is launched.
    m_instance = QFileInfo(m_clientPath).fileName();
}

ClientDriver::~ClientDriver() = default;

// --- set-up -------------------------------------------------------------------

void ClientDriver::setUpFixture(const QStringList& programs) {
    // A failing QVERIFY2 returns from this function alone, leaving the members further down unset.
    // That is why tearDownFixture tests m_server and m_temp before using them.
    QVERIFY2(QFileInfo(m_clientPath).isExecutable(),
             qPrintable(QStringLiteral("no client at ") + m_clientPath));
    const QStringList missing = MissingPrograms(programs);
    QVERIFY2(missing.isEmpty(),
             qPrintable(QStringLiteral("missing programs: %1 (scripts/deps lists their packages)")
                            .arg(missing.join(QLatin1Char(' ')))));

    // One run of a road at a time writes its artefacts folder (two copies of
    // the suite from one build tree, as scripts/soak --load runs them, take
    // turns); only the run that holds it clears it.
    QDir().mkpath(m_artifacts);
    // The lock file sits beside the folder, not in it. The lock is a member that tearDownFixture
    // does not release, so server.log is still written under it.
    m_lock = std::make_unique<QLockFile>(m_artifacts + QStringLiteral(".lock"));
    // Zero means a lock does not become stale through age, so a long run keeps it; QLockFile can
    // still take over a lock whose process on this machine is gone.
    m_lock->setStaleLockTime(0);
    QVERIFY2(m_lock->tryLock(240000), "another run of this road kept its artefacts folder for 4 minutes");
    // The patterns cover the two-digit names shot() gives, the server.log of tearDownFixture and
    // other logs; anything else in the folder stays.
    for (const QString& old :
         QDir(m_artifacts).entryList({QStringLiteral("[0-9][0-9]-*.png"), QStringLiteral("*.log")}))
        QFile::remove(m_artifacts + QLatin1Char('/') + old);

    // The operator on a free loopback port, named to the client when it
    // starts; or on the port given, for a client built for it.
    m_server = std::make_unique<demo::LoopbackHttpServer>();
    // The site is installed before the port opens, so the first request already finds it.
    demo::installDemoSite(*m_server);
    QVERIFY2(m_server->listen(m_port),
             qPrintable(QStringLiteral("port %1 on 127.0.0.1 is taken").arg(m_port)));
    // Read back because 0 asked for a free port. From here m_port is the real one, used for m_base
    // and put in the environment of each client started.
    m_port = m_server->port();
    m_base = QStringLiteral("http://127.0.0.1:%1").arg(m_port);

    // Qt replaces the XXXXXX with random characters and deletes the directory when m_temp is
    // destroyed, unless tearDownFixture turns that off.
    m_temp = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kestrune-e2e-XXXXXX"));
    QVERIFY(m_temp->isValid());
    m_home = m_temp->path() + QStringLiteral("/home");
    for (const char* dir : {"/Desktop", "/.config", "/.local/share", "/.cache", "/runtime", "/bin"})
        QVERIFY(QDir().mkpath(m_home + QLatin1String(dir)));
    // The XDG specification wants the runtime directory to be accessible to its owner alone, mode
    // 0700.
    QFile::setPermissions(m_home + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        // $HOME is written literally, for whoever reads the file to expand. The enclosing block
        // closes the file, and so flushes it, before set-up goes on.
        QFile dirs(m_home + QStringLiteral("/.config/user-dirs.dirs"));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
    }
    // The player's default browser: records what it is asked to open.
    m_browserRecord = m_temp->path() + QStringLiteral("/browser-opened.txt");
    {
        // Named xdg-open because the client may reach it in two ways: by that name through PATH,
        // where clientEnvironmentOn puts this folder first, or through BROWSER.
        QFile stub(m_home + QStringLiteral("/bin/xdg-open"));
        QVERIFY(stub.open(QIODevice::WriteOnly));
        // Appends one line per argument, so repeated openings add up in order and the record file
        // does not exist until the first one. The path stands in single quotes in the script, so
        // it must not contain one itself.
        stub.write("#!/bin/sh\n# Stands in for the default browser: records each address it is given.\n"
                   "for arg in \"$@\"; do printf '%s\\n' \"$arg\" >> '" +
                   m_browserRecord.toUtf8() + "'; done\n");
        // Closed before it can be run: Linux refuses to execute a file that is still open for
        // writing.
        stub.close();
        QVERIFY(stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
}

void ClientDriver::tearDownFixture() {
    // The client goes first, while its display and server still exist, so that it can shut down
    // normally and its last requests still reach the log written below.
    stopClient();
    m_x.reset();
    if (m_server) {
        // What the operator received, one request a line (sessions masked).
        QFile log(m_artifacts + QStringLiteral("/server.log"));
        if (log.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            for (const demo::HttpRequest& r : m_server->requests()) {
                QByteArray target = r.target;
                // Keeps the text up to and including "session=" (8 characters) and drops the rest,
                // later parameters too: "/play?session=abc&x=1" is logged as
                // "/play?session=[hidden]".
                const qsizetype session = target.indexOf("session=");
                if (session >= 0)
                    target = target.left(session + 8) + "[hidden]";
                log.write(r.method + ' ' + target + '\n');
            }
        }
    }
    m_server.reset();
    // After a failure the desktop's logs and the client's home stay for a look.
    if (m_temp && (m_failed || !m_setUp)) {
        // m_temp is not reset here, so the directory outlives this call, and this setting takes
        // effect when the driver is destroyed.
        m_temp->setAutoRemove(false);
        qInfo("kept for inspection: %s", qPrintable(m_temp->path()));
    }
}

QProcessEnvironment ClientDriver::clientEnvironment() const {
    // Needs m_x, whose environment is the starting point. BROWSER has to be inserted after this
    // call, since clientEnvironmentOn removes it. QT_QPA_PLATFORM is dropped so that a value meant
    // for the test program, such as "offscreen", does not leave the client without windows.
    QProcessEnvironment env = clientEnvironmentOn(m_x->environment());
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
    env.insert(QStringLiteral("BROWSER"), m_home + QStringLiteral("/bin/xdg-open"));
    return env;
}

QProcessEnvironment ClientDriver::clientEnvironmentOn(QProcessEnvironment env) const {
    // Traces of the desktop the tests were started from are removed so that they don't steer the
    // client. The sandbox variable is cleared here too, so an inherited value does not count and
    // the root check below alone decides it.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION", "DBUS_SESSION_BUS_ADDRESS",
                             "QTWEBENGINE_DISABLE_SANDBOX", "SESSION_MANAGER", "BROWSER"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("HOME"), m_home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/.cache"));
    // Placed in front of the existing PATH so that the xdg-open stub is found before an installed
    // one.
    env.insert(QStringLiteral("PATH"), m_home + QStringLiteral("/bin:") + env.value(QStringLiteral("PATH")));
    // Chromium's sandbox cannot run as root; only then is it switched off.
    if (::geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    // Read by the test builds of the client alone (OperatorHostAtStart.cpp).
    env.insert(QStringLiteral("KESTRUNE_TEST_OPERATOR_PORT"), QString::number(m_port));
    return env;
}

// adjust sees the finished environment and may change or remove anything in it, except that
// startClientWith sets the operator port again afterwards.
bool ClientDriver::startClient(QString* error, const std::function<void(QProcessEnvironment&)>& adjust) {
    QProcessEnvironment env = clientEnvironment();
    if (adjust)
        adjust(env);
    return startClientWith(env, error);
}

bool ClientDriver::startClientWith(const QProcessEnvironment& environment, QString* error) {
    // Counts attempts, failed ones included. clientGone compares it with m_goneReported, so each
    // new run may report its log's tail once.
    ++m_run;
    // For an environment made elsewhere (another desktop's) too.
    QProcessEnvironment env = environment;
    env.insert(QStringLiteral("KESTRUNE_TEST_OPERATOR_PORT"), QString::number(m_port));
    // Replacing m_client destroys the earlier QProcess, which kills a client still running instead
    // of asking it to end; call stopClient first. After a failed launch m_client is null.
    m_client = launchClient(env, clientLog(), error);
    return m_client != nullptr;
}

std::unique_ptr<QProcess> ClientDriver::launchClient(const QProcessEnvironment& environment,
                                                     const QString& log, QString* error) {
    auto client = std::make_unique<QProcess>();
    client->setProcessEnvironment(environment);
    client->setWorkingDirectory(m_home);
    client->setStandardOutputFile(log);
    client->setStandardErrorFile(log);
    // Runs in the child between fork and exec, where only async-signal-safe calls are allowed, so
    // keep allocation, locks and Qt calls out of it. The limit survives exec and is inherited by
    // the processes the client starts, each of which is measured separately.
    client->setChildProcessModifier([] {
        const rlimit data{DataLimitBytes, DataLimitBytes};
        ::setrlimit(RLIMIT_DATA, &data);
    });
    client->start(m_clientPath, {});
    if (!client->waitForStarted(10000)) {
        *error = QStringLiteral("the client did not start: ") + client->errorString();
        // The failure text is written through error without a null check, so callers must pass a
        // valid pointer.
        return nullptr;
    }
    return client;
}

void ClientDriver::endClientProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    // SIGTERM first, so that the client can save and close down; SIGKILL follows only after 30
    // seconds, with a short wait to collect the exit.
    process.terminate();
    if (!WaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// m_client is kept after the process ends, so its exit status can still be read.
void ClientDriver::stopClient() {
    if (m_client)
        endClientProcess(*m_client);
}

// Returns an empty string for a clean exit with code 0, otherwise the reason. Unlike stopClient it
// does not kill on a timeout, so the client may still be running after a failure here.
QString ClientDriver::terminateClient() {
    if (!clientRunning())
        return why(QStringLiteral("the client was not running"));
    m_client->terminate();
    if (!WaitFor([&] { return !clientRunning(); }, 30000))
        return QStringLiteral("SIGTERM did not end the client within 30 s");
    if (m_client->exitStatus() != QProcess::NormalExit || m_client->exitCode() != 0)
        return clientGone();
    return {};
}

// Empty while the client runs, and also when none was launched. For a crash, QProcess on Unix
// gives the signal number as the exit code.
QString ClientDriver::clientGone() const {
    if (!m_client || clientRunning())
        return {};
    QString how = m_client->exitStatus() == QProcess::CrashExit
                      ? QStringLiteral("client crashed: signal %1").arg(m_client->exitCode())
                      : QStringLiteral("client exited with code %1").arg(m_client->exitCode());
    // The log's tail once; after that the first line says enough.
    if (m_goneReported == m_run)
        return how + QStringLiteral("; see ") + clientLog();
    // Set before the log is opened, so a log that can't be read also uses up this run's one long
    // report.
    m_goneReported = m_run;
    QFile log(clientLog());
    if (log.open(QIODevice::ReadOnly)) {
        QStringList lines;
        for (const QString& line :
             QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // The engine's start-up parameter list says nothing about the end.
            if (!line.startsWith(QLatin1String("  *")) && line != QLatin1String("Init Parameters:"))
                lines << line;
        }
        // The cut comes after the filtering, so the limit counts useful lines: of 40 left, the
        // last 12 are kept, from index 28 on.
        if (lines.size() > 12)
            lines = lines.mid(lines.size() - 12);
        how += QStringLiteral("; the end of %1:\n  ").arg(clientLog()) + lines.join(QStringLiteral("\n  "));
    }
    return how;
}

// Adds the client's end to a failure message, so that a missing window or page is not reported
// without its likely cause. With the client alive the message is returned unchanged.
QString ClientDriver::why(const QString& message) const {
    const QString gone = clientGone();
    return gone.isEmpty() ? message : message + QStringLiteral(" (") + gone + QLatin1Char(')');
}

// --- helpers --------------------------------------------------------------------

QStringList ClientDriver::stillRunning(const QList<procfs::ProcessEntry>& processes, int timeoutMs) {
    // Rebuilt at each poll, so after a timeout it names the processes alive at the last look, and
    // an empty list means all have ended.
    QStringList left;
    WaitFor(
        [&] {
            left.clear();
            for (const procfs::ProcessEntry& p : processes) {
                if (procfs::ProcessAlive(p.pid))
                    left << QStringLiteral("%1 %2").arg(p.pid).arg(QString::fromUtf8(p.name));
            }
            return left.isEmpty();
        },
        timeoutMs);
    return left;
}

QImage ClientDriver::shot(const QString& step, const QRect& window) {
    // The counter is raised first and padded to two digits: if the third shot is "menu", it is
    // saved as 03-menu.png, with the optional crop in 03-menu-window.png. The whole screen is
    // returned, not the crop.
    const QString name = QStringLiteral("%1-%2").arg(++m_shot, 2, 10, QLatin1Char('0')).arg(step);
    const QImage image = m_x->screenshot(m_artifacts + QLatin1Char('/') + name + QStringLiteral(".png"));
    if (!image.isNull() && !window.isEmpty())
        image.copy(window).save(m_artifacts + QLatin1Char('/') + name + QStringLiteral("-window.png"));
    return image;
}

// Counts from the server's whole record, so a caller waiting for a new request must note the count
// beforehand, as logIn does. The path must match exactly.
int ClientDriver::requests(const QByteArray& method, const QByteArray& path) const {
    int n = 0;
    for (const demo::HttpRequest& r : m_server->requests()) {
        if (r.method == method && r.path == path)
            ++n;
    }
    return n;
}

QList<demo::HttpRequest> ClientDriver::requestsFor(const QByteArray& path) const {
    QList<demo::HttpRequest> list;
    for (const demo::HttpRequest& r : m_server->requests()) {
        if (r.path == path)
            list << r;
    }
    return list;
}

QList<QPair<quint32, QRect>> ClientDriver::clientWindows() const {
    QList<QPair<quint32, QRect>> list;
    // Windows of 1 pixel in either direction are left out: toolkits keep such helpers, and they
    // are nothing a player can see.
    for (quint32 id : m_x->viewable(m_instance)) {
        const QRect g = m_x->geometry(id);
        if (g.width() > 1 && g.height() > 1)
            list.append({id, g});
    }
    return list;
}

QString ClientDriver::clientWindowList() const {
    QStringList list;
    for (const auto& [id, g] : clientWindows())
        list << QStringLiteral("0x%1 %2").arg(id, 0, 16).arg(RectText(g));
    return list.isEmpty() ? QStringLiteral("no client window on screen")
                          : QStringLiteral("client windows: ") + list.join(QStringLiteral(", "));
}

quint32 ClientDriver::waitForWindow(const std::function<bool(const QRect&)>& matches, int timeoutMs,
                                    QRect* geometry) {
    // Stays 0 on a timeout and also when the client ends, which stops the wait early. The known
    // game and launcher windows are passed over, so m_game and m_launcher must be up to date for
    // the search to find a new window. geometry is written only on success.
    quint32 found = 0;
    WaitFor(
        [&] {
            for (const auto& [id, g] : clientWindows()) {
                if (id != m_game && id != m_launcher && matches(g)) {
                    found = id;
                    if (geometry)
                        *geometry = g;
                    return true;
                }
            }
            return !clientRunning();
        },
        timeoutMs, 200);
    return found;
}

// The client's icon in the notification area: one of its windows embedded in
// trayer's panel.
quint32 ClientDriver::trayIconWindow(QRect* geometry) const {
    const QList<XWindow> all = m_x->windows();
    // The notification areas: trayer's, tint2's, XFCE's panel (its plug-ins
    // run in wrappers of their own) and icewm's task bar.
    static const QStringList hosts{QStringLiteral("trayer"), QStringLiteral("tint2"),
                                   QStringLiteral("xfce4-panel"), QStringLiteral("wrapper-2.0"),
                                   QStringLiteral("taskbar")};
    // Collected in a pass of its own, because an icon's window may come before its host in the
    // list.
    QSet<quint32> trayer;
    for (const XWindow& w : all) {
        if (hosts.contains(w.windowClass.toLower()))
            trayer.insert(w.id);
    }
    for (const XWindow& w : all) {
        if (w.instance != m_instance || w.geometry.width() < 8)
            continue;
        // Looks at all ancestors, not just the parent, since a panel may put containers of its own
        // between itself and the icon. Whether the window is viewable is asked only for embedded
        // ones.
        const bool embedded = std::any_of(w.ancestors.begin(), w.ancestors.end(),
                                          [&](quint32 a) { return trayer.contains(a); });
        if (embedded && m_x->isViewable(w.id)) {
            if (geometry)
                *geometry = w.geometry;
            return w.id;
        }
    }
    return 0;
}

// The login page is on screen once its gold "KESTRUNE" heading is.
bool ClientDriver::waitForLoginPage(const QRect& launcher) {
    // The page rectangle is relative to the launcher, so it is moved to the launcher's place on
    // screen before being compared with a full screenshot.
    const QRect page = dp(LauncherPage).translated(launcher.topLeft());
    // A pixel count grows with both width and height, hence the double scaling: at a ratio of 2,
    // 150 becomes 300 and then 600.
    const int enough = dp(dp(150)); // an area: the ratio squared
    bool shown = false;
    WaitFor(
        [&] {
            // Probes go to the temporary directory under a fixed name, so polling neither fills
            // the artefacts folder nor uses up shot numbers.
            const QImage screen = m_x->screenshot(m_temp->path() + QStringLiteral("/probe.png"));
            shown = CountPixels(screen, page, [](QRgb p) {
                        return qRed(p) > 200 && qGreen(p) > 140 && qGreen(p) < 215 && qBlue(p) < 120;
                    }) > enough;
            // Ending the wait when the client is gone saves the rest of the minute; shown is still
            // false then, which is why it is returned and not WaitFor's result.
            return shown || !clientRunning();
        },
        60000, 300);
    return shown;
}

bool ClientDriver::pageIsLive(const QRect& game, int withinMs) {
    // Leaves out the frame, the title bar and 4 more units on each side, so changes there don't
    // count as page activity. The left inset of Frame + 4 is matched on the right by taking 2 *
    // Frame + 8 off the width.
    const QRect page(game.left() + dp(Frame + 4), game.top() + dp(Frame + TitleHeight + 4),
                     game.width() - dp(2 * Frame + 8), game.height() - dp(2 * Frame + TitleHeight + 8));
    // Taken once: each later shot is compared with this first one, so slow changes can add up past
    // the threshold.
    const QImage a = m_x->screenshot(m_temp->path() + QStringLiteral("/probe-a.png"));
    // A loaded machine draws fewer frames: the page is live once it has
    // changed, however long that takes within the limit.
    return WaitFor(
        [&] {
            const QImage b = m_x->screenshot(m_temp->path() + QStringLiteral("/probe-b.png"));
            // More than 20 sample points, roughly 80 pixels at full density, so that a tiny change
            // alone is not taken for animation.
            return DifferingPixels(a, b, page) > 20;
        },
        withinMs, 250);
}

// The game page is on screen once it animates and the title shows in the bar.
bool ClientDriver::waitForGamePage(const QRect& game) {
    const QRect label = dp(TitleLabelArea).translated(game.topLeft());
    const int enough = dp(dp(25));
    bool shown = false;
    WaitFor(
        [&] {
            // True here only ends the wait; shown stays false, and that is what the caller gets.
            if (!clientRunning())
                return true;
            // The title is looked for only after the page has moved within a second. A still page
            // gives false, and the next round starts from a fresh reference picture.
            if (!pageIsLive(game, 1000))
                return false;
            const QImage screen = m_x->screenshot(m_temp->path() + QStringLiteral("/probe.png"));
            shown = CountPixels(screen, label, [](QRgb p) {
                        return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 160;
                    }) > enough;
            return shown;
        },
        60000, 300);
    return shown;
}

bool ClientDriver::logIn(const QRect& launcher, const QString& account) {
    // Noted before any input, so an earlier login can't satisfy the wait. Success means that a new
    // POST reached the server, not that the login was accepted.
    const int posts = requests("POST", demo::LoginPath);
    if (!m_x->click(launcher.topLeft() + dp(AccountField)) || !m_x->type(account) ||
        !m_x->key(QStringLiteral("Return")))
        return false;
    return WaitFor([&] { return requests("POST", demo::LoginPath) > posts; }, 60000);
}

// Relies on m_gameRect matching the window's present place, as do titleButtonCentre and openMenu.
QPoint ClientDriver::bareTitleBarPoint() const {
    // Between the logo panel and the button panel, clear of both.
    return m_gameRect.topLeft() + dp(QPoint(Frame + LogoPanelWidth + 60, Frame + TitleHeight / 2));
}

QPoint ClientDriver::titleButtonCentre(TitleButton button) const {
    // The buttons' panel is anchored to the window's right edge.
    const int fromRight = Frame + ButtonPanelRightEdge - 31 * int(button) - 15;
    return QPoint(m_gameRect.left() + m_gameRect.width() - dp(fromRight), m_gameRect.top() + dp(Frame + 15));
}

quint32 ClientDriver::openMenu(QRect* menu) {
    if (!m_x->click(titleButtonCentre(TitleButton::Menu)))
        return 0;
    QRect geometry;
    // The menu is recognised by size alone: narrower than 400 units and between 40 and 400 high.
    // The lower bound keeps out small pop-ups such as a one-line tooltip.
    const quint32 popup = waitForWindow(
        [&](const QRect& g) { return g.width() < dp(400) && g.height() > dp(40) && g.height() < dp(400); },
        10000, &geometry);
    if (popup) {
        // The crop spans both rectangles, because the menu may reach beyond the game window.
        shot(QStringLiteral("menu"), m_gameRect.united(geometry));
        if (menu)
            *menu = geometry;
    }
    return popup;
}

// Opens the title bar's menu with its button and chooses an item by the
// keyboard (1-based, in menu order).
bool ClientDriver::openMenuAndChoose(int item) {
    // Item 3 sends "Down Down Down Return": the first Down moves onto the first item, which
    // assumes that none is highlighted when the menu opens. True means the keys were sent; callers
    // must check the item's effect themselves.
    if (!openMenu())
        return false;
    QStringList keys;
    for (int i = 0; i < item; ++i)
        keys << QStringLiteral("Down");
    keys << QStringLiteral("Return");
    return m_x->key(keys.join(QLatin1Char(' ')));
}

} // namespace kestrune::e2e
