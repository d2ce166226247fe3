// The road once more on a Wayland desktop: weston (headless backend) with
// XWayland, the client started as a Wayland session starts it (WAYLAND_DISPLAY,
// XDG_SESSION_TYPE=wayland, DISPLAY of the XWayland server, no platform
// chosen), against the demo operator served in-process on 127.0.0.1. The
// client has to choose X11 itself, and the processes it starts (gio for its
// desktop entry, the engine's helpers) must get the player's environment, not
// that choice.
//
// Input: weston's headless backend has no input devices, and XTEST pointer
// input into its XWayland crashes the X server; keys through XTEST reach the
// window under the X pointer, which stays at the screen's centre. So the road
// is walked with the keyboard, and the window is closed by the request a
// window manager's close button sends (WM_DELETE_WINDOW).
//
// Environment (optional): KESTRUNE_WAYLAND_CLIENT, the client binary to drive
// (a test build told the operator's port when it starts, or one built for the
// port KESTRUNE_E2E_PORT names).
#include <QtTest>

#include <unistd.h>

#include "site/DemoSite.h"
#include "support/ClientDriver.h"
#include "support/WestonSession.h"

using namespace kestrune;
using namespace kestrune::e2e;
using namespace kestrune::procfs;

namespace {

const QSize ScreenSize(1920, 1080);

QString ClientChoice() {
    const QString chosen = qEnvironmentVariable("KESTRUNE_WAYLAND_CLIENT");
    return chosen.isEmpty() ? QStringLiteral(KESTRUNE_WAYLAND_DEFAULT_CLIENT) : chosen;
}

// NAME=value lines (or NUL-separated entries) as a map.
QMap<QByteArray, QByteArray> parseEnvironment(const QByteArray& text, char separator) {
    QMap<QByteArray, QByteArray> env;
    for (const QByteArray& entry : text.split(separator)) {
        const qsizetype eq = entry.indexOf('=');
        if (eq > 0)
            env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    return env;
}

} // namespace

// The driver's fixture (operator, HOME, client run) on weston's desktop
// instead of an X one.
class WaylandEndToEnd : public ClientDriver {
    Q_OBJECT

public:
    WaylandEndToEnd() : ClientDriver(ClientChoice(), QStringLiteral(KESTRUNE_WAYLAND_ARTIFACTS)) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void clientChoosesXWaylandAndShowsTheLauncher();
    void processesItStartsDoNotInheritItsPlatformChoice();
    void loginHandsOffToTheGameWindow();
    void f9WithoutANotificationAreaLeavesTheWindowReachable();
    void closeRequestEndsTheProcessWithCodeZeroAndNoEngineLeft();
    void playersOwnPlatformChoiceReachesChildrenUnchanged();

private:
    // The client as a Wayland session starts it; playersPlatform, when not
    // null, is the player's own QT_QPA_PLATFORM.
    bool startOnWeston(const QByteArray& playersPlatform, QString* error);
    // A client window on XWayland (neither the launcher nor the game window).
    quint32 waitForWindow(const std::function<bool(const QRect&)>& matches, int timeoutMs, QRect* geometry);
    bool geometry(quint32 id, QRect* geometry) const;
    void photograph(quint32 id, const QString& step);
    QImage shot(const QString& step);
    // Checks what gio and the engine's helpers were given: QT_QPA_PLATFORM
    // absent when `expected` is null, else exactly `expected`.
    void checkChildEnvironments(const QByteArray& expected);

    QString m_gioRecord;
    std::unique_ptr<WestonSession> m_weston;
};

void WaylandEndToEnd::initTestCase() {
    const QStringList compositor = MissingPrograms({QStringLiteral("weston"), QStringLiteral("Xwayland")});
    if (!compositor.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no Wayland desktop to test on: %1 not installed (packages weston, "
                                        "xwayland)")
                             .arg(compositor.join(QLatin1Char(' ')))));
    setUpFixture({QStringLiteral("xdotool"), QStringLiteral("xwininfo"), QStringLiteral("xprop"),
                  QStringLiteral("import"), QStringLiteral("weston-screenshooter")});
    if (QTest::currentTestFailed())
        return;
    // gio, which the client runs to mark its desktop entry trusted: records
    // the environment it was started with, whole or not at all.
    m_gioRecord = m_temp->path() + QStringLiteral("/gio.env");
    {
        QFile stub(m_home + QStringLiteral("/bin/gio"));
        QVERIFY(stub.open(QIODevice::WriteOnly));
        const QByteArray record = QFile::encodeName(m_gioRecord);
        stub.write("#!/bin/sh\nenv -0 > '" + record + ".part' && mv '" + record + ".part' '" + record +
                   "'\n");
        stub.close();
        QVERIFY(stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    m_weston = std::make_unique<WestonSession>();
    QString error;
    QVERIFY2(m_weston->start(ScreenSize, m_temp->path() + QStringLiteral("/weston"), &error),
             qPrintable(error));
    qInfo("weston socket %s, XWayland display %s, client %s, artefacts %s", qPrintable(m_weston->socket()),
          qPrintable(m_weston->display()), qPrintable(m_clientPath), qPrintable(m_artifacts));
    setUpSucceeded();
}

void WaylandEndToEnd::cleanupTestCase() {
    stopClient();
    if (m_weston)
        QFile::copy(m_weston->logPath(), m_artifacts + QStringLiteral("/weston.log"));
    m_weston.reset();
    tearDownFixture();
}

void WaylandEndToEnd::cleanup() {
    if (QTest::currentTestFailed())
        noteFailure();
}

bool WaylandEndToEnd::startOnWeston(const QByteArray& playersPlatform, QString* error) {
    QProcessEnvironment env = clientEnvironmentOn(m_weston->environment());
    if (!playersPlatform.isNull())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(playersPlatform));
    return startClientWith(env, error);
}

quint32 WaylandEndToEnd::waitForWindow(const std::function<bool(const QRect&)>& matches, int timeoutMs,
                                       QRect* geometry) {
    quint32 found = 0;
    WaitFor(
        [&] {
            for (const XWaylandWindow& w : m_weston->viewable(m_instance)) {
                if (w.id != m_launcher && w.id != m_game && matches(w.geometry)) {
                    found = w.id;
                    *geometry = w.geometry;
                    return true;
                }
            }
            return !clientRunning();
        },
        timeoutMs, 250);
    return found;
}

void WaylandEndToEnd::photograph(quint32 id, const QString& step) {
    const QString path =
        m_artifacts + QStringLiteral("/%1-%2.png").arg(++m_shot, 2, 10, QLatin1Char('0')).arg(step);
    if (!m_weston->photograph(id, path))
        qWarning("no picture of %s", qPrintable(step));
}

bool WaylandEndToEnd::geometry(quint32 id, QRect* geometry) const {
    for (const XWaylandWindow& w : m_weston->viewable(m_instance)) {
        if (w.id == id) {
            *geometry = w.geometry;
            return true;
        }
    }
    return false;
}

// The compositor's output, as a player sees it.
QImage WaylandEndToEnd::shot(const QString& step) {
    return m_weston->screenshot(
        m_artifacts + QStringLiteral("/%1-%2.png").arg(++m_shot, 2, 10, QLatin1Char('0')).arg(step));
}

void WaylandEndToEnd::checkChildEnvironments(const QByteArray& expected) {
    const auto describe = [](const QMap<QByteArray, QByteArray>& env) {
        return env.contains("QT_QPA_PLATFORM")
                   ? QStringLiteral("QT_QPA_PLATFORM=") + env.value("QT_QPA_PLATFORM")
                   : QStringLiteral("no QT_QPA_PLATFORM");
    };
    const QString wanted = expected.isNull()
                               ? QStringLiteral("no QT_QPA_PLATFORM")
                               : QStringLiteral("QT_QPA_PLATFORM=") + QString::fromLatin1(expected);

    // gio runs once the desktop entry is written.
    QVERIFY2(WaitFor([&] { return QFileInfo::exists(m_gioRecord); }, 30000),
             "the client never ran gio for its desktop entry");
    QFile record(m_gioRecord);
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QMap<QByteArray, QByteArray> gio = parseEnvironment(record.readAll(), '\0');
    QVERIFY2(gio.value("WAYLAND_DISPLAY") == m_weston->socket().toUtf8(),
             "gio did not get the session's environment");
    QVERIFY2(describe(gio) == wanted,
             qPrintable(QStringLiteral("gio was started with %1, the player's session has %2")
                            .arg(describe(gio), wanted)));

    // The engine's helpers (zygotes, renderers) as they were started.
    QList<ProcessEntry> helpers;
    QVERIFY2(WaitFor(
                 [&] {
                     helpers.clear();
                     for (const ProcessEntry& p : Descendants(m_client->processId())) {
                         if (p.isEngineHelper())
                             helpers << p;
                     }
                     return !helpers.isEmpty();
                 },
                 30000),
             "the client runs no engine helper");
    for (const ProcessEntry& p : helpers) {
        QFile environ(QStringLiteral("/proc/%1/environ").arg(p.pid));
        if (!environ.open(QIODevice::ReadOnly))
            continue; // ended meanwhile
        const QMap<QByteArray, QByteArray> env = parseEnvironment(environ.readAll(), '\0');
        QVERIFY2(describe(env) == wanted,
                 qPrintable(QStringLiteral("engine helper %1 (%2) was started with %3, "
                                           "the player's session has %4")
                                .arg(p.pid)
                                .arg(QString::fromUtf8(p.name), describe(env), wanted)));
    }
}

// --- the road -------------------------------------------------------------------

void WaylandEndToEnd::clientChoosesXWaylandAndShowsTheLauncher() {
    QString error;
    QVERIFY2(startOnWeston(QByteArray(), &error), qPrintable(error));
    QVERIFY2(WaitFor([&] { return requests("GET", demo::LoginPagePath) > 0; }, 60000),
             qPrintable(QStringLiteral("the server never saw GET /lander/ktrn; see ") + clientLog()));
    // Its windows are X windows on XWayland: it chose X11 by itself.
    QRect launcher;
    m_launcher = waitForWindow([](const QRect& g) { return g.size() == LauncherSize; }, 30000, &launcher);
    QVERIFY2(m_launcher,
             qPrintable(QStringLiteral("no launcher window of 1134 x 691 on XWayland; see ") + clientLog()));
    // XWayland publishes no work area: centred on the screen.
    const QPoint centred((ScreenSize.width() - LauncherSize.width()) / 2,
                         (ScreenSize.height() - LauncherSize.height()) / 2);
    WaitFor(
        [&] {
            return geometry(m_launcher, &launcher) && (launcher.topLeft() - centred).manhattanLength() <= 1;
        },
        10000);
    QVERIFY2((launcher.topLeft() - centred).manhattanLength() <= 1,
             qPrintable(QStringLiteral("launcher at %1, centred is %2,%3")
                            .arg(RectText(launcher))
                            .arg(centred.x())
                            .arg(centred.y())));
    photograph(m_launcher, QStringLiteral("launcher-window"));
    QVERIFY2(!shot(QStringLiteral("launcher")).isNull(),
             "weston-screenshooter took no picture of the output");
}

void WaylandEndToEnd::processesItStartsDoNotInheritItsPlatformChoice() {
    QVERIFY2(clientRunning(), "the client is not running");
    checkChildEnvironments(QByteArray());
}

void WaylandEndToEnd::loginHandsOffToTheGameWindow() {
    QVERIFY2(clientRunning() && m_launcher, "no launcher to log in with");
    const int posts = requests("POST", demo::LoginPath);
    // Tab takes the keyboard to the login page's account box.
    QVERIFY(m_weston->key(QStringLiteral("Tab")));
    QVERIFY(m_weston->type(QStringLiteral("player1")));
    QVERIFY(m_weston->key(QStringLiteral("Return")));
    QVERIFY2(WaitFor([&] { return requests("POST", demo::LoginPath) > posts; }, 20000),
             "the login form was not submitted by keys");
    m_game = waitForWindow(
        [](const QRect& g) { return g.width() >= 800 && g.height() >= 600 && g.size() != LauncherSize; },
        30000, &m_gameRect);
    QVERIFY2(m_game, "no game window appeared");
    QVERIFY2(WaitFor([&] { return !m_weston->isViewable(m_launcher); }, 10000),
             "the launcher is still on screen");
    QVERIFY2(WaitFor([&] { return requests("GET", demo::GamePagePath) > 0; }, 30000),
             "the server never saw GET /game/index.html");
    // Four fifths of the screen (no work area on XWayland), centred.
    const QSize size(int(ScreenSize.width() * double(0.8f)), int(ScreenSize.height() * double(0.8f)));
    const QRect expected(
        QPoint((ScreenSize.width() - size.width()) / 2, (ScreenSize.height() - size.height()) / 2), size);
    // Weston's window manager frames and places a new window a moment after it maps.
    WaitFor([&] { return geometry(m_game, &m_gameRect) && m_gameRect == expected; }, 10000);
    QVERIFY2(
        m_gameRect == expected,
        qPrintable(
            QStringLiteral("game window %1, expected %2").arg(RectText(m_gameRect), RectText(expected))));
    QTest::qWait(1000); // a picture for the artefacts only; nothing is checked on it
    photograph(m_game, QStringLiteral("game"));
}

// Weston offers X clients no notification area, so F9 asks for the window to
// be minimised (WM_CHANGE_STATE to the root window). Weston 10's X window
// manager has no handler for that request: the window stays on screen as it
// was. What must never happen is the window going away with nothing to bring
// it back.
void WaylandEndToEnd::f9WithoutANotificationAreaLeavesTheWindowReachable() {
    QVERIFY2(clientRunning() && m_game, "no game window");
    const QImage before = shot(QStringLiteral("before-f9"));
    QVERIFY(!before.isNull());
    const int pages = requests("GET", demo::GamePagePath);
    // Keys are handled in order: once F5's reload arrives, F9 has been acted on.
    QVERIFY(m_weston->key(QStringLiteral("F9 F5")));
    QVERIFY2(WaitFor([&] { return requests("GET", demo::GamePagePath) > pages; }, 20000),
             "the key after F9 did not reach the game window");
    const QString state = m_weston->wmState(m_game);
    QVERIFY2(
        state == QLatin1String("Normal") || state == QLatin1String("Iconic"),
        qPrintable(QStringLiteral("after F9 the window state is '%1': hidden with no way back").arg(state)));
    QVERIFY(clientRunning());
    const QImage after = shot(QStringLiteral("after-f9"));
    QVERIFY(!after.isNull());
    // The painted title bar is where it was on the output, unless the
    // compositor minimised the window (then the X side says Iconic).
    const QRect bar(m_gameRect.left() + 280, m_gameRect.top() + 4, m_gameRect.width() - 420, 24);
    int same = 0, total = 0;
    for (int y = bar.top(); y <= bar.bottom(); y += 2) {
        for (int x = bar.left(); x <= bar.right(); x += 2) {
            ++total;
            same += before.pixel(x, y) == after.pixel(x, y) ? 1 : 0;
        }
    }
    if (state == QLatin1String("Normal")) {
        QVERIFY2(m_weston->isViewable(m_game), "the window is unmapped without being minimised");
        QVERIFY2(same >= total * 95 / 100,
                 qPrintable(
                     QStringLiteral("only %1 of %2 title bar pixels are as before F9").arg(same).arg(total)));
        qInfo("F9 without a notification area: weston left the window on screen (its X window manager "
              "ignores the minimise request)");
    } else {
        QVERIFY2(same < total / 2, "the window is minimised on the X side but still shows on the output");
        qInfo("F9 without a notification area: the window was minimised");
    }
}

void WaylandEndToEnd::closeRequestEndsTheProcessWithCodeZeroAndNoEngineLeft() {
    QVERIFY2(clientRunning() && m_game, "no game window");
    const QList<ProcessEntry> helpers = Descendants(m_client->processId());
    QVERIFY2(
        std::any_of(helpers.begin(), helpers.end(), [](const ProcessEntry& p) { return p.isEngineHelper(); }),
        "the client runs no engine process to check for");
    QString error;
    QVERIFY2(m_weston->requestClose(m_game, &error), qPrintable(error));
    QVERIFY2(WaitFor([&] { return !clientRunning(); }, 30000), "the close request did not end the client");
    QCOMPARE(m_client->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_client->exitCode(), 0);
    const QStringList left = stillRunning(helpers, 15000);
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("left behind: ") + left.join(QStringLiteral(", "))));
    m_game = 0;
    m_launcher = 0;
}

// A player who chose the platform keeps it, for the client and for what it starts.
void WaylandEndToEnd::playersOwnPlatformChoiceReachesChildrenUnchanged() {
    stopClient();
    // The entry is written (and gio run) again only when it is not there as it would be.
    QFile::remove(m_home + QStringLiteral("/Desktop/") + m_instance + QStringLiteral(".desktop"));
    QFile::remove(m_gioRecord);
    QString error;
    QVERIFY2(startOnWeston(QByteArrayLiteral("xcb"), &error), qPrintable(error));
    QRect launcher;
    m_launcher = waitForWindow([](const QRect& g) { return g.size() == LauncherSize; }, 60000, &launcher);
    QVERIFY2(m_launcher, "no launcher window appeared");
    checkChildEnvironments(QByteArrayLiteral("xcb"));
    const QString ended = terminateClient();
    QVERIFY2(ended.isEmpty(), qPrintable(ended));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    WaylandEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_wayland.moc"
