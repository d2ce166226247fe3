/*
 * Plays both ends of the tray icon protocol over D-Bus. SniWatcher keeps the list of registered
 * items and drops those whose owner leaves the bus; its adaptor turns D-Bus calls into calls on
 * the watcher and the watcher's signals into D-Bus signals. SniPanel acts as a panel: it asks the
 * watcher for the items, reads an item's properties and menu, and sends clicks. The two share one
 * form of item name, the bus name followed by the object path, which registerItem() builds and
 * splitItem() takes apart. The watcher answers on the bus only after start() succeeds.
 */
#include "support/SniWatcher.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDateTime>
#include <QtEndian>

#include <algorithm>

namespace kestrune::test {

// ------------------------------------------------------------------ watcher

// The bus face of the watcher: org.kde.StatusNotifierWatcher as panels and
// items expect it.
class SniWatcherAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

public:
    // As a child of the watcher the adaptor is exported along with it and deleted with it. Its
    // signals are wired straight to the watcher's, so whatever the watcher emits goes out on the
    // bus.
    SniWatcherAdaptor(SniWatcher* watcher, const QDBusConnection& bus)
        : QDBusAbstractAdaptor(watcher), m_watcher(watcher), m_bus(bus) {
        connect(watcher, &SniWatcher::itemRegistered, this, &SniWatcherAdaptor::StatusNotifierItemRegistered);
        connect(watcher, &SniWatcher::itemUnregistered, this,
                &SniWatcherAdaptor::StatusNotifierItemUnregistered);
        connect(watcher, &SniWatcher::hostRegisteredChanged, this,
                &SniWatcherAdaptor::StatusNotifierHostRegistered);
    }

    QStringList RegisteredStatusNotifierItems() const { return m_watcher->items(); }
    bool IsStatusNotifierHostRegistered() const { return m_watcher->hostRegistered(); }
    int ProtocolVersion() const { return 0; }

public slots:
    // QtDBus fills in the trailing message argument itself; callers on the bus pass only the
    // string.
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& call) {
        QString errorName;
        const QString failure = m_watcher->registerItem(service, call, &errorName);
        if (!failure.isEmpty()) {
            // Marking the reply as delayed stops QtDBus from sending its own empty success reply,
            // so the caller gets just the error. An accepted item takes the automatic reply.
            call.setDelayedReply(true);
            m_bus.send(call.createErrorReply(errorName, failure));
        }
    }
    void RegisterStatusNotifierHost(const QString& service) { m_watcher->registerHost(service); }

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();

private:
    SniWatcher* m_watcher;
    QDBusConnection m_bus;
};

SniWatcher::SniWatcher(const QDBusConnection& bus, bool hostRegistered, QObject* parent)
    : QObject(parent), m_bus(bus), m_hostRegistered(hostRegistered), m_owners(new QDBusServiceWatcher(this)) {
    m_owners->setConnection(bus);
    // Only the loss of an owner matters, since registerItem() checks for itself that a name is
    // owned.
    m_owners->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    new SniWatcherAdaptor(this, bus);
    connect(m_owners, &QDBusServiceWatcher::serviceUnregistered, this, &SniWatcher::serviceGone);
}

SniWatcher::~SniWatcher() {
    // A start() that failed leaves nothing to undo here, having taken back its own object.
    if (m_started) {
        m_bus.unregisterObject(QLatin1String(SniWatcherPath));
        m_bus.unregisterService(QLatin1String(SniWatcherService));
    }
}

bool SniWatcher::start(QString* error) {
    if (!m_bus.isConnected()) {
        *error = QStringLiteral("not connected to the bus: ") + m_bus.lastError().message();
        return false;
    }
    // The object is served before the name is claimed, so a client that reacts to the name's
    // appearance finds the object already there.
    if (!m_bus.registerObject(QLatin1String(SniWatcherPath), this)) {
        *error = QStringLiteral("cannot serve %1 on the bus").arg(QLatin1String(SniWatcherPath));
        return false;
    }
    if (!m_bus.registerService(QLatin1String(SniWatcherService))) {
        // The name could not be had, so the object goes too and a failed start() leaves nothing on
        // the bus.
        m_bus.unregisterObject(QLatin1String(SniWatcherPath));
        *error = QStringLiteral("%1 is taken: %2")
                     .arg(QLatin1String(SniWatcherService), m_bus.lastError().message());
        return false;
    }
    m_started = true;
    return true;
}

// Returns an empty string when the item is accepted, else the error text. `errorName` is filled in
// before the checks, so it means something only when the text is not empty. A name
// "org.example.App" becomes the item "org.example.App/StatusNotifierItem"; a path "/tray/1" sent
// by connection ":1.7" becomes ":1.7/tray/1".
QString SniWatcher::registerItem(const QString& serviceOrPath, const QDBusMessage& call, QString* errorName) {
    // Items name themselves by their bus name (the item then lives at
    // /StatusNotifierItem) or by an object path on their own connection.
    QString service = serviceOrPath;
    QString path = QStringLiteral("/StatusNotifierItem");
    if (serviceOrPath.startsWith(QLatin1Char('/'))) {
        service = call.service();
        path = serviceOrPath;
    }
    *errorName = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
    if (service.isEmpty())
        return QStringLiteral("no item named");
    // QDBusObjectPath empties a path that breaks the D-Bus syntax, such as "/a//b", so the missing
    // leading slash shows that it was refused.
    if (!QDBusObjectPath(path).path().startsWith(QLatin1Char('/')))
        return QStringLiteral("'%1' is not an object path").arg(path);
    const QString item = service + path;
    // Registering the same item again succeeds without a second entry or signal.
    if (m_items.contains(item))
        return QString();
    // Watched before it is looked up, so an item that goes meanwhile is
    // either refused here or removed when its owner's change arrives.
    m_owners->addWatchedService(service);
    const QDBusReply<bool> owned = m_bus.interface()->isServiceRegistered(service);
    // A failed query counts as no owner.
    if (!owned.isValid() || !owned.value()) {
        // The watch is dropped only if no listed item of this service still relies on it. The
        // added slash keeps "org.a" from matching an item of "org.ab".
        if (std::none_of(m_items.begin(), m_items.end(),
                         [&](const QString& i) { return i.startsWith(service + QLatin1Char('/')); }))
            m_owners->removeWatchedService(service);
        *errorName = QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown");
        return QStringLiteral("no one owns '%1' on the bus").arg(service);
    }
    // Listed before the signal, so a client that reads the property in response finds the item in
    // it.
    m_items.append(item);
    emit itemRegistered(item);
    return QString();
}

// The host's name is not kept. The first registration sets the flag and signals it; later ones
// change nothing, and the flag is never cleared here.
void SniWatcher::registerHost(const QString&) {
    if (m_hostRegistered)
        return;
    m_hostRegistered = true;
    emit hostRegisteredChanged();
}

// One service may own several items, and all of them go, each with its own signal.
void SniWatcher::serviceGone(const QString& service) {
    m_owners->removeWatchedService(service);
    const QString prefix = service + QLatin1Char('/');
    for (qsizetype i = 0; i < m_items.size();) {
        if (m_items[i].startsWith(prefix)) {
            // Taking an item moves the next one into place i, so i stays put. With a/x, b/y, a/z
            // and "a" gone, a/x is taken at 0, b/y is passed over, and a/z is taken at 1. The item
            // is off the list before its signal.
            const QString item = m_items.takeAt(i);
            emit itemUnregistered(item);
        } else {
            ++i;
        }
    }
}

// ------------------------------------------------------------------ pictures

QImage SniPixmap::image() const {
    // The data must be exactly four bytes a pixel, so a 2 by 2 picture needs 16. Anything else
    // gives a null image, which keeps the loops below inside the data. The product is computed as
    // qsizetype so that large sizes are not multiplied as int.
    if (width <= 0 || height <= 0 || argb.size() != qsizetype(width) * height * 4)
        return QImage();
    QImage image(width, height, QImage::Format_ARGB32);
    const auto* source = reinterpret_cast<const uchar*>(argb.constData());
    for (int y = 0; y < height; ++y) {
        // Pixels arrive as bytes A, R, G, B whatever the machine's byte order, while QRgb is a
        // native 32-bit value: the bytes FF 11 22 33 become 0xFF112233 on any machine.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qFromBigEndian<quint32>(source + (qsizetype(y) * width + x) * 4);
    }
    return image;
}

// ------------------------------------------------------------------ panel

namespace {

// Reads a(iiay); false when the value is of another type.
bool readPixmaps(const QVariant& value, QList<SniPixmap>* pixmaps) {
    pixmaps->clear();
    // A property the item does not have comes as an invalid variant and counts as an empty list; a
    // valid value of another type is an error.
    if (!value.canConvert<QDBusArgument>())
        return !value.isValid();
    // Const matters: on a const QDBusArgument the begin and end calls read, while the non-const
    // beginStructure() is for writing.
    const QDBusArgument arg = value.value<QDBusArgument>();
    // The signature is compared first because the extraction below assumes these exact types.
    if (arg.currentSignature() != QLatin1String("a(iiay)"))
        return false;
    arg.beginArray();
    while (!arg.atEnd()) {
        SniPixmap p;
        arg.beginStructure();
        arg >> p.width >> p.height >> p.argb;
        arg.endStructure();
        pixmaps->append(p);
    }
    arg.endArray();
    return true;
}

// Reads (sa(iiay)ss).
bool readToolTip(const QVariant& value, SniToolTip* tip) {
    *tip = SniToolTip();
    // As with the pixmaps, a missing tooltip is accepted and leaves an empty one.
    if (!value.canConvert<QDBusArgument>())
        return !value.isValid();
    const QDBusArgument arg = value.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("(sa(iiay)ss)"))
        return false;
    arg.beginStructure();
    arg >> tip->iconName;
    arg.beginArray();
    while (!arg.atEnd()) {
        SniPixmap p;
        arg.beginStructure();
        arg >> p.width >> p.height >> p.argb;
        arg.endStructure();
        tip->image.append(p);
    }
    // The array has to be closed before the two strings after it can be read.
    arg.endArray();
    arg >> tip->title >> tip->text;
    arg.endStructure();
    return true;
}

// Reads (ia{sv}av), the children being variants of the same.
bool readLayout(const QDBusArgument& arg, DBusMenuEntry* entry, int depth) {
    // The root is depth 0, so entries down to depth 16 are read and a deeper one fails the layout.
    // The limit bounds the recursion on data that comes from another process.
    if (depth > 16 || arg.currentSignature() != QLatin1String("(ia{sv}av)"))
        return false;
    QVariantMap properties;
    arg.beginStructure();
    arg >> entry->id >> properties;
    arg.beginArray();
    // A bad child only clears this flag. The loop goes on to the end of the array, so the array
    // and structure are closed properly, and the failure passes up through every level.
    bool ok = true;
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        DBusMenuEntry c;
        if (!child.variant().canConvert<QDBusArgument>() ||
            !readLayout(child.variant().value<QDBusArgument>(), &c, depth + 1))
            ok = false;
        entry->children.append(c);
    }
    arg.endArray();
    arg.endStructure();
    // Menus may leave out properties that have their default value, so a missing one means a
    // visible, enabled, standard entry with no label.
    entry->label = properties.value(QStringLiteral("label")).toString();
    entry->type = properties.value(QStringLiteral("type"), QStringLiteral("standard")).toString();
    entry->visible = properties.value(QStringLiteral("visible"), true).toBool();
    entry->enabled = properties.value(QStringLiteral("enabled"), true).toBool();
    return ok;
}

QString describe(const QDBusMessage& reply) {
    return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
}

} // namespace

// Takes direct children only. A visible entry without a label, as a separator may be, adds an
// empty string, so the positions follow the visible entries.
QStringList DBusMenuEntry::visibleLabels() const {
    QStringList labels;
    for (const DBusMenuEntry& c : children) {
        if (c.visible)
            labels << c.label;
    }
    return labels;
}

// Gives the first visible direct child with exactly this label. The pointer leads into `children`
// and holds only while that list is left unchanged.
const DBusMenuEntry* DBusMenuEntry::child(const QString& label) const {
    for (const DBusMenuEntry& c : children) {
        if (c.visible && c.label == label)
            return &c;
    }
    return nullptr;
}

// Bus names contain no slash, so the first one starts the path: ":1.7/tray/1" gives ":1.7" and
// "/tray/1".
bool SniPanel::splitItem(const QString& item, QString* service, QString* path) {
    const qsizetype slash = item.indexOf(QLatin1Char('/'));
    // Refuses both a text without a slash (-1) and one that starts with it (0), which names no
    // service.
    if (slash <= 0)
        return false;
    *service = item.left(slash);
    *path = item.mid(slash);
    // A bare "/" or a trailing slash is refused too, though the outputs are already written by
    // then; use them only when the result is true.
    return path->size() > 1 && !path->endsWith(QLatin1Char('/'));
}

bool SniPanel::registeredItems(QStringList* items, QString* error) const {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(SniWatcherService), QLatin1String(SniWatcherPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QLatin1String(SniWatcherService) << QStringLiteral("RegisteredStatusNotifierItems");
    // Blocks for up to 10 s without running the event loop, so a watcher living in this same
    // thread on another connection could not answer meanwhile.
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        *error = describe(reply);
        return false;
    }
    *items = reply.arguments().constFirst().value<QDBusVariant>().variant().toStringList();
    return true;
}

bool SniPanel::isHostRegistered(bool* registered, QString* error) const {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(SniWatcherService), QLatin1String(SniWatcherPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QLatin1String(SniWatcherService) << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        *error = describe(reply);
        return false;
    }
    *registered = reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
    return true;
}

// Fetches all the properties in one call and fills a local copy first; `properties` is written
// only when everything could be read, so a failure leaves the caller's value as it was.
bool SniPanel::readItem(const QString& item, SniItemProperties* properties, QString* error) const {
    QString service, path;
    if (!splitItem(item, &service, &path)) {
        *error = QStringLiteral("'%1' names no item").arg(item);
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    call << QLatin1String(SniItemInterface);
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        *error = describe(reply);
        return false;
    }
    QVariantMap all;
    // The a{sv} map arrives still marshalled and has to be extracted before it can be searched.
    reply.arguments().constFirst().value<QDBusArgument>() >> all;
    SniItemProperties p;
    p.id = all.value(QStringLiteral("Id")).toString();
    p.category = all.value(QStringLiteral("Category")).toString();
    p.status = all.value(QStringLiteral("Status")).toString();
    p.title = all.value(QStringLiteral("Title")).toString();
    p.iconName = all.value(QStringLiteral("IconName")).toString();
    p.itemIsMenu = all.value(QStringLiteral("ItemIsMenu")).toBool();
    const QVariant menu = all.value(QStringLiteral("Menu"));
    // The menu is normally sent as an object path, but a plain string is taken as well; without
    // the property the path is empty.
    p.menu = menu.canConvert<QDBusObjectPath>() ? menu.value<QDBusObjectPath>().path() : menu.toString();
    if (!readPixmaps(all.value(QStringLiteral("IconPixmap")), &p.iconPixmaps)) {
        *error = QStringLiteral("IconPixmap is not a(iiay)");
        return false;
    }
    if (!readToolTip(all.value(QStringLiteral("ToolTip")), &p.toolTip)) {
        *error = QStringLiteral("ToolTip is not (sa(iiay)ss)");
        return false;
    }
    *properties = p;
    return true;
}

// `menuPath` is what readItem() put in the item's `menu`. `root` is replaced only if the whole
// tree could be read.
bool SniPanel::readMenu(const QString& item, const QString& menuPath, DBusMenuEntry* root,
                        QString* error) const {
    QString service, path;
    if (!splitItem(item, &service, &path) || !menuPath.startsWith(QLatin1Char('/'))) {
        *error = QStringLiteral("'%1' names no item, or '%2' no menu").arg(item, menuPath);
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, menuPath, QLatin1String(DBusMenuInterface),
                                                       QStringLiteral("GetLayout"));
    // The whole tree from the root, every property.
    call << 0 << -1 << QStringList();
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, 10000);
    // GetLayout answers with a revision number and then the layout, hence two arguments and the
    // use of the second.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        *error = describe(reply);
        return false;
    }
    const QVariant layout = reply.arguments().at(1);
    DBusMenuEntry tree;
    if (!layout.canConvert<QDBusArgument>() || !readLayout(layout.value<QDBusArgument>(), &tree, 0)) {
        *error = QStringLiteral("the layout is not (ia{sv}av) all the way down");
        return false;
    }
    *root = tree;
    return true;
}

// Sends the call without waiting for an answer. True means that the message was sent, not that the
// item exists or has reacted, so a test has to wait for the effect.
bool SniPanel::activate(const QString& item, int x, int y, QString* error) const {
    QString service, path;
    if (!splitItem(item, &service, &path)) {
        *error = QStringLiteral("'%1' names no item").arg(item);
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QLatin1String(SniItemInterface),
                                                       QStringLiteral("Activate"));
    call << x << y;
    if (!m_bus.send(call)) {
        *error = m_bus.lastError().message();
        return false;
    }
    return true;
}

// `id` is the one readMenu() gave the entry. As in activate(), the answer is not waited for.
bool SniPanel::clickMenuEntry(const QString& item, const QString& menuPath, int id, QString* error) const {
    QString service, path;
    if (!splitItem(item, &service, &path) || !menuPath.startsWith(QLatin1Char('/'))) {
        *error = QStringLiteral("'%1' names no item, or '%2' no menu").arg(item, menuPath);
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, menuPath, QLatin1String(DBusMenuInterface),
                                                       QStringLiteral("Event"));
    // Event expects a variant as its third argument. The QDBusVariant wrapper makes the 0 go out
    // as one; a plain QVariant would be sent as a bare integer and change the call's signature.
    call << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0))
         << uint(QDateTime::currentSecsSinceEpoch());
    if (!m_bus.send(call)) {
        *error = m_bus.lastError().message();
        return false;
    }
    return true;
}

} // namespace kestrune::test

#include "SniWatcher.moc"
