// A page's renderer process starts with its first load. A hidden page's
// first blank page would start a renderer beside the one the visible page's
// first load is starting, and slow it; so that blank load is parked while any
// page's web load is under way, for a while at most. One budget serves every
// page of the engine and outlives them.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>

namespace kestrune::engine {

class RendererBudget {
public:
    static constexpr int DefaultParkingCapMs = 1500;

    explicit RendererBudget(int parkingCapMs = DefaultParkingCapMs) : m_capMs(parkingCapMs) {}
    RendererBudget(const RendererBudget&) = delete;
    RendererBudget& operator=(const RendererBudget&) = delete;

    // Whether `page` has a web load under way; a page counts once however
    // often it says so.
    void SetWebLoad(const QObject* page, bool underWay);

    // Parks a blank load of `page` while web loads are under way: `start`
    // runs once, in `page`'s event loop, after the last of them has ended or
    // the cap has passed, whichever comes first, unless Unpark comes before.
    // Returns false, parking nothing, when no web load is under way. Parking
    // a parked page again replaces its `start`.
    bool Park(QObject* page, std::function<void()> start);
    // The page no longer wants its parked load (it loads something else, or
    // it is going).
    void Unpark(const QObject* page);

private:
    struct Parked {
        QPointer<QObject> page;
        std::function<void()> start;
    };
    void startParked(const QObject* page);

    int m_capMs;
    QSet<const QObject*> m_loading;
    QList<Parked> m_parked;
};

} // namespace kestrune::engine
