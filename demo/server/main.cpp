// kestrune-demo-server: serves the demo operator on 127.0.0.1, one log line
// per request. Demo tooling only; the client itself takes no options.
#include "server/LoopbackHttpServer.h"
#include "site/DemoSite.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Carries a signal from the handler into the event loop: the handler writes to end 0, the notifier
// in main watches end 1. It must be open before the handlers are installed.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here; the event loop does the rest.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

// Session tokens travel in the game address; they stay out of the log.
QByteArray redacted(const QByteArray& target) {
    // Hides everything up to the next "&" and leaves other parameters readable:
    // "/game?session=abc&lang=en" becomes "/game?session=[hidden]&lang=en".
    static const QRegularExpression session(QStringLiteral("([?&]session=)[^&]*"));
    return QString::fromLatin1(target).replace(session, QStringLiteral("\\1[hidden]")).toLatin1();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrune-demo-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves the Kestrune demo operator on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("N"), QStringLiteral("8765"));
    const QCommandLineOption logOption(QStringLiteral("log"),
                                       QStringLiteral("Also append the request log to FILE."),
                                       QStringLiteral("FILE"));
    parser.addOption(portOption);
    parser.addOption(logOption);
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // The upper limit guards the later cast to quint16, where 65536 would wrap to 0 and quietly
    // mean any free port. Text and negative numbers already fail the conversion.
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "kestrune-demo-server: --port needs a number from 0 to 65535\n");
        return 2;
    }

    QFile log;
    if (parser.isSet(logOption)) {
        log.setFileName(parser.value(logOption));
        if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            std::fprintf(stderr, "kestrune-demo-server: cannot open log file %s: %s\n",
                         qPrintable(log.fileName()), qPrintable(log.errorString()));
            return 2;
        }
    }
    // Flushed after each line, so whoever reads the output through a pipe or follows the log file
    // sees it at once.
    const auto writeLine = [&log](const QByteArray& line) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        if (log.isOpen()) {
            log.write(line + '\n');
            log.flush();
        }
    };

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        std::perror("kestrune-demo-server: socketpair");
        return 1;
    }
    QSocketNotifier notifier(signalPipe[1], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        // Takes the byte out of the socket, which would otherwise stay readable and fire the
        // notifier again.
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that support it resume after the signal instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    kestrune::demo::LoopbackHttpServer server;
    // The site is in place before listening starts, so the first request already finds its routes.
    kestrune::demo::installDemoSite(server);
    if (!server.listen(quint16(port))) {
        std::fprintf(stderr, "kestrune-demo-server: cannot listen on 127.0.0.1:%u (port taken?)\n", port);
        return 1;
    }
    // Connecting after listen() misses nothing, since requests are handled only once exec() runs
    // the event loop. Clearing the history inside the slot is possible because the request passed
    // in is the connection loop's own copy, not an entry of the list.
    QObject::connect(&server, &kestrune::demo::LoopbackHttpServer::requestServed, &app,
                     [&](const kestrune::demo::HttpRequest& request, int status) {
                         writeLine(request.method + ' ' + redacted(request.target) + ' ' +
                                   QByteArray::number(status));
                         // A long-running server keeps no history.
                         server.clearRequests();
                     });
    // Written after listen(), so with --port 0 it shows the port that was really chosen.
    writeLine("listening on " + server.baseUrl().toLatin1());

    // Returns once SIGTERM or SIGINT has made the notifier call quit(), so a stop by either signal
    // still writes the last line.
    const int result = QCoreApplication::exec();
    writeLine("stopped");
    return result;
}
