// A page's renderer process starts with its first load. A hidden page's
// first blank page would start a renderer beside the one the visible page's
// first load is starting, and slow it: that blank load waits while any page's
// web load is under way, for a while at most. One budget serves every page of
// the engine; a page uses it until the page is released.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>

namespace kestrune::engine {

class RendererBudget {
public:
    static constexpr int DefaultDeferralCapMs = 1500;

    explicit RendererBudget(int deferralCapMs = DefaultDeferralCapMs) : m_capMs(deferralCapMs) {}
    RendererBudget(const RendererBudget&) = delete;
    RendererBudget& operator=(const RendererBudget&) = delete;

    // Whether `page` has a web load under way; a page counts once however
    // often it says so.
    void SetWebLoad(const QObject* page, bool underWay);

    // Defers a blank load of `page` while web loads are under way: `start`
    // runs once, in `page`'s event loop, after the last of them has ended or
    // the cap has passed, whichever comes first, unless DropDeferred comes
    // first. Returns false, deferring nothing, when no web load is under way.
    // Deferring a page's load again replaces its `start`.
    bool DeferBlank(QObject* page, std::function<void()> start);
    // The page no longer wants its deferred load (it loads something else, or
    // it is going).
    void DropDeferred(const QObject* page);

private:
    struct Deferred {
        QPointer<QObject> page;
        std::function<void()> start;
    };
    void startDeferred(const QObject* page);

    int m_capMs;
    QSet<const QObject*> m_loading;
    QList<Deferred> m_deferred;
};

} // namespace kestrune::engine
