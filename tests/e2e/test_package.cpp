// The Debian package: built by CPack from this build tree, installed with
// apt-get on this machine, its files and menu entry checked, the installed
// program started once (offscreen) and ended by a terminate signal, and the
// package removed again. Installing needs root and apt.
#include <QtTest>

#include <QLockFile>
#include <QTemporaryDir>

#include <unistd.h>

#include "XSession.h"

using namespace kestrune::e2e;

namespace {

// Qt Test runs the private slots in declaration order, and each stage feeds the next: the build
// stores the package path in m_deb, the install reads it and fills m_files and m_installedByUs,
// and the file, menu and launch checks inspect what landed on the machine before the last slot
// removes it. Setup takes a lock that lasts as long as the test object, since the package database
// is shared by the whole machine. Cleanup removes the package if an earlier stage stopped before
// the removal.
const QString Package = QStringLiteral("kestrune");
const QString AppId = QStringLiteral(KESTRUNE_APP_ID);
const QString InstalledProgram = QStringLiteral("/usr/bin/kestrune");

// Extends the inherited environment, so PATH and proxy settings stay, and keeps debconf from
// waiting for answers nobody can give.
QProcessEnvironment aptEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
    return env;
}

// dpkg-query fails for a package it has never heard of. One that was removed but left
// configuration behind is still known, with status "config-files", so the exact word is compared
// as well as the exit code.
bool installed() {
    const CommandResult r =
        RunCommand(QStringLiteral("dpkg-query"),
                   {QStringLiteral("-W"), QStringLiteral("-f=${db:Status-Status}"), Package},
                   QProcessEnvironment::systemEnvironment());
    return r.ok() && r.out.trimmed() == "installed";
}

// Keeps the last 4000 characters. Standard error is appended after standard output, so it is the
// part that survives the cut.
QString output(const CommandResult& r) {
    return QString::fromUtf8(r.out + r.err).right(4000);
}

} // namespace

class Package_ : public QObject {
    Q_OBJECT

private slots:
    // Slot order is part of the test: moving aptRemovesIt up, or the install below the checks,
    // breaks the stages that depend on it.
    void initTestCase();
    void cleanupTestCase();

    void cpackBuildsTheDebianPackage();
    void aptInstallsItWithItsDependencies();
    void installedFilesAreInPlace_data();
    void installedFilesAreInPlace();
    void menuEntryValidates();
    void installedProgramStartsAndEndsOnTerminate();
    void aptRemovesIt();

private:
    // Declared first so that it is destroyed last: the temporary directory is deleted while the
    // lock is still held.
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QTemporaryDir> m_temp;
    QString m_deb;
    // Paths dpkg lists for the package, one per entry; empty until the install succeeds.
    QStringList m_files;
    bool m_installedByUs = false;
};

void Package_::initTestCase() {
    // A skip here skips every test slot, before a lock or directory is created. m_installedByUs is
    // then still false, so cleanup touches nothing.
    if (::geteuid() != 0)
        QSKIP("installing a Debian package needs root; run the suite as root to check the package");
    const QStringList missing =
        MissingPrograms({QStringLiteral("apt-get"), QStringLiteral("dpkg"), QStringLiteral("dpkg-deb"),
                         QStringLiteral("dpkg-shlibdeps"), QStringLiteral("cpack")});
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("apt or the packaging tools are unavailable here (%1)")
                             .arg(missing.join(QLatin1Char(' ')))));
    // Other build trees may check their package at the same time.
    m_lock = std::make_unique<QLockFile>(QDir::tempPath() + QStringLiteral("/kestrune-package-test.lock"));
    // Building and installing can outlast QLockFile's default stale time of 30 seconds. Zero turns
    // off expiry by age, so a waiting run cannot take over a lock that is still in use.
    m_lock->setStaleLockTime(0);
    QVERIFY2(m_lock->tryLock(600000), "another package check held the lock for 10 minutes");
    m_temp = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kestrune-package-XXXXXX"));
    QVERIFY(m_temp->isValid());
}

void Package_::cleanupTestCase() {
    // Asks dpkg again because the flag stays true after aptRemovesIt: following a successful
    // removal this does nothing, following a failed one it tries once more.
    if (m_installedByUs && installed()) {
        RunCommand(QStringLiteral("apt-get"),
                   {QStringLiteral("-o"), QStringLiteral("DPkg::Lock::Timeout=300"), QStringLiteral("remove"),
                    QStringLiteral("-y"), Package},
                   aptEnvironment(), 300000);
    }
}

void Package_::cpackBuildsTheDebianPackage() {
    const QString build = QStringLiteral(KESTRUNE_BINARY_DIR);
    const CommandResult r =
        RunCommand(QStringLiteral("cpack"),
                   {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                    build + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), m_temp->path()},
                   QProcessEnvironment::systemEnvironment(), 600000);
    QVERIFY2(r.ok(), qPrintable(QStringLiteral("cpack failed:\n") + output(r)));
    const QStringList debs = QDir(m_temp->path()).entryList({QStringLiteral("kestrune_*.deb")}, QDir::Files);
    // Exactly one match is required, so first() below is that package and not a leftover or a
    // second component.
    QCOMPARE(debs.size(), 1);
    m_deb = m_temp->path() + QLatin1Char('/') + debs.first();

    // Its dependencies are declared: the Qt libraries found by dpkg-shlibdeps
    // and a font with CJK glyphs.
    const CommandResult depends =
        RunCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_deb, QStringLiteral("Depends")},
                   QProcessEnvironment::systemEnvironment());
    QVERIFY(depends.ok());
    const QString list = QString::fromUtf8(depends.out);
    // Matching by substring tolerates version constraints and suffixed names: "libqt6widgets6t64
    // (>= 6.4)" still satisfies "libqt6widgets6".
    for (const char* needed : {"libqt6webenginewidgets6", "libqt6widgets6", "libc6", "fonts-wqy-microhei"})
        QVERIFY2(list.contains(QLatin1String(needed)),
                 qPrintable(QStringLiteral("Depends lacks %1: %2").arg(needed, list)));
}

void Package_::aptInstallsItWithItsDependencies() {
    QVERIFY2(!m_deb.isEmpty(), "no package was built");
    const bool before = installed();
    // The absolute path makes apt read the file instead of searching its repositories, while still
    // fetching dependencies from them. --reinstall makes it unpack even when the same version is
    // already present. Up to 300 of the 600 seconds may go on waiting for dpkg's lock.
    const CommandResult r =
        RunCommand(QStringLiteral("apt-get"),
                   {QStringLiteral("-o"), QStringLiteral("DPkg::Lock::Timeout=300"),
                    QStringLiteral("install"), QStringLiteral("-y"), QStringLiteral("--reinstall"), m_deb},
                   aptEnvironment(), 600000);
    // Set before the result is verified, so cleanup also covers a failed install. Absent before:
    // true whatever apt returned. Present before and apt failed: false, and the earlier copy
    // stays. Present before and apt succeeded: true, and the replaced copy is removed at the end.
    m_installedByUs = !before || r.ok();
    QVERIFY2(r.ok(), qPrintable(QStringLiteral("apt-get install failed:\n") + output(r)));
    QVERIFY(installed());
    const CommandResult files = RunCommand(QStringLiteral("dpkg"), {QStringLiteral("-L"), Package},
                                           QProcessEnvironment::systemEnvironment());
    QVERIFY(files.ok());
    m_files = QString::fromUtf8(files.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void Package_::installedFilesAreInPlace_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("program") << InstalledProgram;
    QTest::newRow("menu entry") << QStringLiteral("/usr/share/applications/%1.desktop").arg(AppId);
    QTest::newRow("metainfo") << QStringLiteral("/usr/share/metainfo/%1.metainfo.xml").arg(AppId);
    // Both %1 marks take the size and %2 the id, so 48 gives .../48x48/apps/<id>.png.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString name = QStringLiteral("icon %1").arg(size);
        QTest::newRow(qPrintable(name))
            << QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(AppId);
    }
}

void Package_::installedFilesAreInPlace() {
    QFETCH(QString, path);
    // Two separate checks: dpkg's list comes from its database and would still name a file deleted
    // from disk, while a file on disk might not belong to the package.
    QVERIFY2(m_files.contains(path), qPrintable(QStringLiteral("dpkg -L kestrune does not list ") + path));
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(path + QStringLiteral(" is not installed")));
    if (path == InstalledProgram)
        QVERIFY(QFileInfo(path).isExecutable());
}

void Package_::menuEntryValidates() {
    const QString entry = QStringLiteral("/usr/share/applications/%1.desktop").arg(AppId);
    QVERIFY2(QFileInfo::exists(entry), "the menu entry is not installed");
    const CommandResult r = RunCommand(QStringLiteral("desktop-file-validate"), {entry},
                                       QProcessEnvironment::systemEnvironment());
    QVERIFY2(r.ok() && !r.out.contains("error:"), qPrintable(output(r)));
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The leading newline ties each key to the start of a line, so "TryExec=kestrune" would not
    // pass for Exec. The ends are open: arguments after the program name are accepted.
    QVERIFY(text.contains(QStringLiteral("\nCategories=Game;")));
    QVERIFY(text.contains(QStringLiteral("\nExec=kestrune")));
    QVERIFY(text.contains(QStringLiteral("\nIcon=") + AppId));
}

void Package_::installedProgramStartsAndEndsOnTerminate() {
    QVERIFY2(QFileInfo(InstalledProgram).isExecutable(), "the program is not installed");
    // Declared before the process, so it is destroyed after it: on an early return QProcess kills
    // the program first, then its home is deleted.
    QTemporaryDir home(m_temp->path() + QStringLiteral("/home-XXXXXX"));
    QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/Desktop")));
    QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/runtime")));
    // Owner-only access (0700) is what the XDG specification demands of a runtime directory.
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    // With these unset, the program falls back to directories below the temporary HOME instead of
    // the caller's own.
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.remove(QStringLiteral("XDG_CACHE_HOME"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/runtime"));
    // Chromium refuses to start as root with its sandbox on.
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"),
               QStringLiteral("1")); // this test runs as root only

    QProcess client;
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(home.path());
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(InstalledProgram, {});
    QVERIFY2(client.waitForStarted(10000), qPrintable(client.errorString()));
    // The launcher writes its desktop launcher when it is created: the
    // windows exist once it is there.
    const QString shortcut = home.path() + QStringLiteral("/Desktop/kestrune.desktop");
    // Also stops waiting when the process ends, so a crash after 2 seconds is reported then, not
    // after 60. created is true in that case too, which is why the state is checked again below.
    const bool created =
        WaitFor([&] { return QFileInfo::exists(shortcut) || client.state() != QProcess::Running; }, 60000);
    QVERIFY2(created && client.state() == QProcess::Running,
             qPrintable(QStringLiteral("the installed program did not come up:\n") +
                        QString::fromUtf8(client.readAll()).right(3000)));
    // Here running into the timeout is the success: the program must stay up for the full 2
    // seconds.
    QVERIFY2(!WaitFor([&] { return client.state() != QProcess::Running; }, 2000),
             qPrintable(QStringLiteral("the installed program ended by itself:\n") +
                        QString::fromUtf8(client.readAll())));
    client.terminate();
    QVERIFY2(WaitFor([&] { return client.state() == QProcess::NotRunning; }, 30000),
             "SIGTERM did not end it");
    // A process killed by an unhandled SIGTERM counts as CrashExit, so NormalExit with code 0
    // shows that the program caught the signal and shut down by itself.
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
}

void Package_::aptRemovesIt() {
    QVERIFY2(installed(), "the package is not installed");
    const CommandResult r = RunCommand(QStringLiteral("apt-get"),
                                       {QStringLiteral("-o"), QStringLiteral("DPkg::Lock::Timeout=300"),
                                        QStringLiteral("remove"), QStringLiteral("-y"), Package},
                                       aptEnvironment(), 300000);
    QVERIFY2(r.ok(), qPrintable(output(r)));
    // "remove" is not a purge: configuration files may remain, and installed() still returns
    // false.
    QVERIFY(!installed());
    QVERIFY(!QFileInfo::exists(InstalledProgram));
}

int main(int argc, char** argv) {
    // QProcess and the waits need an event loop, but no window is opened here, so the core
    // application is enough and no display is required.
    QCoreApplication app(argc, argv);
    Package_ test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_package.moc"
