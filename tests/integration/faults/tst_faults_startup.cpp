// The desktop shortcut's faults at start-up: the desktop folder missing,
// read-only, a file or a dangling link in its place. The client's whole
// start-up runs as a child process in a home of the test's own; it must come
// up, show no error box, write nothing, and end with code 0.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Every file under `root` with its bytes, and every folder with its mode, so
// any write, rename or new file shows.
QStringList Snapshot(const QString& root) {
    QStringList out;
    // Hidden brings in `.config`, and System is what lists a dangling link, which would otherwise
    // be missing from the result. Links are listed but not descended into.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QString line = path.mid(root.size()) + u' ';
        // The link test comes first because isDir() and open() follow a link: a dangling one would
        // fall through to the last branch and show as "?" without its target.
        if (info.isSymLink()) {
            line += "-> " + info.symLinkTarget();
        } else if (info.isDir()) {
            // These are QFile's permission flags in hex, not the octal digits of chmod.
            line += QString::number(int(info.permissions()), 16);
        } else {
            QFile f(path);
            line +=
                f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().toHex()) : QStringLiteral("?");
        }
        out << line;
    }
    // QDirIterator promises no order, so two snapshots of an unchanged tree compare equal only
    // once sorted.
    out.sort();
    return out;
}

// The home's desktop entries: only those that were there before may be.
QStringList DesktopEntries(const QString& root) {
    QStringList out;
    // The whole home is searched, not just Desktop, so an entry dropped in another folder shows as
    // well. Paths lose the root: `<root>/Desktop/a.desktop` becomes `/Desktop/a.desktop`.
    QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next().mid(root.size());
    out.sort();
    return out;
}

// Gives the root and everything below it to uid and gid. Entries inside go through lchown, which
// changes a link itself and not its target. The call stands left of `&& ok`, so one failure does
// not stop the rest from being tried, yet the result stays false.
bool ChownTree(const QString& root, uid_t uid, gid_t gid) {
    bool ok = ::chown(QFile::encodeName(root).constData(), uid, gid) == 0;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ok = ::lchown(QFile::encodeName(it.next()).constData(), uid, gid) == 0 && ok;
    return ok;
}

// Used both as owner of the tree and as the identity handed to setpriv, so the probe owns the home
// it runs in.
constexpr uid_t NobodyUid = 65534;
constexpr gid_t NobodyGid = 65534;

} // namespace

class FaultsStartupTest : public QObject {
    Q_OBJECT
private slots:
    // desktopFolderFaults picks its set-up from the text: the prefix "read-only" locks the folder,
    // the ending "entry" puts an old file in it first, and "missing" matches no branch, so Desktop
    // is never made.
    void desktopFolderFaults_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("missing") << "missing";
        QTest::newRow("a file in its place") << "file";
        QTest::newRow("a dangling link in its place") << "dangling";
        QTest::newRow("read-only") << "read-only";
        QTest::newRow("read-only, an old entry inside") << "read-only with entry";
    }
    void desktopFolderFaults() {
        QFETCH(QString, fault);
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString home = scratch.path() + "/home";
        const QString desktop = home + "/Desktop";
        QVERIFY(QDir().mkpath(home + "/.config"));
        const bool readOnly = fault.startsWith(QLatin1String("read-only"));

        if (fault == QLatin1String("file")) {
            QFile f(desktop);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a folder\n");
        } else if (fault == QLatin1String("dangling")) {
            // The target `gone` is never created here; a write that followed the link would create
            // it and show in the snapshot.
            QVERIFY(QFile::link(home + "/gone", desktop));
        } else if (readOnly) {
            QVERIFY(QDir().mkpath(desktop));
            if (fault.endsWith(QLatin1String("entry"))) {
                // Same file name as the entry the writable case expects, so the probe meets an
                // entry already under its own name; any rewrite changes the bytes in the snapshot.
                QFile f(desktop + "/faults_startup_probe.desktop");
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("[Desktop Entry]\nType=Application\nName=old\nExec=/bin/false\n");
            }
        }

        // As root, permissions do not bind: the read-only cases run as nobody.
        QString program = QStringLiteral(FAULTS_STARTUP_PROBE);
        QStringList arguments;
        if (readOnly && ::geteuid() == 0) {
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (setpriv.isEmpty())
                QSKIP("running as root and setpriv (util-linux) is missing: a read-only folder cannot be "
                      "shown to bind");
            // The whole scratch folder changes owner, not just the home: QTemporaryDir makes it
            // accessible to its owner alone, so nobody could not even reach the home inside.
            QVERIFY(ChownTree(scratch.path(), NobodyUid, NobodyGid));
            // The probe's path must go into the arguments before `program` is overwritten with
            // setpriv. setpriv then replaces itself with the probe, so the output and exit code
            // read below are the probe's own.
            arguments = {QStringLiteral("--reuid=%1").arg(NobodyUid),
                         QStringLiteral("--regid=%1").arg(NobodyGid), QStringLiteral("--clear-groups"),
                         QStringLiteral("--"), program};
            program = setpriv;
        }
        if (readOnly) {
            // Comes after the old entry is written, since an ordinary user could not add it to a
            // locked folder.
            QVERIFY(QFile::setPermissions(desktop, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                       QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                       QFileDevice::ReadOther | QFileDevice::ExeOther));
        }
        // Taken once the set-up is complete, because the folder modes set above are part of the
        // snapshot.
        const QStringList before = Snapshot(home);
        const QStringList entriesBefore = DesktopEntries(home);

        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + "/.config");
        // Data, cache and runtime folders lie beside the home, so what is written there leaves the
        // snapshot alone. The config folder lies inside it, so a write there fails the test.
        env.insert(QStringLiteral("XDG_DATA_HOME"), scratch.path() + "/data");
        env.insert(QStringLiteral("XDG_CACHE_HOME"), scratch.path() + "/cache");
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch.path() + "/run");
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        probe.setProcessEnvironment(env);
        probe.start(program, arguments);
        // This also covers a probe that could not be started: the wait then returns false and
        // errorString() tells why.
        QVERIFY2(probe.waitForFinished(60000), qPrintable(probe.errorString()));
        const QString out = QString::fromUtf8(probe.readAllStandardOutput());
        const QString err = QString::fromUtf8(probe.readAllStandardError());
        QVERIFY2(probe.exitStatus() == QProcess::NormalExit, qPrintable(err));
        QCOMPARE(probe.exitCode(), 0);

        const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.contains(QStringLiteral("launcher: shown")), qPrintable(out + err));
        QVERIFY2(lines.contains(QStringLiteral("loop running")), qPrintable(out + err));
        QVERIFY2(lines.contains(QStringLiteral("returned")), qPrintable(out + err));
        // Start-up went on to the login page.
        QVERIFY2(std::any_of(lines.begin(), lines.end(),
                             [](const QString& l) {
                                 // The space at the end matters: a line that stops at about:blank
                                 // does not match, so a further navigation must follow it.
                                 return l.startsWith(QLatin1String("launcher navigations: about:blank "));
                             }),
                 qPrintable(out));
        QCOMPARE(lines.filter(QStringLiteral("error-box:")), QStringList());
        QCOMPARE(DesktopEntries(home), entriesBefore);
        QCOMPARE(Snapshot(home), before);
    }

    // The same start-up with a desktop folder it can write, so that the
    // faults above are known to be what kept the entry away.
    void aWritableDesktopGetsTheEntry() {
        QTemporaryDir scratch;
        const QString home = scratch.path() + "/home";
        QVERIFY(QDir().mkpath(home + "/Desktop"));
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + "/.config");
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("PATH"), QStringLiteral("/nonexistent"));
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(FAULTS_STARTUP_PROBE), {});
        QVERIFY(probe.waitForFinished(60000));
        QCOMPARE(probe.exitCode(), 0);
        // The list must equal this one path, so a second entry anywhere in the home fails too.
        QCOMPARE(DesktopEntries(home), QStringList{QStringLiteral("/Desktop/faults_startup_probe.desktop")});
    }
};

// The test process itself needs no GUI application; the windows belong to the child, which gets
// the offscreen platform through its environment.
QTEST_GUILESS_MAIN(FaultsStartupTest)
#include "tst_faults_startup.moc"
