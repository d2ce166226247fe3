/*
 * Builds a form's controls from a JSON layout. A registry maps short class names to factories and
 * event binders; the loader creates each child through it, sets the properties through Qt's
 * meta-objects and then goes down into the child's own children. Handlers are only noted on the
 * form during this walk and bound afterwards. A class, property or handler name that does not
 * resolve raises an exception instead of being skipped.
 */
#include "framework/Layout.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaProperty>
#include <QWidget>
#include <algorithm>

#include "framework/Controls.h"
#include "framework/Forms.h"

namespace kestrune::vcl {

namespace {
// One registered class. An empty factory marks a class that has events but cannot be created from
// a layout; Create refuses it like an unknown name.
struct ClassInfo {
    const QMetaObject* meta = nullptr;
    ClassRegistry::Factory factory;
    QHash<QString, ClassRegistry::EventBinder> events;
};

QHash<QString, ClassInfo>& registry() {
    static QHash<QString, ClassInfo> r;
    return r;
}

QString shortName(const QMetaObject* meta) {
    // The namespace is cut off, as layouts name classes without it: in "kestrune::vcl::TLabel" the
    // last colon is at index 14, so the text from 15 on, "TLabel", is kept.
    QString n = QString::fromLatin1(meta->className());
    const int colon = n.lastIndexOf(':');
    return colon >= 0 ? n.mid(colon + 1) : n;
}
} // namespace

void ClassRegistry::Register(const QMetaObject* meta, Factory factory,
                             std::initializer_list<EventEntry> events) {
    ClassInfo info{meta, std::move(factory), {}};
    for (const auto& e : events)
        info.events.insert(QString::fromLatin1(e.name), e.bind);
    // A second class with the same short name replaces the first one's whole entry, events
    // included.
    registry().insert(shortName(meta), std::move(info));
}

// The framework's own classes, registered on first use so that no static
// initialiser of an unreferenced module is relied on.
void RegisterPanelClass();
void RegisterStdCtrlsClasses();
void RegisterWebBrowserClass();
void RegisterImageClass();
void RegisterLabelClass();
void RegisterMenuClasses();
void RegisterTrayIconClass();
void RegisterFormClass();
void RegisterFrameworkClasses() {
    // The static's initialiser runs the registrations once, however often this is called. They
    // must not lead back here, since re-entering it while it runs is undefined.
    static const bool done = [] {
        RegisterFormClass();
        RegisterImageClass();
        RegisterLabelClass();
        RegisterMenuClasses();
        RegisterTrayIconClass();
        RegisterPanelClass();
        RegisterStdCtrlsClasses();
        RegisterWebBrowserClass();
        return true;
    }();
    Q_UNUSED(done);
}

void ClassRegistry::RegisterEvents(const QMetaObject* meta, std::initializer_list<EventEntry> events) {
    Register(meta, nullptr, events);
}

bool ClassRegistry::IsRegistered(const QString& className) {
    RegisterFrameworkClasses();
    return registry().contains(className);
}

QObject* ClassRegistry::Create(const QString& className, TComponent* owner, QWidget* parent) {
    RegisterFrameworkClasses();
    auto it = registry().constFind(className);
    if (it == registry().constEnd() || !it->factory)
        throw EResNotFound(QStringLiteral("Class %1 not found").arg(className));
    QObject* o = it->factory(owner, parent);
    if (!o->parent())
        o->setParent(owner);
    return o;
}

void ClassRegistry::BindEvent(QObject* control, const QString& event, QObject* receiver,
                              const QString& handler) {
    const QMetaObject* receiverMeta = receiver->metaObject();
    int slotIndex = -1;
    // A class's own methods have higher indexes than inherited ones, so counting down finds the
    // most derived method of that name. Only names are compared here; the parameters are left to
    // the binder.
    for (int i = receiverMeta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod m = receiverMeta->method(i);
        if (QString::fromLatin1(m.name()) == handler) {
            slotIndex = i;
            break;
        }
    }
    if (slotIndex < 0)
        throw Exception(
            QStringLiteral("Handler %1 for %2.%3 not found").arg(handler, control->objectName(), event));
    RegisterFrameworkClasses();
    // A class without an entry, or whose entry lacks this event, passes the search on to its base.
    // The first class that lists the event decides: a handler that does not fit raises there, and
    // no base is tried after it.
    for (const QMetaObject* m = control->metaObject(); m; m = m->superClass()) {
        auto it = registry().constFind(shortName(m));
        if (it == registry().constEnd())
            continue;
        auto ev = it->events.constFind(event);
        if (ev == it->events.constEnd())
            continue;
        if (!ev.value()(control, receiver, receiverMeta->method(slotIndex)))
            throw Exception(
                QStringLiteral("Handler %1 does not fit %2.%3").arg(handler, control->objectName(), event));
        return;
    }
    throw Exception(QStringLiteral("%1 has no event %2").arg(control->objectName(), event));
}

QJsonObject LayoutLoader::Read(const QString& name) {
    QFile f(QStringLiteral(":/layouts/%1.json").arg(name));
    if (!f.open(QIODevice::ReadOnly))
        throw EResNotFound(QStringLiteral("Layout %1 not found").arg(name));
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw EResNotFound(QStringLiteral("Layout %1 is malformed: %2").arg(name, err.errorString()));
    return doc.object();
}

namespace {
// "OnClick" is an event, while "On" is too short and "Once" fails on its lowercase third letter.
bool isEventKey(const QString& key) {
    return key.size() > 2 && key.startsWith(QLatin1String("On")) && key[2].isUpper();
}

void applyObject(TForm* form, QObject* target, const QJsonObject& obj);
void createObjectChildren(TForm* form, QObject* holder, const QJsonArray& children);

void createChildren(TForm* form, QWidget* parent, const QJsonArray& children) {
    for (const QJsonValue& v : children) {
        const QJsonObject c = v.toObject();
        const QString cls = c.value(QLatin1String("class")).toString();
        QObject* child = ClassRegistry::Create(cls, form, parent);
        // Named before its properties are applied, because the errors raised on the way quote the
        // object's name.
        child->setObjectName(c.value(QLatin1String("name")).toString());
        applyObject(form, child, c);
    }
    // Keyboard order follows TabOrder among siblings.
    QList<TControl*> ordered;
    // Collects the controls directly below the parent whose TabOrder is 0 or more. With 2, 0, -1
    // and 1 the chain becomes 0, 1, 2; equal numbers keep their order in the child list.
    for (QObject* o : parent->children())
        if (auto* t = qobject_cast<TControl*>(o); t && t->TabOrder() >= 0)
            ordered << t;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
    for (int i = 1; i < ordered.size(); ++i)
        QWidget::setTabOrder(ordered[i - 1], ordered[i]);
}

void applyObject(TForm* form, QObject* target, const QJsonObject& obj) {
    // QJsonObject iterates its keys in sorted order, not in that of the file, so AutoSize is set
    // before Caption and Left before Width. A setter cannot count on the order written in the
    // layout.
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("class") || key == QLatin1String("name") || key == QLatin1String("children"))
            continue;
        if (isEventKey(key)) {
            // Recorded with a bare pointer, so the target has to live until the bindings are made.
            form->m_pendingBindings.append({target, key, it.value().toString()});
            continue;
        }
        if (target == form && key == QLatin1String("Visible")) {
            // A form is shown by its creation, after its creation handler.
            form->setProperty("_layoutVisible", it.value().toBool());
            continue;
        }
        if (it.value().isObject()) {
            const QJsonObject nested = it.value().toObject();
            // One level deep: the nested keys go straight to SetProperty and are not examined for
            // events or further objects.
            for (auto n = nested.begin(); n != nested.end(); ++n)
                LayoutLoader::SetProperty(target, key + n.key(), n.value());
            continue;
        }
        LayoutLoader::SetProperty(target, key, it.value());
    }
    // Children come after the object's own properties, so they are created in a parent that is
    // already set up.
    const QJsonArray children = obj.value(QLatin1String("children")).toArray();
    if (children.isEmpty())
        return;
    if (auto* w = qobject_cast<QWidget*>(target))
        createChildren(form, w, children);
    else
        createObjectChildren(form, target, children);
}

// A non-visual object (a menu) takes the objects nested in it through its
// AddChild(QObject*); the form owns them until then.
void createObjectChildren(TForm* form, QObject* holder, const QJsonArray& children) {
    for (const QJsonValue& v : children) {
        const QJsonObject c = v.toObject();
        QObject* child = ClassRegistry::Create(c.value(QLatin1String("class")).toString(), form, nullptr);
        child->setObjectName(c.value(QLatin1String("name")).toString());
        applyObject(form, child, c);
        // Found by its exact signature in the meta-object, so a holder must declare AddChild as a
        // slot or invokable method. By now the child has its own properties and children.
        const int add = holder->metaObject()->indexOfMethod("AddChild(QObject*)");
        if (add < 0)
            throw Exception(
                QStringLiteral("%1 cannot hold %2").arg(holder->objectName(), child->objectName()));
        holder->metaObject()->method(add).invoke(holder, Qt::DirectConnection, Q_ARG(QObject*, child));
    }
}
} // namespace

// The property's declared type comes first in choosing the conversion: an enumerator name, a
// resource path, a colour text or, failing these, the plain JSON value.
void LayoutLoader::SetProperty(QObject* target, const QString& name, const QJsonValue& value) {
    const QMetaObject* meta = target->metaObject();
    const int index = meta->indexOfProperty(name.toLatin1().constData());
    if (index < 0)
        throw Exception(QStringLiteral("%1 has no property %2").arg(target->objectName(), name));
    const QMetaProperty prop = meta->property(index);
    QVariant v;
    if (prop.isEnumType()) {
        bool ok = false;
        const QByteArray key = value.toString().toLatin1();
        // Flags take several names joined by "|", a plain enumeration just one: "taCenter" for a
        // label's Alignment becomes 2.
        const int n = prop.isFlagType() ? prop.enumerator().keysToValue(key.constData(), &ok)
                                        : prop.enumerator().keyToValue(key.constData(), &ok);
        if (!ok)
            throw Exception(
                QStringLiteral("%1.%2: unknown value %3").arg(target->objectName(), name, value.toString()));
        v = n;
    } else if (prop.metaType().flags() & QMetaType::PointerToQObject) {
        // A bitmap or picture: the control's own object loads the resource.
        QObject* holder = prop.read(target).value<QObject*>();
        if (!holder)
            throw Exception(QStringLiteral("%1.%2 holds no object").arg(target->objectName(), name));
        const QString path = value.toString();
        // The holder loads in place and the property itself is not written. False here means that
        // no matching LoadFromFile could be called.
        if (!QMetaObject::invokeMethod(holder, "LoadFromFile", Qt::DirectConnection, Q_ARG(QString, path)))
            throw Exception(QStringLiteral("%1.%2 cannot load %3").arg(target->objectName(), name, path));
        return;
    } else if (prop.metaType().id() == QMetaType::Int && value.isString()) {
        // An int property given as text is read as a colour; a JSON number takes the last branch
        // instead.
        TColor c = 0;
        if (!ColorFromString(value.toString(), &c))
            throw Exception(
                QStringLiteral("%1.%2: bad value %3").arg(target->objectName(), name, value.toString()));
        v = int(c);
    } else {
        v = value.toVariant();
    }
    if (!prop.write(target, v))
        throw Exception(QStringLiteral("%1.%2: cannot set %3").arg(target->objectName(), name, v.toString()));
}

void LayoutLoader::Load(TForm* form, const QJsonObject& root) {
    form->setObjectName(root.value(QLatin1String("name")).toString());
    // Form and target are the same object here, which is how applyObject recognises the root and
    // holds back its Visible.
    applyObject(form, form, root);
}

} // namespace kestrune::vcl
