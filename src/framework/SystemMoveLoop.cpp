#include "framework/SystemMoveLoop.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace kestrune::vcl {

namespace {
QPointer<SystemMoveLoop> g_loop;
bool g_forceTracking = false;
QPoint g_lastPress;
bool g_havePress = false;
} // namespace

void SystemMoveLoop::notePress(QPoint globalPos) {
    g_lastPress = globalPos;
    g_havePress = true;
}

SystemMoveLoop::SystemMoveLoop(QWidget* window, Qt::Edges edges)
    : QObject(qApp), m_window(window), m_edges(edges),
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

void SystemMoveLoop::begin(QWidget* window, Qt::Edges edges) {
    if (!window)
        return;
    if (!g_forceTracking) {
        if (QWindow* w = window->windowHandle()) {
            const bool ok = edges ? w->startSystemResize(edges) : w->startSystemMove();
            if (ok)
                return;
        }
    }
    delete g_loop.data();
    g_loop = new SystemMoveLoop(window, edges);
    qApp->installEventFilter(g_loop);
}

bool SystemMoveLoop::eventFilter(QObject* watched, QEvent* event) {
    Q_UNUSED(watched);
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (!(me->buttons() & Qt::LeftButton)) {
            deleteLater();
            g_loop = nullptr;
            return false;
        }
        const QPoint pos = me->globalPosition().toPoint();
        const QPoint d = pos - m_startCursor;
        QRect g = m_startGeometry;
        if (!m_edges) {
            m_window->move(g.topLeft() + d);
            return true;
        }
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
        deleteLater();
        g_loop = nullptr;
        return false;
    default:
        return false;
    }
}

} // namespace kestrune::vcl
