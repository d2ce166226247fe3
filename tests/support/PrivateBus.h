// A D-Bus session bus of a test's own: dbus-daemon listening on a socket in
// a folder the test gives it, with no service activation, so nothing of the
// machine's desktop session (nor any service it would start) takes part.
#pragma once

#include <QProcess>
#include <QString>

#include <memory>

namespace kestrune::test {

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus(); // ends the daemon
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Starts dbus-daemon with its configuration and socket under dir and
    // waits for the address it prints.
    bool start(const QString& dir, QString* error);
    void stop();
    bool running() const;
    // What DBUS_SESSION_BUS_ADDRESS is set to for the bus's clients.
    QString address() const { return m_address; }

private:
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
};

} // namespace kestrune::test
