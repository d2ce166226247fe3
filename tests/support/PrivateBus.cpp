/*
 * Runs a dbus-daemon as a child process for one test. start() writes a configuration into the
 * given folder, launches the daemon on it and reads the address it prints; only then is the
 * address kept for clients. stop() ends the daemon and forgets the address. Both start() and the
 * destructor go through stop(), so one object has at most one daemon.
 */
#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

namespace kestrune::test {

namespace {

// A session bus as the desktop's is, less the service folders: a client
// asking for a service no one owns gets an error at once instead of a
// program of this machine started for it.
QByteArray configuration(const QString& socketDir) {
    // With "/" left alone and "~" encoded as well, a folder "/tmp/a b~c" is written as
    // "/tmp/a%20b%7Ec", and a "<" becomes "%3C".
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           // Escaped as D-Bus addresses are, which also keeps markup out.
           "  <listen>unix:dir=" +
           socketDir.toUtf8().toPercentEncoding("/", "~") +
           "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

} // namespace

PrivateBus::PrivateBus() = default;

PrivateBus::~PrivateBus() {
    stop();
}

// Each failure fills `error`, which must not be null, and leaves no daemon and an empty address.
bool PrivateBus::start(const QString& dir, QString* error) {
    stop();
    const QString socketDir = dir + QStringLiteral("/socket");
    if (!QDir().mkpath(socketDir)) {
        *error = QStringLiteral("cannot make ") + socketDir;
        return false;
    }
    const QString configPath = dir + QStringLiteral("/bus.conf");
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        config.write(configuration(socketDir)) < 0) {
        *error = QStringLiteral("cannot write ") + configPath;
        return false;
    }
    // Closing flushes the buffered text, which the daemon is about to read by path.
    config.close();

    m_daemon = std::make_unique<QProcess>();
    m_daemon->setStandardErrorFile(dir + QStringLiteral("/dbus-daemon.log"));
    // Without forking, the daemon stays the process that QProcess can signal and wait for. The 1
    // is standard output, which the loop below reads.
    m_daemon->start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
    if (!m_daemon->waitForStarted(5000)) {
        *error = QStringLiteral("dbus-daemon did not start: ") + m_daemon->errorString();
        m_daemon.reset();
        return false;
    }
    QByteArray out;
    const QDeadlineTimer deadline(15000);
    // The address may come in pieces, so reading goes on to the line's end; the 100 ms slices let
    // a dead daemon or the 15 s limit end the wait.
    while (!out.contains('\n') && m_daemon->state() == QProcess::Running && !deadline.hasExpired()) {
        m_daemon->waitForReadyRead(100);
        out += m_daemon->readAllStandardOutput();
    }
    const QString address = QString::fromUtf8(out).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (!address.startsWith(QLatin1String("unix:"))) {
        *error = QStringLiteral("dbus-daemon printed no address (%1); see %2/dbus-daemon.log")
                     .arg(QString::fromUtf8(out), dir);
        stop();
        return false;
    }
    m_address = address;
    return true;
}

void PrivateBus::stop() {
    if (!m_daemon)
        return;
    // Asks politely first, and kills only a daemon still there after 5 s.
    if (m_daemon->state() != QProcess::NotRunning) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(5000)) {
            m_daemon->kill();
            m_daemon->waitForFinished(2000);
        }
    }
    m_daemon.reset();
    m_address.clear();
}

bool PrivateBus::running() const {
    return m_daemon && m_daemon->state() == QProcess::Running;
}

} // namespace kestrune::test
