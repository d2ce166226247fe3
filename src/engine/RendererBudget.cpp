#include "engine/RendererBudget.h"

#include <QTimer>

#include <utility>

namespace kestrune::engine {

void RendererBudget::SetWebLoad(const QObject* page, bool underWay) {
    if (underWay) {
        m_loading.insert(page);
        return;
    }
    if (!m_loading.remove(page) || !m_loading.isEmpty())
        return;
    // Queued: the page whose load ended is still inside the engine's signal.
    for (const Parked& p : std::as_const(m_parked)) {
        if (p.page)
            QMetaObject::invokeMethod(
                p.page.data(), [this, page = p.page.data()] { startParked(page); }, Qt::QueuedConnection);
    }
}

bool RendererBudget::Park(QObject* page, std::function<void()> start) {
    if (m_loading.isEmpty())
        return false;
    bool replaced = false;
    for (Parked& p : m_parked) {
        if (p.page == page) {
            p.start = std::move(start);
            replaced = true;
        }
    }
    if (!replaced)
        m_parked.append({page, std::move(start)});
    // The cap counts from each parking: an earlier one's timer may start the
    // load sooner.
    QTimer::singleShot(m_capMs, page, [this, page] { startParked(page); });
    return true;
}

void RendererBudget::Unpark(const QObject* page) {
    m_parked.removeIf([page](const Parked& p) { return !p.page || p.page == page; });
}

void RendererBudget::startParked(const QObject* page) {
    for (qsizetype i = 0; i < m_parked.size(); ++i) {
        if (m_parked[i].page == page) {
            const std::function<void()> start = std::move(m_parked[i].start);
            m_parked.removeAt(i);
            start();
            return;
        }
    }
}

} // namespace kestrune::engine
