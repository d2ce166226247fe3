// Which profile a running copy claims: the first free one, the next when a
// running copy holds it (this program, or an older one that locked with
// QLockFile), a dead copy's lock taken over, on file systems with and without
// locks, and nothing (with a reason) when there is no usable folder.
#include <QtTest>

#include <QLockFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/ProfileLock.h"

using namespace kestrune::engine;

namespace {

const QString Base = QStringLiteral("kestrune");

// Another process that holds the lock of `path` until it is killed: this
// program's own lock, or the QLockFile an older copy of it used.
enum class Holder { ThisProgram, OlderCopy };
pid_t holdInAnotherProcess(const QString& path, Holder holder = Holder::OlderCopy) {
    const QByteArray ready = QFile::encodeName(path + QStringLiteral(".ready"));
    QFile::remove(QFile::decodeName(ready));
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::unique_ptr<ProfileLock> own;
        QLockFile old(path);
        old.setStaleLockTime(0);
        if (holder == Holder::ThisProgram) {
            ProfileLock::Outcome outcome;
            own = ProfileLock::Take(path, &outcome);
            if (!own)
                ::_exit(1);
        } else if (!old.tryLock(0)) {
            ::_exit(1);
        }
        QFile(QFile::decodeName(ready)).open(QIODevice::WriteOnly);
        for (;;)
            ::pause();
    }
    QDeadlineTimer deadline(20000);
    while (!QFile::exists(QFile::decodeName(ready)) && !deadline.hasExpired())
        QThread::msleep(10);
    return pid;
}

// A file system that keeps no locks.
int noLocks(int, int) {
    errno = ENOLCK;
    return -1;
}

// The copy that held the lock lets go (removes its file) between this copy's
// open and its lock, and another copy makes the file anew.
QByteArray g_racedPath;
int holderLetsGoMeanwhile(int fd, int operation) {
    if (!g_racedPath.isEmpty()) {
        ::unlink(g_racedPath.constData());
        QFile(QFile::decodeName(g_racedPath)).open(QIODevice::WriteOnly);
        g_racedPath.clear();
    }
    return ::flock(fd, operation);
}

// SIGKILL gives the child no chance to unlock, so the lock file stays. The wait matters too: until
// it is reaped, a killed child still has its process id, and a lock check by id would take it for
// running.
void killAndReap(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

} // namespace

class TestProfileLock : public QObject {
    Q_OBJECT
private slots:
    void names_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("name");
        // Counting starts at 1, and the first name has no number: 1 gives the bare base name, 2
        // gives kestrune-2.
        QTest::newRow("first") << 1 << "kestrune";
        QTest::newRow("second") << 2 << "kestrune-2";
        QTest::newRow("tenth") << 10 << "kestrune-10";
    }
    void names() {
        QFETCH(int, n);
        QFETCH(QString, name);
        QCOMPARE(ProfileName(Base, n), name);
    }

    // Copies in one process hold their locks as two programs would.
    void eachCopyGetsTheFirstFreeProfile() {
        QTemporaryDir root;
        ProfileClaim first = ClaimProfile(root.path(), Base);
        QCOMPARE(first.name, QStringLiteral("kestrune"));
        QVERIFY(first.lock && first.lock->IsLocked());
        QVERIFY(QFile::exists(root.path() + QStringLiteral("/QtWebEngine/kestrune.lock")));
        ProfileClaim second = ClaimProfile(root.path(), Base);
        QCOMPARE(second.name, QStringLiteral("kestrune-2"));
        ProfileClaim third = ClaimProfile(root.path(), Base);
        QCOMPARE(third.name, QStringLiteral("kestrune-3"));
        // The first copy ends: the next start uses its profile again.
        first.lock.reset();
        QVERIFY(!QFile::exists(root.path() + QStringLiteral("/QtWebEngine/kestrune.lock")));
        ProfileClaim again = ClaimProfile(root.path(), Base);
        QCOMPARE(again.name, QStringLiteral("kestrune"));
        QVERIFY(second.problem.isEmpty() && third.problem.isEmpty() && again.problem.isEmpty());
    }

    // A running program holds the first profile; once it has crashed its
    // lock is stale and the next copy takes the profile over.
    void aCrashedCopysLockIsTakenOver_data() {
        QTest::addColumn<bool>("olderCopy");
        QTest::newRow("this program") << false;
        QTest::newRow("an older copy") << true;
    }
    void aCrashedCopysLockIsTakenOver() {
        QFETCH(bool, olderCopy);
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/QtWebEngine")));
        const QString lockPath = root.path() + QStringLiteral("/QtWebEngine/kestrune.lock");
        const pid_t other =
            holdInAnotherProcess(lockPath, olderCopy ? Holder::OlderCopy : Holder::ThisProgram);
        QVERIFY(other > 0);
        {
            ProfileClaim claim = ClaimProfile(root.path(), Base);
            QCOMPARE(claim.name, QStringLiteral("kestrune-2"));
        }
        killAndReap(other);
        QVERIFY(QFile::exists(lockPath)); // left behind by the crash
        ProfileClaim claim = ClaimProfile(root.path(), Base);
        QCOMPARE(claim.name, QStringLiteral("kestrune"));
        QVERIFY(claim.problem.isEmpty());
    }

    // An older copy of the program, which locks with QLockFile, sees this
    // copy's lock as held and takes another profile.
    void anOlderCopySeesTheProfileHeld() {
        QTemporaryDir root;
        ProfileClaim claim = ClaimProfile(root.path(), Base);
        QCOMPARE(claim.name, QStringLiteral("kestrune"));
        QLockFile old(root.path() + QStringLiteral("/QtWebEngine/kestrune.lock"));
        old.setStaleLockTime(0);
        QVERIFY(!old.tryLock(0));
        QCOMPARE(old.error(), QLockFile::LockFailedError);
    }

    // Without locks on the file system the owner-naming lock file does the
    // same work: copies get profiles of their own, and a dead copy's lock,
    // in the lines this program writes, is taken over.
    void aFileSystemWithoutLocks() {
        ProfileLock::SetFlockForTesting(&noLocks);
        QTemporaryDir root;
        {
            ProfileClaim first = ClaimProfile(root.path(), Base);
            ProfileClaim second = ClaimProfile(root.path(), Base);
            QCOMPARE(first.name, QStringLiteral("kestrune"));
            QCOMPARE(second.name, QStringLiteral("kestrune-2"));
        }
        QVERIFY(!QFile::exists(root.path() + QStringLiteral("/QtWebEngine/kestrune.lock")));
        // A lock this program wrote on a file system with locks, left by a
        // copy that is gone.
        ProfileLock::SetFlockForTesting(nullptr);
        const pid_t other = holdInAnotherProcess(root.path() + QStringLiteral("/QtWebEngine/kestrune.lock"),
                                                 Holder::ThisProgram);
        QVERIFY(other > 0);
        killAndReap(other);
        ProfileLock::SetFlockForTesting(&noLocks);
        ProfileClaim claim = ClaimProfile(root.path(), Base);
        ProfileLock::SetFlockForTesting(nullptr);
        QCOMPARE(claim.name, QStringLiteral("kestrune"));
        QVERIFY(claim.lock && claim.lock->IsLocked());
    }

    // A lock taken on a file that the holder removed meanwhile would hold
    // nothing: another copy would lock the new file of that name.
    void aLockCountsOnlyOnTheFileOfItsName() {
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/QtWebEngine")));
        g_racedPath = QFile::encodeName(root.path() + QStringLiteral("/QtWebEngine/kestrune.lock"));
        QFile(QFile::decodeName(g_racedPath)).open(QIODevice::WriteOnly);
        ProfileLock::SetFlockForTesting(&holderLetsGoMeanwhile);
        ProfileClaim first = ClaimProfile(root.path(), Base);
        ProfileLock::SetFlockForTesting(nullptr);
        QVERIFY(g_racedPath.isEmpty()); // the holder did let go
        QCOMPARE(first.name, QStringLiteral("kestrune"));
        ProfileClaim second = ClaimProfile(root.path(), Base);
        QCOMPARE(second.name, QStringLiteral("kestrune-2"));
    }

    void everyProfileInUse() {
        QTemporaryDir root;
        // The last argument caps the number of profiles: with 2, a and b take kestrune and
        // kestrune-2, and c gets nothing although kestrune-3 is free.
        ProfileClaim a = ClaimProfile(root.path(), Base, 2);
        ProfileClaim b = ClaimProfile(root.path(), Base, 2);
        QCOMPARE(b.name, QStringLiteral("kestrune-2"));
        ProfileClaim c = ClaimProfile(root.path(), Base, 2);
        QVERIFY(c.name.isEmpty());
        QVERIFY(!c.lock);
        QVERIFY(!c.problem.isEmpty());
    }

    // A folder that became read only, with a lock file a crash left there
    // that the player can still write: nothing can be kept, as for any
    // folder that cannot be written.
    void aReadOnlyFolderWithALeftLock() {
        if (::geteuid() != 0)
            QSKIP("needs root, to make a folder that another user cannot write");
        QTemporaryDir root;
        const QString folder = root.path() + QStringLiteral("/QtWebEngine");
        QVERIFY(QDir().mkpath(folder));
        QFile left(folder + QStringLiteral("/kestrune.lock"));
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.close();
        const uid_t nobody = 65534;
        QVERIFY(::chown(QFile::encodeName(left.fileName()).constData(), nobody, nobody) == 0);
        QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0755) == 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(3);
            const ProfileClaim claim = ClaimProfile(root.path(), Base);
            ::_exit(claim.name.isEmpty() && !claim.lock && !claim.problem.isEmpty() ? 0 : 1);
        }
        int status = -1;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY(WIFEXITED(status));
        if (WEXITSTATUS(status) == 3)
            QSKIP("this machine does not let root become another user");
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    // A lock name that cannot be a lock file (a link, whatever it leads to,
    // or something else in its place) is never written through and never
    // costs the profile: the copy takes the next one, and takes it again at
    // every start while the name stays unusable, so what it keeps there
    // (cookies, logins) is still there next time.
    void anUnusableLockNameTakesTheNextProfile_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("a link to a file") << "link to file";
        QTest::newRow("a link to a folder") << "link to folder";
        QTest::newRow("a dangling link") << "dangling link";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a FIFO") << "fifo";
    }
    void anUnusableLockNameTakesTheNextProfile() {
        QFETCH(QString, what);
        QTemporaryDir root;
        const QString folder = root.path() + QStringLiteral("/QtWebEngine");
        QVERIFY(QDir().mkpath(folder));
        const QString lockName = folder + QStringLiteral("/kestrune.lock");
        QFile target(root.path() + QStringLiteral("/notes.txt"));
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write("the player's own words\n");
        target.close();
        const QString elsewhere = root.path() + QStringLiteral("/elsewhere");
        if (what == QLatin1String("link to file")) {
            QVERIFY(QFile::link(target.fileName(), lockName));
        } else if (what == QLatin1String("link to folder")) {
            QVERIFY(QDir().mkpath(elsewhere));
            QVERIFY(QFile::link(elsewhere, lockName));
        } else if (what == QLatin1String("dangling link")) {
            QVERIFY(QFile::link(elsewhere + QStringLiteral("/gone.lock"), lockName));
        } else if (what == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(lockName));
        } else {
            QCOMPARE(::mkfifo(QFile::encodeName(lockName).constData(), 0600), 0);
        }
        for (int start = 1; start <= 3; ++start) {
            ProfileClaim claim = ClaimProfile(root.path(), Base);
            QCOMPARE(claim.name, QStringLiteral("kestrune-2"));
            QVERIFY(claim.lock && claim.lock->IsLocked());
            QVERIFY2(claim.problem.isEmpty(), qPrintable(claim.problem));
            // A second copy meanwhile takes the third.
            const ProfileClaim second = ClaimProfile(root.path(), Base);
            QCOMPARE(second.name, QStringLiteral("kestrune-3"));
        }
        // Nothing was written or made through the name.
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), QByteArray("the player's own words\n"));
        QVERIFY(!QFileInfo::exists(elsewhere + QStringLiteral("/gone.lock")));
        if (what == QLatin1String("link to folder"))
            QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(QFileInfo(lockName).isSymLink() || what == QLatin1String("folder") ||
                what == QLatin1String("fifo"));
    }

    void unusableDataFolder_data() {
        QTest::addColumn<QString>("root"); // FILE: a regular file in the way
        QTest::newRow("none") << "";
        QTest::newRow("relative") << "share/kestrune";
        QTest::newRow("a file in the way") << "FILE/share/kestrune";
    }
    void unusableDataFolder() {
        QFETCH(QString, root);
        QTemporaryDir dir;
        QFile file(dir.path() + QStringLiteral("/file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Turns the last row into a path below a regular file, where no folder can be made. The
        // other rows do not contain the word.
        root.replace(QLatin1String("FILE"), file.fileName());
        const ProfileClaim claim = ClaimProfile(root, Base);
        QVERIFY(claim.name.isEmpty());
        QVERIFY(!claim.lock);
        QVERIFY(!claim.problem.isEmpty());
    }

    void homeFolder_data() {
        QTest::addColumn<QString>("home");    // UNSET: not set; FILE: a regular file; DIR: a folder
        QTest::addColumn<QString>("xdgData"); // the same words
        QTest::addColumn<bool>("usable");
        QTest::newRow("home folder") << "DIR"
                                     << "UNSET" << true;
        QTest::newRow("no HOME") << "UNSET"
                                 << "UNSET" << false;
        QTest::newRow("empty HOME") << ""
                                    << "UNSET" << false;
        QTest::newRow("relative HOME") << "home/player"
                                       << "UNSET" << false;
        QTest::newRow("HOME is a file") << "FILE"
                                        << "UNSET" << false;
        QTest::newRow("HOME is missing") << "DIR/missing"
                                         << "UNSET" << false;
        // An absolute data folder of its own makes HOME unnecessary; in the next row a relative
        // one does not.
        QTest::newRow("no HOME, own data folder") << "UNSET"
                                                  << "DIR" << true;
        QTest::newRow("no HOME, relative data folder") << "UNSET"
                                                       << "share" << false;
    }
    void homeFolder() {
        QFETCH(QString, home);
        QFETCH(QString, xdgData);
        QFETCH(bool, usable);
        QTemporaryDir dir;
        QFile file(dir.path() + QStringLiteral("/file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const auto set = [&](const char* name, QString value) {
            if (value == QLatin1String("UNSET")) {
                qunsetenv(name);
                return;
            }
            value.replace(QLatin1String("FILE"), file.fileName()).replace(QLatin1String("DIR"), dir.path());
            qputenv(name, QFile::encodeName(value));
        };
        // An unset and an empty variable both read as an empty array, so whether HOME was set is
        // kept apart.
        const QByteArray savedHome = qgetenv("HOME");
        const bool hadHome = qEnvironmentVariableIsSet("HOME");
        set("HOME", home);
        set("XDG_DATA_HOME", xdgData);
        const QString problem = HomeFolderProblem("XDG_DATA_HOME");
        if (hadHome)
            qputenv("HOME", savedHome);
        else
            qunsetenv("HOME");
        qunsetenv("XDG_DATA_HOME");
        // Compared only after HOME is back, because a failing QCOMPARE returns at once and would
        // leave the changed value to later tests.
        QCOMPARE(problem.isEmpty(), usable);
    }
};

QTEST_GUILESS_MAIN(TestProfileLock)
#include "tst_profile_lock.moc"
