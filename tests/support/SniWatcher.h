// The StatusNotifierItem protocol from both ends a desktop has, for tests:
// SniWatcher is the session's StatusNotifierWatcher (items register with it,
// panels list them), and SniPanel does what a panel does with a listed item:
// reads its properties, activates it, reads and drives its menu
// (com.canonical.dbusmenu).
//
// An item is named as the watcher lists it: "<bus name>/<object path>", e.g.
// ":1.42/StatusNotifierItem".
#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QDBusMessage;
class QDBusServiceWatcher;

namespace kestrune::test {

inline constexpr char SniWatcherService[] = "org.kde.StatusNotifierWatcher";
inline constexpr char SniWatcherPath[] = "/StatusNotifierWatcher";
inline constexpr char SniItemInterface[] = "org.kde.StatusNotifierItem";
inline constexpr char DBusMenuInterface[] = "com.canonical.dbusmenu";

class SniWatcher : public QObject {
    Q_OBJECT
public:
    // hostRegistered is what IsStatusNotifierHostRegistered answers until a
    // host registers: false stands for a session whose panel is not there.
    explicit SniWatcher(const QDBusConnection& bus, bool hostRegistered = true, QObject* parent = nullptr);
    ~SniWatcher() override;

    // Takes org.kde.StatusNotifierWatcher on the bus and serves it at
    // /StatusNotifierWatcher; false (with the reason) when the name is taken.
    bool start(QString* error);

    // The registered items, oldest first.
    QStringList items() const { return m_items; }
    bool hostRegistered() const { return m_hostRegistered; }

    // What the bus methods do, for the adaptor: an empty string on success,
    // else the error's message (the name of the error goes with it).
    QString registerItem(const QString& serviceOrPath, const QDBusMessage& call, QString* errorName);
    void registerHost(const QString& service);

signals:
    void itemRegistered(const QString& item);
    void itemUnregistered(const QString& item);
    void hostRegisteredChanged();

private:
    void serviceGone(const QString& service);

    QDBusConnection m_bus;
    bool m_hostRegistered;
    QStringList m_items;
    QDBusServiceWatcher* m_owners;
    bool m_started = false;
};

// One picture of IconPixmap (or of a tool tip): ARGB32, big-endian.
struct SniPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
    // Null when the data does not hold width x height pixels.
    QImage image() const;
};

struct SniToolTip {
    QString iconName;
    QList<SniPixmap> image;
    QString title;
    QString text;
};

struct SniItemProperties {
    QString id;
    QString category;
    QString status; // Passive, Active or NeedsAttention
    QString title;
    QString iconName;
    QList<SniPixmap> iconPixmaps;
    SniToolTip toolTip;
    QString menu; // the object path of its dbusmenu, empty when none
    bool itemIsMenu = false;
};

// An entry of a dbusmenu layout; the root (id 0) holds the menu's entries.
struct DBusMenuEntry {
    int id = 0;
    QString label; // mnemonic underscores as sent
    QString type;  // "standard" when not given, or "separator"
    bool visible = true;
    bool enabled = true;
    QList<DBusMenuEntry> children;
    // The labels of the visible children, in order.
    QStringList visibleLabels() const;
    // The visible child with that label, or nullptr.
    const DBusMenuEntry* child(const QString& label) const;
};

class SniPanel {
public:
    explicit SniPanel(const QDBusConnection& bus) : m_bus(bus) {}

    // Splits "<bus name>/<object path>"; false for anything else.
    static bool splitItem(const QString& item, QString* service, QString* path);

    // The watcher's RegisteredStatusNotifierItems, read over the bus.
    bool registeredItems(QStringList* items, QString* error) const;
    bool isHostRegistered(bool* registered, QString* error) const;

    bool readItem(const QString& item, SniItemProperties* properties, QString* error) const;
    bool readMenu(const QString& item, const QString& menuPath, DBusMenuEntry* root, QString* error) const;

    // These two only send: the item acts on them after the call has been
    // delivered, and may close its connection (hide, quit) before it answers,
    // as a panel's asynchronous call would not notice either.
    bool activate(const QString& item, int x, int y, QString* error) const;
    bool clickMenuEntry(const QString& item, const QString& menuPath, int id, QString* error) const;

private:
    QDBusConnection m_bus;
};

} // namespace kestrune::test
