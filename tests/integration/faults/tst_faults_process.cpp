// The real program as a child process, offscreen, in a home of the test's
// own, against pages on loopback (the build's operator hosts point at this
// test's server): a terminate signal while the game runs ends it with code 0
// and no engine process left; a read-only data folder (where the engine keeps
// its profile) still lets it start and show its pages.
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <memory>
#include <string>
#include <unistd.h>

#include "Procfs.h"
#include "channel/ChannelTable.h"
#include "server/LoopbackHttpServer.h"
#include "support/EngineProcesses.h"

using namespace kestrune;
using kestrune::demo::HttpResponse;
using kestrune::demo::LoopbackHttpServer;

namespace {

// Waits, with the event loop running all the while, until `done` holds or
// `ms` have passed. (QTest::qWaitFor sleeps between passes, which slows every
// step of the engine's own messaging.)
template <class F> bool WaitUntil(F done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

constexpr uid_t NobodyUid = 65534;
constexpr gid_t NobodyGid = 65534;

using procfs::Descendants;
using Proc = procfs::ProcessEntry;

// The login page at the channel's address: it starts the game once loaded.
QByteArray LoginPage(const QString& start) {
    return "<!DOCTYPE html><html><head><title>login</title></head><body><p>login</p><script>\n"
           "addEventListener('load', function () {\n"
           "  fetch('/ready?page=login').then(function () { location.href = '" +
           start.toUtf8() +
           "'; });\n"
           "});\n"
           "</script></body></html>";
}

const QByteArray GamePage = "<!DOCTYPE html><html><head><title>game</title></head><body>"
                            "<canvas id=c width=200 height=100></canvas><script>\n"
                            "var n = 0;\n"
                            "function frame() { n++; document.getElementById('c').getContext('2d')"
                            ".fillRect(n % 200, 0, 2, 100); requestAnimationFrame(frame); }\n"
                            "requestAnimationFrame(frame);\n"
                            "addEventListener('load', function () { fetch('/ready?page=game'); });\n"
                            "</script></body></html>";

} // namespace

class FaultsProcessTest : public QObject {
    Q_OBJECT

    LoopbackHttpServer m_server;
    QProcess m_client;

    int ready(const char* page) const {
        int n = 0;
        for (const auto& r : m_server.requests())
            n += r.path == "/ready" && r.query == QByteArray("page=") + page;
        return n;
    }
    QString clientLog() { return QString::fromUtf8(m_client.readAllStandardError().right(4000)); }

    QProcessEnvironment environment(const QString& home) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KESTRUNE_TEST_OPERATOR_PORT"), QString::number(m_server.port()));
        // The stand-in for the player's browser and desktop tools: nothing.
        env.insert(QStringLiteral("PATH"), QStringLiteral("/nonexistent"));
        if (::geteuid() != 0)
            env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        return env;
    }

    void start(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
        m_client.setProcessEnvironment(env);
        m_client.start(program, arguments);
        QVERIFY2(m_client.waitForStarted(20000), qPrintable(m_client.errorString()));
    }

    void stop() {
        if (m_client.state() != QProcess::NotRunning) {
            m_client.kill();
            m_client.waitForFinished(10000);
        }
    }

private slots:
    void initTestCase() {
        // A free port, which the clients (test builds) are told when they start.
        QVERIFY(m_server.listen());
        const int channel = FAULTS_CHANNEL;
        const std::string host = "127.0.0.1:" + std::to_string(m_server.port());
        const std::optional<QString> login = channel_table::loginPage(channel, host);
        if (!login || !login->startsWith(QLatin1String("http")))
            QSKIP("this build's channel has no login page to serve");
        const QUrl url(*login);
        const QString game = m_server.baseUrl() + QStringLiteral("/game.html");
        // Channel 1 hands over any address with its code; the others use the
        // game-start address.
        const QString start = channel == 1 ? game + QStringLiteral("?ktrn") : "client://loadgame|" + game;
        m_server.route(url.path(QUrl::FullyEncoded).toUtf8(),
                       HttpResponse{200, "text/html; charset=utf-8", LoginPage(start), {}});
        // Kept in the engine's cache, so a clean has something to delete.
        m_server.route(
            "/game.html",
            HttpResponse{200, "text/html; charset=utf-8", GamePage, {{"Cache-Control", "max-age=3600"}}});
        m_server.route("/ready", HttpResponse{204, "", "", {}});
    }
    void init() { m_server.clearRequests(); }
    void cleanup() { stop(); }

    void terminateWhileTheGameRunsEndsWithCodeZeroAndNoEngineLeft() {
        QTemporaryDir home;
        start(QStringLiteral(FAULTS_CLIENT), {}, environment(home.path()));
        QVERIFY2(WaitUntil([&] { return ready("game") > 0; }, 60000),
                 qPrintable("the game page never loaded: " + clientLog()));
        QList<Proc> helpers;
        QVERIFY(WaitUntil(
            [&] {
                helpers = Descendants(m_client.processId());
                return std::any_of(helpers.begin(), helpers.end(),
                                   [](const Proc& p) { return p.isEngineHelper(); });
            },
            60000));

        QCOMPARE(::kill(pid_t(m_client.processId()), SIGTERM), 0);
        QVERIFY2(m_client.waitForFinished(30000), "a terminate signal did not end the program");
        QCOMPARE(m_client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_client.exitCode(), 0);
        const QStringList left = test::StillRunning(helpers, 45000);
        QVERIFY2(left.isEmpty(), qPrintable("left behind: " + left.join(QStringLiteral(", "))));
    }

    // A terminate signal that arrives while a clean waits for the engine to
    // empty its cache: the wait ends at once, for the program is ending, and
    // the program ends as ever.
    void terminateDuringACleanEndsTheWaitAtOnce() {
        QTemporaryDir home;
        start(QStringLiteral(FAULTS_CLEAN_PROBE), {}, environment(home.path()));
        QByteArray out;
        QVERIFY2(WaitUntil(
                     [&] {
                         out += m_client.readAllStandardOutput();
                         return out.contains("cleaning\n") || m_client.state() == QProcess::NotRunning;
                     },
                     90000),
                 qPrintable("no clean began: " + clientLog()));
        QElapsedTimer sinceSignal;
        sinceSignal.start();
        const QList<Proc> helpers = Descendants(m_client.processId());
        QVERIFY2(m_client.waitForFinished(30000), "the program did not end");
        const qint64 ms = sinceSignal.elapsed();
        out += m_client.readAllStandardOutput();
        qInfo("ended %lld ms after the clean began", ms);
        // The wait ended because the program was ending: not by the files
        // going, not by its time limit.
        QVERIFY2(out.contains("wait ended: terminating\n"), out.constData());
        QCOMPARE(m_client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_client.exitCode(), 0);
        const QStringList left = test::StillRunning(helpers, 45000);
        QVERIFY2(left.isEmpty(), qPrintable("left behind: " + left.join(QStringLiteral(", "))));
    }

    // The data folder, where the engine's profile lives, read-only from the
    // start: the program still starts, shows the login page, hands the game
    // over and shows it, and ends as ever. As root permissions do not bind,
    // so the program runs as nobody then.
    void readOnlyProfileFolderStillShowsPages() {
        QTemporaryDir scratch;
        const QString home = scratch.path() + "/home";
        const QString data = home + "/.local/share";
        QVERIFY(QDir().mkpath(data));
        QVERIFY(QDir().mkpath(home + "/Desktop"));
        QString program = QStringLiteral(FAULTS_CLIENT);
        QStringList arguments;
        if (::geteuid() == 0) {
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (setpriv.isEmpty())
                QSKIP(
                    "running as root and setpriv (util-linux) is missing: a read-only folder cannot be shown "
                    "to bind");
            for (const QString& path : {scratch.path(), home, home + "/.local", data, home + "/Desktop"})
                QCOMPARE(::chown(QFile::encodeName(path).constData(), NobodyUid, NobodyGid), 0);
            arguments = {QStringLiteral("--reuid=%1").arg(NobodyUid),
                         QStringLiteral("--regid=%1").arg(NobodyGid), QStringLiteral("--clear-groups"),
                         QStringLiteral("--"), program};
            program = setpriv;
        }
        QVERIFY(QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                QFileDevice::ReadOther | QFileDevice::ExeOther));
        QProcessEnvironment env = environment(home);
        if (::geteuid() == 0)
            env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX")); // nobody gets the sandbox
        start(program, arguments, env);
        QVERIFY2(WaitUntil([&] { return ready("login") > 0; }, 60000),
                 qPrintable("the login page never loaded: " + clientLog()));
        QVERIFY2(WaitUntil([&] { return ready("game") > 0; }, 60000),
                 qPrintable("the game page never loaded: " + clientLog()));
        QVERIFY(m_client.state() == QProcess::Running);
        QVERIFY(QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

        m_client.terminate();
        QVERIFY2(m_client.waitForFinished(30000), "a terminate signal did not end the program");
        QCOMPARE(m_client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_client.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(FaultsProcessTest)
#include "tst_faults_process.moc"
