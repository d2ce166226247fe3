// The Debian package: built by CPack from this build tree into the build
// folder, checked by lintian (no error or warning, and none of the info tags
// about hardening or needless sections), unpacked there with dpkg-deb, its
// files, menu entry and AppStream metadata checked, and the unpacked program
// started once (offscreen) and ended by a terminate signal. Nothing of that
// touches the system. Only where asked (CI=true, or KESTRUNE_PACKAGE_INSTALL=1)
// and as root is it also installed with apt-get, started from where it is
// installed and removed again.
#include <QtTest>

#include <QLockFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <unistd.h>

#include "support/XSession.h"

using namespace kestrune::e2e;

namespace {

const QString Package = QStringLiteral("kestrune");
const QString AppId = QStringLiteral(KESTRUNE_APP_ID);
// Debian's place for games' programs.
const QString InstalledProgram = QStringLiteral("/usr/games/kestrune");
// MenuEntry and Metainfo are built from AppId when the program starts. Objects in one source file
// are initialised from top to bottom, so AppId has to stay above them.
const QString MenuEntry = QStringLiteral("/usr/share/applications/%1.desktop").arg(AppId);
const QString Metainfo = QStringLiteral("/usr/share/metainfo/%1.metainfo.xml").arg(AppId);

// Installing system-wide is asked for by CI=true or KESTRUNE_PACKAGE_INSTALL=1.
bool installAsked() {
    return qEnvironmentVariable("CI") == QLatin1String("true") ||
           qEnvironmentVariable("KESTRUNE_PACKAGE_INSTALL") == QLatin1String("1");
}

// Noninteractive keeps debconf from asking questions during an install or a removal. Nobody is
// there to answer, and apt-get would wait until its time ran out.
QProcessEnvironment aptEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
    return env;
}

// Compares the status word itself. After a plain remove, dpkg may still know a package by its
// leftover configuration files and reports config-files for it, which must not count as installed.
bool installed() {
    const CommandResult r =
        RunCommand(QStringLiteral("dpkg-query"),
                   {QStringLiteral("-W"), QStringLiteral("-f=${db:Status-Status}"), Package},
                   QProcessEnvironment::systemEnvironment());
    return r.ok() && r.out.trimmed() == "installed";
}

// Joins both streams for a failure message and keeps the last 4000 characters. Standard error is
// put last, so its end survives the cut.
QString output(const CommandResult& r) {
    return QString::fromUtf8(r.out + r.err).right(4000);
}

// The lines of a checker's report that start with one of the given levels
// ("E: ...", "W: ...").
QStringList linesAt(const QByteArray& report, const QStringList& levels) {
    QStringList found;
    for (const QString& line : QString::fromUtf8(report).split(QLatin1Char('\n'))) {
        for (const QString& level : levels) {
            // The colon and space are part of the match: with level E, "E: kestrune: some-tag" is
            // taken and "Everything fine" is not. The break lists a line once even if levels holds
            // the same entry twice.
            if (line.startsWith(level + QLatin1String(": "))) {
                found << line;
                break;
            }
        }
    }
    return found;
}

// One element of the metainfo that has text: its path from the root,
// "component/element[attribute=value]/...", and the text.
struct Fact {
    // Attributes appear in the path for elements below the root, for example
    // component/name[xml:lang=zh_CN].
    QString path;
    // Whitespace is simplified, so text wrapped over several lines in the file compares equal to
    // the same words on one line.
    QString text;
};

QString describe(const QList<Fact>& facts) {
    QStringList lines;
    for (const Fact& fact : facts)
        lines << fact.path + QStringLiteral(": ") + fact.text.left(60);
    return lines.join(QLatin1Char('\n'));
}

// The metainfo as facts, so a test can ask for one of them without caring
// about the rest of the file.
QList<Fact> metainfoFacts(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        // An unreadable file gives an empty list plus a message. The error string is written only
        // on failure, so callers pass in an empty one and check it before they use the facts.
        return {};
    }
    QXmlStreamReader xml(&file);
    // The open elements from the root down to the current one. For component, provides, binary
    // with the text kestrune inside, the stack holds three steps when the text arrives, which
    // makes the fact component/provides/binary with kestrune.
    QStringList stack;
    QList<Fact> facts;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            QString step = xml.name().toString();
            // The root's own attributes say nothing a test asks about.
            for (const char* key : {"id", "type", "xml:lang"}) {
                if (stack.isEmpty())
                    break;
                // The attributes are looked up in the fixed order id, type, xml:lang, so a path
                // does not depend on how the file orders them. Attributes with other names leave
                // no trace in the path.
                const QString value = xml.attributes().value(QLatin1String(key)).toString();
                if (!value.isEmpty())
                    step += QStringLiteral("[%1=%2]").arg(QLatin1String(key), value);
            }
            stack << step;
            break;
        }
        // Whitespace between elements is dropped. Text interrupted by a child element arrives in
        // pieces, and each piece becomes a fact of its own under the same path.
        case QXmlStreamReader::Characters:
            if (!xml.isWhitespace() && !stack.isEmpty())
                facts.append({stack.join(QLatin1Char('/')), xml.text().toString().simplified()});
            break;
        case QXmlStreamReader::EndElement:
            // The reader reports an end only for an element whose start it has reported, also for
            // an empty element written as one tag, so the stack cannot be empty here. Mismatched
            // tags are a reader error instead, which ends the loop.
            stack.removeLast();
            break;
        default:
            break;
        }
    }
    // Facts read before a syntax error are still returned, so a list with entries in it does not
    // prove that the file was well formed.
    if (xml.hasError())
        *error = xml.errorString();
    return facts;
}

} // namespace

class Package_ : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void cpackBuildsTheDebianPackage();
    void lintianFindsNoErrorOrWarning();
    void lintianFindsNoHardeningGap_data();
    void lintianFindsNoHardeningGap();
    void packageHoldsItsFiles_data();
    void packageHoldsItsFiles();
    void programCarriesNoDebugSymbols();
    void menuEntryValidates();
    void metainfoValidates();
    void metainfoDeclares_data();
    void metainfoDeclares();
    void screenshotsAreTheReadmePictures();
    void unpackedProgramStartsAndEndsOnTerminate();

    void aptInstallsItWithItsDependencies();
    void installedProgramStartsAndEndsOnTerminate();
    void aptRemovesIt();

private:
    // A path of the package as it lies unpacked in the build folder.
    QString unpacked(const QString& path) const { return m_root + path; }
    void startsAndEndsOnTerminate(const QString& program);
    void skipUnlessInstalling();

    std::unique_ptr<QLockFile> m_workLock; // the build folder's package-test/
    std::unique_ptr<QLockFile> m_lock;     // the system's package, while installed
    QString m_work;                        // the build folder's package-test/
    QString m_root;                        // the package unpacked
    QString m_deb;
    QStringList m_contents; // the package's files, as absolute paths
    QByteArray m_lintian;   // lintian's report, info tags included
    bool m_lintianRan = false;
    // Whether cleanupTestCase may remove the package. It stays false when the run ends before the
    // install step, so a package that was already on the machine is left alone.
    bool m_installedByUs = false;
};

void Package_::initTestCase() {
    const QStringList missing = MissingPrograms(
        {QStringLiteral("dpkg-deb"), QStringLiteral("dpkg-shlibdeps"), QStringLiteral("cpack")});
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("the packaging tools are unavailable here (%1)")
                             .arg(missing.join(QLatin1Char(' ')))));
    // Everything this test writes is under the build folder, afresh each run;
    // a second run from the same build (scripts/soak --load) waits its turn.
    m_workLock = std::make_unique<QLockFile>(QStringLiteral(KESTRUNE_BINARY_DIR "/package-test.lock"));
    m_workLock->setStaleLockTime(0);
    QVERIFY2(m_workLock->tryLock(600000), "another run of this test kept build/package-test/ for 10 minutes");
    m_work = QStringLiteral(KESTRUNE_BINARY_DIR "/package-test");
    QVERIFY(QDir(m_work).removeRecursively());
    m_root = m_work + QStringLiteral("/root");
    QVERIFY(QDir().mkpath(m_root));
}

void Package_::cleanupTestCase() {
    // Covers runs in which aptRemovesIt failed. When it succeeded, installed() is false and
    // nothing is left to do.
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
                    build + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), m_work},
                   QProcessEnvironment::systemEnvironment(), 600000);
    QVERIFY2(r.ok(), qPrintable(QStringLiteral("cpack failed:\n") + output(r)));
    const QStringList debs = QDir(m_work).entryList({QStringLiteral("kestrune_*.deb")}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    m_deb = m_work + QLatin1Char('/') + debs.first();

    // Its dependencies are declared: the Qt libraries found by dpkg-shlibdeps
    // and a font with CJK glyphs.
    const CommandResult depends =
        RunCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_deb, QStringLiteral("Depends")},
                   QProcessEnvironment::systemEnvironment());
    QVERIFY(depends.ok());
    const QString list = QString::fromUtf8(depends.out);
    for (const char* needed : {"libqt6webenginewidgets6", "libqt6widgets6", "libc6", "fonts-wqy-microhei"})
        QVERIFY2(list.contains(QLatin1String(needed)),
                 qPrintable(QStringLiteral("Depends lacks %1: %2").arg(needed, list)));

    // What it holds, and the files unpacked into the build folder.
    const CommandResult contents = RunCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), m_deb},
                                              QProcessEnvironment::systemEnvironment());
    QVERIFY2(contents.ok(), qPrintable(output(contents)));
    for (const QString& line : QString::fromUtf8(contents.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // "-rw-r--r-- root/root 416 2027-01-04 18:00 ./usr/share/..."
        const QString path = line.section(QLatin1Char(' '), -1);
        if (!line.startsWith(QLatin1Char('d')) && path.startsWith(QLatin1String("./")))
            m_contents << path.mid(1);
    }
    QVERIFY2(!m_contents.isEmpty(), qPrintable(QString::fromUtf8(contents.out)));
    const CommandResult extract =
        RunCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, m_root},
                   QProcessEnvironment::systemEnvironment(), 120000);
    QVERIFY2(extract.ok(), qPrintable(output(extract)));
}

void Package_::lintianFindsNoErrorOrWarning() {
    QVERIFY2(!m_deb.isEmpty(), "no package was built");
    if (!MissingPrograms({QStringLiteral("lintian")}).isEmpty())
        QSKIP("lintian is not installed");
    const CommandResult r = RunCommand(QStringLiteral("lintian"),
                                       {QStringLiteral("--display-info"), QStringLiteral("--fail-on"),
                                        QStringLiteral("error,warning"), m_deb},
                                       QProcessEnvironment::systemEnvironment(), 600000);
    QVERIFY2(r.finished, "lintian did not finish");
    m_lintian = r.out;
    const QStringList faults = linesAt(r.out, {QStringLiteral("E"), QStringLiteral("W")});
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("lintian:\n") + faults.join(QLatin1Char('\n'))));
    // An exit status without E: or W: lines is lintian itself failing.
    QVERIFY2(r.exitCode == 0, qPrintable(QStringLiteral("lintian failed:\n") + output(r)));
    m_lintianRan = true;
}

void Package_::lintianFindsNoHardeningGap_data() {
    QTest::addColumn<QString>("tag");
    // The program is built as Debian builds its own: relocations read-only
    // and bound at start, fortified C library calls, position independent,
    // and no compiler version strings left in it.
    for (const char* tag : {"hardening-no-bindnow", "hardening-no-relro", "hardening-no-fortify-functions",
                            "hardening-no-pie", "binary-has-unneeded-section"})
        QTest::newRow(tag) << QString::fromLatin1(tag);
}

void Package_::lintianFindsNoHardeningGap() {
    QFETCH(QString, tag);
    if (!m_lintianRan)
        QSKIP("lintian did not check the package");
    QStringList found;
    for (const QString& line :
         linesAt(m_lintian, {QStringLiteral("I"), QStringLiteral("W"), QStringLiteral("E")}))
        if (line.contains(QLatin1Char(' ') + tag + QLatin1Char(' ')) || line.endsWith(QLatin1Char(' ') + tag))
            found << line;
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

void Package_::packageHoldsItsFiles_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("program") << InstalledProgram;
    QTest::newRow("menu entry") << MenuEntry;
    QTest::newRow("metainfo") << Metainfo;
    QTest::newRow("manual page") << QStringLiteral("/usr/share/man/man6/kestrune.6.gz");
    QTest::newRow("copyright") << QStringLiteral("/usr/share/doc/kestrune/copyright");
    QTest::newRow("changelog") << QStringLiteral("/usr/share/doc/kestrune/changelog.gz");
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString name = QStringLiteral("icon %1").arg(size);
        QTest::newRow(qPrintable(name))
            << QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(AppId);
    }
}

void Package_::packageHoldsItsFiles() {
    QFETCH(QString, path);
    QVERIFY2(m_contents.contains(path), qPrintable(QStringLiteral("dpkg-deb -c does not list ") + path));
    QVERIFY2(QFileInfo(unpacked(path)).isFile(), qPrintable(path + QStringLiteral(" was not unpacked")));
    if (path == InstalledProgram)
        QVERIFY(QFileInfo(unpacked(path)).isExecutable());
}

void Package_::programCarriesNoDebugSymbols() {
    const QString program = unpacked(InstalledProgram);
    QVERIFY2(QFileInfo(program).isFile(), "the program was not unpacked");
    if (!MissingPrograms({QStringLiteral("readelf")}).isEmpty())
        QSKIP("readelf is not installed");
    const CommandResult r =
        RunCommand(QStringLiteral("readelf"), {QStringLiteral("-S"), QStringLiteral("-W"), program},
                   QProcessEnvironment::systemEnvironment());
    QVERIFY2(r.ok(), qPrintable(output(r)));
    QVERIFY2(r.out.contains(" .text "), "readelf listed no sections");
    for (const char* section : {" .debug_info ", " .debug_line ", " .symtab ", " .comment "})
        QVERIFY2(!r.out.contains(section),
                 qPrintable(QStringLiteral("the packaged program has %1").arg(section)));
}

void Package_::menuEntryValidates() {
    const QString entryFile = unpacked(MenuEntry);
    QVERIFY2(QFileInfo::exists(entryFile), "the package has no menu entry");
    const CommandResult r = RunCommand(QStringLiteral("desktop-file-validate"), {entryFile},
                                       QProcessEnvironment::systemEnvironment());
    QVERIFY2(r.ok() && !r.out.contains("error:") && !r.out.contains("warning:"), qPrintable(output(r)));
    QFile file(entryFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.contains(QStringLiteral("\nCategories=Game;")));
    // The full path: /usr/games is not on every account's search path.
    QVERIFY2(text.contains(QStringLiteral("\nExec=") + InstalledProgram + QLatin1Char('\n')),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("\nIcon=") + AppId));
    QVERIFY2(text.contains(QStringLiteral("\nName[zh_CN]=")), qPrintable(text));
}

void Package_::metainfoValidates() {
    QVERIFY2(QFileInfo::exists(unpacked(Metainfo)), "the package has no metainfo");
    if (!MissingPrograms({QStringLiteral("appstreamcli")}).isEmpty())
        QSKIP("appstreamcli is not installed");
    // --no-net: the screenshots' host is a placeholder, and tests stay on
    // this machine.
    const CommandResult r = RunCommand(QStringLiteral("appstreamcli"),
                                       {QStringLiteral("validate"), QStringLiteral("--pedantic"),
                                        QStringLiteral("--no-net"), unpacked(Metainfo)},
                                       QProcessEnvironment::systemEnvironment(), 60000);
    const QStringList faults =
        linesAt(r.out + r.err, {QStringLiteral("E"), QStringLiteral("W"), QStringLiteral("I")});
    QVERIFY2(r.ok() && faults.isEmpty(), qPrintable(output(r)));
}

// The paths are written the way metainfoFacts builds them, with attributes in brackets, so a
// change to that format has to be made here as well.
void Package_::metainfoDeclares_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::newRow("developer") << "component/developer_name"
                               << "Kestrune developers";
    QTest::newRow("homepage") << "component/url[type=homepage]"
                              << "https://kestrune.example/";
    QTest::newRow("binary") << "component/provides/binary"
                            << "kestrune";
    QTest::newRow("chat box") << "component/content_rating[type=oars-1.1]/content_attribute[id=social-chat]"
                              << "intense";
    QTest::newRow("payment link")
        << "component/content_rating[type=oars-1.1]/content_attribute[id=money-purchasing]"
        << "intense";
    // Ties the metadata to the menu entry: this is the file name that MenuEntry ends with.
    QTest::newRow("launchable") << "component/launchable[type=desktop-id]"
                                << AppId + QStringLiteral(".desktop");
    // The language is part of the path, so the untranslated name, at component/name, cannot
    // satisfy this row.
    QTest::newRow("Chinese name") << "component/name[xml:lang=zh_CN]"
                                  << "Kestrune 游戏客户端";
}

void Package_::metainfoDeclares() {
    QFETCH(QString, path);
    QFETCH(QString, text);
    QString error;
    const QList<Fact> facts = metainfoFacts(unpacked(Metainfo), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const bool found = std::any_of(facts.begin(), facts.end(),
                                   [&](const Fact& f) { return f.path == path && f.text == text; });
    QVERIFY2(
        found,
        qPrintable(QStringLiteral("no %1 \"%2\"; the metainfo has:\n%3").arg(path, text, describe(facts))));
}

void Package_::screenshotsAreTheReadmePictures() {
    QString error;
    const QList<Fact> facts = metainfoFacts(unpacked(Metainfo), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QFile readme(QStringLiteral(KESTRUNE_SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    static const QRegularExpression shown(QStringLiteral("!\\[[^\\]]*\\]\\((docs/[^)]+\\.png)\\)"));
    QStringList shownInReadme;
    for (const QRegularExpressionMatch& m : shown.globalMatch(text)) {
        shownInReadme << m.captured(1);
        QVERIFY2(QFileInfo(QStringLiteral(KESTRUNE_SOURCE_DIR "/") + m.captured(1)).isFile(),
                 qPrintable(m.captured(1)));
    }
    QVERIFY2(!shownInReadme.isEmpty(), "the README shows no pictures");

    // Each picture of the README, at the homepage, is a screenshot, the
    // first one the default.
    const QString homepage = QStringLiteral("https://kestrune.example/");
    QStringList screenshots;
    for (const Fact& fact : facts) {
        if (fact.path.startsWith(QLatin1String("component/screenshots/")) &&
            fact.path.endsWith(QLatin1String("/image")))
            screenshots << fact.path.section(QLatin1Char('/'), 2, 2) + QLatin1Char(' ') + fact.text;
    }
    QStringList expected;
    for (const QString& picture : shownInReadme)
        expected << QStringLiteral("screenshot%1 %2%3")
                        .arg(expected.isEmpty() ? QStringLiteral("[type=default]") : QString(), homepage,
                             picture);
    QCOMPARE(screenshots, expected);
}

// Starts the program once with a HOME of its own and ends it by a terminate
// signal: it must come up, stay up, end with status 0, and have written a
// desktop launcher that starts it from where it lies.
void Package_::startsAndEndsOnTerminate(const QString& program) {
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program + QStringLiteral(" is not there")));
    QTemporaryDir home(m_work + QStringLiteral("/home-XXXXXX"));
    QVERIFY(home.isValid());
    QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/Desktop")));
    QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/runtime")));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.remove(QStringLiteral("XDG_CACHE_HOME"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/runtime"));
    // The engine's sandbox cannot run as root; a player's account keeps it.
    if (::geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));

    QProcess client;
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(home.path());
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(program, {});
    QVERIFY2(client.waitForStarted(10000), qPrintable(client.errorString()));
    // The launcher writes its desktop launcher when it is created: the
    // windows exist once it is there.
    const QString shortcut = home.path() + QStringLiteral("/Desktop/kestrune.desktop");
    const bool created =
        WaitFor([&] { return QFileInfo::exists(shortcut) || client.state() != QProcess::Running; }, 60000);
    QVERIFY2(created && client.state() == QProcess::Running,
             qPrintable(QStringLiteral("the packaged program did not come up:\n") +
                        QString::fromUtf8(client.readAll()).right(3000)));
    QVERIFY2(!WaitFor([&] { return client.state() != QProcess::Running; }, 2000),
             qPrintable(QStringLiteral("the packaged program ended by itself:\n") +
                        QString::fromUtf8(client.readAll())));
    client.terminate();
    QVERIFY2(WaitFor([&] { return client.state() == QProcess::NotRunning; }, 30000),
             "SIGTERM did not end it");
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
    QFile written(shortcut);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QString entry = QString::fromUtf8(written.readAll());
    QVERIFY2(entry.contains(QStringLiteral("\nExec=\"%1\"\n").arg(program)) ||
                 entry.contains(QStringLiteral("\nExec=%1\n").arg(program)),
             qPrintable(entry));
}

void Package_::unpackedProgramStartsAndEndsOnTerminate() {
    startsAndEndsOnTerminate(unpacked(InstalledProgram));
}

void Package_::skipUnlessInstalling() {
    if (!installAsked())
        QSKIP("installing the package system-wide is asked for by CI=true or KESTRUNE_PACKAGE_INSTALL=1");
    if (::geteuid() != 0)
        QSKIP("installing a Debian package needs root");
    if (!MissingPrograms({QStringLiteral("apt-get"), QStringLiteral("dpkg")}).isEmpty())
        QSKIP("apt is unavailable here");
}

void Package_::aptInstallsItWithItsDependencies() {
    skipUnlessInstalling();
    QVERIFY2(!m_deb.isEmpty(), "no package was built");
    // The system has one place for the package: other build trees that
    // install theirs wait for this one.
    m_lock = std::make_unique<QLockFile>(QDir::tempPath() + QStringLiteral("/kestrune-package-test.lock"));
    m_lock->setStaleLockTime(0);
    QVERIFY2(m_lock->tryLock(600000), "another package check held the lock for 10 minutes");
    const bool before = installed();
    const CommandResult r =
        RunCommand(QStringLiteral("apt-get"),
                   {QStringLiteral("-o"), QStringLiteral("DPkg::Lock::Timeout=300"),
                    QStringLiteral("install"), QStringLiteral("-y"), QStringLiteral("--reinstall"), m_deb},
                   aptEnvironment(), 600000);
    m_installedByUs = !before || r.ok();
    QVERIFY2(r.ok(), qPrintable(QStringLiteral("apt-get install failed:\n") + output(r)));
    QVERIFY(installed());
    // The system's list of the package's files is the package's own.
    const CommandResult files = RunCommand(QStringLiteral("dpkg"), {QStringLiteral("-L"), Package},
                                           QProcessEnvironment::systemEnvironment());
    QVERIFY(files.ok());
    const QStringList listed = QString::fromUtf8(files.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& path : m_contents) {
        QVERIFY2(listed.contains(path), qPrintable(QStringLiteral("dpkg -L kestrune does not list ") + path));
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(path + QStringLiteral(" is not installed")));
    }
}

void Package_::installedProgramStartsAndEndsOnTerminate() {
    skipUnlessInstalling();
    startsAndEndsOnTerminate(InstalledProgram);
}

void Package_::aptRemovesIt() {
    skipUnlessInstalling();
    QVERIFY2(installed(), "the package is not installed");
    const CommandResult r = RunCommand(QStringLiteral("apt-get"),
                                       {QStringLiteral("-o"), QStringLiteral("DPkg::Lock::Timeout=300"),
                                        QStringLiteral("remove"), QStringLiteral("-y"), Package},
                                       aptEnvironment(), 300000);
    QVERIFY2(r.ok(), qPrintable(output(r)));
    QVERIFY(!installed());
    QVERIFY(!QFileInfo::exists(InstalledProgram));
}

// The test shows no windows itself and runs the installed program as a separate process, so a core
// application is enough. The result of qExec is the exit status, which is not zero when a test
// failed.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Package_ test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_package.moc"
