// Bad addresses given to the launcher's before-navigate and navigate-complete
// handlers through the browser control (scripted engine): addresses of 2 MB,
// with NUL characters, with characters the code page lacks, with every
// scheme, empty and blank. Nothing crashes; a refused game address gives
// exactly one error box naming it and leaves both windows as they were; a
// web game address is handed over; an address that is no game start changes
// nothing.
//
// Built three times: in the process's own code page (UTF-8 here), and with
// the ANSI code page fixed to GBK or ISO-8859-1 (BADINPUT_LOCALE), where the
// characters those lack arrive as '?'.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cstdlib>
#include <memory>

#include "channel/ChannelTable.h"
#include "framework/Application.h"
#include "game/GameForm.h"
#include "launcher/EnterForm.h"
#include "platform/AnsiCodePage.h"
#include "support/FormsFixture.h"
#include "support/ScriptedEngine.h"
#include "support/TestApp.h"

using namespace kestrune;
using namespace kestrune::vcl;
using test::ScriptedEngine;

namespace {

constexpr qsizetype TwoMegabytes = 2 * 1024 * 1024;
const QString Marker = QStringLiteral("client://loadgame|");
const QString Game = QStringLiteral("http://127.0.0.1:8080/game/index.html");
const QString Cjk = QString::fromUtf8("\xe6\xb8\xb8\xe6\x88\x8f"); // 游戏
const QString Emoji = QString::fromUtf8("\xf0\x9f\x98\x80");       // U+1F600
const QString Eacute = QString::fromUtf8("\xc3\xa9");              // é
const QChar Nul(u'\0');

// The codeset the ANSI code page was fixed to, "" for the process's own.
QByteArray FixedCodeset() {
#ifdef BADINPUT_LOCALE
    return QByteArray(BADINPUT_LOCALE).split(' ').value(1);
#else
    return {};
#endif
}

// How the error box names a refused address: cut after 200 characters.
QString Named(const QString& address) {
    if (address.size() <= 200)
        return address;
    const qsizetype cut = address.at(199).isHighSurrogate() ? 199 : 200;
    return address.left(cut) + QChar(0x2026);
}

// Both windows as start-up leaves them, the launcher shown.
class Windows {
public:
    test::FormsFixture forms;
    TForm1* launcher = nullptr;
    TForm2* game = nullptr;
    ScriptedEngine* login = nullptr;
    ScriptedEngine* page = nullptr;

    explicit Windows(int channel) {
        launcher = forms.Launcher(channel);
        game = forms.Game();
        login = ScriptedEngine::Of(launcher->WebBrowser1);
        page = ScriptedEngine::Of(game->WebBrowser1);
        launcher->Show();
        login->navigations.clear();
        login->scripts.clear();
        page->navigations.clear();
    }

    QStringList GameNavigations() const {
        QStringList urls;
        for (const auto& n : page->navigations)
            urls << n.url;
        return urls;
    }
};

enum class Outcome { Refused, HandedOver, Ignored };

struct Case {
    const char* name;
    int channel;
    QString url;
    Outcome outcome;
    // The address the error box names or the game window opens, as the
    // UTF-8 code page carries it; and where GBK or ISO-8859-1 carry it
    // otherwise (null: the same).
    QString shown;
    QString shownGbk = QString();
    QString shownLatin1 = QString();
};

QString ShownIn(const Case& c, const QByteArray& codeset) {
    if (codeset == "GBK" && !c.shownGbk.isNull())
        return c.shownGbk;
    if (codeset == "ISO-8859-1" && !c.shownLatin1.isNull())
        return c.shownLatin1;
    return c.shown;
}

QList<Case> Cases() {
    const QString longTail(TwoMegabytes, u'a');
    const QString longQuery = QStringLiteral("http://127.0.0.1:8080/g?q=") + longTail;
    const QString longScript = QStringLiteral("javascript:") + longTail;
    // A pair split by a cut at 200 characters.
    const QString pairAtCut =
        QStringLiteral("javascript:") + QString(188, u'x') + Emoji + QStringLiteral("tail");
    QList<Case> cases{
        // Every scheme behind the other channels' marker.
        {"http", 5, Marker + Game, Outcome::HandedOver, Game},
        {"https", 5, Marker + "https://127.0.0.1/g", Outcome::HandedOver, "https://127.0.0.1/g"},
        {"HTTP in capitals", 5, Marker + "HTTP://127.0.0.1/G", Outcome::HandedOver, "HTTP://127.0.0.1/G"},
        {"file", 5, Marker + "file:///etc/passwd", Outcome::Refused, "file:///etc/passwd"},
        {"javascript", 5, Marker + "javascript:alert(1)", Outcome::Refused, "javascript:alert(1)"},
        {"data", 5, Marker + "data:text/html,<b>x</b>", Outcome::Refused, "data:text/html,<b>x</b>"},
        {"about", 5, Marker + "about:blank", Outcome::Refused, "about:blank"},
        {"blob", 5, Marker + "blob:http://127.0.0.1/0b1c", Outcome::Refused, "blob:http://127.0.0.1/0b1c"},
        {"ftp", 5, Marker + "ftp://127.0.0.1/g", Outcome::Refused, "ftp://127.0.0.1/g"},
        {"smb", 5, Marker + "smb://127.0.0.1/share", Outcome::Refused, "smb://127.0.0.1/share"},
        {"client", 5, Marker + Marker + Game, Outcome::Refused, Marker + Game},
        {"custom", 5, Marker + "custom:thing", Outcome::Refused, "custom:thing"},
        {"no scheme", 5, Marker + "127.0.0.1/g", Outcome::Refused, "127.0.0.1/g"},
        {"web scheme without a host", 5, Marker + "http:///g", Outcome::Refused, "http:///g"},
        {"empty", 5, Marker, Outcome::Refused, ""},
        {"blank", 5, Marker + "   ", Outcome::Refused, "   "},
        {"tab and line breaks", 5, Marker + "\t\r\n", Outcome::Refused, "\t\r\n"},
        {"space before a web address", 5, Marker + " " + Game, Outcome::Refused, " " + Game},
        // NUL characters.
        {"NUL in the path", 5, Marker + "http://127.0.0.1/" + Nul + "x", Outcome::HandedOver,
         "http://127.0.0.1/" + QString(Nul) + "x"},
        {"NUL before the scheme", 5, Marker + Nul + Game, Outcome::Refused, Nul + Game},
        // The address parser ends the host at the NUL; the engine loads what
        // was checked, since it parses the text the same way.
        {"NUL in the host", 5, Marker + "http://127.0.0.1" + Nul + ".example/", Outcome::HandedOver,
         "http://127.0.0.1" + QString(Nul) + ".example/"},
        // The cut counts from the start of the address, not from the marker.
        {"NUL before the marker", 5, QString(3, Nul) + Marker + "file:///x", Outcome::Refused,
         "me|file:///x"},
        // Characters the code page may lack: GBK has no emoji, ISO-8859-1 no
        // CJK; each becomes one '?'.
        {"CJK in a web address", 5, Marker + Game + "?n=" + Cjk, Outcome::HandedOver, Game + "?n=" + Cjk,
         QString(), Game + "?n=??"},
        {"CJK after javascript", 5, Marker + "javascript:" + Cjk, Outcome::Refused, "javascript:" + Cjk,
         QString(), "javascript:??"},
        {"emoji after file", 5, Marker + "file:///" + Emoji, Outcome::Refused, "file:///" + Emoji,
         "file:///?", "file:///?"},
        {"accent after data", 5, Marker + "data:" + Eacute, Outcome::Refused, "data:" + Eacute, QString(),
         QString()},
        {"lone surrogate", 5, Marker + "javascript:" + QChar(0xD800), Outcome::Refused, "javascript:?"},
        // 2 MB.
        {"web address of 2 MB", 5, Marker + longQuery.left(TwoMegabytes), Outcome::HandedOver,
         longQuery.left(TwoMegabytes)},
        // Longer than the engine navigates: refused, not an empty game window.
        {"web address over 2 MB", 5, Marker + longQuery, Outcome::Refused, longQuery},
        {"2 MB javascript", 5, Marker + longScript, Outcome::Refused, longScript},
        {"emoji where the cut falls", 5, Marker + pairAtCut, Outcome::Refused, pairAtCut,
         pairAtCut.left(199) + "?tail", pairAtCut.left(199) + "?tail"},

        // Channel 1: any address with the game's code is handed over whole.
        {"channel 1, http", 1, "http://127.0.0.1/ktrn", Outcome::HandedOver, "http://127.0.0.1/ktrn"},
        {"channel 1, https", 1, "https://127.0.0.1/?c=ktrn", Outcome::HandedOver,
         "https://127.0.0.1/?c=ktrn"},
        {"channel 1, file", 1, "file:///ktrn", Outcome::Refused, "file:///ktrn"},
        {"channel 1, javascript", 1, "javascript:'ktrn'", Outcome::Refused, "javascript:'ktrn'"},
        {"channel 1, data", 1, "data:,ktrn", Outcome::Refused, "data:,ktrn"},
        {"channel 1, about", 1, "about:ktrn", Outcome::Refused, "about:ktrn"},
        {"channel 1, blob", 1, "blob:http://127.0.0.1/ktrn", Outcome::Refused, "blob:http://127.0.0.1/ktrn"},
        {"channel 1, ftp", 1, "ftp://127.0.0.1/ktrn", Outcome::Refused, "ftp://127.0.0.1/ktrn"},
        {"channel 1, smb", 1, "smb://127.0.0.1/ktrn", Outcome::Refused, "smb://127.0.0.1/ktrn"},
        {"channel 1, client", 1, "client://ktrn", Outcome::Refused, "client://ktrn"},
        {"channel 1, custom", 1, "custom:ktrn", Outcome::Refused, "custom:ktrn"},
        {"channel 1, code alone", 1, "ktrn", Outcome::Refused, "ktrn"},
        {"channel 1, blank around the code", 1, "  ktrn\t", Outcome::Refused, "  ktrn\t"},
        {"channel 1, NUL", 1, "http://127.0.0.1/" + QString(Nul) + "ktrn", Outcome::HandedOver,
         "http://127.0.0.1/" + QString(Nul) + "ktrn"},
        {"channel 1, 2 MB file", 1, "file:///ktrn" + longTail, Outcome::Refused, "file:///ktrn" + longTail},
        {"channel 1, CJK", 1, "ftp://127.0.0.1/ktrn" + Cjk, Outcome::Refused, "ftp://127.0.0.1/ktrn" + Cjk,
         QString(), "ftp://127.0.0.1/ktrn??"},

        // No game start: the launcher's handlers leave these to the engine.
        {"empty, no marker", 5, "", Outcome::Ignored, ""},
        {"blank, no marker", 5, "  \t ", Outcome::Ignored, ""},
        {"file, no marker", 5, "file:///etc/passwd", Outcome::Ignored, ""},
        {"javascript, no marker", 5, "javascript:alert(1)", Outcome::Ignored, ""},
        {"2 MB, no marker", 5, "http://127.0.0.1/?" + longTail, Outcome::Ignored, ""},
        {"marker cut by NUL", 5, "client://load" + QString(Nul) + "game|" + Game, Outcome::Ignored, ""},
        {"marker in other characters", 5, QStringLiteral("client://loadgame\uFF5C") + Game, Outcome::Ignored,
         ""},
        {"channel 1, no code", 1, "file:///etc/passwd", Outcome::Ignored, ""},
        {"channel 1, code in capitals", 1, "javascript:KTRN", Outcome::Ignored, ""},
        {"channel 1, code cut by NUL", 1, "kt" + QString(Nul) + "rn", Outcome::Ignored, ""},
        {"channel 1, 2 MB without the code", 1, longScript, Outcome::Ignored, ""},
    };
    return cases;
}

} // namespace

class BadInputTest : public QObject {
    Q_OBJECT
private slots:
    void init() { test::ShownErrors().clear(); }

    void theCodePageIsTheOneAskedFor() {
        const QByteArray codeset = FixedCodeset();
        if (codeset.isEmpty())
            QSKIP("runs in the process's own code page");
        QCOMPARE(AnsiCodePage::system().codeset(), codeset);
        QVERIFY(!AnsiCodePage::system().isUtf8());
    }

    void badAddresses_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("shown");
        const QByteArray codeset = AnsiCodePage::system().isUtf8() ? QByteArray() : FixedCodeset();
        for (const QString& event : {QStringLiteral("before"), QStringLiteral("complete")}) {
            for (const Case& c : Cases()) {
                QTest::addRow("%s, %s", c.name, qPrintable(event))
                    << event << c.channel << c.url << int(c.outcome) << ShownIn(c, codeset);
            }
        }
    }
    void badAddresses() {
        QFETCH(QString, event);
        QFETCH(int, channel);
        QFETCH(QString, url);
        QFETCH(int, outcome);
        QFETCH(QString, shown);
        Windows w(channel);
        bool cancelled = false;
        if (event == QLatin1String("before"))
            cancelled = w.login->RaiseBeforeNavigate(url);
        else
            w.login->RaiseNavigateComplete(url);

        if (outcome == int(Outcome::HandedOver)) {
            QCOMPARE(test::ShownErrors(), QStringList());
            QVERIFY(!cancelled);
            QCOMPARE(w.GameNavigations(), QStringList{shown});
            QVERIFY(!w.launcher->isVisible());
            QVERIFY(w.game->isVisible());
            QVERIFY(w.game->GameStarted);
            return;
        }
        if (outcome == int(Outcome::Refused)) {
            QCOMPARE(test::ShownErrors().size(), 1);
            const QString reason = shown.size() > TwoMegabytes && shown.startsWith(QLatin1String("http://"))
                                       ? QStringLiteral("地址太长，无法打开。")
                                       : QStringLiteral("只能打开 http 和 https 地址。");
            const QString expected = QStringLiteral("游戏地址“%1”已被拒绝：%2").arg(Named(shown), reason);
            // Compared whole, so a cut that went wrong or a message of
            // megabytes shows.
            QCOMPARE(test::ShownErrors().first(), expected);
            QVERIFY(test::ShownErrors().first().size() < 320);
            if (event == QLatin1String("before"))
                QVERIFY2(cancelled, "a refused game start still went ahead");
        } else {
            QCOMPARE(test::ShownErrors(), QStringList());
            QVERIFY(!cancelled);
        }
        // The launcher as it was: shown, its browser asked for nothing, and
        // the game window neither shown nor started.
        QVERIFY(w.launcher->isVisible());
        QCOMPARE(w.login->navigations.size(), 0);
        QCOMPARE(w.login->stops, 0);
        QVERIFY(w.login->scripts.isEmpty());
        QVERIFY(!w.game->isVisible());
        QVERIFY(!w.game->GameStarted);
        QCOMPARE(w.GameNavigations(), QStringList());
    }

    // A refused start does not stick: the next good one from the same
    // launcher still hands over.
    void aRefusedStartLeavesTheNextOneWorking_data() {
        QTest::addColumn<QString>("event");
        QTest::newRow("before") << "before";
        QTest::newRow("complete") << "complete";
    }
    void aRefusedStartLeavesTheNextOneWorking() {
        QFETCH(QString, event);
        Windows w(5);
        const QList<QString> urls{Marker + "file:///etc/passwd", Marker + QString(TwoMegabytes, Nul),
                                  Marker + Game};
        for (const QString& url : urls) {
            if (event == QLatin1String("before"))
                w.login->RaiseBeforeNavigate(url);
            else
                w.login->RaiseNavigateComplete(url);
        }
        // One box per page: before they load, both refusals come from the
        // same page; each completed one is a page of its own.
        QCOMPARE(test::ShownErrors().size(), event == QLatin1String("before") ? 1 : 2);
        QCOMPARE(w.GameNavigations(), QStringList{Game});
        QVERIFY(w.game->isVisible());
        QVERIFY(!w.launcher->isVisible());
    }
};

namespace {

// Fixes the ANSI code page to BADINPUT_LOCALE ("<language> <codeset>"),
// compiled into a temporary folder with localedef. The code page is read
// once, on first use; it is read here, so the whole run uses it. False when
// the locale cannot be made here.
bool FixCodePage(const QString& folder) {
#ifdef BADINPUT_LOCALE
    const QList<QByteArray> parts = QByteArray(BADINPUT_LOCALE).split(' ');
    const QString name = QString::fromLatin1(parts[0] + '.' + parts[1]);
    const int rc =
        QProcess::execute(QStringLiteral("localedef"),
                          {QStringLiteral("-i"), QString::fromLatin1(parts[0]), QStringLiteral("-f"),
                           QString::fromLatin1(parts[1]), folder + '/' + name});
    qputenv("LOCPATH", QFile::encodeName(folder));
    if (rc < 0 || !std::setlocale(LC_ALL, name.toLatin1().constData())) {
        std::printf("SKIP: the locale %s cannot be made here (localedef exit status %d)\n", qPrintable(name),
                    rc);
        return false;
    }
    AnsiCodePage::system();
#else
    Q_UNUSED(folder);
#endif
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir scratch;
    if (!FixCodePage(scratch.path()))
        return 0;
    // The launcher writes its desktop shortcut at every start: into a home of
    // the test's own.
    const QString home = scratch.path() + "/home";
    QDir().mkpath(home);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
    TApplication app(argc, argv);
    qputenv("PATH", "/nonexistent");
    ScriptedEngine::Install();
    test::CaptureErrorBox();
    BadInputTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_badinput.moc"
