// Layout resources and the class registry they are read with.
//
// A layout is JSON: {"class": ..., "name": ..., <property>: value, ...,
// "children": [...]}. Keys starting with "On" name events and take the name of
// a handler slot of the form. An object value sets nested properties by
// prefix: "Font": {"Name": "Tahoma"} sets FontName. Colours are names
// ("clAqua") or "#RRGGBB"; enumerations are their names ("alTop"); a property
// holding a bitmap or picture object takes a resource path and loads it.
#pragma once

#include <QJsonObject>
#include <QMetaMethod>
#include <QString>
#include <functional>
#include <initializer_list>

#include "framework/Exception.h"
#include "framework/Types.h"

class QWidget;

namespace kestrune::vcl {

class TForm;

class ClassRegistry {
public:
    using Factory = std::function<QObject*(TComponent* owner, QWidget* parent)>;
    using EventBinder = std::function<bool(QObject* control, QObject* receiver, const QMetaMethod& slot)>;
    struct EventEntry {
        const char* name;
        EventBinder bind;
    };

    static void Register(const QMetaObject* meta, Factory factory, std::initializer_list<EventEntry> events);
    // Events of a class that layouts do not create (forms).
    static void RegisterEvents(const QMetaObject* meta, std::initializer_list<EventEntry> events);
    static bool IsRegistered(const QString& className);
    // Creates a registered class; raises EResNotFound for an unknown one.
    static QObject* Create(const QString& className, TComponent* owner, QWidget* parent);
    // Binds `handler`, a slot of `receiver`, to the published event of
    // `control`, looking the event up along the control's class chain.
    // Raises Exception when the event or the handler does not exist or the
    // handler's parameters do not fit.
    static void BindEvent(QObject* control, const QString& event, QObject* receiver, const QString& handler);
};

// Registers a class with its published events; a module's Register function
// holds one of these as a function-local static:
//   static const RegisterClass<TPanel> reg{KESTRUNE_EVENT(TPanel, OnClick), ...};
template <class T> struct RegisterClass {
    RegisterClass(std::initializer_list<ClassRegistry::EventEntry> events = {}) {
        ClassRegistry::Register(
            &T::staticMetaObject,
            [](TComponent* owner, QWidget* parent) -> QObject* {
                if constexpr (std::is_constructible_v<T, QWidget*>) {
                    Q_UNUSED(owner);
                    return new T(parent);
                } else {
                    return new T(owner);
                }
            },
            events);
    }
};

#define KESTRUNE_EVENT(Class, Event)                                                                         \
    ::kestrune::vcl::ClassRegistry::EventEntry {                                                             \
#Event, [](QObject* c, QObject* r, const QMetaMethod& m) {                                         \
            auto* t = static_cast<Class*>(c);                                                              \
            if (m.parameterCount() != decltype(t->Event)::Arity)                                           \
                return false;                                                                              \
            t->Event.BindSlot(r, m);                                                                       \
            return true;                                                                                   \
        }         \
    }

class LayoutLoader {
public:
    // Reads ":/layouts/<name>.json"; raises EResNotFound when it is missing or
    // malformed.
    static QJsonObject Read(const QString& name);
    // Applies the root's properties to `form` and creates its children.
    // Event bindings are recorded on the form and made by AfterConstruction.
    static void Load(TForm* form, const QJsonObject& root);
    // Sets one property by name from a layout value; raises Exception when the
    // property does not exist or the value does not fit.
    static void SetProperty(QObject* target, const QString& name, const QJsonValue& value);
};

} // namespace kestrune::vcl
