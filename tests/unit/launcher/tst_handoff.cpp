// The hand-off from the launcher to the game window with the scripted engine:
// which navigations hand off, in what order the launcher steps aside, what
// address the game window gets, the blank page's loading text, and the game
// addresses that are refused.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "channel/ChannelTable.h"
#include "framework/Application.h"
#include "game/GameForm.h"
#include "launcher/EnterForm.h"
#include "support/FormsFixture.h"
#include "support/ScriptedEngine.h"
#include "support/TestApp.h"

using namespace kestrune;
using namespace kestrune::vcl;
using test::ScriptedEngine;

namespace {

// The origin of an address: scheme, host and port.
QString OriginOf(const QString& address) {
    const QUrl url(address);
    return url.scheme() + QStringLiteral("://") + url.authority();
}

// The login page's origin, and one on the same site (ports do not count).
QString LoginOrigin(int channel) {
    return OriginOf(LoginPage(channel).value_or(QString()));
}
QString SameSiteOrigin(int channel) {
    QUrl url(LoginPage(channel).value_or(QString()));
    // The scheme and host stay those of the login page. The rows that use this origin still expect
    // a hand-off, so a check that also compared ports would fail them.
    url.setPort(8443);
    return OriginOf(url.toString());
}

// Compared as a whole list with the scripts the launcher's browser ran, so the wording, the order
// of the three statements and their running just once all count.
const QStringList BlankPageStatements{
    QStringLiteral(
        "document.write('<p align=\"center\"><font color=\"#cccccc\">loading\u2026\u2026</font></p>')"),
    QStringLiteral("document.body.style.backgroundColor='#0e0905';"),
    QStringLiteral("document.body.scroll='no';")};

// Both windows as start-up leaves them, for any channel, with a log of the
// moments the launcher hides and the game window shows and of the game
// window's navigations, each with what the launcher's browser had been asked
// by then.
class HandOffFixture : public QObject {
public:
    // Hands out both windows; the raw pointers below are borrowed and not deleted here. It is
    // declared before the log, so it is destroyed after it, which matters to the destructor.
    test::FormsFixture forms;
    TForm1* launcher = nullptr;
    TForm2* game = nullptr;
    ScriptedEngine* login = nullptr;
    ScriptedEngine* page = nullptr;
    QStringList log;

    // Builds the windows, shows the launcher, forgets what that start-up caused and only then
    // begins to listen. The stop counter is not reset; the tests rely on it standing at 0 here,
    // since they compare it as "stops=0" or "stops=1".
    explicit HandOffFixture(int channel) {
        launcher = forms.Launcher(channel);
        game = forms.Game();
        login = ScriptedEngine::Of(launcher->WebBrowser1);
        page = ScriptedEngine::Of(game->WebBrowser1);
        launcher->Show();
        // Cleared after Show(), so that navigations and scripts from building and showing the
        // windows do not count as part of a hand-off.
        login->navigations.clear();
        login->scripts.clear();
        page->navigations.clear();
        // This object filters both windows' events through eventFilter(), which puts hiding and
        // showing into one list and so makes their order comparable.
        launcher->installEventFilter(this);
        game->installEventFilter(this);
    }
    ~HandOffFixture() override {
        // Members are destroyed in reverse order, the log before the forms. Were the filter still
        // installed, a window hiding while the forms go away would append to a list that no longer
        // exists.
        launcher->removeEventFilter(this);
        game->removeEventFilter(this);
    }

    // What the launcher's browser was asked so far: its navigations and stops.
    QString LauncherState() const {
        // Addresses come first, then the stop count: after one stop and a move to the blank page
        // this reads "about:blank stops=1", and after a stop alone "stops=1".
        QStringList s;
        for (const auto& n : login->navigations)
            s << n.url;
        s << QStringLiteral("stops=%1").arg(login->stops);
        return s.join(' ');
    }
    QStringList GameNavigations() const {
        QStringList urls;
        for (const auto& n : page->navigations)
            urls << n.url;
        return urls;
    }

protected:
    // The browser's state is read at the moment the event is delivered, before the window handles
    // it. A log entry therefore also proves what had been done earlier: "launcher hidden:
    // about:blank stops=1" means that the stop and the blank page came before the hiding.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == launcher && e->type() == QEvent::Hide)
            log << QStringLiteral("launcher hidden: ") + LauncherState();
        if (watched == game && e->type() == QEvent::Show)
            log << QStringLiteral("game shown: ") + LauncherState();
        // False passes the event on, so the windows still hide and show as usual while being
        // watched.
        return false;
    }
};

} // namespace

// Each test builds a fresh fixture, raises browser events on the launcher's scripted engine and
// then looks at three things: the error boxes, the visibility and start flag of the windows, and
// what the game window's engine was asked to open.
class HandOffTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and every data row. The list of error boxes is shared by the
    // whole run, so without this a box from one row would be counted in the next.
    void init() { test::ShownErrors().clear(); }

    // An empty game address together with an empty log marks a row where nothing may be handed
    // over; the test derives the expected visibility and start flag from that one column.
    void navigationsHandTheGameOver_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("event"); // "before", "complete" or "both"
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QStringList>("origins"); // who asked, as the engine saw it
        QTest::addColumn<QString>("game");        // the game window's address
        QTest::addColumn<QStringList>("log");     // the launcher stepping aside
        const QString gameUrl = QStringLiteral("http://127.0.0.1:8080/game/index.html?s=1");
        // On channel 1 the order depends on the event: before a navigation the game window shows
        // first, after a completed one the launcher hides first. The launcher's browser is stopped
        // but not sent anywhere, so no address stands before the count.
        const QStringList ch1Before{QStringLiteral("game shown: stops=1"),
                                    QStringLiteral("launcher hidden: stops=1")};
        const QStringList ch1After{QStringLiteral("launcher hidden: stops=1"),
                                   QStringLiteral("game shown: stops=1")};
        // The other channels hide the launcher first for both events, and their browser has by
        // then been stopped and sent to the blank page.
        const QStringList others{QStringLiteral("launcher hidden: about:blank stops=1"),
                                 QStringLiteral("game shown: about:blank stops=1")};

        for (const QString& event : {QStringLiteral("before"), QStringLiteral("complete")}) {
            const QByteArray e = event.toLatin1();
            const QStringList ch1 = event == QLatin1String("before") ? ch1Before : ch1After;
            const QString inQuery = QStringLiteral("http://127.0.0.1:8080/start?code=ktrn&user=7");
            // Channel 1 accepts its code anywhere in the address, here and in the path and host
            // rows below, and passes the address on uncut.
            QTest::newRow("channel 1, code in the query, " + e)
                << 1 << event << inQuery << QString() << QStringList() << inQuery << ch1;
            const QString inPath = QStringLiteral("http://127.0.0.1:8080/ktrn/start");
            QTest::newRow("channel 1, code in the path, " + e)
                << 1 << event << inPath << QString() << QStringList() << inPath << ch1;
            const QString inHost = QStringLiteral("http://ktrn.game.example/start");
            QTest::newRow("channel 1, code in the host, " + e)
                << 1 << event << inHost << QString() << QStringList() << inHost << ch1;
            // Origins run from the frame that asked outwards to the top page. Here the asking
            // frame differs from the login page in its port alone, which still counts as the same
            // site.
            QTest::newRow("channel 1, from a frame of the login page's site, " + e)
                << 1 << event << inQuery << QStringLiteral("frame1")
                << QStringList{SameSiteOrigin(1), LoginOrigin(1)} << inQuery << ch1;
            // A list of one origin is the top page asking for itself. The start is accepted
            // although that host is not the login page's; the site check bites once a frame is
            // involved.
            QTest::newRow("channel 1, from the top page as it reports itself, " + e)
                << 1 << event << inQuery << QString()
                << QStringList{QStringLiteral("http://elsewhere.example")} << inQuery << ch1;
            // The code is matched with regard to case, so KTRN is an ordinary address and nothing
            // happens.
            QTest::newRow("channel 1, other case, " + e)
                << 1 << event << QStringLiteral("http://127.0.0.1:8080/KTRN") << QString() << QStringList()
                << QString() << QStringList();
            // The marker means nothing on channel 1, and the game address behind it does not
            // contain that channel's code.
            QTest::newRow("channel 1, other channels' marker, " + e)
                << 1 << event << (QStringLiteral("client://loadgame|") + gameUrl) << QString()
                << QStringList() << QString() << QStringList();

            // The marker is 18 characters long, and the launcher drops the first 18 characters of
            // the address, which leaves exactly the game address.
            QTest::newRow("channel 5, marker at the start, " + e)
                << 5 << event << (QStringLiteral("client://loadgame|") + gameUrl) << QString()
                << QStringList() << gameUrl << others;
            // 18 characters before the game address; the marker comes later.
            const QString later =
                QStringLiteral("https://a.example/") + gameUrl + QStringLiteral("&go=client://loadgame|1");
            QTest::newRow("channel 5, marker inside a query, " + e)
                << 5 << event << later << QString() << QStringList() << later.mid(18) << others;
            QTest::newRow("channel 5, from a frame of the login page's site, " + e)
                << 5 << event << (QStringLiteral("client://loadgame|") + gameUrl) << QStringLiteral("frame1")
                << QStringList{LoginOrigin(5), LoginOrigin(5)} << gameUrl << others;
            // With nested frames the list has one origin per level, and every level has to belong
            // to the login page's site.
            QTest::newRow("channel 5, from a frame in a frame, both of the site, " + e)
                << 5 << event << (QStringLiteral("client://loadgame|") + gameUrl)
                << QStringLiteral("frame1.0")
                << QStringList{SameSiteOrigin(5), LoginOrigin(5), LoginOrigin(5)} << gameUrl << others;
            QTest::newRow("channel 5, characters beyond ASCII, " + e)
                << 5 << event << QStringLiteral("client://loadgame|http://127.0.0.1:8080/\u6E38\u620F")
                << QString() << QStringList() << QStringLiteral("http://127.0.0.1:8080/\u6E38\u620F")
                << others;
            // Without the marker even a proper game address is an ordinary navigation on this
            // channel.
            QTest::newRow("channel 5, no marker, " + e)
                << 5 << event << gameUrl << QString() << QStringList() << QString() << QStringList();
            QTest::newRow("channel 5, code of channel 1, " + e)
                << 5 << event << inQuery << QString() << QStringList() << QString() << QStringList();
            QTest::newRow("channel 0, marker at the start, " + e)
                << 0 << event << (QStringLiteral("client://loadgame|") + gameUrl) << QString()
                << QStringList() << gameUrl << others;
            QTest::newRow("channel 16, marker at the start, " + e)
                << 16 << event << (QStringLiteral("client://loadgame|") + gameUrl) << QString()
                << QStringList() << gameUrl << others;
        }
    }
    // Checks the whole effect of one event: no error box, the exact order of the windows changing,
    // and a single game navigation, or none of these changes when the row expects no hand-off.
    void navigationsHandTheGameOver() {
        QFETCH(int, channel);
        QFETCH(QString, event);
        QFETCH(QString, url);
        QFETCH(QString, frame);
        QFETCH(QStringList, origins);
        QFETCH(QString, game);
        QFETCH(QStringList, log);
        HandOffFixture f(channel);
        // Set before the event is raised, since the handler decides during the event whether the
        // asking frames belong to the site.
        f.login->frameOrigins = origins;
        // The engine returns the event's cancel flag. A hand-off does not cancel the launcher's
        // navigation, in contrast to the refused and dropped starts further down.
        if (event == QLatin1String("before"))
            QVERIFY2(!f.login->RaiseBeforeNavigate(url, frame), "the navigation was vetoed");
        else
            f.login->RaiseNavigateComplete(url, frame);
        QCOMPARE(test::ShownErrors(), QStringList());
        QCOMPARE(f.log, log);
        QCOMPARE(f.GameNavigations(), game.isEmpty() ? QStringList() : QStringList{game});
        QCOMPARE(f.launcher->isVisible(), game.isEmpty());
        QCOMPARE(f.game->isVisible(), !game.isEmpty());
        QCOMPARE(f.game->GameStarted, !game.isEmpty());
        if (!game.isEmpty())
            QCOMPARE(f.game->Channel, channel);
        // The launcher's own page is left alone: no loading text.
        QVERIFY(f.login->scripts.isEmpty());
    }

    void theBeforeNavigateArgumentsReachTheGameWindow() {
        HandOffFixture f(5);
        const QString gameUrl = QStringLiteral("http://127.0.0.1:8080/game?x=1");
        QVariant url = QStringLiteral("client://loadgame|") + gameUrl, flags = 2,
                 target = QStringLiteral("_top"), post = QByteArrayLiteral("user=p"),
                 headers = QStringLiteral("Content-Type: a/b\r\n");
        bool cancel = false;
        // The handler is called directly, not through the engine, so that the test holds the
        // variants itself and can see that the handler rewrites the address in place. The body and
        // headers must reach the game window unchanged.
        f.launcher->WebBrowser1BeforeNavigate2(f.launcher->WebBrowser1, nullptr, url, flags, target, post,
                                               headers, cancel);
        // The event's address now holds the cut game address as a string.
        QCOMPARE(url.metaType().id(), QMetaType::QString);
        QCOMPARE(url.toString(), gameUrl);
        QVERIFY(!cancel);
        QCOMPARE(f.page->navigations.size(), 1);
        QCOMPARE(f.page->navigations[0].url, gameUrl);
        QCOMPARE(f.page->navigations[0].postData, QByteArrayLiteral("user=p"));
        QCOMPARE(f.page->navigations[0].headers, QStringLiteral("Content-Type: a/b\r\n"));
    }

    // What the engine reports of a form's body arrives in the event as
    // PostData (bytes) and Headers, and the game window's navigation sends
    // it; a navigation without one carries neither.
    void theEnginesFormBodyReachesTheGameWindow_data() {
        QTest::addColumn<QByteArray>("post");
        QTest::addColumn<QString>("headers");
        // The escaped %26 has to arrive as written; decoding it to & on the way would change the
        // form's fields.
        QTest::newRow("a form's body")
            << QByteArray("user=p+1&pass=%26") << "Content-Type: application/x-www-form-urlencoded\r\n";
        // These bytes and line breaks must survive as raw bytes, without passing through a text
        // conversion.
        QTest::newRow("bytes beyond ASCII") << QByteArray("--b\r\n\xe7\x8e\xa9\r\n--b--\r\n")
                                            << "Content-Type: multipart/form-data; boundary=b\r\n";
        QTest::newRow("a link") << QByteArray() << QString();
    }
    void theEnginesFormBodyReachesTheGameWindow() {
        QFETCH(QByteArray, post);
        QFETCH(QString, headers);
        HandOffFixture f(5);
        const QString gameUrl = QStringLiteral("http://127.0.0.1:8080/game?x=1");
        QVariant seenPost, seenHeaders;
        // Puts a recorder in front of the form's own handler. It notes body and headers as they
        // arrive and then forwards all arguments; without the forwarding no hand-off would take
        // place and the checks on the game window would fail.
        f.launcher->WebBrowser1->OnBeforeNavigate2 =
            [&](QObject* sender, vcl::DispatchPtr frame, QVariant& URL, QVariant& Flags, QVariant& Target,
                QVariant& PostData, QVariant& Headers, bool& Cancel) {
                seenPost = PostData;
                seenHeaders = Headers;
                f.launcher->WebBrowser1BeforeNavigate2(sender, frame, URL, Flags, Target, PostData, Headers,
                                                       Cancel);
            };
        f.login->RaiseBeforeNavigate(QStringLiteral("client://loadgame|") + gameUrl, QString(),
                                     {post, headers});
        // A navigation without a body carries an unset variant, not an empty byte array. The type
        // is checked separately because toByteArray() gives an empty array in both cases.
        QCOMPARE(seenPost.metaType().id(), post.isEmpty() ? QMetaType::UnknownType : QMetaType::QByteArray);
        QCOMPARE(seenPost.toByteArray(), post);
        QCOMPARE(seenHeaders.toString(), headers);
        QCOMPARE(f.page->navigations.size(), 1);
        QCOMPARE(f.page->navigations[0].url, gameUrl);
        QCOMPARE(f.page->navigations[0].postData, post);
        QCOMPARE(f.page->navigations[0].headers, headers);
    }

    void bothEventsHandOffTwice_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("game");
        QTest::newRow("channel 1") << 1 << "http://127.0.0.1:8080/ktrn"
                                   << "http://127.0.0.1:8080/ktrn";
        QTest::newRow("channel 5") << 5 << "client://loadgame|http://127.0.0.1:8080/g"
                                   << "http://127.0.0.1:8080/g";
    }
    // Nothing remembers that a hand-off already happened: a start reported by both events opens
    // the game address twice, the second time with the launcher already hidden. A guard against
    // repeats would change this expected list.
    void bothEventsHandOffTwice() {
        QFETCH(int, channel);
        QFETCH(QString, url);
        QFETCH(QString, game);
        HandOffFixture f(channel);
        f.login->RaiseBeforeNavigate(url);
        f.login->RaiseNavigateComplete(url);
        QCOMPARE(f.GameNavigations(), (QStringList{game, game}));
        QVERIFY(!f.launcher->isVisible());
        QVERIFY(f.game->isVisible());
        QCOMPARE(test::ShownErrors(), QStringList());
    }

    void theBlankPageShowsTheLoadingText_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("written");
        QTest::newRow("channel 5, the page") << 5 << "about:blank" << QString() << true;
        QTest::newRow("channel 5, a frame") << 5 << "about:blank"
                                            << "frame1" << true;
        // Channel 1 writes the text too, although its hand-off never sends the browser to the
        // blank page.
        QTest::newRow("channel 1, a frame") << 1 << "about:blank"
                                            << "frame1" << true;
        // The address must equal about:blank exactly; a capital letter or an added fragment is
        // enough for nothing to be written.
        QTest::newRow("another case") << 5 << "about:Blank" << QString() << false;
        QTest::newRow("with a fragment") << 5 << "about:blank#top" << QString() << false;
    }
    void theBlankPageShowsTheLoadingText() {
        QFETCH(int, channel);
        QFETCH(QString, url);
        QFETCH(QString, frame);
        QFETCH(bool, written);
        HandOffFixture f(channel);
        f.login->document = ScriptedEngine::StandardsPage();
        f.login->RaiseNavigateComplete(url, frame);
        // Run in the top-level page whatever frame completed.
        QCOMPARE(f.login->scripts, written ? BlankPageStatements : QStringList());
        // The blank page is no game start: the launcher stays and the game window is asked for
        // nothing.
        QVERIFY(f.launcher->isVisible());
        QVERIFY(f.page->navigations.isEmpty());
    }

    // The launcher's own blank page raises its own events once it has handed
    // off: they match no game start and only write the loading text.
    void theLaunchersOwnBlankPageAfterAHandOff() {
        HandOffFixture f(5);
        f.login->RaiseBeforeNavigate(QStringLiteral("client://loadgame|http://127.0.0.1:8080/g"));
        f.login->document = ScriptedEngine::StandardsPage();
        f.login->RaiseBeforeNavigate(QStringLiteral("about:blank"));
        f.login->RaiseNavigateComplete(QStringLiteral("about:blank"));
        // Both events were raised but the statements appear once, so the before event writes
        // nothing and the completion does. The single game navigation shows that neither counted
        // as a second start.
        QCOMPARE(f.login->scripts, BlankPageStatements);
        QCOMPARE(f.GameNavigations(), QStringList{QStringLiteral("http://127.0.0.1:8080/g")});
    }

    // A game start that another party's page asked for (an advertisement's
    // frame in the login page) is dropped without a box: the launcher stays
    // on its page and the game window opens nothing.
    void gameStartsOfOtherSitesAreDropped_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QStringList>("origins");
        const QString ads = QStringLiteral("http://ads.elsewhere.example");
        for (const QString& event : {QStringLiteral("before"), QStringLiteral("complete")}) {
            const QByteArray e = event.toLatin1();
            // Both ways of recognising a start are covered: the code of channel 1 and the marker
            // used by channel 5.
            for (int channel : {1, 5}) {
                const QByteArray c = "channel " + QByteArray::number(channel) + ", ";
                QTest::newRow(c + "a frame of another site, " + e)
                    << channel << event << "frame1" << QStringList{ads, LoginOrigin(channel)};
                QUrl secure(LoginOrigin(channel));
                // Host and port stay the same and only the scheme changes. Together with the rows
                // that hand off from another port, this pins down the rule: the scheme counts, the
                // port does not.
                secure.setScheme(QStringLiteral("https"));
                QTest::newRow(c + "a frame of the login host over another scheme, " + e)
                    << channel << event << "frame1" << QStringList{secure.toString(), LoginOrigin(channel)};
                // The asking frame and the top page both belong to the site, but the frame between
                // them does not. Checking only the two ends would let this one through.
                QTest::newRow(c + "a frame of the site inside another site's frame, " + e)
                    << channel << event << "frame1.0"
                    << QStringList{LoginOrigin(channel), ads, LoginOrigin(channel)};
                // Browsers give a sandboxed document an opaque origin, written as "null", which
                // matches no site.
                QTest::newRow(c + "a sandboxed frame, " + e)
                    << channel << event << "frame1" << QStringList{"null", LoginOrigin(channel)};
                // With a frame named and no origins known, the start is dropped. For the top page
                // an empty list is accepted, as the hand-off rows show.
                QTest::newRow(c + "a frame nobody was seen asking in, " + e)
                    << channel << event << "frame1" << QStringList();
                // A click in the advertisement's frame on a link for the top.
                QTest::newRow(c + "another site's frame sending the top, " + e)
                    << channel << event << "" << QStringList{ads, LoginOrigin(channel)};
            }
            // Without a login page there is no site to compare with, so a frame's start is dropped
            // even though its origins agree with each other.
            QTest::newRow("a channel without a login page, a frame, " + e)
                << 17 << event << "frame1" << QStringList{LoginOrigin(5), LoginOrigin(5)};
        }
    }
    void gameStartsOfOtherSitesAreDropped() {
        QFETCH(int, channel);
        QFETCH(QString, event);
        QFETCH(QString, frame);
        QFETCH(QStringList, origins);
        HandOffFixture f(channel);
        f.login->frameOrigins = origins;
        // Either address would be handed over if the site itself asked, so the origins alone
        // decide the outcome here.
        const QString url = channel == 1 ? QStringLiteral("http://127.0.0.1:8080/start?code=ktrn")
                                         : QStringLiteral("client://loadgame|http://127.0.0.1:8080/phish");
        // Dropping a start in the before event means cancelling it; in the complete event there is
        // nothing left to cancel, and the checks below show that the windows stay untouched.
        if (event == QLatin1String("before"))
            QVERIFY2(f.login->RaiseBeforeNavigate(url, frame), "the navigation went ahead");
        else
            f.login->RaiseNavigateComplete(url, frame);
        QCOMPARE(test::ShownErrors(), QStringList());
        QVERIFY(f.log.isEmpty());
        QVERIFY(f.launcher->isVisible());
        // Neither a navigation nor a stop: the launcher's page goes on as if nothing had been
        // asked.
        QCOMPARE(f.LauncherState(), QStringLiteral("stops=0"));
        QVERIFY(!f.game->isVisible());
        QVERIFY(!f.game->GameStarted);
        QVERIFY(f.page->navigations.isEmpty());
    }

    // A page that asks for a refused game start again and again gets one box
    // per page: the later ones are cancelled quietly, and the next page of the
    // launcher may say it once more.
    void aRefusedGameStartShowsOneBoxPerPage_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("frame");
        QTest::newRow("the page, before") << "before"
                                          << "";
        QTest::newRow("a frame of the site, before") << "before"
                                                     << "frame1";
        // A completion in the top is a page of its own.
        QTest::newRow("a frame of the site, complete") << "complete"
                                                       << "frame1";
    }
    void aRefusedGameStartShowsOneBoxPerPage() {
        QFETCH(QString, event);
        QFETCH(QString, frame);
        HandOffFixture f(5);
        // Both levels must belong to the site. Otherwise the start would be dropped silently for
        // its origin, and no box would ever appear to be counted.
        if (!frame.isEmpty())
            f.login->frameOrigins = QStringList{LoginOrigin(5), LoginOrigin(5)};
        const QString refused = QStringLiteral("client://loadgame|file:///etc/passwd");
        // A failed check in here returns from the lambda only; the failure is recorded, and the
        // rest of the test still runs.
        const auto ask = [&] {
            if (event == QLatin1String("before"))
                QVERIFY2(f.login->RaiseBeforeNavigate(refused, frame), "a refused game start went ahead");
            else
                f.login->RaiseNavigateComplete(refused, frame);
        };
        // A navigation completing in a frame is no new page.
        f.login->RaiseNavigateComplete(QStringLiteral("http://127.0.0.1:8080/login"));
        // Five refused starts, each followed by another frame finishing its load. If that
        // completion counted as a new page, there would be five boxes instead of one.
        for (int i = 0; i < 5; ++i) {
            ask();
            f.login->RaiseNavigateComplete(QStringLiteral("http://127.0.0.1:8080/ad"),
                                           QStringLiteral("frame2"));
        }
        QCOMPARE(test::ShownErrors().size(), 1);
        // The page is loaded again.
        f.login->RaiseNavigateComplete(QStringLiteral("http://127.0.0.1:8080/login"));
        // The list is not cleared in between, so the 2 expected below is the first page's box plus
        // one for these two requests.
        ask();
        ask();
        QCOMPARE(test::ShownErrors().size(), 2);
        QVERIFY(f.launcher->isVisible());
        QVERIFY(!f.game->GameStarted);
        QVERIFY(f.page->navigations.isEmpty());
    }

    // An address longer than the engine navigates is refused with the same
    // box, before anything changes, rather than leaving an empty game window.
    void aGameAddressTooLongForTheEngineIsRefused_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("refused");
        QTest::newRow("before, 3 MB") << "before" << 3 * 1024 * 1024 << true;
        QTest::newRow("complete, 3 MB") << "complete" << 3 * 1024 * 1024 << true;
        // The boundary: 2097152 characters are still accepted, 2097153 are not.
        QTest::newRow("before, just over 2 MB") << "before" << 2 * 1024 * 1024 + 1 << true;
        QTest::newRow("before, just 2 MB") << "before" << 2 * 1024 * 1024 << false;
    }
    void aGameAddressTooLongForTheEngineIsRefused() {
        QFETCH(QString, event);
        QFETCH(int, length);
        QFETCH(bool, refused);
        HandOffFixture f(5);
        QString game = QStringLiteral("http://127.0.0.1:8080/g?x=");
        // Pads to the exact total: the fixed part has 26 characters, so for 2097152 another
        // 2097126 are added. With the 18 of the marker the whole address is then over the limit
        // and is still accepted, so the limit applies to the address after the cut.
        game += QString(length - game.size(), QLatin1Char('a'));
        const QString url = QStringLiteral("client://loadgame|") + game;
        // The cancel flag must follow the refusal: a start that is too long is cancelled, one that
        // just fits goes ahead.
        if (event == QLatin1String("before"))
            QCOMPARE(f.login->RaiseBeforeNavigate(url), refused);
        else
            f.login->RaiseNavigateComplete(url);
        QCOMPARE(f.game->GameStarted, !refused);
        QCOMPARE(f.launcher->isVisible(), refused);
        if (!refused) {
            QCOMPARE(f.GameNavigations(), QStringList{game});
            return;
        }
        QCOMPARE(test::ShownErrors().size(), 1);
        // Looks for the part of the message that says the address is too long, which tells this
        // refusal from the one for addresses that are not web addresses.
        QVERIFY2(test::ShownErrors().first().contains(QStringLiteral("\u5730\u5740\u592A\u957F")),
                 qPrintable(test::ShownErrors().first().left(300)));
        // The box must shorten the address it names; quoting millions of characters would make it
        // unusable.
        QVERIFY(test::ShownErrors().first().size() < 320);
        QVERIFY(f.page->navigations.isEmpty());
        QVERIFY(!f.game->isVisible());
    }

    // A game address that is not a web address is refused before the launcher
    // changes anything, with an error box naming it.
    void aNonWebGameAddressIsRefused_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("refused");
        for (const QString& event : {QStringLiteral("before"), QStringLiteral("complete")}) {
            const QByteArray e = event.toLatin1();
            QTest::newRow("file, " + e) << 5 << event << "client://loadgame|file:///etc/passwd"
                                        << "file:///etc/passwd";
            QTest::newRow("javascript, " + e) << 5 << event << "client://loadgame|javascript:alert(1)"
                                              << "javascript:alert(1)";
            // Cutting 18 characters from the marker alone leaves an empty address, which is
            // refused with a box and not ignored.
            QTest::newRow("empty cut, " + e) << 5 << event << "client://loadgame|"
                                             << "";
            // One character shorter than the full marker, yet still taken for a start. Cutting 18
            // from these 17 characters leaves nothing, so the box names an empty address.
            QTest::newRow("marker alone, " + e) << 5 << event << "lient://loadgame|"
                                                << "";
            QTest::newRow("cut inside a query, " + e)
                << 5 << event << "http://127.0.0.1/?go=client://loadgame|x"
                << "go=client://loadgame|x";
            // Channel 1 cuts nothing, so the box names the address in full.
            QTest::newRow("channel 1, data, " + e) << 1 << event << "data:text/html,ktrn"
                                                   << "data:text/html,ktrn";
            QTest::newRow("channel 1, ftp, " + e) << 1 << event << "ftp://127.0.0.1/ktrn"
                                                  << "ftp://127.0.0.1/ktrn";
        }
    }
    void aNonWebGameAddressIsRefused() {
        QFETCH(int, channel);
        QFETCH(QString, event);
        QFETCH(QString, url);
        QFETCH(QString, refused);
        HandOffFixture f(channel);
        if (event == QLatin1String("before"))
            QVERIFY2(f.login->RaiseBeforeNavigate(url), "the launcher left its page");
        else
            f.login->RaiseNavigateComplete(url);
        QCOMPARE(test::ShownErrors().size(), 1);
        // The quotation marks are part of the searched text, so the rows with an empty address
        // must show an empty pair of quotes, and a longer name around the expected one does not
        // pass.
        QVERIFY2(test::ShownErrors().first().contains(
                     QStringLiteral("\u201C%1\u201D\u5DF2\u88AB\u62D2\u7EDD").arg(refused)),
                 qPrintable(test::ShownErrors().first()));
        QVERIFY(f.launcher->isVisible());
        // The refusal comes before the launcher stops its browser or leaves its page; the empty
        // log below shows that no window was hidden or shown even briefly.
        QCOMPARE(f.LauncherState(), QStringLiteral("stops=0"));
        QVERIFY(f.log.isEmpty());
        QVERIFY(!f.game->isVisible());
        QVERIFY(!f.game->GameStarted);
        QVERIFY(f.page->navigations.isEmpty());
    }
};

int main(int argc, char** argv) {
    // The launcher writes its desktop shortcut at every start: into a home of
    // the test's own.
    QTemporaryDir home;
    // The environment is set before the application object exists, so anything that reads it from
    // then on finds the temporary folder. The folder is declared before the application and
    // therefore outlives it.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
    // With no usable search path, helper programs started by their bare name are not found, which
    // keeps the test from running tools of the machine.
    qputenv("PATH", "/nonexistent");
    TApplication app(argc, argv);
    // The engine and the error box are replaced before the first fixture is built: the fixtures
    // fetch the scripted engine from each browser control, and the tests count boxes instead of
    // having someone close them.
    ScriptedEngine::Install();
    test::CaptureErrorBox();
    HandOffTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_handoff.moc"
