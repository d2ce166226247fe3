// The desktop entry the launcher writes, started the way a desktop starts it:
// GLib's launcher (gio launch) reads Exec= with its own shell-free parser
// and runs it. Whatever the program's path holds ($(...), backticks, ;, quotes,
// spaces, %, backslashes), exactly the program runs, with no arguments, and
// nothing a shell would have run happens.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "launcher/Shortcuts.h"

using namespace kestrune;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class DesktopEntryTest : public QObject {
    Q_OBJECT

    QString m_gio;
    QString m_validator;

private slots:
    void initTestCase() {
        m_gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
        if (m_gio.isEmpty())
            QSKIP("gio (package libglib2.0-bin) is not installed: there is no desktop launcher to start "
                  "entries");
        m_validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    }

    void onlyTheProgramRuns_data() {
        QTest::addColumn<QString>("folder");
        // GLib looks for the program before it turns "%%" back into "%", so
        // it refuses an entry whose path holds a %: then nothing runs at all.
        QTest::addColumn<bool>("starts");
        QTest::newRow("command substitution") << "$(touch pwned-dollar)" << true;
        QTest::newRow("backticks") << "`touch pwned-backtick`" << true;
        QTest::newRow("command separators") << "a;touch pwned-semicolon;b && touch pwned-and | cat" << true;
        QTest::newRow("quotes") << "it's \"quoted\" 'twice'" << true;
        QTest::newRow("spaces and tabs") << "My Games/\tTab" << true;
        QTest::newRow("backslashes") << "back\\slash\\\\ \\$HOME \\`x\\`" << true;
        QTest::newRow("variables and globs") << "$HOME ${PATH} * ? [a] ~" << true;
        QTest::newRow("field codes") << "100% done %f %u %U %%" << false;
        QTest::newRow("everything at once")
            << "$(touch pwned-all) `touch pwned-all2`; touch pwned-all3 \"'%f\\" << false;
    }
    void onlyTheProgramRuns() {
        QFETCH(QString, folder);
        QFETCH(bool, starts);
        QTemporaryDir scratch;
        const QString home = scratch.path() + "/home";
        const QString cwd = scratch.path() + "/cwd";
        QVERIFY(QDir().mkpath(home + "/Desktop"));
        QVERIFY(QDir().mkpath(cwd));
        const QString programFolder = scratch.path() + "/programs/" + folder;
        QVERIFY(QDir().mkpath(programFolder));
        const QString program = programFolder + "/client.exe";
        QVERIFY(QFile::copy(QStringLiteral(EXEC_STUB), program));
        QVERIFY(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
        const bool written =
            CreateDesktopShortcut(program, QStringLiteral("Kestrune"), ShortcutName(program));
        qputenv("HOME", oldHome);
        qunsetenv("XDG_CONFIG_HOME");
        QVERIFY(written);
        const QString entry = home + "/Desktop/client.desktop";
        QVERIFY(QFile::exists(entry));
        // The program was never installed: the entry's icon is a picture kept
        // in the user's data folder, whatever the program's path holds.
        QString icon;
        for (const QByteArray& line : ReadAll(entry).split('\n'))
            if (line.startsWith("Icon="))
                icon = QString::fromUtf8(line.mid(5));
        QVERIFY2(icon.startsWith(home + "/.local/share/"), qPrintable(icon));
        QVERIFY2(!QImage(icon).isNull(), qPrintable(icon));

        if (!m_validator.isEmpty()) {
            QProcess v;
            v.start(m_validator, {entry});
            QVERIFY(v.waitForFinished(30000));
            QVERIFY2(v.exitCode() == 0,
                     qPrintable(QString::fromUtf8(v.readAllStandardOutput() + ReadAll(entry))));
        }

        const QString record = scratch.path() + "/record";
        QProcess launch;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("EXEC_STUB_RECORD"), record);
        env.insert(QStringLiteral("HOME"), home);
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        launch.setProcessEnvironment(env);
        launch.setWorkingDirectory(cwd);
        launch.start(m_gio, {QStringLiteral("launch"), entry});
        QVERIFY(launch.waitForFinished(30000));
        const QString errors = QString::fromUtf8(launch.readAllStandardError());
        if (starts) {
            QVERIFY2(launch.exitCode() == 0, qPrintable(errors));
            // gio returns once the program is started; it records at once.
            QTRY_VERIFY_WITH_TIMEOUT(ReadAll(record).count('\n') >= 2, 30000);
            QCOMPARE(QString::fromUtf8(ReadAll(record)), QStringLiteral("argc=1\n") + program + u'\n');
        } else {
            QVERIFY2(launch.exitCode() != 0, "GLib started an entry it used to refuse: check what ran");
            QVERIFY2(errors.contains(QStringLiteral("Unable to load application information")),
                     qPrintable(errors));
            QVERIFY(!QFile::exists(record));
        }
        // Nothing a shell would have made, anywhere the launch could reach.
        for (const QString& where : {cwd, home, scratch.path(), programFolder})
            QCOMPARE(QDir(where).entryList({QStringLiteral("pwned*")}, QDir::AllEntries | QDir::Hidden),
                     QStringList());
    }
};

QTEST_GUILESS_MAIN(DesktopEntryTest)
#include "tst_desktop_entry.moc"
