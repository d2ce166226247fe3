// The desktop shortcut: its name, the entry's text, and where and how it is
// written, in a home folder of the test's own.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <sys/stat.h>

#include "launcher/Shortcuts.h"
#include "platform/DesktopShortcut.h"

using namespace kestrune;

namespace {

// Reads an Exec= value back as the Desktop Entry rules say a launcher does:
// first the string escapes, then quoting and field codes. Nothing when the
// value breaks a rule.
std::optional<QStringList> ParseExec(const QString& raw) {
    // First pass: the string escapes are undone before quoting is looked at. Raw text with two
    // backslashes before $HOME becomes one backslash and $HOME here, and the second pass then
    // reads that pair as a plain dollar sign.
    QString value;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != u'\\') {
            value += raw[i];
            continue;
        }
        // Steps onto the character after the backslash. A backslash at the very end has nothing to
        // escape, so the value is refused instead of being read past its end.
        if (++i == raw.size())
            return std::nullopt;
        switch (raw[i].unicode()) {
        case 's':
            value += u' ';
            break;
        case 'n':
            value += u'\n';
            break;
        case 't':
            value += u'\t';
            break;
        case 'r':
            value += u'\r';
            break;
        case '\\':
            value += u'\\';
            break;
        default:
            return std::nullopt;
        }
    }
    // Characters that may not stand outside quotes. Space and the double quote are in the list
    // too, but the loop below handles both before it consults this string.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QStringList args;
    QString arg;
    // `inArg` tells an empty argument from no argument: a "" b gives three arguments, the middle
    // one empty, though `arg` is empty there just as it is between two spaces.
    bool inArg = false, quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // The percent sign is tested before the quoting state, so %% means one percent sign both
        // inside and outside quotes. For example, "/tmp/100%%/x" reads back as /tmp/100%/x.
        if (c == u'%') {
            if (i + 1 == value.size() || value[i + 1] != u'%')
                return std::nullopt; // a field code: none is expected
            arg += u'%';
            inArg = true;
            ++i;
            continue;
        }
        if (quoted) {
            // The closing quote ends the quoting but not the argument: "a"b reads as the single
            // argument ab, and a space or the end of the value finishes it.
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\') {
                // Inside quotes a backslash may stand only before a double quote, a backtick, a
                // dollar sign or another backslash. Anything else after it, or nothing at all,
                // makes the value invalid.
                if (++i == value.size() || !QStringLiteral("\"`$\\").contains(value[i]))
                    return std::nullopt;
                arg += value[i];
            } else {
                arg += c;
            }
            continue;
        }
        if (c == u' ') {
            // Added only when an argument was begun, so leading spaces and runs of spaces produce
            // no empty arguments.
            if (inArg)
                args << arg;
            arg.clear();
            inArg = false;
        } else if (c == u'"') {
            // Sets `inArg` at once, before any character is read, so that an empty pair of quotes
            // still counts as an argument.
            quoted = inArg = true;
        } else if (reserved.contains(c)) {
            return std::nullopt;
        } else {
            arg += c;
            inArg = true;
        }
    }
    // A quote left open makes the whole value invalid, even when earlier arguments were complete.
    if (quoted)
        return std::nullopt;
    if (inArg)
        args << arg;
    return args;
}

// The value of `key` in an entry's text.
QString EntryValue(const QByteArray& entry, const QString& key) {
    // The first matching line wins, and its value comes back still escaped, which is the form
    // ParseExec takes. The '=' is part of the match, so a longer key that merely begins with `key`
    // is passed over. A missing key and an empty value both give an empty string.
    const QStringList lines = QString::fromUtf8(entry).split(u'\n');
    for (const QString& line : lines)
        if (line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    return QString();
}

// A file that is missing or cannot be opened reads as empty. written() leans on this while it
// waits for the stub's record to appear.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether an Icon= value names a picture a desktop can show: an absolute path
// of an image file, or a theme name the hicolor theme holds in one of the
// folders a desktop searches.
bool IconResolves(const QString& value, QString* why) {
    // `why` means something only when the result is false: the absolute-path branch fills it
    // before the picture has been tried.
    if (value.isEmpty()) {
        *why = QStringLiteral("no Icon=");
        return false;
    }
    if (QDir::isAbsolutePath(value)) {
        *why = value + QStringLiteral(" is not a picture");
        // Decodes the file instead of just looking for it, so an empty file or one that is not an
        // image does not pass.
        return !QImage(value).isNull();
    }
    // Search order is the user's data folder, then the system ones. The paths given here as
    // defaults are used when the variables are not set.
    QStringList folders{qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + "/.local/share")};
    folders +=
        qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")).split(u':');
    for (const QString& folder : folders) {
        // Goes through whatever size folders exist, so an icon of any one size is enough. A folder
        // without a hicolor theme lists nothing and is simply passed over.
        for (const QString& size :
             QDir(folder + "/icons/hicolor").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (!QImage(folder + "/icons/hicolor/" + size + "/apps/" + value + ".png").isNull())
                return true;
        }
    }
    *why = QStringLiteral("no theme icon %1 under %2").arg(value, folders.join(u':'));
    return false;
}

// Shows whether a file was written again. Writing in place moves the modification time, and
// replacing the file by a renamed one changes the inode. A change of mode alters neither, which is
// what lostModePutBack needs.
struct FileStamp {
    qint64 mtimeNs = 0;
    ino_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};

// A failed stat gives the all-zero stamp, so two stamps of a missing file compare equal. A test
// that relies on equality has to know by other means that the file is there.
FileStamp Stamp(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // The seconds are widened before they are multiplied. A present-day time of about 1.7e9
    // seconds becomes 1.7e18 nanoseconds, which still fits in 64 signed bits (about 9.2e18).
    return {qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, st.st_ino};
}

// The mode must be exactly 0755. The mask 07777 also takes in the set-user-ID, set-group-ID and
// sticky bits, so a stray one of those fails the check, as does a missing execute bit.
bool HasEntryMode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & 07777) == 0755;
}

// A home folder of the test's own; the desktop folder comes from it (and from
// its configuration folder, where the XDG user-dirs file lives).
class TempHome {
public:
    // The initialisers save the old environment before the body overwrites it. These are variables
    // of the whole process, so code called while the object lives sees the temporary home. With
    // `withDesktop` false, the home starts without a Desktop folder.
    explicit TempHome(bool withDesktop = true)
        : m_oldHome(qgetenv("HOME")), m_oldConfig(qgetenv("XDG_CONFIG_HOME")),
          m_hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + "/.config"));
        if (withDesktop)
            QDir(m_dir.path()).mkpath(QStringLiteral("Desktop"));
    }
    // Runs before the members are destroyed, so the environment points back at the old home by the
    // time `m_dir` removes the folder.
    ~TempHome() {
        qputenv("HOME", m_oldHome);
        // An unset variable and an empty one are different states, and qgetenv gives an empty
        // array for both. The flag decides whether to set the variable again or to remove it.
        if (m_hadConfig)
            qputenv("XDG_CONFIG_HOME", m_oldConfig);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    // A copy would restore the environment a second time, possibly in the middle of another test.
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString desktop() const { return m_dir.path() + "/Desktop"; }
    // Points the XDG desktop directory somewhere else ("$HOME/..." form).
    void setUserDirsDesktop(const QString& value) {
        // Call this before the code under test looks up the desktop. It only writes the setting,
        // for example XDG_DESKTOP_DIR="$HOME/Schreibtisch", and does not create the folder named,
        // so a test can leave that folder missing on purpose.
        QDir(m_dir.path()).mkpath(QStringLiteral(".config"));
        QFile f(m_dir.path() + "/.config/user-dirs.dirs");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("XDG_DESKTOP_DIR=\"" + value.toUtf8() + "\"\n");
    }
    QStringList files(const QString& folder) const {
        // Hidden and System widen the listing to dot files and dangling links, so a leftover
        // temporary file shows up when a test compares the list with the one name it expects.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // For a child process. It starts from the current environment, so the PATH set in initTestCase
    // goes along and the child finds the stub gio as well.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path() + "/.config");
        return env;
    }

private:
    // Declared first, so it is built before the other members and removed after them. The folder
    // therefore exists for as long as the environment names it.
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    QByteArray m_oldConfig;
    bool m_hadConfig;
};

} // namespace

class ShortcutTest : public QObject {
    Q_OBJECT

private:
    // Full path of the checking tool, or empty when it is not installed.
    QString m_validator;
    // Holds the stub gio and its record. It is a member because PATH names this folder for the
    // whole run.
    QTemporaryDir m_tools;
    QString m_gioRecord;

    // Does nothing when the tool is not installed. A failing check in a helper marks the test as
    // failed but returns only from the helper, so the calling test goes on to its next line.
    void validate(const QString& entryPath) {
        if (m_validator.isEmpty())
            return;
        QProcess p;
        p.start(m_validator, {entryPath});
        QVERIFY(p.waitForFinished(30000));
        // The exit code means something only after a normal exit, so a crash is tested for first.
        // The tool's own output becomes the failure message.
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                 qPrintable(QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())));
    }

    // Starts the program without arguments and waits up to 30 seconds. A program that could not be
    // started at all also fails at the wait, and errorString then gives the reason.
    void runProbe(const QString& program, const TempHome& home) {
        QProcess p;
        p.setProcessEnvironment(home.environment());
        p.start(program, {});
        QVERIFY2(p.waitForFinished(30000), qPrintable(p.errorString()));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }

private slots:
    void initTestCase() {
        // Looked up before PATH is replaced further down, so a tool installed in some other folder
        // is still found. The full path is kept and works after the change.
        m_validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (m_validator.isEmpty())
            qWarning(
                "desktop-file-validate is not installed: entries are checked by the test's own parser only");
        // Every "gio" the code under test finds is this stub: it records its
        // arguments, one per line, and touches no real metadata.
        QVERIFY(m_tools.isValid());
        m_gioRecord = m_tools.path() + "/gio-calls";
        QFile gio(m_tools.path() + "/gio");
        QVERIFY(gio.open(QIODevice::WriteOnly));
        // The script appends, so the arguments of several calls pile up in one file, and a test
        // that compares the record has to delete it first. "$@" keeps an argument with spaces on
        // one line, and the single quotes keep the record's path one word for the shell.
        gio.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                  QFile::encodeName(m_gioRecord) + "'\n");
        // Closing flushes the text and gives up the write handle before anything tries to run the
        // script.
        gio.close();
        QVERIFY(gio.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // The stub's folder comes first, so it hides an installed gio. The system folders stay
        // reachable behind it.
        qputenv("PATH", QFile::encodeName(m_tools.path()) + ":/usr/bin:/bin");
    }

    void name_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("extension dropped") << "/opt/Games/client.exe"
                                           << "client";
        QTest::newRow("no extension kept whole") << "/usr/bin/kestrune"
                                                 << "kestrune";
        QTest::newRow("four characters kept") << "/opt/game"
                                              << "game";
        QTest::newRow("hidden file is no extension") << "/opt/.hidden"
                                                     << ".hidden";
        QTest::newRow("only the last extension") << "/opt/a.b.c"
                                                 << "a.b";
        QTest::newRow("trailing dot") << "/opt/name."
                                      << "name";
        QTest::newRow("dot in a folder only") << "/opt/v1.2/prog"
                                              << "prog";
        QTest::newRow("no folder") << "client.exe"
                                   << "client";
        QTest::newRow("spaces and quotes") << "/x/My \"Game\" 2.exe"
                                           << "My \"Game\" 2";
        QTest::newRow("nothing after the slash") << "/opt/"
                                                 << "";
        QTest::newRow("200 characters with extension")
            << "/x/" + QString(196, 'a') + ".exe" << QString(196, 'a');
        QTest::newRow("over 200 characters capped") << "/x/" + QString(250, 'b') << QString(200, 'b');
        QTest::newRow("cap cuts the extension away")
            << "/x/" + QString(198, 'c') + ".exe" << QString(198, 'c');
        QTest::newRow("cap before a dot further on")
            << "/x/" + QString(210, 'd') + ".exe" << QString(200, 'd');
        // The extension is dropped from the whole name before the cap.
        QTest::newRow("long name with an early dot and an extension")
            << "/x/client." + QString(300, 'e') + ".exe"
            << "client." + QString(193, 'e');
        QTest::newRow("long name with an early dot, no extension after the cap")
            << "/x/v1.2-" + QString(300, 'f') << "v1";
        QTest::newRow("long name, extension beyond the cap")
            << "/x/" + QString(260, 'g') + ".bin" << QString(200, 'g');
        QTest::newRow("long hidden name is no extension")
            << "/x/." + QString(260, 'h') << "." + QString(199, 'h');
        const QString wide = QString::fromUcs4(U"\U0001F3AE");
        // A file name has 255 bytes: the name leaves 15 of them for
        // ".desktop" and a temporary file's ".XXXXXX", and is cut between
        // characters. An emoji is 4 bytes, a CJK character 3.
        QTest::newRow("characters, not code units") << "/x/" + wide.repeated(201) << wide.repeated(60);
        QTest::newRow("wide characters, extension dropped first")
            << "/x/" + wide + "." + wide.repeated(250) + ".exe" << wide + "." + wide.repeated(58);
        const QString cjk = QStringLiteral("游");
        QTest::newRow("120 CJK characters, exactly the bytes that fit")
            << "/opt/" + cjk.repeated(120) + ".exe" << cjk.repeated(80);
        QTest::newRow("CJK after a letter, the next character would not fit")
            << "/opt/a" + cjk.repeated(120) << "a" + cjk.repeated(79);
        QTest::newRow("CJK name") << "/opt/游戏/客户端.exe"
                                  << "客户端";
    }
    void name() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(ShortcutName(path), name);
    }

    // The expected values carry two layers: quoting for the command line, then the string escapes
    // of the file, which double each backslash the quoting added. The C++ literals double them
    // once more.
    void exec_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "/opt/kestrune/kestrune"
                               << "\"/opt/kestrune/kestrune\"";
        QTest::newRow("spaces") << "/opt/My Games/client.exe"
                                << "\"/opt/My Games/client.exe\"";
        // Quoting turns the inner quote into backslash and quote, then the string layer doubles
        // the backslash. The file thus holds two backslashes before the quote.
        QTest::newRow("double quote") << "/tmp/a\"b"
                                      << "\"/tmp/a\\\\\"b\"";
        QTest::newRow("single quote") << "/tmp/it's"
                                      << "\"/tmp/it's\"";
        QTest::newRow("dollar") << "/tmp/$HOME/x"
                                << "\"/tmp/\\\\$HOME/x\"";
        QTest::newRow("backticks") << "/tmp/`id`"
                                   << "\"/tmp/\\\\`id\\\\`\"";
        // One backslash becomes two by quoting and four by the string escapes.
        QTest::newRow("backslash") << "/tmp/back\\slash"
                                   << "\"/tmp/back\\\\\\\\slash\"";
        QTest::newRow("percent") << "/tmp/100%/x"
                                 << "\"/tmp/100%%/x\"";
        QTest::newRow("field code look-alike") << "/tmp/%f %U"
                                               << "\"/tmp/%%f %%U\"";
        // None of these needs a backslash of its own; the surrounding quotes are enough.
        QTest::newRow("shell words") << "/tmp/a;b|c&d>e<f*g?h#i(j)~k"
                                     << "\"/tmp/a;b|c&d>e<f*g?h#i(j)~k\"";
        // A line break is handled by the string layer alone, as a backslash and n. Left raw, it
        // would end the line and cut the value in two.
        QTest::newRow("newline") << "/tmp/new\nline"
                                 << "\"/tmp/new\\nline\"";
        QTest::newRow("tab") << "/tmp/a\tb"
                             << "\"/tmp/a\\tb\"";
        // The value begins with the quote, not with the space, so the space needs no \s here,
        // unlike in values_data.
        QTest::newRow("leading space") << " /x"
                                       << "\" /x\"";
        QTest::newRow("everything at once") << "/t/\"`$\\%"
                                            << "\"/t/\\\\\"\\\\`\\\\$\\\\\\\\%%\"";
        QTest::newRow("non-ASCII") << "/opt/游戏/客户端"
                                   << "\"/opt/游戏/客户端\"";
    }
    // Checks the value in two ways: against the exact text, and by reading it back with ParseExec,
    // which must give one argument equal to the program's path.
    void exec() {
        QFETCH(QString, program);
        QFETCH(QString, value);
        const std::optional<QString> exec = platform::DesktopExecValue(program);
        QVERIFY(exec);
        QCOMPARE(*exec, value);
        const std::optional<QStringList> args = ParseExec(*exec);
        QVERIFY(args);
        QCOMPARE(*args, QStringList{program});
    }

    void uncarriable_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("empty") << "";
        // A \x escape in C++ takes every hex digit that follows it, so the next character here is
        // a z, which is not one.
        QTest::newRow("control character") << QStringLiteral("/tmp/a\x01z");
        QTest::newRow("escape") << QStringLiteral("/tmp/\x1b[0m");
        QTest::newRow("delete") << QStringLiteral("/tmp/a\x7fz");
    }
    // The refusal must hold at all three levels: the Exec value, the whole entry and the shortcut
    // on disk. The last check makes sure that the refused call left no file behind.
    void uncarriable() {
        QFETCH(QString, program);
        QVERIFY(!platform::DesktopExecValue(program));
        QVERIFY(!platform::DesktopEntryContents(program, QStringLiteral("Kestrune"), QStringLiteral("k")));
        TempHome home;
        QVERIFY(!CreateDesktopShortcut(program, QStringLiteral("Kestrune"), QStringLiteral("k")));
        QCOMPARE(home.files(home.desktop()), QStringList());
    }

    // Plain values such as Name get the string escapes only, without the quoting that Exec needs.
    void values_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << "Kestrune"
                               << "Kestrune";
        QTest::newRow("backslash") << "a\\b"
                                   << "a\\\\b";
        // Only the leading space is written as \s, since a reader may drop blanks after the '='.
        // The space between x and y stays as it is.
        QTest::newRow("leading space") << " x y"
                                       << "\\sx y";
        QTest::newRow("line breaks") << "a\nb\rc\td"
                                     << "a\\nb\\rc\\td";
        QTest::newRow("Name is not an Exec") << "100% $x \"q\""
                                             << "100% $x \"q\"";
    }
    void values() {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        // A refused value shows up as <nothing> in the failure message, so it cannot be mistaken
        // for an empty result.
        QCOMPARE(platform::EscapeDesktopValue(text).value_or(QStringLiteral("<nothing>")), escaped);
    }

    void contents_data() {
        QTest::addColumn<QString>("icon");
        // Holds the line together with its line break, so the empty array in the last row means
        // that the whole Icon line is absent, not that it has no value.
        QTest::addColumn<QByteArray>("iconLine");
        QTest::newRow("theme icon") << "net.kestrune.Kestrune" << QByteArray("Icon=net.kestrune.Kestrune\n");
        QTest::newRow("icon file")
            << "/home/p q/.local/share/kestrune/icons/net.kestrune.Kestrune.png"
            << QByteArray("Icon=/home/p q/.local/share/kestrune/icons/net.kestrune.Kestrune.png\n");
        QTest::newRow("escaped") << "/home/a\\b/i.png" << QByteArray("Icon=/home/a\\\\b/i.png\n");
        QTest::newRow("no icon") << "" << QByteArray();
    }
    void contents() {
        QFETCH(QString, icon);
        QFETCH(QByteArray, iconLine);
        const std::optional<QByteArray> entry =
            platform::DesktopEntryContents(QStringLiteral("/opt/kestrune/kestrune"),
                                           QStringLiteral("Kestrune"), QStringLiteral("kestrune"), icon);
        QVERIFY(entry);
        // Compares every byte, so the order of the keys is fixed too. Name and comment differ only
        // in their first letter, which is enough to catch the two arguments being swapped.
        QCOMPARE(*entry, QByteArray("[Desktop Entry]\n"
                                    "Type=Application\n"
                                    "Version=1.0\n"
                                    "Name=kestrune\n"
                                    "Comment=Kestrune\n"
                                    "Exec=\"/opt/kestrune/kestrune\"\n") +
                             iconLine + "Terminal=false\n");
        // An icon value a desktop file cannot carry gives no entry at all.
        QVERIFY(!platform::DesktopEntryContents(QStringLiteral("/opt/k"), QStringLiteral("K"),
                                                QStringLiteral("k"), QStringLiteral("/a\x01b.png")));
    }

    // A program run from an installed prefix names the theme icon installed
    // with it; where the desktop does not search that prefix, the installed
    // file itself; a program that is not installed so, nothing.
    void installedIcon_data() {
        QTest::addColumn<QString>("program"); // under the temporary prefix
        QTest::addColumn<bool>("iconInstalled");
        QTest::addColumn<QString>("dataDirs"); // PREFIX: the prefix's share folder
        QTest::addColumn<QString>("dataHome");
        QTest::addColumn<QString>("expected"); // FILE: the installed icon file
        // The icon is found through the second folder of the list, so the bare theme name is
        // enough.
        QTest::newRow("searched prefix") << "bin/kestrune" << true << "/usr/share:PREFIX"
                                         << ""
                                         << "net.kestrune.Kestrune";
        QTest::newRow("user prefix") << "bin/kestrune" << true << "/usr/share"
                                     << "PREFIX"
                                     << "net.kestrune.Kestrune";
        QTest::newRow("prefix not searched") << "bin/kestrune" << true << "/usr/share"
                                             << ""
                                             << "FILE";
        // The prefix is searched but holds no picture, so the result is empty rather than a name
        // that would show nothing.
        QTest::newRow("no icon installed") << "bin/kestrune" << false << "PREFIX"
                                           << ""
                                           << "";
        QTest::newRow("not in a bin folder") << "build/kestrune" << true << "PREFIX"
                                             << ""
                                             << "";
        QTest::newRow("program missing") << "bin/gone" << true << "PREFIX"
                                         << ""
                                         << "";
    }
    void installedIcon() {
        QFETCH(QString, program);
        QFETCH(bool, iconInstalled);
        QFETCH(QString, dataDirs);
        QFETCH(QString, dataHome);
        QFETCH(QString, expected);
        QTemporaryDir prefix;
        // The canonical path is used because the temporary folder may be reached through a link,
        // and the FILE row compares the full path as text.
        const QString share = QFileInfo(prefix.path()).canonicalFilePath() + "/share";
        const QString icon = share + "/icons/hicolor/48x48/apps/net.kestrune.Kestrune.png";
        for (const char* dir : {"/bin", "/build", "/share/icons/hicolor/48x48/apps"})
            QVERIFY(QDir().mkpath(prefix.path() + QLatin1String(dir)));
        // Opening for writing creates both files, empty. bin/gone is not among them, which is what
        // the last row needs.
        for (const char* exe : {"/bin/kestrune", "/build/kestrune"}) {
            QFile f(prefix.path() + QLatin1String(exe));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // A real picture is needed, because IconResolves decodes the file.
        if (iconInstalled) {
            QImage image(48, 48, QImage::Format_ARGB32);
            image.fill(Qt::red);
            QVERIFY(image.save(icon));
        }
        const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS"), oldHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_DIRS", dataDirs.replace(QLatin1String("PREFIX"), share).toUtf8());
        qputenv("XDG_DATA_HOME", dataHome.replace(QLatin1String("PREFIX"), share).toUtf8());
        const QString got =
            platform::InstalledIcon(prefix.path() + u'/' + program, QStringLiteral("net.kestrune.Kestrune"));
        QString why;
        // Must run before the variables are put back, since IconResolves reads the same two to
        // know where to search.
        const bool resolves = IconResolves(got, &why);
        // Put back before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the changed folders to later tests.
        qputenv("XDG_DATA_DIRS", oldDirs);
        qputenv("XDG_DATA_HOME", oldHome);
        QCOMPARE(got, expected == QLatin1String("FILE") ? icon : expected);
        // Ties the answer to what a desktop could show: a non-empty result has to lead to a
        // readable picture, and an empty one has to fail.
        QCOMPARE(resolves, !expected.isEmpty());
    }

    // The name rule and the writer together, as the start-up calls them.
    void written_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("file");
        QTest::newRow("client.exe") << "/opt/Games/client.exe"
                                    << "client.desktop";
        QTest::newRow("kestrune") << "/usr/bin/kestrune"
                                  << "kestrune.desktop";
        QTest::newRow("four characters") << "/opt/game"
                                         << "game.desktop";
        QTest::newRow("over 200 characters") << "/opt/" + QString(230, 'k') << QString(200, 'k') + ".desktop";
        // 360 bytes of name: more than a file name can hold.
        QTest::newRow("120 CJK characters") << "/opt/" + QStringLiteral("游").repeated(120) + ".exe"
                                            << QStringLiteral("游").repeated(80) + ".desktop";
    }
    void written() {
        QFETCH(QString, target);
        QFETCH(QString, file);
        TempHome home;
        QFile::remove(m_gioRecord);
        const QString name = ShortcutName(target);
        QVERIFY(CreateDesktopShortcut(target, QStringLiteral("Kestrune"), name));
        QCOMPARE(home.files(home.desktop()), QStringList{file});
        // As the file system holds it: valid UTF-8 of at most 255 bytes.
        const QByteArray bytes = QFile::encodeName(file);
        QVERIFY(bytes.size() <= 255);
        QVERIFY(QUtf8StringView(bytes).isValidUtf8());
        const QString path = home.desktop() + u'/' + file;
        const QByteArray entry = ReadAll(path);
        QCOMPARE(EntryValue(entry, "Name"), name);
        QCOMPARE(EntryValue(entry, "Comment"), QStringLiteral("Kestrune"));
        QCOMPARE(EntryValue(entry, "Type"), QStringLiteral("Application"));
        QCOMPARE(ParseExec(EntryValue(entry, "Exec")).value_or(QStringList()), QStringList{target});
        // A program that was never installed shows its own icon, kept in the
        // user's data folder.
        const QString icon = EntryValue(entry, "Icon");
        QString why;
        QVERIFY2(IconResolves(icon, &why), qPrintable(why));
        QVERIFY2(icon.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u'/'),
                 qPrintable(icon));
        QVERIFY(HasEntryMode(path));
        validate(path);
        // The desktop is asked to trust exactly this file.
        const QByteArray expected = "set\n" + QFile::encodeName(path) + "\nmetadata::trusted\ntrue\n";
        QTRY_COMPARE(ReadAll(m_gioRecord), expected);
    }

    void nothingWithoutDesktop_data() {
        QTest::addColumn<QString>("userDirs");
        // The null string means that no user-dirs file is written at all.
        QTest::newRow("no desktop folder") << QString();
        QTest::newRow("desktop set to a missing folder") << "$HOME/Schreibtisch";
        // The user-dirs convention uses the home folder itself to say that there is no desktop, so
        // the entry must not land there.
        QTest::newRow("desktop set to the home folder") << "$HOME/";
    }
    void nothingWithoutDesktop() {
        QFETCH(QString, userDirs);
        TempHome home(false);
        if (!userDirs.isEmpty())
            home.setUserDirsDesktop(userDirs);
        // Taken after the setting is written, so the .config folder is already in the list and
        // does not look like something the call created.
        const QStringList before = home.files(home.path());
        QCOMPARE(platform::DesktopFolder(), QString());
        QVERIFY(!CreateDesktopShortcut(QStringLiteral("/opt/client.exe"), QStringLiteral("Kestrune"),
                                       QStringLiteral("client")));
        QCOMPARE(home.files(home.path()), before); // no entry, and no folder created
        QVERIFY(!QFileInfo::exists(home.desktop()));
        QVERIFY(!QFileInfo::exists(home.path() + "/Schreibtisch"));
    }

    // The home has no folder named Desktop, so the call can succeed only by following the setting.
    void userDirsDesktop() {
        TempHome home(false);
        home.setUserDirsDesktop(QStringLiteral("$HOME/Schreibtisch"));
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Schreibtisch")));
        QVERIFY(CreateDesktopShortcut(QStringLiteral("/opt/client.exe"), QStringLiteral("Kestrune"),
                                      QStringLiteral("client")));
        QCOMPARE(home.files(home.path() + "/Schreibtisch"), QStringList{QStringLiteral("client.desktop")});
    }

    // A name that would make a hidden ".desktop" file is not written.
    void emptyNameSkipped() {
        TempHome home;
        QVERIFY(!CreateDesktopShortcut(QStringLiteral("/opt/x"), QStringLiteral("Kestrune"), QString()));
        QCOMPARE(home.files(home.desktop()), QStringList());
    }

    // Never shortened: a name the file system cannot take is not written at
    // all, and nothing is left behind.
    void overlongPathSkipped_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("ASCII over the file-name limit") << QString(260, 'x');
        // Within the cap of 200 characters, yet each one takes three bytes in UTF-8, and file
        // systems commonly allow 255 bytes for a name.
        QTest::newRow("200 CJK characters are 600 bytes") << QString(200, QChar(0x6E38));
    }
    // The names go straight to the writer without passing through ShortcutName, so its cap cannot
    // hide the failure.
    void overlongPathSkipped() {
        QFETCH(QString, name);
        TempHome home;
        QVERIFY(!CreateDesktopShortcut(QStringLiteral("/opt/x"), QStringLiteral("Kestrune"), name));
        QCOMPARE(home.files(home.desktop()), QStringList());
    }

    void notThroughLinksOrFolders_data() {
        QTest::addColumn<bool>("folder");
        QTest::newRow("symbolic link") << false;
        QTest::newRow("folder") << true;
    }
    // The place of the entry is already taken, by a link to a file or by a folder. The call must
    // fail and leave both the link's target and the thing itself as they were.
    void notThroughLinksOrFolders() {
        QFETCH(bool, folder);
        TempHome home;
        const QString entry = home.desktop() + "/client.desktop";
        const QString elsewhere = home.path() + "/elsewhere";
        QFile f(elsewhere);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
        f.close();
        if (folder)
            QVERIFY(QDir().mkdir(entry));
        else
            QVERIFY(QFile::link(elsewhere, entry));
        QVERIFY(!CreateDesktopShortcut(QStringLiteral("/opt/client.exe"), QStringLiteral("Kestrune"),
                                       QStringLiteral("client")));
        // Writing through the link would have replaced this text.
        QCOMPARE(ReadAll(elsewhere), QByteArray("keep me"));
        QCOMPARE(QFileInfo(entry).isDir(), folder);
        QCOMPARE(QFileInfo(entry).isSymLink(), !folder);
        QCOMPARE(home.files(home.desktop()), QStringList{QStringLiteral("client.desktop")});
    }

    void secondStartKeepsTheFile() {
        TempHome home;
        const QString path = home.desktop() + "/client.desktop";
        QVERIFY(CreateDesktopShortcut(QStringLiteral("/opt/client.exe"), QStringLiteral("Kestrune"),
                                      QStringLiteral("client")));
        const QByteArray first = ReadAll(path);
        const FileStamp stamp = Stamp(path);
        // Rules out the all-zero stamp of a failed stat, which would make the comparison below
        // succeed without a file.
        QVERIFY(stamp.inode != 0);
        QVERIFY(CreateDesktopShortcut(QStringLiteral("/opt/client.exe"), QStringLiteral("Kestrune"),
                                      QStringLiteral("client")));
        QCOMPARE(ReadAll(path), first);
        // Equal content alone would also be seen after a rewrite with the same text. The stamp
        // shows that the file was not touched.
        QVERIFY(Stamp(path) == stamp);
        QCOMPARE(home.files(home.desktop()), QStringList{QStringLiteral("client.desktop")});
    }

    void changedEntryRewritten() {
        TempHome home;
        const QString path = home.desktop() + "/client.desktop";
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("[Desktop Entry]\nType=Application\nName=client\nExec=/somewhere/else\n");
        old.close();
        // The old file starts as 0600, so the mode check below passes only if the call sets the
        // mode too.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(CreateDesktopShortcut(QStringLiteral("/opt/new place/client.exe"), QStringLiteral("Kestrune"),
                                      QStringLiteral("client")));
        QCOMPARE(ParseExec(EntryValue(ReadAll(path), "Exec")).value_or(QStringList()),
                 QStringList{QStringLiteral("/opt/new place/client.exe")});
        QVERIFY(HasEntryMode(path));
        QCOMPARE(home.files(home.desktop()), QStringList{QStringLiteral("client.desktop")}); // no temp left
    }

    void lostModePutBack() {
        TempHome home;
        const QString path = home.desktop() + "/client.desktop";
        QVERIFY(CreateDesktopShortcut(QStringLiteral("/opt/client.exe"), QStringLiteral("Kestrune"),
                                      QStringLiteral("client")));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // Taken after the mode was changed. The second call has to bring back 0755 while time and
        // inode stay the same, so it repairs the mode without writing the file again.
        const FileStamp stamp = Stamp(path);
        QVERIFY(CreateDesktopShortcut(QStringLiteral("/opt/client.exe"), QStringLiteral("Kestrune"),
                                      QStringLiteral("client")));
        QVERIFY(HasEntryMode(path));
        QVERIFY(Stamp(path) == stamp);
    }

    // The program itself, started from files of these names and folders: the
    // entry it leaves names it, starts exactly it, and stays as it is at the
    // next start.
    void programStarts_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("entry");
        QTest::newRow("client.exe") << "bin"
                                    << "client.exe"
                                    << "client.desktop";
        QTest::newRow("kestrune") << "bin"
                                  << "kestrune"
                                  << "kestrune.desktop";
        QTest::newRow("game") << "bin"
                              << "game"
                              << "game.desktop";
        QTest::newRow("over 200 characters") << "bin" << QString(210, 'n') << QString(200, 'n') + ".desktop";
        // The slashes make this a chain of nested folders, and most of them carry a character that
        // is special in quoting, in the string escapes or as a field code.
        QTest::newRow("hostile folder names") << "My Games/qu\"ote/$HOME/`id`/back\\slash/100% done/%f"
                                              << "client.exe"
                                              << "client.desktop";
        // The line break must reach the entry as an escape, since a raw one would split the Exec
        // line and the path could not be read back.
        QTest::newRow("line break in a folder") << "new\nline"
                                                << "kestrune"
                                                << "kestrune.desktop";
    }
    void programStarts() {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QFETCH(QString, entry);
        TempHome home;
        // Kept apart from the home, so the copied program cannot appear in the listings of the
        // home's folders.
        QTemporaryDir programs;
        QVERIFY(QDir(programs.path()).mkpath(folder));
        const QString program = programs.path() + u'/' + folder + u'/' + file;
        // The probe is copied, not linked, so the running file really has this name and folder
        // even after its path is resolved.
        QVERIFY(QFile::copy(QStringLiteral(SHORTCUT_PROBE), program));
        QVERIFY(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner));
        runProbe(program, home);
        QCOMPARE(home.files(home.desktop()), QStringList{entry});
        const QString path = home.desktop() + u'/' + entry;
        const QByteArray first = ReadAll(path);
        QCOMPARE(EntryValue(first, "Comment"), QStringLiteral("Kestrune"));
        // The expected path is canonical, because the temporary folder may itself lie behind a
        // link.
        QCOMPARE(ParseExec(EntryValue(first, "Exec")).value_or(QStringList()),
                 QStringList{QFileInfo(program).canonicalFilePath()});
        QVERIFY(HasEntryMode(path));
        validate(path);
        const FileStamp stamp = Stamp(path);
        // The same program in the same home: the second start finds its own entry and must leave
        // content, time and inode alone.
        runProbe(program, home);
        QCOMPARE(ReadAll(path), first);
        QVERIFY(Stamp(path) == stamp);
    }
};

// Runs the tests without a display. QImage can still load and save pictures, since it needs no GUI
// application object.
QTEST_GUILESS_MAIN(ShortcutTest)
#include "tst_shortcut.moc"
