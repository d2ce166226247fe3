// The road a player walks, on a real X desktop: the real client binary under
// Xvfb with fluxbox and a notification area, driven by real input (xdotool),
// against the demo operator served in-process on 127.0.0.1, with a temporary
// HOME and a stub default browser. Every step checks what a player sees
// (window geometry, map state, pixels of a screenshot) or what the server
// received, and leaves a screenshot NN-step.png in the artefacts folder.
//
// The steps share one client run and depend on each other, in order; the last
// one starts a second run on a desktop without a notification area.
//
// Environment (all optional; the build's own client is the default):
//   KESTRUNE_E2E_CLIENT     the client binary to drive
//   KESTRUNE_E2E_PORT       serve the operator on this port, for a client built
//                           for it (otherwise a free port, told to the test client)
//   KESTRUNE_E2E_ARTIFACTS  the folder for the screenshots and logs
#include <QtTest>

#include <QDirIterator>

#include <csignal>

#include "Procfs.h"
#include "site/DemoSite.h"
#include "support/ClientDriver.h"

using namespace kestrune;
using namespace kestrune::e2e;
using namespace kestrune::procfs;

namespace {

// Size of the virtual screen that initTestCase asks XSession for. The expected window places come
// from the work area instead, because a panel or tray can reserve part of the screen.
const QSize ScreenSize(1920, 1080);

// Centres the size from RestoredSize within the work area's width and height, counted from 0,0;
// the work area's own origin is not added. If RestoredSize gives 1536 x 832 for a work area of
// 1920 x 1040, the result is 1536 x 832 at 192,104.
QRect restoredGeometry(const QRect& work) {
    const QSize size = RestoredSize(work.size());
    return QRect((work.width() - size.width()) / 2, (work.height() - size.height()) / 2, size.width(),
                 size.height());
}

// Browser cache entries whose key names the given path.
QStringList cacheEntriesFor(const QString& cacheRoot, const QByteArray& path) {
    QStringList found;
    QDirIterator it(cacheRoot, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // The walk covers the whole cache root, so files outside a Cache_Data folder are dropped
        // here before being opened.
        if (!file.contains(QLatin1String("/Cache_Data/")))
            continue;
        QFile f(file);
        // The key stands near the start of an entry, so the first 8192 bytes are enough. It is a
        // plain substring search, and a file that cannot be opened, for instance because it
        // vanished during the walk, counts as no match.
        if (f.open(QIODevice::ReadOnly) && f.read(8192).contains(path))
            found << file;
    }
    return found;
}

// How many lines of text the list box shows: runs of pixel rows inside it
// (its border left out) that hold dark text pixels.
int textLinesIn(const QImage& screen, const QRect& box) {
    const QRect inside = box.adjusted(3, 3, -3, -3).intersected(screen.rect());
    int lines = 0;
    bool inLine = false;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        bool dark = false;
        for (int x = inside.left(); x <= inside.right() && !dark; ++x)
            dark = qGray(screen.pixel(x, y)) < 110;
        if (dark && !inLine)
            ++lines;
        inLine = dark;
    }
    return lines;
}

} // namespace

class EndToEnd : public ClientDriver {
    Q_OBJECT

public:
    EndToEnd()
        : ClientDriver(QStringLiteral(KESTRUNE_E2E_DEFAULT_CLIENT),
                       QStringLiteral(KESTRUNE_E2E_DEFAULT_ARTIFACTS)) {}

private slots:
    // Qt Test finds these three by name: initTestCase runs before the first step, cleanupTestCase
    // after the last, and cleanup after every step and every data row.
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void launcherAppearsCentredWithItsShape();
    void desktopEntryIsWritten();
    // Not a step of its own: Qt Test calls it to fill the table, then runs the slot of the same
    // name without _data once for each row.
    void linkButtonOpensItsPageInTheDefaultBrowser_data();
    void linkButtonOpensItsPageInTheDefaultBrowser();
    void loginHandsOffToTheGameWindow();
    void doubleClickOnTheBareTitleBarMaximisesAndRestores();
    void f5ReloadsTheGamePage();
    void f9HidesToTheTrayAndTheIconBringsItBack();
    void menuOpensTheCacheCleanerWhichEmptiesTheCacheAndKeepsTheLogin();
    void killedRendererLeavesTheClientRunningAndF5BringsThePageBack();
    void exitMenuItemEndsTheProcessWithCodeZeroAndNoEngineLeft();
    void withoutANotificationAreaF9Minimises();

private:
    QImage titleTile() const;
    bool titleBarShowsTile(const QImage& screen, QString* detail) const;

    // Read from the window manager in initTestCase and again in the last step, because stopping
    // the tray may change what is reserved.
    QRect m_workArea;
    QByteArray m_session;
};

// --- set-up -------------------------------------------------------------------

void EndToEnd::initTestCase() {
    // The programs the steps run from outside, handed over before anything starts.
    setUpFixture({QStringLiteral("Xvfb"), QStringLiteral("xdpyinfo"), QStringLiteral("fluxbox"),
                  QStringLiteral("trayer"), QStringLiteral("xdotool"), QStringLiteral("xwininfo"),
                  QStringLiteral("xprop"), QStringLiteral("xsetroot"), QStringLiteral("import"),
                  QStringLiteral("desktop-file-validate")});
    // A failed check inside setUpFixture returns from that function alone, so the failure has to
    // be looked up here or set-up would carry on without a fixture.
    if (QTest::currentTestFailed())
        return;

    // The order matters: the X server must run before its root can be coloured or a tray started,
    // and the work area is read last so that any space the tray takes is already counted.
    m_x = std::make_unique<XSession>();
    QString error;
    QVERIFY2(m_x->start(ScreenSize, m_temp->path() + QStringLiteral("/x"), &error), qPrintable(error));
    // A known plain colour behind the windows lets the launcher step recognise the desktop through
    // the skin's transparent parts.
    QVERIFY2(m_x->setRootColour(DesktopColour, &error), qPrintable(error));
    QVERIFY2(m_x->startTray(&error), qPrintable(error));
    m_workArea = m_x->workArea();
    QVERIFY2(!m_workArea.isEmpty(), "the window manager publishes no work area");
    // Reached only when every check above passed, since a failing QVERIFY2 returns from the
    // function at once.
    setUpSucceeded();
    qInfo("display %s, work area %s, client %s, operator %s, artefacts %s", qPrintable(m_x->display()),
          qPrintable(RectText(m_workArea)), qPrintable(m_clientPath), qPrintable(m_base),
          qPrintable(m_artifacts));
}

void EndToEnd::cleanupTestCase() {
    tearDownFixture();
}

// currentTestFailed still refers to the step that has just ended, so this is the place where its
// failure can be noted.
void EndToEnd::cleanup() {
    if (QTest::currentTestFailed())
        noteFailure();
}

// --- the road ---------------------------------------------------------------------

void EndToEnd::launcherAppearsCentredWithItsShape() {
    QString error;
    QVERIFY2(startClient(&error), qPrintable(error));
    // The login page comes from the operator host compiled into the client.
    QVERIFY2(WaitFor([&] { return requests("GET", demo::LoginPagePath) > 0; }, 60000),
             qPrintable(QStringLiteral("the server never saw GET /lander/ktrn; see ") + clientLog()));

    // The window is recognised by its exact size and not by its title. An id of 0 means none
    // appeared in time; otherwise m_launcherRect receives its place, which later clicks are
    // measured from.
    m_launcher =
        waitForWindow([](const QRect& g) { return g.size() == LauncherSize; }, 30000, &m_launcherRect);
    QVERIFY2(m_launcher, "no launcher window of 1134 x 691 appeared");
    QVERIFY2(waitForLoginPage(m_launcherRect), "the login page did not show in the launcher");

    // Centred on the work area.
    const QPoint centred(m_workArea.left() + (m_workArea.width() - LauncherSize.width()) / 2,
                         m_workArea.top() + (m_workArea.height() - LauncherSize.height()) / 2);
    // One pixel of difference in all is allowed, as an odd remainder can be rounded either way: a
    // free height of 389 gives 194 here, while rounding up would give 195.
    QVERIFY2((m_launcherRect.topLeft() - centred).manhattanLength() <= 1,
             qPrintable(QStringLiteral("launcher at %1, centred would be %2,%3")
                            .arg(RectText(m_launcherRect))
                            .arg(centred.x())
                            .arg(centred.y())));

    // The returned image is read in screen coordinates, so the checks below add the launcher's top
    // left corner to each point.
    const QImage screen = shot(QStringLiteral("launcher"), m_launcherRect);
    QVERIFY(!screen.isNull());

    // Its shape: where the skin is transparent the desktop shows, never the
    // aqua key colour; where it is opaque, the skin does.
    const QImage skin(m_sourceDir + QStringLiteral("/resources/skins/launcher_background.png"));
    QVERIFY(!skin.isNull());
    // Highest alpha in the 5 x 5 pixels around a launcher point. Zero means the whole
    // neighbourhood is transparent, so a point on the edge of the shape, where a pixel of rounding
    // could decide, is not taken for a hole.
    auto skinAlpha = [&](const QPoint& window) {
        int most = 0;
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                // The column is scaled from the launcher's width to the skin's, while the row is
                // used as it is. Both are clamped because a point near the border, such as 1125 +
                // 2, must not be read outside the image.
                const int sx =
                    std::clamp((window.x() + dx) * skin.width() / LauncherSize.width(), 0, skin.width() - 1);
                const int sy = std::clamp(window.y() + dy, 0, skin.height() - 1);
                most = std::max(most, qAlpha(skin.pixel(sx, sy)));
            }
        }
        return most;
    };
    // Counts the points that were really compared, so that the loop cannot pass by skipping them
    // all.
    int transparentChecked = 0;
    for (const QPoint corner : {QPoint(10, 10), QPoint(1123, 10), QPoint(10, 680), QPoint(1123, 680),
                                QPoint(60, 300), QPoint(1125, 300)}) {
        // Any opacity nearby disqualifies the point: the screen would show skin there, and nothing
        // could be said about the desktop.
        if (skinAlpha(corner) != 0)
            continue;
        const QRgb seen = screen.pixel(m_launcherRect.topLeft() + corner);
        // The tolerance is wide for the key colour, so that a shade blended with aqua fails too,
        // and narrow for the desktop below, which must show through practically unchanged.
        QVERIFY2(
            !Near(seen, KeyColour.rgb(), 40),
            qPrintable(QStringLiteral("aqua shows at launcher point %1,%2").arg(corner.x()).arg(corner.y())));
        QVERIFY2(
            Near(seen, DesktopColour.rgb(), 2),
            qPrintable(
                QStringLiteral("at the transparent launcher point %1,%2 the screen shows %3, not the desktop")
                    .arg(corner.x())
                    .arg(corner.y())
                    .arg(QColor(seen).name())));
        ++transparentChecked;
    }
    QVERIFY2(transparentChecked >= 2, "the skin has no transparent corner to look through");
    const QPoint medallion(213, 300); // the opaque emblem on the left
    QCOMPARE(skinAlpha(medallion) > 0, true);
    const QRgb emblem = screen.pixel(m_launcherRect.topLeft() + medallion);
    // The opposite case: an opaque point must show neither the desktop nor the key colour, which
    // rules out a launcher that is see-through everywhere.
    QVERIFY2(!Near(emblem, DesktopColour.rgb(), 12) && !Near(emblem, KeyColour.rgb(), 40),
             qPrintable(QStringLiteral("the opaque skin shows %1").arg(QColor(emblem).name())));
    QCOMPARE(m_x->title(m_launcher), QStringLiteral("Kestrune")); // its task-bar button
}

// Relies on the client started by the previous step having written its entry by now; there is no
// waiting here.
void EndToEnd::desktopEntryIsWritten() {
    QVERIFY2(clientRunning(), "the client is not running");
    const QString entry = m_home + QStringLiteral("/Desktop/") + m_instance + QStringLiteral(".desktop");
    QVERIFY2(QFileInfo::exists(entry), qPrintable(QStringLiteral("no desktop entry at ") + entry));
    const CommandResult valid = RunCommand(QStringLiteral("desktop-file-validate"), {entry},
                                           QProcessEnvironment::systemEnvironment());
    // Both the exit status and the text are checked; warnings and hints from the validator do not
    // fail the step as long as it reports success.
    QVERIFY2(
        valid.ok() && !valid.out.contains("error:"),
        qPrintable(QStringLiteral("desktop-file-validate: ") + QString::fromUtf8(valid.out + valid.err)));
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.contains(QStringLiteral("Type=Application")), qPrintable(text));
    // The client may write its path with symbolic links resolved or just as it was started, so
    // either form is accepted.
    QVERIFY2(text.contains(QFileInfo(m_clientPath).canonicalFilePath()) || text.contains(m_clientPath),
             qPrintable(QStringLiteral("the entry does not start %1:\n%2").arg(m_clientPath, text)));
}

// The address column is what the browser must be given, query included; the path column is the
// same without the query, for counting server requests: "/pay/?gid=47" becomes "/pay/".
void EndToEnd::linkButtonOpensItsPageInTheDefaultBrowser_data() {
    QTest::addColumn<QPoint>("button"); // centre, in launcher coordinates
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("official site") << QPoint(435, 134) << QStringLiteral("/") << QByteArray("/");
    QTest::newRow("payment") << QPoint(565, 134) << QStringLiteral("/pay/?gid=47") << QByteArray("/pay/");
    QTest::newRow("customer service")
        << QPoint(850, 134) << QStringLiteral("/services/gamekf") << QByteArray("/services/gamekf");
    QTest::newRow("forum") << QPoint(980, 134) << QStringLiteral("/forum.php?mod=forumdisplay&fid=207")
                           << QByteArray("/forum.php");
}

void EndToEnd::linkButtonOpensItsPageInTheDefaultBrowser() {
    QFETCH(QPoint, button);
    QFETCH(QString, address);
    QFETCH(QByteArray, path);
    QVERIFY2(clientRunning() && m_launcher, "no launcher to click on");
    // Clears what the previous row left behind; otherwise the wait below would be satisfied by the
    // old address.
    QFile::remove(m_browserRecord);
    QVERIFY(m_x->click(m_launcherRect.topLeft() + button));
    // The size of a file that does not exist is 0, so this waits both for the record to be created
    // and for something to be written to it.
    QVERIFY2(WaitFor([&] { return QFileInfo(m_browserRecord).size() > 0; }, 60000),
             "the default browser was not asked to open anything");
    // The condition is never true, so this waits out the full 300 ms on purpose.
    WaitFor([] { return false; }, 300); // a second address would have arrived by now
    QFile record(m_browserRecord);
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QStringList opened =
        QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Comparing the whole list catches a wrong address and a button that opens its page twice.
    QCOMPARE(opened, QStringList{m_base + address});
    // The page went to the browser; the launcher did not load it itself.
    QCOMPARE(requests("GET", path), 0);
    QVERIFY(m_x->isViewable(m_launcher));
    if (QByteArray(QTest::currentDataTag()) == "payment")
        shot(QStringLiteral("link-payment"), m_launcherRect);
}

void EndToEnd::loginHandsOffToTheGameWindow() {
    QVERIFY2(clientRunning() && m_launcher, "no launcher to log in with");
    QVERIFY2(logIn(m_launcherRect, QStringLiteral("player1")), "the login form was not submitted");
    const QList<demo::HttpRequest> posts = requestsFor(demo::LoginPath);
    QVERIFY(posts.last().body.contains("account=player1"));

    const QRect expected = restoredGeometry(m_workArea);
    // The launcher may still be on screen and is itself larger than 800 x 600, so its size is
    // excluded explicitly. The exact size is left to the later comparison, which can then report
    // what was found.
    m_game = waitForWindow(
        [&](const QRect& g) { return g.width() >= 800 && g.height() >= 600 && g.size() != LauncherSize; },
        30000, &m_gameRect);
    QVERIFY2(m_game, "no game window appeared");
    // The launcher is only required to leave the screen, not to be destroyed, so m_launcher keeps
    // its id.
    QVERIFY2(WaitFor([&] { return !m_x->isViewable(m_launcher); }, 30000), "the launcher is still on screen");
    QVERIFY2(WaitFor([&] { return requests("GET", demo::GamePagePath) > 0; }, 30000),
             "the server never saw GET /game/index.html");
    const demo::HttpRequest page = requestsFor(demo::GamePagePath).last();
    QVERIFY2(page.query.startsWith("session="), page.target.constData());
    // Skips the 8 characters of "session=", whose presence was checked just above: "session=abc"
    // leaves "abc".
    m_session = page.query.mid(8);

    QVERIFY2(waitForGamePage(m_gameRect), "the game page and its title did not show");
    // Read again once the page shows, because the window may have moved or grown since it was
    // first matched. The following steps click and compare against this value.
    m_gameRect = m_x->geometry(m_game);
    QVERIFY2(m_gameRect == expected,
             qPrintable(QStringLiteral("game window %1, four fifths of the work area %2 is %3")
                            .arg(RectText(m_gameRect), RectText(m_workArea), RectText(expected))));
    const QImage screen = shot(QStringLiteral("game"), m_gameRect);

    // The title bar is Bitmap_1 tiled from the bar's left edge: its bare part
    // shows the tile's pixels, the orange top line included.
    const QImage tile = titleTile();
    // Also a precondition of titleBarShowsTile: an image that failed to load has width 0, and the
    // modulo there would divide by zero.
    QCOMPARE(tile.size(), QSize(70, 30));
    QString detail;
    QVERIFY2(titleBarShowsTile(screen, &detail), qPrintable(detail));
    const QRgb topLine = tile.pixel(35, 0);
    // Makes sure the tile has the orange line at all, sampled at the middle of its 70 columns;
    // without it the match above would say nothing about that line.
    QVERIFY2(qRed(topLine) > qGreen(topLine) && qRed(topLine) > 150,
             "Bitmap_1 has no bright top line to look for");
    // The page title is in the painted bar; the window's own caption stays.
    QCOMPARE(m_x->title(m_game), QStringLiteral("Kestrune"));
}

void EndToEnd::doubleClickOnTheBareTitleBarMaximisesAndRestores() {
    QVERIFY2(clientRunning() && m_game, "no game window");
    const QRect restored = m_gameRect;
    // Counted from 0,0 like restoredGeometry, with the work area giving the size alone.
    const QRect maximised(0, 0, m_workArea.width(), m_workArea.height());
    const int pages = requests("GET", demo::GamePagePath);
    // Button 1, clicked twice.
    QVERIFY(m_x->click(bareTitleBarPoint(), 1, 2));
    QVERIFY2(WaitFor([&] { return m_x->geometry(m_game) == maximised; }, 30000),
             qPrintable(QStringLiteral("after a double click the window is %1, not %2")
                            .arg(RectText(m_x->geometry(m_game)), RectText(maximised))));
    // bareTitleBarPoint takes no arguments, so m_gameRect has to hold the new place before the
    // second double click is aimed.
    m_gameRect = maximised;
    shot(QStringLiteral("maximised"), maximised);

    QVERIFY(m_x->click(bareTitleBarPoint(), 1, 2));
    QVERIFY2(WaitFor([&] { return m_x->geometry(m_game) == restored; }, 30000),
             qPrintable(QStringLiteral("after a second double click the window is %1, not %2")
                            .arg(RectText(m_x->geometry(m_game)), RectText(restored))));
    // Put back for the steps that follow, which compare the window with m_gameRect.
    m_gameRect = restored;
    shot(QStringLiteral("restored"), restored);
    QCOMPARE(requests("GET", demo::GamePagePath), pages); // a new size reloads nothing
}

void EndToEnd::f5ReloadsTheGamePage() {
    QVERIFY2(clientRunning() && m_game, "no game window");
    const int pages = requests("GET", demo::GamePagePath);
    const int scripts = requests("GET", "/game/game.js");
    // Clicking into the page first gives it the keyboard focus, so that F5 reaches this window.
    QVERIFY(m_x->click(m_gameRect.center()));
    QVERIFY(m_x->key(QStringLiteral("F5")));
    QVERIFY2(WaitFor([&] { return requests("GET", demo::GamePagePath) > pages; }, 60000),
             "F5 did not fetch the game page again");
    // Waiting for the finished page comes before the exact counts below: a second reload or a
    // script request would arrive after the page request that ended the first wait.
    QVERIFY2(waitForGamePage(m_gameRect), "the game page did not come back after F5");
    // One key, one reload; the game's script came from the browser cache (the
    // cleaner's step below shows the difference).
    shot(QStringLiteral("reloaded"), m_gameRect);
    QCOMPARE(requests("GET", demo::GamePagePath), pages + 1);
    QCOMPARE(requests("GET", "/game/game.js"), scripts);
}

// Loaded from the source tree on each call, and converted so that a palette image is compared by
// its plain colours. A file that cannot be read gives a null image.
QImage EndToEnd::titleTile() const {
    return QImage(m_sourceDir + QStringLiteral("/resources/skins/Bitmap_1.bmp"))
        .convertToFormat(QImage::Format_RGB32);
}

// Compares the bare part of the bar, between the logo and the buttons, with the tile repeated from
// the bar's left edge. The columns count from inside the frame, so with a tile 70 wide, column 150
// must show tile column 10. The screen image must cover the window at m_gameRect, and detail must
// not be null, as it is written whatever the result.
bool EndToEnd::titleBarShowsTile(const QImage& screen, QString* detail) const {
    const QImage tile = titleTile();
    // Four pixels are left out at either end, to stay clear of the borders of the neighbouring
    // panels.
    const int from = LogoPanelWidth + 4;
    const int to = m_gameRect.width() - 2 * Frame - ButtonPanelRightEdge - 4;
    int same = 0, total = 0;
    for (int y = 0; y < TitleHeight; ++y) {
        for (int x = from; x < to; ++x) {
            ++total;
            const QPoint at = m_gameRect.topLeft() + QPoint(Frame + x, Frame + y);
            if (Near(screen.pixel(at), tile.pixel(x % tile.width(), y), 3))
                ++same;
        }
    }
    *detail = QStringLiteral("%1 of %2 title bar pixels match the tile").arg(same).arg(total);
    // At least 98 percent must match: of 30000 pixels, 29400. A window too narrow to have a bare
    // part gives a total of 0 and fails instead of passing with nothing compared.
    return total > 0 && same >= total * 98 / 100;
}

void EndToEnd::f9HidesToTheTrayAndTheIconBringsItBack() {
    QVERIFY2(clientRunning() && m_game, "no game window");
    // No icon may be there beforehand, or finding one later would not prove that F9 made it.
    QCOMPARE(trayIconWindow(), 0u);
    const int pages = requests("GET", demo::GamePagePath);
    QVERIFY(m_x->key(QStringLiteral("F9")));
    QVERIFY2(WaitFor([&] { return !m_x->isViewable(m_game); }, 30000), "F9 left the game window on screen");
    // A minimised window is not viewable either, so the wait above cannot tell the two apart; the
    // window manager's state can.
    QVERIFY2(m_x->wmState(m_game) != QLatin1String("Iconic"), "F9 minimised the window instead of hiding it");
    QRect icon;
    QVERIFY2(WaitFor([&] { return trayIconWindow(&icon) != 0; }, 30000), "no icon in the notification area");
    // Widens the picture to 200 pixels left of the icon and 60 above it, to show its surroundings.
    shot(QStringLiteral("in-tray"), icon.adjusted(-200, -60, 20, 20));
    // Long enough hidden for the window to let its buffers go (a second).
    QTest::qWait(1500);

    QVERIFY(m_x->click(icon.center()));
    QVERIFY2(WaitFor([&] { return m_x->isViewable(m_game); }, 30000),
             "clicking the tray icon did not bring it back");
    QVERIFY2(WaitFor([&] { return trayIconWindow() == 0; }, 30000), "the tray icon stayed");
    QVERIFY2(WaitFor([&] { return m_x->geometry(m_game) == m_gameRect; }, 15000),
             qPrintable(QStringLiteral("back from the tray at %1, was %2")
                            .arg(RectText(m_x->geometry(m_game)), RectText(m_gameRect))));
    QVERIFY2(pageIsLive(m_gameRect), "the game page is not running after coming back from the tray");
    // The game went on in the background: hiding and showing reload nothing.
    QCOMPARE(requests("GET", demo::GamePagePath), pages);
    // Hidden, the window let its buffers go: shown, it is painted whole again.
    QString detail;
    // Takes a fresh screenshot on every try, since a window can be viewable before it has finished
    // painting. On a timeout, detail holds the count from the last one.
    QVERIFY2(
        WaitFor([&] { return titleBarShowsTile(shot(QStringLiteral("from-tray"), m_gameRect), &detail); },
                15000),
        qPrintable(detail));
}

void EndToEnd::menuOpensTheCacheCleanerWhichEmptiesTheCacheAndKeepsTheLogin() {
    QVERIFY2(clientRunning() && m_game, "no game window");
    const QString cacheRoot = m_home + QStringLiteral("/.cache");
    QVERIFY2(!cacheEntriesFor(cacheRoot, "/game/game.js").isEmpty(),
             "game.js is not in the browser cache to begin with");

    QVERIFY2(openMenuAndChoose(3), "the menu did not open");
    QRect cleaner;
    const quint32 dialog =
        waitForWindow([](const QRect& g) { return g.size() == CleanerClientSize; }, 10000, &cleaner);
    QVERIFY2(dialog, "清理缓存 opened no cache cleaner of 330 x 337");
    // Placed beside the game window's top right corner (its frame's corner).
    const QMargins frame = m_x->frameExtents(dialog);
    const QPoint placed = cleaner.topLeft() - QPoint(frame.left(), frame.top());
    const QPoint expected(m_gameRect.left() + m_gameRect.width() - 360, m_gameRect.top() + 50);
    QVERIFY2(placed == expected,
             qPrintable(QStringLiteral("cleaner frame at %1,%2 (client %3), expected %4,%5")
                            .arg(placed.x())
                            .arg(placed.y())
                            .arg(RectText(cleaner))
                            .arg(expected.x())
                            .arg(expected.y())));
    shot(QStringLiteral("cleaner"), m_gameRect.united(cleaner.marginsAdded(frame)));

    // Tick the browser cache, type the word, clean.
    QVERIFY(m_x->click(cleaner.topLeft() + QPoint(23 + 8, 32 + 8)));
    QVERIFY(m_x->click(cleaner.topLeft() + QPoint(24 + 80, 160 + 13)));
    QVERIFY(m_x->type(QStringLiteral("YES")));
    QVERIFY(m_x->click(cleaner.topLeft() + QPoint(191 + 60, 156 + 17)));
    QVERIFY2(WaitFor([&] { return cacheEntriesFor(cacheRoot, "/game/game.js").isEmpty(); }, 60000),
             "game.js is still in the browser cache after cleaning");
    // The picture shows the run's result lines, the browser's and Flash's,
    // once the dialog has drawn them.
    const QRect list(cleaner.topLeft() + QPoint(24, 203), QSize(287, 106));
    const QString probe = m_home + QStringLiteral("/cleaner-probe.png");
    int lines = 0;
    QVERIFY2(WaitFor([&] { return (lines = textLinesIn(m_x->screenshot(probe), list)) >= 2; }, 30000),
             qPrintable(QStringLiteral("the result list shows %1 lines, not 2").arg(lines)));
    shot(QStringLiteral("cleaned"), m_gameRect.united(cleaner.marginsAdded(frame)));

    QVERIFY(m_x->key(QStringLiteral("alt+F4")));
    QVERIFY2(WaitFor([&] { return !m_x->isViewable(dialog); }, 30000), "the cache cleaner did not close");

    // The next load fetches the game's script from the server again, and the
    // login cookie still goes with the page request.
    const int pages = requests("GET", demo::GamePagePath);
    const int scripts = requests("GET", "/game/game.js");
    QVERIFY(m_x->click(m_gameRect.center()));
    QVERIFY(m_x->key(QStringLiteral("F5")));
    QVERIFY2(WaitFor([&] { return requests("GET", demo::GamePagePath) > pages; }, 60000),
             "F5 did not reload");
    QVERIFY2(WaitFor([&] { return requests("GET", "/game/game.js") > scripts; }, 60000),
             "game.js was not fetched again: the cache was not emptied");
    const demo::HttpRequest page = requestsFor(demo::GamePagePath).last();
    QVERIFY2(page.headers.value("cookie").contains(QByteArray(demo::SessionCookie) + '='),
             qPrintable(QStringLiteral("the game page request carries no login cookie: ") +
                        QString::fromUtf8(page.headers.value("cookie"))));
    QVERIFY2(waitForGamePage(m_gameRect), "the game page did not come back");
    // The dialog's caption, as the window manager shows it.
    QCOMPARE(m_x->title(dialog), QStringLiteral("清理缓存"));
}

void EndToEnd::killedRendererLeavesTheClientRunningAndF5BringsThePageBack() {
    QVERIFY2(clientRunning() && m_game, "no game window");
    const qint64 client = m_client->processId();
    // The game page's renderer is the busy one: the game animates every frame.
    auto renderers = [&] {
        // Built anew on each call, leaving out processes that are listed but no longer alive, so
        // that two calls give two samples in time.
        QList<ProcessEntry> live;
        for (const ProcessEntry& p : RendererProcesses(Descendants(int(client)))) {
            if (ProcessAlive(p.pid))
                live << p;
        }
        return live;
    };
    const QList<ProcessEntry> before = renderers();
    QVERIFY2(!before.isEmpty(), "the client has no renderer process");
    QTest::qWait(1000);
    // Picks the renderer that used the most processor time during the second between the samples,
    // not in total: one going from 400 to 403 ticks loses to one going from 40 to 95. Starting at
    // -1 lets a renderer with no progress at all still be chosen.
    qint64 victim = 0, most = -1;
    for (const ProcessEntry& now : renderers()) {
        for (const ProcessEntry& then : before) {
            // Samples are paired by process id; a renderer born during that second has no earlier
            // value and is passed over.
            if (then.pid == now.pid && now.cpuTicks - then.cpuTicks > most) {
                most = now.cpuTicks - then.cpuTicks;
                victim = now.pid;
            }
        }
    }
    // Must come before the kill: a process id of 0 would send SIGKILL to the test's own process
    // group.
    QVERIFY(victim > 0);
    QCOMPARE(::kill(pid_t(victim), SIGKILL), 0);
    QVERIFY(WaitFor([&] { return !ProcessAlive(victim); }, 30000));

    // The client stays up and keeps its window.
    QVERIFY2(!WaitFor([&] { return !clientRunning(); }, 3000),
             "the client ended when its renderer was killed");
    QVERIFY(m_x->isViewable(m_game));
    // Confirms that the right process was hit; otherwise the recovery below would be tested on a
    // page that never died.
    QVERIFY2(!pageIsLive(m_gameRect, 2000),
             "the page still animates: the killed renderer was not the game's");
    shot(QStringLiteral("renderer-killed"), m_gameRect);

    const int pages = requests("GET", demo::GamePagePath);
    QVERIFY(m_x->click(m_gameRect.center()));
    QVERIFY(m_x->key(QStringLiteral("F5")));
    QVERIFY2(WaitFor([&] { return requests("GET", demo::GamePagePath) > pages; }, 60000),
             "F5 did not fetch the game page after the renderer died");
    QVERIFY2(waitForGamePage(m_gameRect), "the game page did not come back after the renderer died");
    QVERIFY(clientRunning());
    shot(QStringLiteral("renderer-back"), m_gameRect);
}

void EndToEnd::exitMenuItemEndsTheProcessWithCodeZeroAndNoEngineLeft() {
    QVERIFY2(clientRunning() && m_game, "no game window");
    const qint64 client = m_client->processId();
    // Collected while the client still runs: once it has ended, surviving children get another
    // parent and can no longer be found as its descendants.
    const QList<ProcessEntry> helpers = Descendants(client);
    // Without an engine process in the list, the check for leftovers would pass with nothing to
    // look for.
    QVERIFY2(
        std::any_of(helpers.begin(), helpers.end(), [](const ProcessEntry& p) { return p.isEngineHelper(); }),
        "the client runs no engine process to check for");

    QVERIFY2(openMenuAndChoose(5), "the menu did not open");
    QVERIFY2(WaitFor([&] { return !clientRunning(); }, 30000), "退出 did not end the client");
    // Checked before the exit code, which has a meaning only after a normal exit.
    QCOMPARE(m_client->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_client->exitCode(), 0);
    // Helpers may take a moment longer than the client to end, so they get up to 45 seconds; the
    // names of those that remain go into the message.
    const QStringList left = stillRunning(helpers, 45000);
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("left behind: ") + left.join(QStringLiteral(", "))));
    shot(QStringLiteral("after-exit"));
    // The ids belonged to the client that has just ended; 0 makes the guards of any later step
    // fail instead of using them.
    m_game = 0;
    m_launcher = 0;
}

// A fault on the road: a desktop whose window manager has no notification
// area. F9 then minimises the window, so the player can always get it back.
void EndToEnd::withoutANotificationAreaF9Minimises() {
    stopClient();
    m_x->stopTray();
    QVERIFY(WaitFor([&] { return !m_x->trayRunning(); }, 30000));
    m_workArea = m_x->workArea();

    QString error;
    QVERIFY2(startClient(&error), qPrintable(error));
    m_launcher =
        waitForWindow([](const QRect& g) { return g.size() == LauncherSize; }, 60000, &m_launcherRect);
    QVERIFY2(m_launcher, "no launcher window appeared");
    QVERIFY2(waitForLoginPage(m_launcherRect), "the login page did not show");
    QVERIFY2(logIn(m_launcherRect, QStringLiteral("player2")), "the login form was not submitted");
    m_game = waitForWindow(
        [&](const QRect& g) { return g.width() >= 800 && g.height() >= 600 && g.size() != LauncherSize; },
        30000, &m_gameRect);
    QVERIFY2(m_game, "no game window appeared");
    QVERIFY2(waitForGamePage(m_gameRect), "the game page did not show");
    shot(QStringLiteral("no-tray-game"), m_gameRect);

    QVERIFY(m_x->click(m_gameRect.center()));
    QVERIFY(m_x->key(QStringLiteral("F9")));
    QVERIFY2(
        WaitFor([&] { return m_x->wmState(m_game) == QLatin1String("Iconic"); }, 30000),
        qPrintable(
            QStringLiteral("after F9 the window state is '%1', not minimised").arg(m_x->wmState(m_game))));
    QVERIFY(m_x->netWmState(m_game).contains(QStringLiteral("_NET_WM_STATE_HIDDEN")));
    QCOMPARE(trayIconWindow(), 0u);
    shot(QStringLiteral("no-tray-minimised"));

    // A terminate signal ends the client as its own quit does.
    const QString ended = terminateClient();
    QVERIFY2(ended.isEmpty(), qPrintable(ended));
}

// A core application is enough, as the test opens no windows of its own; it must exist before the
// fixture uses processes and events. The value from qExec, 0 when all steps passed, becomes the
// exit code.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    EndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e.moc"
