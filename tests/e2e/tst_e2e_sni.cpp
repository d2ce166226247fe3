// The tray icon on desktops that show it through the StatusNotifierItem
// protocol (KDE Plasma, GNOME with AppIndicator, XFCE's status tray), and on
// a session bus with no tray at all. The real client runs under Xvfb with
// fluxbox and no XEmbed notification area, on a private session bus of this
// test's own, against the demo operator served in-process on 127.0.0.1. Our
// own StatusNotifierWatcher (kestrune-sni-watcher) stands for the panel's,
// and the test does what the panel would: reads the item, activates it,
// opens and clicks its menu.
//
// The first steps share one client run, in order; each case of the last one
// starts a run of its own.
//
// Environment (all optional; the build's own client is the default):
//   KESTRUNE_E2E_CLIENT     the client binary to drive
//   KESTRUNE_E2E_PORT       serve the operator on this port, for a client built
//                           for it (otherwise a free port, told to the test client)
//   KESTRUNE_E2E_ARTIFACTS  the folder for the screenshots and logs
#include <QtTest>

#include <QDBusConnectionInterface>

#include "site/DemoSite.h"
#include "support/ClientDriver.h"
#include "support/PrivateBus.h"
#include "support/SniWatcher.h"

using namespace kestrune;
using namespace kestrune::e2e;
using namespace kestrune::procfs;
using namespace kestrune::test;

namespace {

const QSize ScreenSize(1600, 900);
const QString Exit = QStringLiteral("退出");
const QString Open = QStringLiteral("打开");

// A bus, with or without a watcher on it, and a connection of the panel's.
struct Desktop {
    QString dir;
    PrivateBus bus;
    std::unique_ptr<QProcess> watcher;
    QString panelName;
    std::unique_ptr<SniPanel> panel;
    QByteArray watcherLog;

    ~Desktop() { stop(); }
    bool startBus(const QString& where, QString* error) {
        dir = where;
        QDir().mkpath(dir);
        if (!bus.start(dir, error))
            return false;
        panelName = QStringLiteral("panel-") + QFileInfo(dir).fileName();
        panel = std::make_unique<SniPanel>(QDBusConnection::connectToBus(bus.address(), panelName));
        return true;
    }
    bool startWatcher(const QStringList& extra, QString* error) {
        watcher = std::make_unique<QProcess>();
        watcher->setStandardErrorFile(dir + QStringLiteral("/watcher.err"));
        watcher->start(QStringLiteral(KESTRUNE_SNI_WATCHER),
                       QStringList{QStringLiteral("--address"), bus.address()} + extra);
        if (!watcher->waitForStarted(5000)) {
            *error = QStringLiteral("the watcher did not start: ") + watcher->errorString();
            return false;
        }
        if (!WaitFor(
                [&] {
                    watcherLog += watcher->readAllStandardOutput();
                    return watcherLog.contains("ready\n") || watcher->state() != QProcess::Running;
                },
                15000, 50) ||
            !watcherLog.contains("ready\n")) {
            *error = QStringLiteral("the watcher is not ready; see ") + dir + QStringLiteral("/watcher.err");
            return false;
        }
        return true;
    }
    // What the watcher said so far, one line per registration or departure.
    QByteArray log() {
        if (watcher)
            watcherLog += watcher->readAllStandardOutput();
        return watcherLog;
    }
    // The watcher's list; when it cannot be read, one entry saying why, so
    // that no check for an empty list passes on an error.
    QStringList items() const {
        QStringList list;
        QString error;
        if (!panel->registeredItems(&list, &error))
            return {QStringLiteral("(no list: %1)").arg(error)};
        return list;
    }
    void stop() {
        if (watcher && watcher->state() != QProcess::NotRunning) {
            watcher->terminate();
            if (!watcher->waitForFinished(5000))
                watcher->kill();
            watcher->waitForFinished(2000);
        }
        watcher.reset();
        panel.reset();
        if (!panelName.isEmpty())
            QDBusConnection::disconnectFromBus(panelName);
        bus.stop();
    }
};

} // namespace

class TrayOverDBus : public ClientDriver {
    Q_OBJECT

public:
    TrayOverDBus()
        : ClientDriver(QStringLiteral(KESTRUNE_E2E_DEFAULT_CLIENT),
                       QStringLiteral(KESTRUNE_E2E_DEFAULT_ARTIFACTS)) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void f9HidesTheWindowAndRegistersOneItem();
    void activatingTheItemBringsTheWindowBackAndTheItemGoes();
    void theItemMenuOffersExitAndOpenAndOpenOnlyCloses();
    void exitInTheItemMenuEndsTheClientWithCodeZeroAndNoEngineLeft();
    void withoutATrayOnTheBusF9Minimises_data();
    void withoutATrayOnTheBusF9Minimises();
    void theTrayGoingAwayWhileHiddenBringsTheWindowBackMinimised();

private:
    // The client on that session bus instead of none.
    bool startClientOnBus(const QString& busAddress, QString* error);
    // Start, log in and wait for the game page; m_game and m_gameRect name
    // the game window afterwards.
    bool reachTheGame(const QString& busAddress, const QString& account, QString* error);
    bool pressF9();
    // On the window manager's list of managed windows, as task bars show them.
    bool managed(quint32 id) const;
    // The item's bus name is the client's: its connection belongs to the process.
    bool itemIsTheClients(const QString& item) const;

    std::unique_ptr<Desktop> m_desktop; // the shared run's bus and watcher
    QString m_item;                     // the item the hidden window registered
    QString m_menu;
};

// --- set-up -------------------------------------------------------------------

void TrayOverDBus::initTestCase() {
    setUpFixture({QStringLiteral("Xvfb"), QStringLiteral("xdpyinfo"), QStringLiteral("fluxbox"),
                  QStringLiteral("xdotool"), QStringLiteral("xwininfo"), QStringLiteral("xprop"),
                  QStringLiteral("xsetroot"), QStringLiteral("import"), QStringLiteral("dbus-daemon")});
    if (QTest::currentTestFailed())
        return;

    // A desktop with no XEmbed notification area: a tray icon can only show
    // through the watcher.
    m_x = std::make_unique<XSession>();
    QString error;
    QVERIFY2(m_x->start(ScreenSize, m_temp->path() + QStringLiteral("/x"), &error), qPrintable(error));
    QVERIFY2(m_x->setRootColour(DesktopColour, &error), qPrintable(error));

    m_desktop = std::make_unique<Desktop>();
    QVERIFY2(m_desktop->startBus(m_temp->path() + QStringLiteral("/bus"), &error), qPrintable(error));
    QVERIFY2(m_desktop->startWatcher({}, &error), qPrintable(error));
    qInfo("display %s, bus %s, client %s, artefacts %s", qPrintable(m_x->display()),
          qPrintable(m_desktop->bus.address()), qPrintable(m_clientPath), qPrintable(m_artifacts));
    setUpSucceeded();
}

void TrayOverDBus::cleanupTestCase() {
    // The client goes before the bus it is on.
    stopClient();
    if (m_desktop) {
        QFile log(m_artifacts + QStringLiteral("/watcher.log"));
        if (log.open(QIODevice::WriteOnly | QIODevice::Truncate))
            log.write(m_desktop->log());
    }
    m_desktop.reset();
    tearDownFixture();
}

void TrayOverDBus::cleanup() {
    if (QTest::currentTestFailed())
        noteFailure();
}

bool TrayOverDBus::startClientOnBus(const QString& busAddress, QString* error) {
    return startClient(error, [&](QProcessEnvironment& env) {
        env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    });
}

// --- helpers --------------------------------------------------------------------

bool TrayOverDBus::reachTheGame(const QString& busAddress, const QString& account, QString* error) {
    m_game = 0;
    if (!startClientOnBus(busAddress, error))
        return false;
    QRect launcher;
    const quint32 launcherId =
        waitForWindow([](const QRect& g) { return g.size() == LauncherSize; }, 90000, &launcher);
    if (!launcherId || !waitForLoginPage(launcher)) {
        *error = QStringLiteral("the launcher and its login page did not show; see ") + clientLog();
        return false;
    }
    if (!logIn(launcher, account)) {
        *error = QStringLiteral("the login form was not submitted");
        return false;
    }
    m_game = waitForWindow(
        [&](const QRect& g) { return g.width() >= 800 && g.height() >= 600 && g.size() != LauncherSize; },
        30000, &m_gameRect);
    if (!m_game) {
        *error = QStringLiteral("no game window appeared");
        return false;
    }
    // F9 acts once the game has started: its page is on and animating.
    if (!pageIsLive(m_gameRect, 60000)) {
        *error = QStringLiteral("the game page did not show");
        return false;
    }
    return true;
}

bool TrayOverDBus::pressF9() {
    // The key goes to the focused window: give the game window the focus.
    return m_x->click(m_gameRect.center()) && m_x->key(QStringLiteral("F9"));
}

bool TrayOverDBus::managed(quint32 id) const {
    const CommandResult list =
        m_x->run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
    const QString text = QString::fromUtf8(list.out);
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return false;
    for (const QString& word : text.mid(hash + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        if (word.trimmed().toUInt(&ok, 16) == id && ok)
            return true;
    }
    return false;
}

bool TrayOverDBus::itemIsTheClients(const QString& item) const {
    QString service, path;
    if (!SniPanel::splitItem(item, &service, &path))
        return false;
    QDBusConnection bus = QDBusConnection::connectToBus(m_desktop->bus.address(), m_desktop->panelName);
    const QDBusReply<uint> pid = bus.interface()->servicePid(service);
    return pid.isValid() && qint64(pid.value()) == m_client->processId();
}

// --- the road ---------------------------------------------------------------------

void TrayOverDBus::f9HidesTheWindowAndRegistersOneItem() {
    QString error;
    QVERIFY2(reachTheGame(m_desktop->bus.address(), QStringLiteral("player1"), &error), qPrintable(error));
    QVERIFY2(managed(m_game), "the game window is not on the window manager's client list to begin with");
    // Shown, the window stands for itself: no item.
    QCOMPARE(m_desktop->items(), QStringList());

    QVERIFY(pressF9());
    QVERIFY2(WaitFor([&] { return !m_x->isViewable(m_game); }, 10000), "F9 left the game window on screen");
    QVERIFY2(m_x->wmState(m_game) != QLatin1String("Iconic"), "F9 minimised the window instead of hiding it");
    QVERIFY2(WaitFor([&] { return !managed(m_game); }, 10000), "the hidden window keeps its task-bar entry");
    QVERIFY2(WaitFor([&] { return !m_desktop->items().isEmpty(); }, 15000),
             qPrintable(QStringLiteral("no item registered with the watcher; see ") + clientLog()));
    // One item, however long one looks.
    QVERIFY(!WaitFor([&] { return m_desktop->items().size() > 1; }, 1000));
    const QStringList items = m_desktop->items();
    QCOMPARE(items.size(), 1);
    m_item = items.constFirst();
    QVERIFY2(itemIsTheClients(m_item), qPrintable(m_item + QStringLiteral(" is not the client's")));
    shot(QStringLiteral("hidden-to-the-item"));

    SniItemProperties p;
    QVERIFY2(m_desktop->panel->readItem(m_item, &p, &error), qPrintable(error));
    QCOMPARE(p.status, QStringLiteral("Active"));
    QCOMPARE(p.toolTip.title, QStringLiteral("Kestrune"));
    // Qt gives the application's name as the item's title.
    QVERIFY2(p.title.compare(QLatin1String("Kestrune"), Qt::CaseInsensitive) == 0, qPrintable(p.title));
    QVERIFY2(p.menu.startsWith(QLatin1Char('/')) && p.menu != QLatin1String("/NO_DBUSMENU"),
             qPrintable(QStringLiteral("menu at '%1'").arg(p.menu)));
    m_menu = p.menu;
    // Its pictures: the 16-pixel one at least, each whole; the small one is
    // the tray picture (a dark red square), not an empty or stand-in image.
    QStringList sizes;
    bool sixteen = false;
    for (const SniPixmap& pixmap : std::as_const(p.iconPixmaps)) {
        const QImage image = pixmap.image();
        QVERIFY2(!image.isNull(), qPrintable(QStringLiteral("a %1x%2 picture with %3 bytes")
                                                 .arg(pixmap.width)
                                                 .arg(pixmap.height)
                                                 .arg(pixmap.argb.size())));
        sizes << QStringLiteral("%1x%2").arg(image.width()).arg(image.height());
        if (image.size() == QSize(16, 16)) {
            sixteen = true;
            const QRgb corner = image.pixel(1, 1);
            QVERIFY2(qAlpha(corner) > 200 && qRed(corner) > qGreen(corner) + 40 &&
                         qRed(corner) > qBlue(corner) + 40,
                     qPrintable(QStringLiteral("the 16-pixel picture's corner is %1")
                                    .arg(QColor::fromRgba(corner).name(QColor::HexArgb))));
        }
    }
    QVERIFY2(sixteen,
             qPrintable(QStringLiteral("no 16-pixel picture among: ") + sizes.join(QLatin1Char(' '))));
    qInfo("the item %s: pictures %s, title '%s', tip '%s', menu %s", qPrintable(m_item),
          qPrintable(sizes.join(QLatin1Char(' '))), qPrintable(p.title), qPrintable(p.toolTip.title),
          qPrintable(p.menu));
}

void TrayOverDBus::activatingTheItemBringsTheWindowBackAndTheItemGoes() {
    QVERIFY2(clientRunning() && !m_item.isEmpty(), "no item to activate");
    const int pages = requests("GET", demo::GamePagePath);
    QString error;
    QVERIFY2(m_desktop->panel->activate(m_item, 100, 100, &error), qPrintable(error));
    QVERIFY2(WaitFor([&] { return m_x->isViewable(m_game); }, 10000),
             "activating the item did not bring the window back");
    QVERIFY2(WaitFor([&] { return m_x->geometry(m_game) == m_gameRect; }, 5000),
             "the window came back elsewhere");
    QVERIFY(managed(m_game));
    // Qt takes the item away with its own connection: it goes from the
    // watcher's list (it does not stay as Passive).
    QVERIFY2(WaitFor([&] { return m_desktop->items().isEmpty(); }, 10000),
             qPrintable(QStringLiteral("the item stayed: ") + m_desktop->items().join(QLatin1Char(' '))));
    QVERIFY2(WaitFor([&] { return m_desktop->log().contains("unregistered " + m_item.toUtf8()); }, 5000),
             m_desktop->log().constData());
    QVERIFY2(pageIsLive(m_gameRect, 10000), "the game page is not running after coming back");
    QCOMPARE(requests("GET", demo::GamePagePath), pages); // hiding and showing reload nothing
    shot(QStringLiteral("back-from-the-item"));
}

void TrayOverDBus::theItemMenuOffersExitAndOpenAndOpenOnlyCloses() {
    QVERIFY2(clientRunning() && m_game, "no game window");
    QVERIFY(pressF9());
    QVERIFY2(WaitFor([&] { return !m_x->isViewable(m_game); }, 10000), "F9 left the game window on screen");
    QVERIFY2(WaitFor([&] { return m_desktop->items().size() == 1; }, 15000),
             "the second F9 registered no item");
    const QString item = m_desktop->items().constFirst();
    QVERIFY2(item != m_item, "the item of the first hide is listed again");
    m_item = item;
    QVERIFY(itemIsTheClients(m_item));
    SniItemProperties p;
    QString error;
    QVERIFY2(m_desktop->panel->readItem(m_item, &p, &error), qPrintable(error));
    m_menu = p.menu;
    DBusMenuEntry menu;
    QVERIFY2(m_desktop->panel->readMenu(m_item, m_menu, &menu, &error), qPrintable(error));
    QCOMPARE(menu.visibleLabels(), (QStringList{Exit, Open}));
    const DBusMenuEntry* open = menu.child(Open);
    QVERIFY(open && open->enabled);

    // 打开 only closes the menu: the window stays hidden, the item stays.
    QVERIFY2(m_desktop->panel->clickMenuEntry(m_item, m_menu, open->id, &error), qPrintable(error));
    QVERIFY(!WaitFor([&] { return m_x->isViewable(m_game) || !clientRunning(); }, 2000));
    QCOMPARE(m_desktop->items(), QStringList{m_item});
}

void TrayOverDBus::exitInTheItemMenuEndsTheClientWithCodeZeroAndNoEngineLeft() {
    QVERIFY2(clientRunning() && !m_item.isEmpty(), "no item with a menu");
    const QList<ProcessEntry> helpers = Descendants(m_client->processId());
    QVERIFY2(
        std::any_of(helpers.begin(), helpers.end(), [](const ProcessEntry& p) { return p.isEngineHelper(); }),
        "the client runs no engine process to check for");
    DBusMenuEntry menu;
    QString error;
    QVERIFY2(m_desktop->panel->readMenu(m_item, m_menu, &menu, &error), qPrintable(error));
    const DBusMenuEntry* exit = menu.child(Exit);
    QVERIFY(exit && exit->enabled);
    QVERIFY2(m_desktop->panel->clickMenuEntry(m_item, m_menu, exit->id, &error), qPrintable(error));
    QVERIFY2(WaitFor([&] { return !clientRunning(); }, 30000),
             "退出 in the item's menu did not end the client");
    QCOMPARE(m_client->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_client->exitCode(), 0);
    const QStringList left = stillRunning(helpers, 15000);
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("left behind: ") + left.join(QStringLiteral(", "))));
    QVERIFY2(WaitFor([&] { return m_desktop->items().isEmpty(); }, 10000),
             "the ended client's item is still listed");
    m_item.clear();
    m_game = 0;
}

// A session bus with no tray on it, as plain GNOME has, or a watcher whose
// panel has not registered: F9 minimises the window, so the player can always
// get it back. A watcher that turns up after start-up changes nothing: Qt
// chooses its tray once, when the icon is made, so the window still goes to
// the task bar rather than hiding behind an item no panel would be asked for.
void TrayOverDBus::withoutATrayOnTheBusF9Minimises_data() {
    QTest::addColumn<bool>("watcher"); // a watcher from the start, with no host
    QTest::newRow("a bus without a watcher") << false;
    QTest::newRow("a watcher without a host") << true;
}

void TrayOverDBus::withoutATrayOnTheBusF9Minimises() {
    QFETCH(bool, watcher);
    stopClient();
    Desktop desktop;
    QString error;
    QVERIFY2(desktop.startBus(m_temp->path() + QStringLiteral("/bus-%1").arg(m_run + 1), &error),
             qPrintable(error));
    if (watcher)
        QVERIFY2(desktop.startWatcher({QStringLiteral("--no-host")}, &error), qPrintable(error));
    QVERIFY2(reachTheGame(desktop.bus.address(), QStringLiteral("player%1").arg(m_run + 1), &error),
             qPrintable(error));

    QVERIFY(pressF9());
    QVERIFY2(
        WaitFor([&] { return m_x->wmState(m_game) == QLatin1String("Iconic"); }, 10000),
        qPrintable(
            QStringLiteral("after F9 the window state is '%1', not minimised").arg(m_x->wmState(m_game))));
    QVERIFY(m_x->netWmState(m_game).contains(QStringLiteral("_NET_WM_STATE_HIDDEN")));
    QVERIFY2(managed(m_game), "the minimised window has no task-bar entry");
    if (watcher)
        QCOMPARE(desktop.items(), QStringList());
    shot(QStringLiteral("no-tray-minimised"));

    // Back as a task bar brings it: the window manager is asked to activate it.
    QVERIFY(m_x->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(m_game)})
                .ok());
    QVERIFY2(
        WaitFor([&] { return m_x->isViewable(m_game) && m_x->wmState(m_game) == QLatin1String("Normal"); },
                10000),
        "the minimised window did not come back");
    QVERIFY2(pageIsLive(m_gameRect, 10000), "the game page is not running after coming back");

    // The tray turns up now (a watcher, or the watcher's host); F9 still minimises.
    if (watcher) {
        QDBusMessage host = QDBusMessage::createMethodCall(
            QLatin1String(SniWatcherService), QLatin1String(SniWatcherPath), QLatin1String(SniWatcherService),
            QStringLiteral("RegisterStatusNotifierHost"));
        host << QStringLiteral("org.kde.StatusNotifierHost-test");
        const QDBusMessage reply = QDBusConnection::connectToBus(desktop.bus.address(), desktop.panelName)
                                       .call(host, QDBus::Block, 10000);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    } else {
        QVERIFY2(desktop.startWatcher({}, &error), qPrintable(error));
    }
    bool host = false;
    QVERIFY2(desktop.panel->isHostRegistered(&host, &error) && host, qPrintable(error));
    QVERIFY(pressF9());
    QVERIFY2(WaitFor([&] { return m_x->wmState(m_game) == QLatin1String("Iconic"); }, 10000),
             qPrintable(QStringLiteral("after F9 the window state is '%1'").arg(m_x->wmState(m_game))));
    QVERIFY(!WaitFor([&] { return !desktop.items().isEmpty(); }, 1500));

    // A terminate signal ends the client as its own quit does.
    const QString ended = terminateClient();
    QVERIFY2(ended.isEmpty(), qPrintable(ended));
}

// The panel ends (or restarts) while the window is in the tray: its item has
// nowhere to show, so the window comes back minimised, within the player's
// reach on the task bar, instead of staying hidden with no way back.
void TrayOverDBus::theTrayGoingAwayWhileHiddenBringsTheWindowBackMinimised() {
    stopClient();
    Desktop desktop;
    QString error;
    QVERIFY2(desktop.startBus(m_temp->path() + QStringLiteral("/bus-%1").arg(m_run + 1), &error),
             qPrintable(error));
    QVERIFY2(desktop.startWatcher({}, &error), qPrintable(error));
    QVERIFY2(reachTheGame(desktop.bus.address(), QStringLiteral("player%1").arg(m_run + 1), &error),
             qPrintable(error));
    QVERIFY(pressF9());
    QVERIFY2(WaitFor([&] { return !m_x->isViewable(m_game); }, 10000), "F9 left the game window on screen");
    QVERIFY2(WaitFor([&] { return desktop.items().size() == 1; }, 15000), "no item registered");
    QVERIFY(m_x->wmState(m_game) != QLatin1String("Iconic"));

    desktop.watcher->terminate();
    QVERIFY(desktop.watcher->waitForFinished(5000));
    QVERIFY2(
        WaitFor([&] { return m_x->wmState(m_game) == QLatin1String("Iconic") && managed(m_game); }, 15000),
        qPrintable(QStringLiteral("with the tray gone the window stays '%1'").arg(m_x->wmState(m_game))));
    shot(QStringLiteral("tray-gone-minimised"));
    QVERIFY(m_x->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(m_game)})
                .ok());
    QVERIFY2(WaitFor([&] { return m_x->isViewable(m_game); }, 10000), "the window did not come back");
    QVERIFY2(pageIsLive(m_gameRect, 10000), "the game page is not running");

    const QString ended = terminateClient();
    QVERIFY2(ended.isEmpty(), qPrintable(ended));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TrayOverDBus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_sni.moc"
