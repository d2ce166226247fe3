/*
 * Turns a termination signal into ordinary work of the event loop. The handler writes one byte to
 * a socket pair; a notifier on the other end wakes the loop, drains the pair and tells the
 * application to quit.
 */
#include "app/startup/TerminationSignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "framework/Application.h"

namespace kestrune {

namespace {
int g_pipe[2] = {-1, -1};

// Only async-signal-safe work here: the loop does the rest.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &c, 1);
}
} // namespace

void InstallTerminationSignals() {
    // Once the pair is open, a further call does nothing. The handlers are set last, when the pair
    // and its notifier are ready.
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, vcl::Application);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buf[16];
        // The sockets are non-blocking, so this ends when the pair is empty.
        while (::read(g_pipe[0], buf, sizeof buf) > 0) {
        }
        if (vcl::Application) {
            vcl::Application->Destroying();
            vcl::Application->ExitProcess();
        }
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

} // namespace kestrune
