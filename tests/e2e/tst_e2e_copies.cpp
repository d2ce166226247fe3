// Two copies of the client at once, as a player with two accounts (or an
// impatient double click) starts them: the real client binary twice under
// Xvfb, with one HOME, against the demo operator served in-process on
// 127.0.0.1. Each copy owns a profile of its own (the lock file beside it
// names its process), shows its own launcher, logs in with its own account
// and keeps that login across restarts; a clean in one leaves the other's
// cache alone; and a start after both have ended takes the first profile
// again. Screenshots and both logs go to the artefacts folder.
//
// The steps depend on each other, in order.
#include <QtTest>

#include <QDirIterator>
#include <QRegularExpression>

#include "site/DemoSite.h"
#include "support/ClientDriver.h"

using namespace kestrune;
using namespace kestrune::e2e;

namespace {

// Size of the virtual screen. The places below are screen points within it: a window parked at
// (1880, 1040) keeps just 1920 - 1880 = 40 by 1080 - 1040 = 40 pixels in view.
const QSize ScreenSize(1920, 1080);
// Where the two launchers are put so that neither covers the other's
// account box.
const QPoint PlaceOf[2] = {QPoint(0, 0), QPoint(786, 389)};
const char* const Accounts[2] = {"alice", "bob"};
// Out of the way: a game window parked here covers nothing that is clicked.
const QPoint Parking(1880, 1040);

// One run of the client and what the steps have learnt about it. start() replaces the whole value,
// so anything needed after a restart must be saved first; stop() leaves process set, so the exit
// code can still be read.
struct Copy {
    std::unique_ptr<QProcess> process;
    QString log;
    qint64 pid = 0;
    QString profile; // the profile whose lock names this process
    // X window ids; 0 means that none has been found.
    quint32 launcher = 0;
    quint32 game = 0;
    QByteArray session; // the login cookie the operator gave this copy
    bool running() const { return process && process->state() == QProcess::Running; }
};

// A file that cannot be opened reads as empty, so a missing lock, cache entry or log looks the
// same to callers as an empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The value of the login cookie in a Cookie header, or empty.
QByteArray sessionIn(const QByteArray& cookieHeader) {
    // For a cookie named N, "x=1; N=abc" splits into "x=1" and " N=abc"; trimming drops the blank
    // and mid() skips the name and the '=', leaving "abc". Having '=' in the prefix keeps a longer
    // name that begins with N from matching.
    for (QByteArray part : cookieHeader.split(';')) {
        part = part.trimmed();
        if (part.startsWith(QByteArray(demo::SessionCookie) + '='))
            return part.mid(qsizetype(qstrlen(demo::SessionCookie)) + 1);
    }
    return {};
}

} // namespace

// The driver's fixture (operator, HOME, desktop) with copies of the client
// of this test's own.
class TwoCopies : public ClientDriver {
    Q_OBJECT

public:
    TwoCopies()
        : ClientDriver(QStringLiteral(KESTRUNE_E2E_COPIES_CLIENT),
                       QStringLiteral(KESTRUNE_E2E_COPIES_ARTIFACTS)) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls this after each test function, while the result of that function is still
    // known.
    void cleanup() {
        if (QTest::currentTestFailed())
            noteFailure();
    }

    // Qt Test runs these slots in the order they are declared, and m_copies carries windows,
    // profiles and sessions from one to the next. A failed step does not stop the later ones,
    // which is why they check for the windows they need.
    void twoCopiesStartedTogetherEachShowTheirLauncher();
    void eachLogsInWithItsOwnAccount();
    void aCleanInOneLeavesTheOthersCache();
    void aStartAfterBothEndedTakesTheFirstProfileAndItsLogin();
    void withoutAHomeTheClientStartsAndSaysNothingIsKept();

private:
    bool start(Copy& copy, bool withHome = true);
    void stop(Copy& copy);
    QList<quint32> visibleWindows(const Copy& copy) const;
    quint32 waitForWindowOf(const Copy& copy, const std::function<bool(const QRect&)>& matches,
                            int timeoutMs) const;
    bool moveWindow(quint32 id, const QPoint& to) const;
    QString lockOwner(const QString& profile) const; // the pid in its lock file
    QString findProfile(qint64 pid) const;
    QString cacheOf(const QString& profile) const;
    QStringList cacheEntries(const QString& profile, const QByteArray& path) const;
    bool loginPageShows(const QRect& launcher) const;
    // What a log says that it must not: database or lock trouble, the
    // engine's start-up block.
    QStringList troubleIn(const Copy& copy) const;

    // Index i goes with Accounts[i] and PlaceOf[i]. It does not fix the profile: that is looked up
    // after a start.
    Copy m_copies[2];
    // Counts starts over both copies, so a restart writes a new log and leaves the earlier one to
    // be read.
    int m_runs = 0;
};

// --- set-up -------------------------------------------------------------------

void TwoCopies::initTestCase() {
    setUpFixture({QStringLiteral("Xvfb"), QStringLiteral("fluxbox"), QStringLiteral("xdotool"),
                  QStringLiteral("xwininfo"), QStringLiteral("xprop"), QStringLiteral("import")});
    // A failed check inside setUpFixture() returns from that function alone, so the failure has to
    // be asked for here before m_temp is used.
    if (QTest::currentTestFailed())
        return;
    m_x = std::make_unique<XSession>();
    QString error;
    QVERIFY2(m_x->start(ScreenSize, m_temp->path() + QStringLiteral("/x"), &error), qPrintable(error));
    setUpSucceeded();
}

void TwoCopies::cleanupTestCase() {
    // The clients end before the fixture that serves them is taken down. A copy that was never
    // started has no process, and stop() passes over it.
    for (Copy& c : m_copies)
        stop(c);
    tearDownFixture();
}

bool TwoCopies::start(Copy& copy, bool withHome) {
    QProcessEnvironment env = clientEnvironment();
    // Logging rules inherited from the caller could silence the very categories troubleIn()
    // searches for.
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    // The XDG variables must go along with HOME, since any of them alone would still name a folder
    // to keep things in.
    if (!withHome) {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            env.remove(QLatin1String(name));
    }
    // Drops the previous run's process object, profile and session. A QProcess destroyed while
    // running kills its process, so an earlier run must have been stopped by now.
    copy = Copy{};
    copy.log = m_artifacts + QStringLiteral("/client-%1.log").arg(++m_runs);
    QString error;
    copy.process = launchClient(env, copy.log, &error);
    if (!copy.process) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    // Stored because QProcess reports 0 once the process has ended; the window search and the lock
    // lookup both go by this number.
    copy.pid = copy.process->processId();
    return true;
}

void TwoCopies::stop(Copy& copy) {
    if (copy.process)
        endClientProcess(*copy.process);
}

// --- helpers --------------------------------------------------------------------

QList<quint32> TwoCopies::visibleWindows(const Copy& copy) const {
    QList<quint32> ids;
    // Prints one decimal window id per line. The piece after the last newline is empty and fails
    // toUInt(), so it is skipped, and a search that finds nothing gives an empty list.
    const CommandResult r = m_x->run(QStringLiteral("xdotool"),
                                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--pid"), QString::number(copy.pid)},
                                     10000);
    for (const QByteArray& line : r.out.split('\n')) {
        bool ok = false;
        const quint32 id = line.trimmed().toUInt(&ok);
        if (ok)
            ids << id;
    }
    return ids;
}

// Asks every 250 ms for the visible windows of this process and returns the first whose geometry
// matches, or 0 on timeout or when the process ends. Callers must test for 0.
quint32 TwoCopies::waitForWindowOf(const Copy& copy, const std::function<bool(const QRect&)>& matches,
                                   int timeoutMs) const {
    quint32 found = 0;
    WaitFor(
        [&] {
            for (quint32 id : visibleWindows(copy)) {
                if (matches(m_x->geometry(id))) {
                    found = id;
                    return true;
                }
            }
            // A client that has ended will show no window, so the wait stops early; found is still
            // 0 and the caller sees a failure.
            return !copy.running();
        },
        timeoutMs, 250);
    return found;
}

bool TwoCopies::moveWindow(quint32 id, const QPoint& to) const {
    if (!m_x->run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QString::number(id),
                                              QString::number(to.x()), QString::number(to.y())})
             .ok())
        return false;
    // The move is a request that the window manager carries out later. Clicks are worked out from
    // the new place, so wait until the geometry reports exactly that corner.
    return WaitFor([&] { return m_x->geometry(id).topLeft() == to; }, 30000);
}

QString TwoCopies::lockOwner(const QString& profile) const {
    const QByteArray text = readAll(m_home + QStringLiteral("/.local/share/kestrune/QtWebEngine/") + profile +
                                    QStringLiteral(".lock"));
    // The process id is the first line of the lock file: "4711\nname\n" gives "4711". Without a
    // lock file the result is empty and equals no pid.
    return QString::fromLatin1(text.left(text.indexOf('\n')));
}

QString TwoCopies::findProfile(qint64 pid) const {
    // Two copies should need just the first two names. Looking at the third as well makes a wrong
    // choice show up as a wrong name instead of as no profile at all.
    for (const QString& profile :
         {QStringLiteral("kestrune"), QStringLiteral("kestrune-2"), QStringLiteral("kestrune-3")}) {
        if (lockOwner(profile) == QString::number(pid))
            return profile;
    }
    return {};
}

QString TwoCopies::cacheOf(const QString& profile) const {
    return m_home + QStringLiteral("/.cache/kestrune/QtWebEngine/") + profile;
}

QStringList TwoCopies::cacheEntries(const QString& profile, const QByteArray& path) const {
    QStringList found;
    // Walks this profile's own folder, so a search in kestrune never enters kestrune-2. A file
    // counts if it lies under Cache_Data and has the path in its first 8192 bytes; a mention
    // further in does not count.
    QDirIterator it(cacheOf(profile), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (file.contains(QLatin1String("/Cache_Data/")) && readAll(file).left(8192).contains(path))
            found << file;
    }
    return found;
}

// The login page shows once its gold heading does.
bool TwoCopies::loginPageShows(const QRect& launcher) const {
    // This captures the whole screen, so another window over the launcher would hide the heading.
    // The page area is relative to the launcher and has to be shifted to its corner.
    const QImage screen = m_x->screenshot(m_temp->path() + QStringLiteral("/probe.png"));
    // Counts gold pixels: (230, 180, 60) passes, while white fails on green and blue. More than
    // 150 are needed, so a few stray pixels do not pass for the heading.
    return CountPixels(screen, LauncherPage.translated(launcher.topLeft()), [](QRgb p) {
               return qRed(p) > 200 && qGreen(p) > 140 && qGreen(p) < 215 && qBlue(p) < 120;
           }) > 150;
}

QStringList TwoCopies::troubleIn(const Copy& copy) const {
    // The word boundaries matter: "locked" and "kestrune.lock" match, "blocked" and "clock" do
    // not.
    static const QRegularExpression trouble(
        QStringLiteral("\\b(database|sqlite|lock|locked|corrupt\\w*)\\b|qt\\.webenginecontext"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList lines;
    for (const QByteArray& line : readAll(copy.log).split('\n')) {
        if (trouble.match(QString::fromUtf8(line)).hasMatch())
            lines << QString::fromUtf8(line);
    }
    return lines;
}

// --- the road ---------------------------------------------------------------------

void TwoCopies::twoCopiesStartedTogetherEachShowTheirLauncher() {
    QVERIFY(start(m_copies[0]));
    // The second copy starts without waiting for the first one's launcher, so their start-ups may
    // overlap. Which copy gets which profile is therefore left open, and the names are compared as
    // a set below.
    QTest::qWait(300);
    QVERIFY(start(m_copies[1]));
    for (int i = 0; i < 2; ++i) {
        Copy& c = m_copies[i];
        c.launcher = waitForWindowOf(
            c, [](const QRect& g) { return g.size() == LauncherSize; }, 60000);
        QVERIFY2(c.launcher,
                 qPrintable(QStringLiteral("copy %1 showed no launcher; see %2").arg(i + 1).arg(c.log)));
        // The window and the lock need not appear at the same moment, so the lock gets a wait of
        // its own.
        QVERIFY2(WaitFor([&] { return !findProfile(c.pid).isEmpty(); }, 60000),
                 qPrintable(QStringLiteral("no profile lock names copy %1").arg(i + 1)));
        c.profile = findProfile(c.pid);
    }
    // One profile each, the first and the next.
    QCOMPARE(QSet<QString>({m_copies[0].profile, m_copies[1].profile}),
             QSet<QString>({QStringLiteral("kestrune"), QStringLiteral("kestrune-2")}));
    for (int i = 0; i < 2; ++i) {
        QVERIFY(moveWindow(m_copies[i].launcher, PlaceOf[i]));
        const QRect launcher(PlaceOf[i], LauncherSize);
        QVERIFY2(WaitFor([&] { return loginPageShows(launcher); }, 60000),
                 qPrintable(QStringLiteral("copy %1 shows no login page").arg(i + 1)));
    }
    shot(QStringLiteral("two-launchers"));
}

void TwoCopies::eachLogsInWithItsOwnAccount() {
    for (int i = 0; i < 2; ++i) {
        Copy& c = m_copies[i];
        QVERIFY2(c.running() && c.launcher, "no launcher to log in with");
        // Counted before the click, because the second copy's waits must not be satisfied by the
        // first copy's requests.
        const int posts = requests("POST", demo::LoginPath);
        const int pages = requests("GET", demo::GamePagePath);
        QVERIFY(m_x->click(PlaceOf[i] + AccountField));
        QVERIFY(m_x->type(QString::fromLatin1(Accounts[i])));
        QVERIFY(m_x->key(QStringLiteral("Return")));
        QVERIFY2(WaitFor([&] { return requests("POST", demo::LoginPath) > posts; }, 60000), "no login");
        QVERIFY(requestsFor(demo::LoginPath).last().body.contains(QByteArray("account=") + Accounts[i]));
        // The launcher belongs to the same process and may still be visible, so its size is ruled
        // out.
        c.game = waitForWindowOf(
            c,
            [](const QRect& g) { return g.width() >= 800 && g.height() >= 600 && g.size() != LauncherSize; },
            30000);
        QVERIFY2(c.game, qPrintable(QStringLiteral("copy %1 showed no game window").arg(i + 1)));
        QVERIFY2(WaitFor([&] { return requests("GET", demo::GamePagePath) > pages; }, 30000), "no game page");
        const demo::HttpRequest page = requestsFor(demo::GamePagePath).last();
        // The page must carry the same session in its cookie and its query. The value is kept to
        // check the login after a restart.
        c.session = sessionIn(page.headers.value("cookie"));
        QVERIFY2(!c.session.isEmpty() && page.query == "session=" + c.session, page.target.constData());
        // The next step can show that a clean removes game.js only if it was cached first.
        QVERIFY2(WaitFor([&] { return !cacheEntries(c.profile, "/game/game.js").isEmpty(); }, 30000),
                 qPrintable(QStringLiteral("game.js is not in the cache of %1").arg(c.profile)));
        // The second copy's game window stays in view, as the next step clicks its title bar.
        if (i == 0)
            QVERIFY(moveWindow(c.game, Parking)); // off the second launcher
    }
    // With equal sessions, the restart step could not tell one profile's login from the other's.
    QVERIFY(m_copies[0].session != m_copies[1].session);
    shot(QStringLiteral("two-logins"));
    for (const Copy& c : m_copies)
        QVERIFY2(troubleIn(c).isEmpty(), qPrintable(troubleIn(c).join(u'\n')));
}

void TwoCopies::aCleanInOneLeavesTheOthersCache() {
    Copy& cleaning = m_copies[1];
    const Copy& other = m_copies[0];
    QVERIFY2(cleaning.running() && cleaning.game, "no game window");
    const QStringList othersBefore = cacheEntries(other.profile, "/game/game.js");
    // Two empty lists would compare equal at the end and prove nothing.
    QVERIFY(!othersBefore.isEmpty());
    // The title bar's menu, third item: the cache cleaner.
    const QRect game = m_x->geometry(cleaning.game);
    // With Frame taken off, the click lands 129 - 15 = 114 pixels left of the inner right edge and
    // 15 below the inner top edge.
    QVERIFY(m_x->click(QPoint(game.right() - Frame - 129 + 15, game.top() + Frame + 15)));
    QVERIFY2(waitForWindowOf(
                 cleaning,
                 [](const QRect& g) { return g.height() > 40 && g.height() < 400 && g.width() < 400; },
                 10000),
             "the menu did not open");
    QVERIFY(m_x->key(QStringLiteral("Down Down Down Return")));
    const quint32 dialog = waitForWindowOf(
        cleaning, [](const QRect& g) { return g.size() == CleanerClientSize; }, 30000);
    QVERIFY2(dialog, "no cache cleaner");
    const QRect cleaner = m_x->geometry(dialog);
    // Offsets from the dialog's corner: (31, 40) first, then (104, 173) for the field that takes
    // YES, then (251, 173), after which the cache is expected to empty.
    QVERIFY(m_x->click(cleaner.topLeft() + QPoint(23 + 8, 32 + 8)));
    QVERIFY(m_x->click(cleaner.topLeft() + QPoint(24 + 80, 160 + 13)));
    QVERIFY(m_x->type(QStringLiteral("YES")));
    QVERIFY(m_x->click(cleaner.topLeft() + QPoint(191 + 60, 156 + 17)));
    QVERIFY2(WaitFor([&] { return cacheEntries(cleaning.profile, "/game/game.js").isEmpty(); }, 60000),
             "the cleaning copy's cache still holds game.js");
    shot(QStringLiteral("cleaned-one"));
    // The other copy's entries are where they were.
    QCOMPARE(cacheEntries(other.profile, "/game/game.js"), othersBefore);
    QVERIFY(m_x->key(QStringLiteral("alt+F4")));
    WaitFor([&] { return !m_x->isViewable(dialog); }, 30000);
    for (const Copy& c : m_copies)
        QVERIFY2(troubleIn(c).isEmpty(), qPrintable(troubleIn(c).join(u'\n')));
}

void TwoCopies::aStartAfterBothEndedTakesTheFirstProfileAndItsLogin() {
    // Keyed by profile because a copy may get the other profile this time: if the first copy had
    // kestrune-2 before, it now takes kestrune and must send the login stored there. It also
    // outlives the reset in start().
    QHash<QString, QByteArray> sessionOf; // profile -> the login it should keep
    for (Copy& c : m_copies) {
        sessionOf.insert(c.profile, c.session);
        // Both copies must have ended before either starts again, or the first profile could still
        // be taken. The log is checked here because start() points the copy to a new one.
        stop(c);
        QCOMPARE(c.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(c.process->exitCode(), 0);
        QVERIFY2(troubleIn(c).isEmpty(), qPrintable(troubleIn(c).join(u'\n')));
    }
    // One after the other now: the first takes the first profile, the second
    // the next; each sends the login its profile was given.
    for (int i = 0; i < 2; ++i) {
        Copy& c = m_copies[i];
        const int pages = requests("GET", demo::LoginPagePath);
        QVERIFY(start(c));
        // Waiting for this launcher and its login page before the next start makes the order
        // certain, so here the profile can be expected by index.
        c.launcher = waitForWindowOf(
            c, [](const QRect& g) { return g.size() == LauncherSize; }, 60000);
        QVERIFY2(c.launcher, "no launcher");
        QVERIFY2(WaitFor([&] { return requests("GET", demo::LoginPagePath) > pages; }, 30000),
                 "no login page");
        c.profile = findProfile(c.pid);
        QCOMPARE(c.profile, i == 0 ? QStringLiteral("kestrune") : QStringLiteral("kestrune-2"));
        const QByteArray cookie = requestsFor(demo::LoginPagePath).last().headers.value("cookie");
        QCOMPARE(sessionIn(cookie), sessionOf.value(c.profile));
    }
    shot(QStringLiteral("restarted"));
    for (Copy& c : m_copies) {
        stop(c);
        QCOMPARE(c.process->exitCode(), 0);
        QVERIFY2(troubleIn(c).isEmpty(), qPrintable(troubleIn(c).join(u'\n')));
    }
}

void TwoCopies::withoutAHomeTheClientStartsAndSaysNothingIsKept() {
    Copy& c = m_copies[0];
    const int pages = requests("GET", demo::LoginPagePath);
    QVERIFY(start(c, false));
    c.launcher = waitForWindowOf(
        c, [](const QRect& g) { return g.size() == LauncherSize; }, 60000);
    QVERIFY2(c.launcher, "no launcher without a HOME");
    QVERIFY2(WaitFor([&] { return requests("GET", demo::LoginPagePath) > pages; }, 30000), "no login page");
    // Nothing of the last run's login goes with it: it kept nothing and
    // read nothing.
    QCOMPARE(sessionIn(requestsFor(demo::LoginPagePath).last().headers.value("cookie")), QByteArray());
    // Ended before the log is read, so that it holds the whole run, shutdown included.
    stop(c);
    QCOMPARE(c.process->exitCode(), 0);
    const QStringList lines = QString::fromUtf8(readAll(c.log)).split(u'\n');
    const auto said = std::count_if(lines.begin(), lines.end(), [](const QString& l) {
        return l.contains(QLatin1String("will not be kept"));
    });
    // Exactly one line: the notice must neither be missing nor repeated.
    QVERIFY2(said == 1, qPrintable(readAll(c.log)));
    QVERIFY2(troubleIn(c).isEmpty(), qPrintable(troubleIn(c).join(u'\n')));
}

// Supplies main(). The moc include after it is needed because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_MAIN(TwoCopies)
#include "tst_e2e_copies.moc"
