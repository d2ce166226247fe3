// The system's move and resize loops for windows without a frame. Where the
// windowing system can run them (X11 window managers, Wayland) it does; where
// it cannot (the offscreen platform), the pointer is tracked here until the
// button is released.
//
// A move asked for while the left button is held starts only once the
// pointer has travelled the platform's drag distance from the press: a
// window manager's move loop takes the pointer, so one started on the press
// itself would eat the release and the second press of a quick double click.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

class QWidget;

namespace kestrune::vcl {

class SystemMoveLoop : public QObject {
    Q_OBJECT
public:
    static void startMove(QWidget* window);
    static void startResize(QWidget* window, Qt::Edges edges);
    // A loop is running, or a move waits for the pointer to travel.
    static bool active();
    // Forces the tracked loop even where the windowing system could run it.
    static void setForceTracking(bool force);
    // Where the button that starts a loop went down; the tracked loop
    // measures the pointer's travel from there.
    static void notePress(QPoint globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SystemMoveLoop(QWidget* window, Qt::Edges edges, bool pending);
    static void begin(QWidget* window, Qt::Edges edges);
    static bool startBySystem(QWidget* window, Qt::Edges edges);
    void end();
    QPointer<QWidget> m_window;
    Qt::Edges m_edges;
    bool m_pending; // a move that waits for the drag distance
    QPoint m_startCursor;
    QRect m_startGeometry;
};

} // namespace kestrune::vcl
