/*
 * Holds back blank page loads while web loads are under way. DeferBlank stores a start function,
 * which runs once the last web load ends or the page's cap timer fires, whichever comes first.
 * Both routes end in startDeferred, which removes the entry, so the later one finds nothing.
 */
#include "engine/RendererBudget.h"

#include <QTimer>

#include <utility>

namespace kestrune::engine {

void RendererBudget::SetWebLoad(const QObject* page, bool underWay) {
    if (underWay) {
        m_loading.insert(page);
        return;
    }
    // A second end report for the same page stops here and releases nothing.
    if (!m_loading.remove(page) || !m_loading.isEmpty())
        return;
    // Queued: the page whose load ended is still inside the engine's signal.
    for (const Deferred& p : std::as_const(m_deferred)) {
        if (p.page)
            QMetaObject::invokeMethod(
                p.page.data(), [this, page = p.page.data()] { startDeferred(page); }, Qt::QueuedConnection);
    }
}

bool RendererBudget::DeferBlank(QObject* page, std::function<void()> start) {
    if (m_loading.isEmpty())
        return false;
    bool replaced = false;
    for (Deferred& p : m_deferred) {
        // Replacing keeps one entry per page, so only the latest start function runs.
        if (p.page == page) {
            p.start = std::move(start);
            replaced = true;
        }
    }
    if (!replaced)
        m_deferred.append({page, std::move(start)});
    // The cap counts from each deferral: an earlier one's timer may start the
    // load sooner.
    QTimer::singleShot(m_capMs, page, [this, page] { startDeferred(page); });
    return true;
}

void RendererBudget::DropDeferred(const QObject* page) {
    m_deferred.removeIf([page](const Deferred& p) { return !p.page || p.page == page; });
}

void RendererBudget::startDeferred(const QObject* page) {
    for (qsizetype i = 0; i < m_deferred.size(); ++i) {
        if (m_deferred[i].page == page) {
            // Taken out of the list before the call, since start() may defer or drop entries and
            // shift the indexes.
            const std::function<void()> start = std::move(m_deferred[i].start);
            m_deferred.removeAt(i);
            start();
            return;
        }
    }
}

} // namespace kestrune::engine
