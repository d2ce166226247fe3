// A private X desktop for end-to-end tests: Xvfb (or Xorg's dummy driver for
// several monitors), the fluxbox window manager, optionally a notification
// area (trayer), and the command-line tools that look at it (xwininfo, xprop),
// drive it (xdotool) and photograph it (import).
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QMargins>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace kestrune::e2e {

struct CommandResult {
    bool finished = false; // ran to its end within the time given
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool ok() const { return finished && exitCode == 0; }
};

// Runs a program to its end, at most timeoutMs.
CommandResult RunCommand(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                         int timeoutMs = 20000);

// Keeps the event loop running (the in-process fixture server answers
// meanwhile) until condition() holds or timeoutMs has passed; returns the
// condition's last value.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs, int pollMs = 100);

// Programs that are not on PATH, of the given ones.
QStringList MissingPrograms(const QStringList& programs);

// One X window as `xwininfo -root -tree` lists it.
struct XWindow {
    quint32 id = 0;
    QString name;     // empty when it has none
    QString instance; // WM_CLASS instance and class, empty when not set
    QString windowClass;
    QRect geometry;           // absolute position on the screen and size
    QList<quint32> ancestors; // parent first, the root window last
};

// How the X server and the window manager are set up.
struct XServerOptions {
    QSize screen{1920, 1080};
    // Two or more: the X server is Xorg with the dummy video driver, one RandR
    // output a monitor (Xvfb puts every head at the origin it likes); the
    // screen is then their bounding box.
    QList<QRect> monitors;
    int primary = 0; // index into monitors
    // fluxbox's toolbar: "BottomLeft", "TopCenter", ...; empty: no toolbar.
    QString toolbarPlacement = QStringLiteral("BottomLeft");
    // The window manager: "fluxbox", or one of the desktops' own: "mutter"
    // (GNOME's, in X11 mode), "kwin_x11" (KDE's), "xfwm4" (XFCE's, with
    // xfce4-panel and its notification area), "icewm" (with its own task bar
    // and notification area). All but fluxbox and icewm get a private
    // session bus.
    QString windowManager = QStringLiteral("fluxbox");
};

// A tint2 panel: a task bar with a notification area, reserving its edge of
// the primary monitor (a partial strut).
struct PanelOptions {
    QString edge = QStringLiteral("bottom"); // "bottom" or "top"
    int height = 30;                          // device pixels
};

class XSession {
public:
    XSession();
    ~XSession(); // ends everything it started, newest first
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Starts Xvfb on a display number of its own choosing and fluxbox on it,
    // keeping the window manager's settings under workDir.
    bool start(const QSize& screen, const QString& workDir, QString* error);
    bool start(const XServerOptions& options, const QString& workDir, QString* error);
    // Which X server runs the display: "Xvfb" or "Xorg".
    QString server() const { return m_server; }
    QString display() const { return m_display; }
    // The environment that reaches the display (DISPLAY set, no Wayland).
    QProcessEnvironment environment() const;

    bool setRootColour(const QColor& colour, QString* error);
    // Merges X resources (e.g. "Xft.dpi: 144") into the display's resource
    // database, which programs read when they connect.
    bool mergeResources(const QByteArray& resources, QString* error);

    // The notification area: trayer at the bottom right, a dock with a strut.
    bool startTray(QString* error);
    // The same on another edge ("bottom", "top", "left", "right"), on the
    // primary monitor.
    bool startTray(const QString& edge, QString* error);
    void stopTray();
    bool trayRunning() const;
    // A tint2 panel on the primary monitor; ready once its strut is set.
    bool startPanel(const PanelOptions& panel, QString* error);

    CommandResult run(const QString& program, const QStringList& args, int timeoutMs = 20000) const;

    QList<XWindow> windows() const;
    // Ids of the viewable (mapped, on screen) windows with that WM_CLASS instance.
    QSet<quint32> viewable(const QString& instance) const;
    bool isViewable(quint32 id) const;
    // The work area the window manager publishes (_NET_WORKAREA of desktop 0).
    QRect workArea() const;
    // "Normal", "Iconic", "Withdrawn", or empty when the window has no WM_STATE.
    QString wmState(quint32 id) const;
    // The atoms of _NET_WM_STATE, e.g. "_NET_WM_STATE_HIDDEN".
    QStringList netWmState(quint32 id) const;
    // The frame the window manager put around the window (_NET_FRAME_EXTENTS).
    QMargins frameExtents(quint32 id) const;
    // The title the window manager shows (_NET_WM_NAME, else WM_NAME).
    QString title(quint32 id) const;
    // The window's current absolute geometry (client area).
    QRect geometry(quint32 id) const;

    // Real input through the XTEST extension.
    bool click(const QPoint& at, int button = 1, int repeat = 1) const;
    bool move(const QPoint& at) const;
    bool key(const QString& keys) const; // xdotool key names, space-separated: "F5", "Down Return", "alt+F4"
    bool type(const QString& text) const;
    // Two clicks with the button released at once, 60 ms apart: what a
    // touchpad's double tap sends.
    bool quickDoubleClick(const QPoint& at) const;
    // Asks the window manager to activate the window (what a task-bar button
    // does): a minimised window comes back.
    bool activate(quint32 id) const;

    // The whole screen as a player sees it, saved to path.
    QImage screenshot(const QString& path) const;

private:
    bool startXvfb(const QSize& screen, QString* error);
    bool startXorg(const XServerOptions& options, QString* error);
    bool readDisplayNumber(QProcess* server, const QString& log, QString* error);
    bool startWindowManager(const XServerOptions& options, QString* error);
    bool startFluxbox(const XServerOptions& options, QString* error);
    bool startDesktopManager(const XServerOptions& options, QString* error);
    bool startSessionBus(bool services, QString* error);
    // The environment of the desktop's own programs: a home of their own
    // under the work folder, the private bus, X11 for Qt.
    QProcessEnvironment desktopEnvironment() const;
    // Waits until a window manager has taken the display.
    bool managesDisplay(QProcess* wm, int timeoutMs) const;
    // Waits until the published work area is set and other than `screen`.
    bool waitForWorkAreaBesides(const QRect& screen, int timeoutMs) const;
    // Waits until a window of that class has a strut on the root's screen.
    bool waitForStrut(const QString& windowClass, int timeoutMs) const;
    QProcess* startProcess(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                           const QString& logPath);
    void stop(QProcess* process);

    std::vector<std::unique_ptr<QProcess>> m_processes;
    QProcess* m_tray = nullptr;
    QString m_display;
    QString m_workDir;
    QString m_server;
    QString m_busAddress;
};

} // namespace kestrune::e2e
