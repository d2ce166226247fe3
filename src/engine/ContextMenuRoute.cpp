#include "engine/ContextMenuRoute.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QWebEngineView>

namespace kestrune::engine {

namespace {

// Opens the standard menu for the one event it sent, once that event has
// come through the application to the view.
class ContextMenuRoute : public QObject {
public:
    explicit ContextMenuRoute(QWebEngineView* view) : QObject(view), m_view(view) {}

    void requested(const QPoint& pos) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, m_view->mapToGlobal(pos));
        m_sent = &event;
        QCoreApplication::sendEvent(m_view, &event);
        m_sent = nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != m_view || e != m_sent)
            return false;
        // The page's request is current only while it is being answered, so
        // the menu is built now.
        const auto* event = static_cast<QContextMenuEvent*>(e);
        if (QMenu* menu = m_view->createStandardContextMenu())
            menu->popup(event->globalPos());
        return true;
    }

private:
    QWebEngineView* m_view;
    QEvent* m_sent = nullptr;
};

} // namespace

void RouteContextMenuThroughApplication(QWebEngineView* view) {
    if (!view)
        return;
    auto* route = new ContextMenuRoute(view);
    view->installEventFilter(route);
    // The view's own context-menu events (from the window system) are still
    // swallowed by the view; only the page's requests are routed.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, route,
                     [route](const QPoint& pos) { route->requested(pos); });
}

} // namespace kestrune::engine
