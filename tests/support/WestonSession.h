// A private Wayland desktop for end-to-end tests: weston on its headless
// backend (pixman renderer, so its output can be photographed) with XWayland, in a runtime folder of its own,
// and the X tools that look at the XWayland display (xwininfo, xprop), type into it (xdotool's XTEST keys)
// and photograph its windows (import).
#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

#include "XSession.h"

namespace kestrune::e2e {

// One top-level X client window on the XWayland display.
struct XWaylandWindow {
    quint32 id = 0;
    QString instance; // WM_CLASS instance
    QRect geometry;   // absolute, as the X server has it
};

class WestonSession {
public:
    WestonSession() = default;
    ~WestonSession(); // ends weston, and with it XWayland and weston's own clients
    WestonSession(const WestonSession&) = delete;
    WestonSession& operator=(const WestonSession&) = delete;

    // Starts weston with a socket and runtime folder (mode 0700) under
    // workDir, and learns the X display its XWayland listens on.
    bool start(const QSize& screen, const QString& workDir, QString* error);
    bool running() const;
    QString socket() const { return m_socket; }
    QString display() const { return m_display; }
    QString logPath() const { return m_log; }

    // What a program on this desktop sees: a Wayland session with
    // WAYLAND_DISPLAY, DISPLAY (XWayland) and XDG_RUNTIME_DIR set, and no
    // platform choice of its own.
    QProcessEnvironment environment() const;

    CommandResult run(const QString& program, const QStringList& args, int timeoutMs = 20000) const;

    // Mapped windows with that WM_CLASS instance, larger than 1 x 1.
    QList<XWaylandWindow> viewable(const QString& instance) const;
    bool isViewable(quint32 id) const;
    // "Normal", "Iconic", "Withdrawn", or empty when the window has none.
    QString wmState(quint32 id) const;

    // Keys through XTEST, to the window under the (fixed) pointer.
    bool key(const QString& keys) const;
    bool type(const QString& text) const;

    // Asks the window to close, as a window manager's close button does
    // (WM_DELETE_WINDOW).
    bool requestClose(quint32 id, QString* error) const;

    // One window's picture as the X server has it, saved to path.
    bool photograph(quint32 id, const QString& path) const;
    // The compositor's whole output as a player sees it (weston-screenshooter),
    // saved to path; null when it cannot be taken.
    QImage screenshot(const QString& path) const;

private:
    std::unique_ptr<QProcess> m_weston;
    QString m_runtime;
    QString m_socket;
    QString m_display;
    QString m_log;
};

} // namespace kestrune::e2e
