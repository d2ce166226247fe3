// Published events: one handler each, as a layout or code assigns it. A
// layout names a handler slot of its form; Bind() connects it by name.
#pragma once

#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <functional>
#include <utility>

#include "framework/HandlerGuard.h"
#include "framework/Messages.h"
#include "framework/Types.h"

namespace kestrune::vcl {

template <class... Args> class TEvent {
public:
    using Function = std::function<void(Args...)>;

    TEvent() = default;
    TEvent(Function f) : m_fn(std::move(f)) {}
    TEvent& operator=(Function f) {
        m_fn = std::move(f);
        return *this;
    }
    TEvent& operator=(std::nullptr_t) {
        m_fn = nullptr;
        return *this;
    }
    explicit operator bool() const { return static_cast<bool>(m_fn); }
    bool Assigned() const { return static_cast<bool>(m_fn); }

    // Runs the handler; an error it raises is shown and goes no further
    // (see HandlerGuard.h).
    void operator()(Args... args) const {
        if (m_fn)
            Guarded([&] { m_fn(std::forward<Args>(args)...); });
    }

    static constexpr int Arity = sizeof...(Args);

    // Binds a slot of `receiver`. The slot takes these arguments in order; a
    // reference argument reaches the slot as that reference.
    void BindSlot(QObject* receiver, const QMetaMethod& slot) {
        QPointer<QObject> guard(receiver);
        // Called through the class's own generated dispatcher, not through
        // QMetaObject::metacall: an error the slot raises then reaches the
        // guard in operator() without unwinding a frame of the toolkit.
        const QMetaObject* owner = slot.enclosingMetaObject();
        const int local = slot.methodIndex() - owner->methodOffset();
        const auto call = owner->d.static_metacall;
        m_fn = [guard, call, local](Args... args) {
            if (!guard)
                return;
            void* argv[] = {nullptr, const_cast<void*>(static_cast<const void*>(std::addressof(args)))...};
            if (call)
                call(guard.data(), QMetaObject::InvokeMetaMethod, local, argv);
        };
    }

private:
    Function m_fn;
};

using TNotifyEvent = TEvent<TObject*>;
using TMouseEvent = TEvent<TObject*, TMouseButton, TShiftState, int, int>;
using TMessageEvent = TEvent<MSG&, bool&>;

} // namespace kestrune::vcl
