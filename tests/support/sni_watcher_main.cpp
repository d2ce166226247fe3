// kestrune-sni-watcher: a StatusNotifierWatcher for end-to-end tests, on the
// bus DBUS_SESSION_BUS_ADDRESS names (or --address). It says "ready" on its
// standard output once it owns the name, then one line per change:
// "registered <item>", "unregistered <item>". It ends when the bus goes, or
// on SIGTERM.
//
//   kestrune-sni-watcher [--address ADDRESS] [--no-host]
//
// --no-host answers IsStatusNotifierHostRegistered with false, as a session
// does whose panel has not (yet) registered.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QTimer>

#include <cstdio>

#include "support/SniWatcher.h"

using kestrune::test::SniWatcher;

namespace {
void say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("A StatusNotifierWatcher for tests."));
    options.addHelpOption();
    const QCommandLineOption address(QStringLiteral("address"),
                                     QStringLiteral("The bus to serve (default: the session bus)."),
                                     QStringLiteral("address"));
    const QCommandLineOption noHost(QStringLiteral("no-host"),
                                    QStringLiteral("Report that no StatusNotifierHost is registered."));
    options.addOption(address);
    options.addOption(noHost);
    options.process(app);
    if (!options.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "kestrune-sni-watcher: unexpected argument '%s'\n",
                     qPrintable(options.positionalArguments().constFirst()));
        return 2;
    }

    const QDBusConnection bus =
        options.isSet(address)
            ? QDBusConnection::connectToBus(options.value(address), QStringLiteral("kestrune-sni-watcher"))
            : QDBusConnection::sessionBus();
    SniWatcher watcher(bus, !options.isSet(noHost));
    QString error;
    if (!watcher.start(&error)) {
        std::fprintf(stderr, "kestrune-sni-watcher: %s\n", qPrintable(error));
        return 1;
    }
    QObject::connect(&watcher, &SniWatcher::itemRegistered,
                     [](const QString& item) { say(QStringLiteral("registered ") + item); });
    QObject::connect(&watcher, &SniWatcher::itemUnregistered,
                     [](const QString& item) { say(QStringLiteral("unregistered ") + item); });
    QObject::connect(&watcher, &SniWatcher::hostRegisteredChanged,
                     [] { say(QStringLiteral("host registered")); });
    // A watcher outliving its bus would be a stray process.
    QTimer alive;
    QObject::connect(&alive, &QTimer::timeout, [&] {
        if (!bus.isConnected())
            app.exit(0);
    });
    alive.start(500);
    say(QStringLiteral("ready"));
    return app.exec();
}
