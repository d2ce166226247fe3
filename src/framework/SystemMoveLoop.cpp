/*
 * Moves or resizes a window with the pointer, leaving the work to the windowing system where it
 * accepts it. Both start calls go through begin, which either hands over at once or installs a
 * loop object as an event filter on the whole application. That filter holds a move back until the
 * pointer has travelled far enough, tries the handover again, and otherwise sets the geometry
 * itself until the button is released. notePress has to come before the start call for its
 * position to count.
 */
#include "framework/SystemMoveLoop.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

#include "platform/WindowMove.h"

namespace kestrune::vcl {

namespace {
// At most one loop exists; the pointer clears itself if the loop is destroyed elsewhere.
QPointer<SystemMoveLoop> g_loop;
bool g_forceTracking = false;
QPoint g_lastPress;
bool g_havePress = false;
} // namespace

void SystemMoveLoop::notePress(QPoint globalPos) {
    g_lastPress = globalPos;
    g_havePress = true;
}

// Without a noted press, travel is measured from where the cursor is now. The starting geometry is
// kept because each step is worked out from it, not from the step before, so clamping and rounding
// don't add up.
SystemMoveLoop::SystemMoveLoop(QWidget* window, Qt::Edges edges, bool pending)
    : QObject(qApp), m_window(window), m_edges(edges), m_pending(pending),
      m_startCursor(g_havePress ? g_lastPress : QCursor::pos()), m_startGeometry(window->geometry()) {}

bool SystemMoveLoop::active() {
    return !g_loop.isNull();
}

void SystemMoveLoop::setForceTracking(bool force) {
    g_forceTracking = force;
}

void SystemMoveLoop::startMove(QWidget* window) {
    begin(window, {});
}

void SystemMoveLoop::startResize(QWidget* window, Qt::Edges edges) {
    begin(window, edges);
}

bool SystemMoveLoop::startBySystem(QWidget* window, Qt::Edges edges) {
    if (g_forceTracking)
        return false;
    // The handle is null until the window has a native window; the result is then false and the
    // pointer is tracked instead. Empty edges mean a move.
    QWindow* w = window->windowHandle();
    return w && (edges ? w->startSystemResize(edges) : w->startSystemMove());
}

void SystemMoveLoop::begin(QWidget* window, Qt::Edges edges) {
    if (!window)
        return;
    delete g_loop.data();
    // Resizing starts at once: the bands are 2 pixels wide and nothing else
    // answers a click there. A move with the button held waits for the drag.
    const bool pending = !edges && (QGuiApplication::mouseButtons() & Qt::LeftButton);
    if (!pending && startBySystem(window, edges))
        return;
    g_loop = new SystemMoveLoop(window, edges, pending);
    qApp->installEventFilter(g_loop);
}

void SystemMoveLoop::end() {
    // Clearing g_loop makes active() false at once. The object itself must outlive this call,
    // since end() runs inside its own eventFilter, so deletion is deferred.
    g_loop = nullptr;
    deleteLater();
}

bool SystemMoveLoop::eventFilter(QObject* watched, QEvent* event) {
    Q_UNUSED(watched);
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        // The window is gone, or the button came up without its release being seen here.
        if (!m_window || !(me->buttons() & Qt::LeftButton)) {
            end();
            return false;
        }
        const QPoint pos = me->globalPosition().toPoint();
        const QPoint d = pos - m_startCursor;
        if (m_pending) {
            // With a drag distance of 10, a travel of (4, 3) counts as 7 and keeps waiting.
            // Returning false lets the widget under the pointer still get the event.
            if (d.manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
                return false;
            m_pending = false;
            // The window manager's loop takes over with the grip where the
            // button went down, so the window catches up with the travel.
            if (!g_forceTracking && platform::StartWindowMoveAfterDrag(m_window->windowHandle(), d)) {
                end();
                return true;
            }
            if (startBySystem(m_window, {})) {
                end();
                return true;
            }
        }
        QRect g = m_startGeometry;
        if (!m_edges) {
            m_window->move(g.topLeft() + d);
            return true;
        }
        // The minimum size stops the dragged edge while the opposite one stays put. With left 100,
        // right() 299 and a minimum width of 150, dragging the left edge by 80 gives min(180, 150)
        // = 150, which is exactly 150 wide because right() is the last pixel inside.
        const QSize min = m_window->minimumSize();
        if (m_edges & Qt::LeftEdge)
            g.setLeft(std::min(g.left() + d.x(), g.right() + 1 - min.width()));
        if (m_edges & Qt::RightEdge)
            g.setRight(std::max(g.right() + d.x(), g.left() + min.width() - 1));
        if (m_edges & Qt::TopEdge)
            g.setTop(std::min(g.top() + d.y(), g.bottom() + 1 - min.height()));
        if (m_edges & Qt::BottomEdge)
            g.setBottom(std::max(g.bottom() + d.y(), g.top() + min.height() - 1));
        m_window->setGeometry(g);
        return true;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // A release before the drag distance was a click; a double click
        // is the title bar's, not a move's.
        end();
        return false;
    default:
        return false;
    }
}

} // namespace kestrune::vcl
