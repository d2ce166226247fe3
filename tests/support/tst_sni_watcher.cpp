// The StatusNotifierWatcher on a private bus: how items register and go,
// what bad registrations get, and the standalone watcher's life. (Qt's own
// item is read and driven through SniPanel in the end-to-end test: Qt puts
// tray icons on D-Bus only on a desktop platform, not offscreen.)
#include <QtTest>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTemporaryDir>

#include "support/PrivateBus.h"
#include "support/SniWatcher.h"

using namespace kestrune::test;

namespace {

// Polls the condition between short turns of the event loop, because the D-Bus signals and process
// output that callers wait for arrive through it. The condition runs repeatedly, so it may collect
// as it goes; at the deadline it gets one last try, and that result is returned.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 15000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        // Each turn is capped at 20 ms so a steady stream of events cannot hold back the next look
        // at the condition; the sleep keeps an idle wait from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace

// The watcher's signals as a panel receives them.
class SignalLog : public QObject {
    Q_OBJECT
public:
    // Repeats are kept, so an item announced twice shows up as two entries and fails the
    // comparison with a one-item list.
    QStringList registeredItems;
    QStringList unregisteredItems;
public slots:
    // The SLOT() strings in the tests find these slots by name and argument type at run time; a
    // rename here has to be made there too.
    void registered(const QString& item) { registeredItems << item; }
    void unregistered(const QString& item) { unregisteredItems << item; }
};

// One bus and one watcher process, started in initTestCase(), serve most of the tests, so a test
// that registers an item there has to see it gone before it returns: the refusal tests expect an
// empty list. The tests that need a different watcher or end a bus start their own.
class SniWatcherTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void itemRegistersAndGoesWithItsConnection_data();
    void itemRegistersAndGoesWithItsConnection();
    void badRegistrationIsRefusedAndChangesNothing_data();
    void badRegistrationIsRefusedAndChangesNothing();
    void aSecondWatcherOnTheBusIsRefused();
    void watcherWithoutHostSaysSo();
    void watcherEndsWithItsBus();

private:
    QDBusConnection connect(const QString& name);
    bool startWatcher(QProcess* process, const QString& address, const QStringList& extra, QString* error);
    QStringList items();

    // Declared before m_bus and therefore destroyed after it, so the directory the bus was started
    // with outlives the bus object.
    QTemporaryDir m_dir;
    PrivateBus m_bus;
    QProcess m_watcher;
    QStringList m_connections;
    std::unique_ptr<SniPanel> m_panel;
};

// Hides QObject::connect inside this class. The name is noted so that cleanupTestCase() can close
// the connection; Qt hands back the existing connection when the name is already open.
QDBusConnection SniWatcherTest::connect(const QString& name) {
    m_connections << name;
    return QDBusConnection::connectToBus(m_bus.address(), name);
}

// Returns true only after the watcher has printed "ready", which it does once it owns its bus
// name, so callers may send calls at once. On false, error holds either the reason the program did
// not start or what it printed.
bool SniWatcherTest::startWatcher(QProcess* process, const QString& address, const QStringList& extra,
                                  QString* error) {
    process->start(QStringLiteral(KESTRUNE_SNI_WATCHER),
                   QStringList{QStringLiteral("--address"), address} + extra);
    if (!process->waitForStarted(5000)) {
        *error = process->errorString();
        return false;
    }
    QByteArray out;
    // Output may come in pieces, so it is gathered before the search. A process that ends also
    // ends the wait: a refused watcher is noticed at once instead of after the full 15 seconds.
    waitFor([&] {
        out += process->readAllStandardOutput();
        return out.contains("ready\n") || process->state() != QProcess::Running;
    });
    // The watcher explains a failed start on standard error, so that text is added here;
    // aSecondWatcherOnTheBusIsRefused() looks for it.
    if (!out.contains("ready\n")) {
        *error = QString::fromUtf8(out + process->readAllStandardError());
        return false;
    }
    return true;
}

// The order matters: the address exists only once the bus runs, and the watcher must own its name
// before the panel asks it anything.
void SniWatcherTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    QString error;
    QVERIFY2(m_bus.start(m_dir.path(), &error), qPrintable(error));
    QVERIFY2(startWatcher(&m_watcher, m_bus.address(), {}, &error), qPrintable(error));
    m_panel = std::make_unique<SniPanel>(connect(QStringLiteral("panel")));
}

// Undoes the set-up from the panel inwards. The panel's own handle is dropped first, since a named
// connection closes only when no QDBusConnection refers to it any more; the watcher is ended
// before the bus it is connected to.
void SniWatcherTest::cleanupTestCase() {
    m_panel.reset();
    for (const QString& name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    m_watcher.terminate();
    m_watcher.waitForFinished(5000);
    m_bus.stop();
}

// Asks the watcher process over the bus, so each call shows its list at that moment. A failed read
// is logged as a warning and does not itself fail the test.
QStringList SniWatcherTest::items() {
    QStringList list;
    QString error;
    if (!m_panel->registeredItems(&list, &error))
        qWarning("RegisteredStatusNotifierItems: %s", qPrintable(error));
    return list;
}

void SniWatcherTest::itemRegistersAndGoesWithItsConnection_data() {
    QTest::addColumn<QString>("how"); // what the item passes to RegisterStatusNotifierItem
    // A placeholder: the bus assigns the unique name only on connecting, so the test puts the real
    // one in its place. The other rows are sent as written.
    QTest::newRow("its unique name") << QStringLiteral("unique");
    QTest::newRow("an object path of its own") << QStringLiteral("/org/example/Item");
    QTest::newRow("a well-known name") << QStringLiteral("org.example.Item");
}

// Follows one item from registration to the end of its connection. For a connection named :1.5 the
// rows expect ":1.5/StatusNotifierItem", ":1.5/org/example/Item" and
// "org.example.Item/StatusNotifierItem": a missing path gets the default one, a missing name the
// caller's.
void SniWatcherTest::itemRegistersAndGoesWithItsConnection() {
    QFETCH(QString, how);
    const QString name = QStringLiteral("item-%1").arg(QTest::currentDataTag());
    // Held by pointer so that the handle can be dropped in mid-test, which closing the connection
    // depends on.
    auto item = std::make_unique<QDBusConnection>(connect(name));
    QVERIFY(item->isConnected());
    QString argument = how;
    QString expected = item->baseService() + QStringLiteral("/StatusNotifierItem");
    if (how == QLatin1String("unique")) {
        argument = item->baseService();
    } else if (how.startsWith(QLatin1Char('/'))) {
        expected = item->baseService() + how;
    } else {
        // The name needs an owner before it is registered; the watcher refuses an unowned one with
        // ServiceUnknown.
        QVERIFY(item->registerService(how));
        expected = how + QStringLiteral("/StatusNotifierItem");
    }

    SignalLog log;
    // Gives the connection m_panel already uses, as the name is the same. Both signals are
    // subscribed to before the item registers, so no announcement can be missed.
    QDBusConnection panel = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("panel"));
    QVERIFY(panel.connect(QLatin1String(SniWatcherService), QLatin1String(SniWatcherPath),
                          QLatin1String(SniWatcherService), QStringLiteral("StatusNotifierItemRegistered"),
                          &log, SLOT(registered(QString))));
    QVERIFY(panel.connect(QLatin1String(SniWatcherService), QLatin1String(SniWatcherPath),
                          QLatin1String(SniWatcherService), QStringLiteral("StatusNotifierItemUnregistered"),
                          &log, SLOT(unregistered(QString))));

    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(SniWatcherService), QLatin1String(SniWatcherPath), QLatin1String(SniWatcherService),
        QStringLiteral("RegisterStatusNotifierItem"));
    call << argument;
    const QDBusMessage reply = item->call(call, QDBus::Block, 10000);
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    // Checked without waiting, so the item must be listed by the time the call is answered. The
    // signal is only delivered by the event loop and needs waitFor().
    QCOMPARE(items(), QStringList{expected});
    QVERIFY(waitFor([&] { return !log.registeredItems.isEmpty(); }));
    QCOMPARE(log.registeredItems, QStringList{expected});
    // Again: still listed once, announced once.
    QCOMPARE(item->call(call, QDBus::Block, 10000).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(items(), QStringList{expected});

    // Its connection closes: the watcher drops it without being told.
    item.reset();
    QDBusConnection::disconnectFromBus(name);
    // Already closed, so cleanupTestCase() must not close it again.
    m_connections.removeAll(name);
    QVERIFY2(waitFor([&] { return items().isEmpty(); }), qPrintable(items().join(QLatin1Char(' '))));
    QVERIFY(waitFor([&] { return !log.unregisteredItems.isEmpty(); }));
    QCOMPARE(log.unregisteredItems, QStringList{expected});
    // Checked again only now because signals from one sender arrive in order: a second
    // announcement would have come before the unregistration just seen.
    QCOMPARE(log.registeredItems, QStringList{expected});
    // The log ends with this function while the panel connection lives on into the next row, which
    // subscribes a log of its own.
    panel.disconnect(QLatin1String(SniWatcherService), QLatin1String(SniWatcherPath),
                     QLatin1String(SniWatcherService), QStringLiteral("StatusNotifierItemRegistered"), &log,
                     SLOT(registered(QString)));
    panel.disconnect(QLatin1String(SniWatcherService), QLatin1String(SniWatcherPath),
                     QLatin1String(SniWatcherService), QStringLiteral("StatusNotifierItemUnregistered"), &log,
                     SLOT(unregistered(QString)));
}

// Only the empty argument counts as invalid. Text that could not be a bus name at all is answered
// like a name without an owner.
void SniWatcherTest::badRegistrationIsRefusedAndChangesNothing_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("errorName");
    QTest::newRow("empty") << QString() << QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
    QTest::newRow("nobody's name") << QStringLiteral("org.example.Nobody")
                                   << QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown");
    QTest::newRow("not a bus name") << QStringLiteral("not a name!")
                                    << QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown");
    QTest::newRow("a gone unique name")
        << QStringLiteral(":1.9999") << QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown");
}

void SniWatcherTest::badRegistrationIsRefusedAndChangesNothing() {
    QFETCH(QString, argument);
    QFETCH(QString, errorName);
    QDBusConnection item = connect(QStringLiteral("bad-%1").arg(QTest::currentDataTag()));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(SniWatcherService), QLatin1String(SniWatcherPath), QLatin1String(SniWatcherService),
        QStringLiteral("RegisterStatusNotifierItem"));
    call << argument;
    const QDBusMessage reply = item.call(call, QDBus::Block, 10000);
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    // The error's name is compared exactly, its message only for being there, so the wording may
    // change freely.
    QCOMPARE(reply.errorName(), errorName);
    QVERIFY2(!reply.errorMessage().isEmpty(), "the refusal says nothing");
    QVERIFY(items().isEmpty());
    // The watcher still answers.
    bool host = false;
    QString error;
    QVERIFY2(m_panel->isHostRegistered(&host, &error), qPrintable(error));
    // The shared watcher runs without --no-host, and host started as false, so true can only have
    // come from its reply.
    QVERIFY(host);
}

void SniWatcherTest::aSecondWatcherOnTheBusIsRefused() {
    QProcess second;
    QString error;
    QVERIFY(!startWatcher(&second, m_bus.address(), {}, &error));
    // The process may have been seen to end already, and waitForFinished() returns false for one
    // that is not running, hence the look at its state first. Exit code 1 is the watcher's answer
    // to a failed start.
    QVERIFY(second.state() == QProcess::NotRunning || second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 1);
    QVERIFY2(error.contains(QLatin1String("org.kde.StatusNotifierWatcher is taken")), qPrintable(error));
}

// Needs its own bus, since the shared watcher holds the name on the other one. The inner block
// drops the panel's handle before the connection is closed, and host starts as true so that only a
// reply can make it false.
void SniWatcherTest::watcherWithoutHostSaysSo() {
    QTemporaryDir dir;
    PrivateBus bus;
    QString error;
    QVERIFY2(bus.start(dir.path(), &error), qPrintable(error));
    QProcess watcher;
    QVERIFY2(startWatcher(&watcher, bus.address(), {QStringLiteral("--no-host")}, &error), qPrintable(error));
    {
        SniPanel panel(QDBusConnection::connectToBus(bus.address(), QStringLiteral("no-host-panel")));
        bool host = true;
        QVERIFY2(panel.isHostRegistered(&host, &error), qPrintable(error));
        QVERIFY(!host);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("no-host-panel"));
    watcher.terminate();
    QVERIFY(watcher.waitForFinished(5000));
}

// The watcher looks at its connection every 500 ms and exits with 0 once that is lost, so it is
// given time to notice and is not sent a signal.
void SniWatcherTest::watcherEndsWithItsBus() {
    QTemporaryDir dir;
    PrivateBus bus;
    QString error;
    QVERIFY2(bus.start(dir.path(), &error), qPrintable(error));
    QProcess watcher;
    QVERIFY2(startWatcher(&watcher, bus.address(), {}, &error), qPrintable(error));
    bus.stop();
    QVERIFY2(watcher.waitForFinished(15000), "the watcher outlived its bus");
    QCOMPARE(watcher.exitCode(), 0);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SniWatcherTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sni_watcher.moc"
