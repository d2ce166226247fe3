// The system's move and resize loops for windows without a frame. Where the
// windowing system can run them (X11 window managers, Wayland) it does; where
// it cannot (the offscreen platform), the pointer is tracked here until the
// button is released.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>

class QWidget;

namespace kestrune::vcl {

class SystemMoveLoop : public QObject {
    Q_OBJECT
public:
    static void startMove(QWidget* window);
    static void startResize(QWidget* window, Qt::Edges edges);
    static bool active();
    // Forces the tracked loop even where the windowing system could run it.
    static void setForceTracking(bool force);
    // Where the button that starts a loop went down; the tracked loop
    // measures the pointer's travel from there.
    static void notePress(QPoint globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SystemMoveLoop(QWidget* window, Qt::Edges edges);
    static void begin(QWidget* window, Qt::Edges edges);
    QWidget* m_window;
    Qt::Edges m_edges;
    QPoint m_startCursor;
    QRect m_startGeometry;
};

} // namespace kestrune::vcl
