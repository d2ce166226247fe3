// Figures for the real engine, printed, never asserted: process start to the
// first completed load of a loopback page in a browser control, and the
// proportional memory of the whole process tree with two controls open. Each
// figure is the median of several fresh processes; after each, any helper
// process left behind is counted.
//
//   engine_measure [runs]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Procfs.h"
#include "engine/WebEngine.h"
#include "framework/WebBrowser.h"
#include "server/LoopbackHttpServer.h"

using namespace kestrune;

namespace {

// Starts its own executable again for each measurement and reads what that process prints through
// a pipe. main stamps the time, run forks and execs, child builds the controls, prints one line
// and leaves its event loop, and main turns the text into numbers for median. The stamp travels as
// a command-line argument, which works because CLOCK_MONOTONIC is the same clock in all processes
// of one machine. main must become a subreaper before the first run, since childrenOf finds
// orphaned helpers only once they are re-parented to this process.
double monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

QList<int> childrenOf(int parent) {
    QList<int> out;
    for (const procfs::ProcessEntry& p : procfs::AllProcesses()) {
        if (p.parent == parent)
            out.append(p.pid);
    }
    return out;
}

qint64 treePssKb(int root) {
    return procfs::TreePssKiB(procfs::ProcessTree(root));
}

int countTree(int root) {
    return int(procfs::ProcessTree(root).size());
}

demo::HttpResponse page(const char* title) {
    demo::HttpResponse r;
    r.body = QByteArray("<!DOCTYPE html><html><head><title>") + title +
             "</title></head><body><canvas width=640 height=480></canvas><p>measure</p></body></html>";
    return r;
}

// One measured process: "startup <t0>" or "memory".
int child(int argc, char** argv, const QString& mode, double t0) {
    QTemporaryDir home;
    // These have to be set before Qt and the engine start. Each run then begins with an empty
    // profile and cache, so an earlier run cannot make it faster.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + QStringLiteral("/cache")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    engine::PrepareProcess();
    int rc = 1;
    {
        QApplication app(argc, argv);
        demo::LoopbackHttpServer server;
        server.listen();
        server.route("/a.html", page("a"));
        engine::Install();
        QWidget host;
        host.resize(800, 600);
        auto* a = new vcl::TWebBrowser(&host);
        a->setGeometry(0, 0, 800, 300);
        vcl::TWebBrowser* b = nullptr;
        host.show();
        int done = 0;
        const int wanted = mode == QLatin1String("startup") ? 1 : 2;
        auto complete = [&](QObject*, vcl::DispatchPtr frame, QVariant&) {
            Q_UNUSED(frame);
            // With two controls the first completion raises done to 1 and returns, as 1 < 2; the
            // second goes on to the figures.
            if (++done < wanted)
                return;
            if (mode == QLatin1String("startup")) {
                std::printf("%.1f\n", monotonicMs() - t0);
                app.quit();
            } else {
                // Let the renderers settle before reading their memory.
                QTimer::singleShot(1000, &app, [&] {
                    std::printf("%lld %d\n", static_cast<long long>(treePssKb(getpid())),
                                countTree(getpid()));
                    app.quit();
                });
            }
        };
        a->OnDocumentComplete = complete;
        a->Navigate(server.baseUrl() + QStringLiteral("/a.html"));
        if (wanted == 2) {
            // The second control shows a page of another origin, as the
            // game window does beside the launcher.
            b = new vcl::TWebBrowser(&host);
            b->setGeometry(0, 300, 800, 300);
            b->show();
            b->OnDocumentComplete = complete;
            b->Navigate(QStringLiteral("http://localhost:%1/a.html").arg(server.port()));
        }
        QTimer::singleShot(30000, &app, [&] { app.exit(1); });
        rc = app.exec();
        std::fflush(stdout);
    }
    // Runs after the block has destroyed the controls, the server and the application. The
    // temporary home still exists, as it was declared outside the block.
    engine::Shutdown();
    return rc;
}

// Sorts its own copy, so the caller's list still prints in run order. Five values give index 2,
// the middle one; four also give index 2, the upper of the two middle ones.
double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

QByteArray run(const char* self, const QList<QByteArray>& args, int* leftBehind) {
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFd[1], 1);
        close(pipeFd[0]);
        close(pipeFd[1]);
        std::vector<char*> argv{const_cast<char*>(self)};
        for (const QByteArray& a : args)
            argv.push_back(const_cast<char*>(a.constData()));
        argv.push_back(nullptr);
        execv(self, argv.data());
        _exit(127);
    }
    // The parent's copy of the write end has to be closed, or the read loop would never see the
    // end of the output.
    close(pipeFd[1]);
    QByteArray out;
    char buf[256];
    ssize_t n;
    while ((n = read(pipeFd[0], buf, sizeof buf)) > 0)
        out.append(buf, n);
    close(pipeFd[0]);
    waitpid(pid, nullptr, 0);
    // This process adopts whatever the child left running.
    QElapsedTimer t;
    t.start();
    QList<int> left = childrenOf(getpid());
    while (!left.isEmpty() && t.elapsed() < 2000) {
        usleep(50000);
        // An exited helper stays a zombie of this process until it is reaped, so each round reaps
        // before it lists the children again. What is left after two seconds is counted.
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        left = childrenOf(getpid());
    }
    *leftBehind += static_cast<int>(left.size());
    return out.trimmed();
}

} // namespace

int main(int argc, char** argv) {
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // child gets an argc of 1, so QApplication sees the program name and not the mode or the time.
    if (argc >= 2 && QByteArray(argv[1]) == "startup" && argc >= 3)
        return child(1, argv, QStringLiteral("startup"), std::atof(argv[2]));
    if (argc >= 2 && QByteArray(argv[1]) == "memory")
        return child(1, argv, QStringLiteral("memory"), 0);

    // No argument means five runs; a zero, or text that atoi reads as 0, becomes one run.
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 5;
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    int leftBehind = 0;
    QList<double> startup, pss, procs;
    for (int i = 0; i < runs; ++i) {
        // Taken before the fork, so the figure includes fork, exec and library loading.
        const QByteArray t0 = QByteArray::number(monotonicMs(), 'f', 3);
        startup.append(run(argv[0], {"startup", t0}, &leftBehind).toDouble());
    }
    for (int i = 0; i < runs; ++i) {
        const QList<QByteArray> r = run(argv[0], {"memory"}, &leftBehind).split(' ');
        // value() gives an empty entry where a part is missing, which converts to 0. The division
        // turns KiB into MiB: 524288 becomes 512.
        pss.append(r.value(0).toDouble() / 1024.0);
        procs.append(r.value(1).toDouble());
    }
    auto list = [](const QList<double>& v) {
        QStringList s;
        for (double d : v)
            s.append(QString::number(d, 'f', 0));
        return s.join(QLatin1Char(' '));
    };
    std::printf("start to first load complete, one control: median %.0f ms (%s)\n", median(startup),
                qPrintable(list(startup)));
    std::printf(
        "PSS of the process tree, two controls on two origins: median %.0f MiB (%s), %.0f processes\n",
        median(pss), qPrintable(list(pss)), median(procs));
    std::printf("helper processes left running after exit: %d\n", leftBehind);
    return 0;
}
