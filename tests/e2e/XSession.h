// A private X desktop for end-to-end tests: Xvfb, the fluxbox window manager,
// optionally a notification area (trayer), and the command-line tools that
// look at it (xwininfo, xprop), drive it (xdotool) and photograph it (import).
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

class XSession {
public:
    XSession();
    ~XSession(); // ends everything it started, newest first
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Starts Xvfb on a display number of its own choosing and fluxbox on it,
    // keeping the window manager's settings under workDir.
    bool start(const QSize& screen, const QString& workDir, QString* error);
    QString display() const { return m_display; }
    // The environment that reaches the display (DISPLAY set, no Wayland).
    QProcessEnvironment environment() const;

    bool setRootColour(const QColor& colour, QString* error);

    // The notification area: trayer at the bottom right, a dock with a strut.
    bool startTray(QString* error);
    void stopTray();
    bool trayRunning() const;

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

    // The whole screen as a player sees it, saved to path.
    QImage screenshot(const QString& path) const;

private:
    QProcess* startProcess(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                           const QString& logPath);
    void stop(QProcess* process);

    std::vector<std::unique_ptr<QProcess>> m_processes;
    QProcess* m_tray = nullptr;
    QString m_display;
    QString m_workDir;
};

} // namespace kestrune::e2e
