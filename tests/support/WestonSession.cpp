/*
 * Runs a headless weston with XWayland and lets a test look at and drive the X windows inside it.
 * start() must succeed first: it sets the runtime folder, the Wayland socket name and the X
 * display that environment() hands to the tools. Most queries and input go through command line
 * programs run in that environment, whose exit status or text output is turned into the result;
 * requestClose talks to the X server directly. The destructor ends weston and then its remaining
 * descendants.
 */
#include "WestonSession.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <csignal>
#include <cstring>
#include <unistd.h>
#include <xcb/xcb.h>

#include "Procfs.h"

namespace kestrune::e2e {

using procfs::Descendants;
using procfs::ProcessAlive;
using procfs::ProcessEntry;

namespace {

QString hex(quint32 id) {
    return QStringLiteral("0x%1").arg(id, 0, 16);
}

// Creates the atom if the server does not have it yet (the 0 is only_if_exists). XCB_ATOM_NONE
// comes back when the request fails, which requestClose checks for the message type.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return a;
}

} // namespace

WestonSession::~WestonSession() {
    if (!m_weston)
        return;
    // Weston's own clients (its shell, its keyboard, XWayland) end with it;
    // anything of them still there afterwards is ended by its id.
    const QList<ProcessEntry> children = Descendants(m_weston->processId());
    // The descendants were listed before this point because children of a process that has ended
    // are given another parent and could no longer be found through weston's id.
    if (m_weston->state() == QProcess::Running) {
        m_weston->terminate();
        if (!m_weston->waitForFinished(10000)) {
            m_weston->kill();
            m_weston->waitForFinished(5000);
        }
    }
    for (const ProcessEntry& p : children) {
        if (ProcessAlive(p.pid))
            ::kill(pid_t(p.pid), SIGTERM);
    }
}

bool WestonSession::start(const QSize& screen, const QString& workDir, QString* error) {
    m_runtime = workDir + QStringLiteral("/runtime");
    // Access is limited to the owner, as the XDG base directory rules require of a runtime folder.
    if (!QDir().mkpath(m_runtime) ||
        !QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        *error = QStringLiteral("cannot make the runtime folder ") + m_runtime;
        return false;
    }
    // The process id keeps the socket names of test processes running at the same time apart.
    m_socket = QStringLiteral("kestrune-wl-%1").arg(::getpid());
    m_log = workDir + QStringLiteral("/weston.log");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Variables of the surrounding desktop session are dropped so that weston and the clients it
    // starts do not inherit them.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    m_weston = std::make_unique<QProcess>();
    m_weston->setProcessEnvironment(env);
    m_weston->setWorkingDirectory(workDir);
    m_weston->setStandardOutputFile(m_log);
    m_weston->setStandardErrorFile(m_log);
    // No configuration file of the user's, no idle blanking or locking. The
    // pixman renderer draws the output (the default draws nothing), and
    // --debug lets weston-screenshooter photograph it.
    m_weston->start(QStringLiteral("weston"),
                    {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
                     QStringLiteral("--debug"), QStringLiteral("--xwayland"),
                     QStringLiteral("--socket=") + m_socket, QStringLiteral("--width=%1").arg(screen.width()),
                     QStringLiteral("--height=%1").arg(screen.height()), QStringLiteral("--idle-time=0"),
                     QStringLiteral("--no-config")});
    if (!m_weston->waitForStarted(10000)) {
        *error = QStringLiteral("weston did not start: ") + m_weston->errorString();
        return false;
    }
    // Weston picks a free X display number itself and says which.
    static const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
    const bool up = WaitFor(
        [&] {
            // Returning true here only ends the wait early when weston has exited; the running()
            // check after the wait turns that into a failure.
            if (!running())
                return true;
            QFile log(m_log);
            if (!log.open(QIODevice::ReadOnly))
                return false;
            const QRegularExpressionMatch m = listening.match(QString::fromUtf8(log.readAll()));
            if (m.hasMatch())
                m_display = m.captured(1);
            // Both are needed: the display number serves X clients, the socket file Wayland
            // clients.
            return !m_display.isEmpty() && QFileInfo::exists(m_runtime + QLatin1Char('/') + m_socket);
        },
        20000);
    if (!up || !running()) {
        *error = QStringLiteral("weston did not come up with XWayland; see ") + m_log;
        return false;
    }
    return true;
}

bool WestonSession::running() const {
    return m_weston && m_weston->state() == QProcess::Running;
}

QProcessEnvironment WestonSession::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // WAYLAND_SOCKET would take precedence over the WAYLAND_DISPLAY set below, and XAUTHORITY
    // names the credentials of another X server.
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_SOCKET", "XAUTHORITY"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    return env;
}

CommandResult WestonSession::run(const QString& program, const QStringList& args, int timeoutMs) const {
    return RunCommand(program, args, environment(), timeoutMs);
}

QList<XWaylandWindow> WestonSession::viewable(const QString& instance) const {
    // 0x400012 "Kestrune": ("kestrune_wayland" "kestrune")  1134x691+32+32  +393+194
    static const QRegularExpression line(
        QStringLiteral("^\\s*(0x[0-9a-f]+) .*: \\(\"([^\"]*)\" "
                       "\"[^\"]*\"\\)\\s+(\\d+)x(\\d+)[+-]-?\\d+[+-]-?\\d+\\s+\\+?(-?\\d+)\\+?(-?\\d+)"));
    QList<XWaylandWindow> found;
    const CommandResult tree =
        run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    // A failed xwininfo gives the same empty list as a session with no matching window.
    if (!tree.ok())
        return found;
    for (const QString& text : QString::fromUtf8(tree.out).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch() || m.captured(2) != instance)
            continue;
        XWaylandWindow w;
        w.id = m.captured(1).toUInt(nullptr, 16);
        w.instance = m.captured(2);
        // Groups 3 and 4 are the size, 5 and 6 the position on the root window; the offset within
        // the parent is matched but not captured. The sample line above gives QRect(393, 194,
        // 1134, 691), not 32, 32.
        w.geometry =
            QRect(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        // The size test comes first, so xwininfo is started again only for windows larger than one
        // pixel each way.
        if (w.geometry.width() > 1 && w.geometry.height() > 1 && isViewable(w.id))
            found << w;
    }
    return found;
}

bool WestonSession::isViewable(quint32 id) const {
    const CommandResult info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hex(id)});
    return info.ok() && info.out.contains("Map State: IsViewable");
}

QString WestonSession::wmState(quint32 id) const {
    const CommandResult prop =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), hex(id), QStringLiteral("WM_STATE")});
    static const QRegularExpression state(QStringLiteral("window state: (\\w+)"));
    const QRegularExpressionMatch m = state.match(QString::fromUtf8(prop.out));
    // Empty when xprop reports no state, which includes a window that has no WM_STATE property or
    // no longer exists.
    return m.hasMatch() ? m.captured(1) : QString();
}

bool WestonSession::key(const QString& keys) const {
    QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")};
    // Each space-separated part becomes its own xdotool argument, so "Tab Return" presses two keys
    // in turn. type() instead passes its text whole, which keeps the spaces.
    args += keys.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return run(QStringLiteral("xdotool"), args).ok();
}

bool WestonSession::type(const QString& text) const {
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text})
        .ok();
}

bool WestonSession::requestClose(quint32 id, QString* error) const {
    xcb_connection_t* c = xcb_connect(m_display.toLocal8Bit().constData(), nullptr);
    if (!c || xcb_connection_has_error(c)) {
        *error = QStringLiteral("cannot reach X display ") + m_display;
        // An xcb connection in the error state still has to be disconnected to free it.
        if (c)
            xcb_disconnect(c);
        return false;
    }
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = atom(c, "WM_PROTOCOLS");
    event.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window. The checked form lets xcb_request_check wait for the server's verdict, such as an
    // error for a window already gone.
    xcb_void_cookie_t sent =
        xcb_send_event_checked(c, 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_generic_error_t* failure = xcb_request_check(c, sent);
    // True means the server accepted the message, not that the window has closed; the client
    // decides what to do with it.
    const bool ok = !failure && event.type != XCB_ATOM_NONE;
    if (!ok)
        *error = QStringLiteral("sending WM_DELETE_WINDOW to %1 failed").arg(hex(id));
    free(failure);
    xcb_disconnect(c);
    return ok;
}

bool WestonSession::photograph(quint32 id, const QString& path) const {
    return run(QStringLiteral("import"), {QStringLiteral("-window"), hex(id), path}).ok();
}

QImage WestonSession::screenshot(const QString& path) const {
    // weston-screenshooter writes wayland-screenshot-<time>.png into its
    // working folder.
    const QString folder = m_runtime + QStringLiteral("/../shots");
    // Emptied first so that a picture from an earlier call cannot be taken for this one's.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QProcess shooter;
    shooter.setProcessEnvironment(environment());
    shooter.setWorkingDirectory(folder);
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    // Also reached when the program could not be started, since waitForFinished then returns
    // false.
    if (!shooter.waitForFinished(15000) || shooter.exitCode() != 0) {
        shooter.kill();
        shooter.waitForFinished(2000);
        return {};
    }
    const QStringList shots = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Time);
    if (shots.isEmpty())
        return {};
    const QImage image(folder + QLatin1Char('/') + shots.first());
    // The copy at path is written only if the picture could be read; otherwise the caller gets a
    // null image.
    if (!image.isNull())
        image.save(path);
    return image;
}

} // namespace kestrune::e2e
