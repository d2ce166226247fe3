// The game window's rules on their own: sizes, centring, the frame's hit test,
// the title-bar tiles, the menu's place and the addresses the game browser
// may open.
#include <QTest>

#include "game/GameRules.h"

using namespace kestrune;
using namespace kestrune::vcl;

// Lets a TRect travel through a QVariant, which the "last" column of the tile table relies on. The
// macro has to stand at global scope and ahead of that use.
Q_DECLARE_METATYPE(kestrune::vcl::TRect)

namespace {
// Stands in the tables for an empty optional. It lies outside the range of the HT codes, so it
// cannot be confused with a real answer.
constexpr qint64 None = -100; // no rule holds: the default handling answers
}

// Every rule is a plain function from values to a value, so the tests are tables of input and
// expected result. No window, engine or application object takes part, and the tests share no
// state and can run in any order.
class GameRulesTest : public QObject {
    Q_OBJECT
private slots:
    // The fraction is cut off, never rounded up: 1366 gives 1092.8 and so 1092, 4 gives 3.2 and so
    // 3, and 1 gives 0. The exact products matter as well: 5 has to give 4 and must not slip to 3
    // through the float factor.
    void scaledSizeIsFourFifthsRoundedDown_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("expected");
        QTest::newRow("1920") << 1920 << 1536;
        QTest::newRow("1040") << 1040 << 832;
        QTest::newRow("1366") << 1366 << 1092;
        QTest::newRow("728") << 728 << 582;
        QTest::newRow("751") << 751 << 600;
        QTest::newRow("5") << 5 << 4;
        QTest::newRow("4") << 4 << 3;
        QTest::newRow("1") << 1 << 0;
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("3840") << 3840 << 3072;
        QTest::newRow("2159") << 2159 << 1727;
    }
    // Uses 0.8f, the same factor that sizeModeBounds hands to RestoredBounds, so both tables
    // describe the same scaling.
    void scaledSizeIsFourFifthsRoundedDown() {
        QFETCH(int, size);
        QFETCH(int, expected);
        QCOMPARE(game::ScaledSize(size, 0.8f), expected);
    }

    // Half of the space left over. The sign matters for odd differences: (751 - 800) / 2 is -24.5
    // and must become -24, where rounding down would give -25. On the positive side 5 / 2 becomes
    // 2.
    void centredOffsetTruncatesTowardZero_data() {
        QTest::addColumn<int>("work");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("expected");
        QTest::newRow("1920 / 1536") << 1920 << 1536 << 192;
        QTest::newRow("1366 / 1092") << 1366 << 1092 << 137;
        QTest::newRow("728 / 600") << 728 << 600 << 64;
        QTest::newRow("700 / 600") << 700 << 600 << 50;
        QTest::newRow("751 / 800 is negative") << 751 << 800 << -24;
        QTest::newRow("odd positive") << 5 << 0 << 2;
        QTest::newRow("equal") << 800 << 800 << 0;
    }
    void centredOffsetTruncatesTowardZero() {
        QFETCH(int, work);
        QFETCH(int, size);
        QFETCH(int, expected);
        QCOMPARE(game::CentredOffset(work, size), expected);
    }

    // Both size modes in work areas anywhere on the desktop: the origin
    // counts as well as the size, the limits raise what is too small, and a
    // work area narrower than the minimum centres to a left of its own minus
    // the overhang.
    void sizeModeBounds_data() {
        // The restored size is scaled first, then raised to the minimum, and only then centred.
        // For a height of 728 the scaled 582 becomes 600 and the offset 64; centring before the
        // raise would give 73.
        QTest::addColumn<QRect>("work");
        QTest::addColumn<QRect>("restored");
        QTest::addColumn<QRect>("maximised");
        QTest::newRow("at the origin")
            << QRect(0, 0, 1920, 1040) << QRect(192, 104, 1536, 832) << QRect(0, 0, 1920, 1040);
        // The work area's own top is added last: 1048 scales to 838, half of the remaining 210 is
        // 105, and 105 + 32 = 137.
        QTest::newRow("panel at the top")
            << QRect(0, 32, 1920, 1048) << QRect(192, 137, 1536, 838) << QRect(0, 32, 1920, 1048);
        // The same for the left: 1856 scales to 1484, half of the remaining 372 is 186, and 186 +
        // 64 = 250.
        QTest::newRow("dock at the left")
            << QRect(64, 0, 1856, 1080) << QRect(250, 108, 1484, 864) << QRect(64, 0, 1856, 1080);
        QTest::newRow("primary monitor right of another")
            << QRect(1920, 0, 1920, 1080) << QRect(2112, 108, 1536, 864) << QRect(1920, 0, 1920, 1080);
        QTest::newRow("1366 x 728: height raised")
            << QRect(0, 0, 1366, 728) << QRect(137, 64, 1092, 600) << QRect(0, 0, 1366, 728);
        QTest::newRow("1000 x 700: both raised")
            << QRect(0, 0, 1000, 700) << QRect(100, 50, 800, 600) << QRect(0, 0, 1000, 700);
        // The maximised window is raised to 800 as well, but it keeps the work area's left and
        // sticks out on the right alone. The restored one is centred and sticks out on both sides.
        QTest::newRow("751 wide: negative offset")
            << QRect(0, 0, 751, 700) << QRect(-24, 50, 800, 600) << QRect(0, 0, 800, 700);
        // Both offsets are negative here: 64 - 24 = 40, and (580 - 600) / 2 = -10 brings the top
        // from 32 to 22.
        QTest::newRow("751 wide at 64, 32")
            << QRect(64, 32, 751, 580) << QRect(40, 22, 800, 600) << QRect(64, 32, 800, 600);
        // A negative origin changes nothing in the arithmetic: -1280 + 128 = -1152. The height
        // leaves 1024 - 819 = 205, whose half is cut to 102.
        QTest::newRow("left of the primary")
            << QRect(-1280, 0, 1280, 1024) << QRect(-1152, 102, 1024, 819) << QRect(-1280, 0, 1280, 1024);
    }
    // One minimum of 800 by 600 applies to both modes, so every row checks the two results against
    // the same limits.
    void sizeModeBounds() {
        QFETCH(QRect, work);
        QFETCH(QRect, restored);
        QFETCH(QRect, maximised);
        const QSize minimum(800, 600);
        QCOMPARE(game::RestoredBounds(work, 0.8f, minimum), restored);
        QCOMPARE(game::MaximisedBounds(work, minimum), maximised);
    }

    // Device pixels rounded past the work area come back inside it, by a
    // move, never a new size; a window larger than the work area stays put.
    void insideWorkArea_data() {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QRect>("work");
        QTest::addColumn<QRect>("expected");
        // Covers rows 27 to 2159, an area that starts at an odd row and has an odd height.
        const QRect odd(0, 27, 3840, 2133);
        QTest::newRow("inside: unchanged") << QRect(384, 242, 3072, 1704) << odd << QRect(384, 242, 3072, 1704);
        // The window would end at 26 + 1595 = 1621, one row past the work area's end at 1620, so
        // it moves up by one. Being exactly as tall as the work area, it has just one place where
        // it fits.
        QTest::newRow("one row past the bottom")
            << QRect(0, 26, 2880, 1595) << QRect(0, 25, 2880, 1595) << QRect(0, 25, 2880, 1595);
        QTest::newRow("one row above the top") << QRect(0, 26, 3840, 2132) << odd << QRect(0, 27, 3840, 2132);
        QTest::newRow("one column left of a dock")
            << QRect(47, 0, 1000, 700) << QRect(48, 0, 1872, 1080) << QRect(48, 0, 1000, 700);
        // 921 + 1000 ends one column past 1920, so the left goes back to 920 and the width stays
        // 1000.
        QTest::newRow("one column past the right")
            << QRect(921, 0, 1000, 700) << QRect(0, 0, 1920, 1080) << QRect(920, 0, 1000, 700);
        // With 1600 columns against 1502 no move could bring the window inside, so its left of -48
        // is kept.
        QTest::newRow("wider than the work area: left alone")
            << QRect(-48, 50, 1600, 1200) << QRect(0, 0, 1502, 1400) << QRect(-48, 50, 1600, 1200);
    }
    void insideWorkArea() {
        QFETCH(QRect, window);
        QFETCH(QRect, work);
        QFETCH(QRect, expected);
        QCOMPARE(game::InsideWorkArea(window, work), expected);
    }

    // Each row gives one point and two answers, for a restored and for a maximised window. The
    // edges and corners answer the same in both; only the caption answers differ, because a
    // maximised window gives none.
    void frameHitTest_data() {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<qint64>("restored");
        QTest::addColumn<qint64>("maximised");
        // A window at (100, 50), 800 x 600: right band from x 898, bottom band from y 648.
        const QRect w(100, 50, 800, 600);
        // The topmost row is an exception between the corners: it counts as caption, while the two
        // rows below it resize the window from the top. Maximised, the row has no answer at all,
        // yet the rows below keep theirs.
        QTest::newRow("top row between the corners") << w << QPoint(500, 50) << qint64(HTCAPTION) << None;
        QTest::newRow("row below the top row") << w << QPoint(500, 51) << qint64(HTTOP) << qint64(HTTOP);
        QTest::newRow("third row") << w << QPoint(500, 52) << qint64(HTTOP) << qint64(HTTOP);
        QTest::newRow("below the top band") << w << QPoint(500, 53) << qint64(HTCAPTION) << None;
        // The caption reaches down to 30 pixels below the window's top: 50 + 30 = 80 still belongs
        // to it and 81 does not.
        QTest::newRow("last caption row") << w << QPoint(500, 80) << qint64(HTCAPTION) << None;
        QTest::newRow("below the caption") << w << QPoint(500, 81) << None << None;
        QTest::newRow("top-left corner") << w << QPoint(100, 50) << qint64(HTTOPLEFT) << qint64(HTTOPLEFT);
        // A corner is 3 pixels square on this side, columns 100 to 102 and rows 50 to 52. It takes
        // precedence over the caption rule of the topmost row.
        QTest::newRow("top-left inner") << w << QPoint(102, 52) << qint64(HTTOPLEFT) << qint64(HTTOPLEFT);
        QTest::newRow("right of top-left") << w << QPoint(103, 52) << qint64(HTTOP) << qint64(HTTOP);
        QTest::newRow("top-right corner") << w << QPoint(899, 50) << qint64(HTTOPRIGHT) << qint64(HTTOPRIGHT);
        QTest::newRow("top-right inner") << w << QPoint(898, 52) << qint64(HTTOPRIGHT) << qint64(HTTOPRIGHT);
        // One column left of the corner the topmost row is caption again, the counterpart to x =
        // 898 in the row above.
        QTest::newRow("left of top-right") << w << QPoint(897, 50) << qint64(HTCAPTION) << None;
        QTest::newRow("bottom-left corner")
            << w << QPoint(100, 649) << qint64(HTBOTTOMLEFT) << qint64(HTBOTTOMLEFT);
        QTest::newRow("bottom-left inner")
            << w << QPoint(102, 648) << qint64(HTBOTTOMLEFT) << qint64(HTBOTTOMLEFT);
        QTest::newRow("bottom-right corner")
            << w << QPoint(899, 649) << qint64(HTBOTTOMRIGHT) << qint64(HTBOTTOMRIGHT);
        QTest::newRow("bottom-right inner")
            << w << QPoint(898, 648) << qint64(HTBOTTOMRIGHT) << qint64(HTBOTTOMRIGHT);
        // The bands differ in width: the right one has two columns, 898 and 899, and the left one
        // three, 100 to 102. The rows on either side of these limits catch a shift by one pixel.
        QTest::newRow("right band") << w << QPoint(898, 300) << qint64(HTRIGHT) << qint64(HTRIGHT);
        QTest::newRow("right edge") << w << QPoint(899, 300) << qint64(HTRIGHT) << qint64(HTRIGHT);
        QTest::newRow("bottom band") << w << QPoint(500, 648) << qint64(HTBOTTOM) << qint64(HTBOTTOM);
        QTest::newRow("left edge") << w << QPoint(100, 300) << qint64(HTLEFT) << qint64(HTLEFT);
        QTest::newRow("left band") << w << QPoint(102, 300) << qint64(HTLEFT) << qint64(HTLEFT);
        QTest::newRow("inside the left band") << w << QPoint(103, 300) << None << None;
        // A point just outside the window gets no answer, even though it lies next to the left
        // band.
        QTest::newRow("left of the window") << w << QPoint(99, 300) << None << None;
        // Left of or above the primary monitor.
        const QRect n(-1700, -900, 800, 600);
        // The same limits with negative screen coordinates: the right band starts at -1700 + 798 =
        // -902 and the bottom band at -900 + 598 = -302. Coordinates treated as unsigned would
        // fail these rows.
        QTest::newRow("negative: top row") << n << QPoint(-1300, -900) << qint64(HTCAPTION) << None;
        QTest::newRow("negative: row below") << n << QPoint(-1300, -899) << qint64(HTTOP) << qint64(HTTOP);
        QTest::newRow("negative: top-left")
            << n << QPoint(-1699, -899) << qint64(HTTOPLEFT) << qint64(HTTOPLEFT);
        QTest::newRow("negative: right band")
            << n << QPoint(-902, -600) << qint64(HTRIGHT) << qint64(HTRIGHT);
        QTest::newRow("negative: bottom-left")
            << n << QPoint(-1700, -302) << qint64(HTBOTTOMLEFT) << qint64(HTBOTTOMLEFT);
        QTest::newRow("negative: bottom-right")
            << n << QPoint(-901, -301) << qint64(HTBOTTOMRIGHT) << qint64(HTBOTTOMRIGHT);
        QTest::newRow("negative: left band") << n << QPoint(-1698, -600) << qint64(HTLEFT) << qint64(HTLEFT);
        QTest::newRow("negative: inside") << n << QPoint(-1300, -700) << None << None;
    }
    void frameHitTest() {
        QFETCH(QRect, window);
        QFETCH(QPoint, point);
        QFETCH(qint64, restored);
        QFETCH(qint64, maximised);
        // Turns the optional result into a number, so that "no rule holds" can be compared and
        // printed like any hit code.
        const auto answer = [&](bool maximized) -> qint64 {
            const auto hit = game::FrameHitTest(point.x(), point.y(), window.x(), window.y(), window.width(),
                                                window.height(), maximized);
            return hit ? qint64(*hit) : None;
        };
        QCOMPARE(answer(false), restored);
        QCOMPARE(answer(true), maximised);
    }

    // The count is the width divided by the step, rounded up, and the last tile is cut at the
    // width: 996 / 70 needs 15 tiles, the last from 14 * 70 = 980 to 996. An exact multiple gets
    // no empty tile at its end, and there are never more than 401 tiles.
    void titleBarTiles_data() {
        QTest::addColumn<float>("step");
        QTest::addColumn<float>("width");
        QTest::addColumn<int>("count");
        QTest::addColumn<TRect>("last");
        QTest::newRow("design width 996") << 70.0f << 996.0f << 15 << Rect(980, 0, 996, 30);
        QTest::newRow("multiple of 70") << 70.0f << 140.0f << 2 << Rect(70, 0, 140, 30);
        QTest::newRow("one tile") << 70.0f << 70.0f << 1 << Rect(0, 0, 70, 30);
        QTest::newRow("less than a tile") << 70.0f << 69.0f << 1 << Rect(0, 0, 69, 30);
        QTest::newRow("one pixel") << 70.0f << 1.0f << 1 << Rect(0, 0, 1, 30);
        QTest::newRow("width 0") << 70.0f << 0.0f << 0 << TRect{};
        QTest::newRow("4K") << 70.0f << 3840.0f << 55 << Rect(3780, 0, 3840, 30);
        QTest::newRow("400 tiles") << 70.0f << 28000.0f << 400 << Rect(27930, 0, 28000, 30);
        QTest::newRow("401 tiles, the bound") << 70.0f << 28070.0f << 401 << Rect(28000, 0, 28070, 30);
        // Covering 28071 would take a 402nd tile. The bound ends the row at 28070 instead, and the
        // last tile stays a whole one.
        QTest::newRow("one pixel past the bound") << 70.0f << 28071.0f << 401 << Rect(28000, 0, 28070, 30);
        QTest::newRow("far past the bound") << 70.0f << 40000.0f << 401 << Rect(28000, 0, 28070, 30);
        // With a step of 0 the tiles never advance towards the width, so the bound is the only
        // thing that ends the row. All of its tiles are empty ones at the left edge.
        QTest::newRow("zero step stops at the bound") << 0.0f << 10.0f << 401 << Rect(0, 0, 0, 30);
    }
    void titleBarTiles() {
        QFETCH(float, step);
        QFETCH(float, width);
        QFETCH(int, count);
        QFETCH(TRect, last);
        const std::vector<TRect> tiles = game::TitleBarTiles(step, width);
        QCOMPARE(int(tiles.size()), count);
        // A width of 0 gives no tiles, and back() and front() must not be called on an empty
        // vector.
        if (tiles.empty())
            return;
        QCOMPARE(tiles.back(), last);
        // The tiles follow each other without a gap, each one a whole tile but
        // the last, and none of them empty while there is a step.
        QCOMPARE(tiles.front().Left, 0);
        for (size_t i = 0; i < tiles.size(); ++i) {
            QCOMPARE(tiles[i].Top, 0);
            QCOMPARE(tiles[i].Bottom, 30);
            // Each tile has to begin where the one before it ended; the first has no predecessor
            // and was checked against 0 above.
            if (i > 0)
                QCOMPARE(tiles[i].Left, tiles[i - 1].Right);
            // The last tile is left out because it may be cut short by the width.
            if (i + 1 < tiles.size())
                QCOMPARE(tiles[i].Width(), int(step));
            // The row with step 0 is exempt, since its tiles have no width.
            if (step > 0)
                QVERIFY(tiles[i].Width() > 0);
        }
    }

    // The menu opens 150 to the left of the given point and 20 below it: (1000, 50) becomes (850,
    // 70). The result is not held at zero, so it stays right on a monitor left of the primary one.
    void mainMenuOpensLeftOfAndBelowTheMinimiseButton_data() {
        QTest::addColumn<QPoint>("origin");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("primary monitor") << QPoint(1000, 50) << QPoint(850, 70);
        QTest::newRow("negative coordinates") << QPoint(-100, -20) << QPoint(-250, 0);
    }
    void mainMenuOpensLeftOfAndBelowTheMinimiseButton() {
        QFETCH(QPoint, origin);
        QFETCH(QPoint, expected);
        QCOMPARE(game::MainMenuPosition(origin), expected);
    }

    // Two rules share the table: whether an address is a web address, and whether the game browser
    // may open it. They differ in one row only, about:blank, which the browser may open although
    // it is no web address. Schemes are compared without regard to case, a host is required, and
    // leading blanks are not skipped over.
    void gameAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("web");
        QTest::addColumn<bool>("gameBrowser");
        QTest::newRow("http") << "http://127.0.0.1:8080/game/index.html" << true << true;
        QTest::newRow("https, capitals") << "HTTPS://Game.Example/play?x=1" << true << true;
        QTest::newRow("mixed-case scheme") << "Http://game.example/" << true << true;
        QTest::newRow("blank page") << "about:blank" << false << true;
        QTest::newRow("other about page") << "about:config" << false << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("file") << "file:///etc/passwd" << false << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false << false;
        QTest::newRow("data") << "data:text/html,<b>x</b>" << false << false;
        QTest::newRow("ftp") << "ftp://game.example/" << false << false;
        QTest::newRow("game-start scheme") << "client://loadgame|http://game.example/" << false << false;
        QTest::newRow("http without a host") << "http:game" << false << false;
        QTest::newRow("bare scheme") << "http://" << false << false;
        QTest::newRow("no scheme") << "game.example/play" << false << false;
        QTest::newRow("leading text") << " javascript:alert(1)" << false << false;
        // The engine navigates addresses of up to 2 MB, encoded.
        const QString head = QStringLiteral("http://game.example/?q=");
        // The limit is inclusive. The head is plain ASCII, one byte per character, so filling up
        // to 2 * 1024 * 1024 = 2097152 characters hits it exactly, and the next row goes one past
        // it.
        QTest::newRow("2 MB") << head + QString(2 * 1024 * 1024 - head.size(), QChar('a')) << true << true;
        QTest::newRow("a byte over 2 MB")
            << head + QString(2 * 1024 * 1024 - head.size() + 1, QChar('a')) << false << false;
        QTest::newRow("3 MB") << head + QString(3 * 1024 * 1024, QChar('a')) << false << false;
        // A character beyond ASCII is 9 bytes once escaped: 1 MB of them is
        // more than the engine takes.
        QTest::newRow("1 M characters, 9 MB escaped")
            << head + QString(1024 * 1024, QChar(0x6E38)) << false << false;
    }
    void gameAddresses() {
        QFETCH(QString, address);
        QFETCH(bool, web);
        QFETCH(bool, gameBrowser);
        QCOMPARE(game::IsWebAddress(address), web);
        QCOMPARE(game::IsGameBrowserAddress(address), gameBrowser);
    }

    // Covers the two reasons for a refusal, a scheme that is not allowed and an address that is
    // too long, and the cutting of the quoted address, which applies to both.
    void theRefusalNamesTheAddress() {
        // In the interface's language.
        QCOMPARE(game::RefusedAddressMessage(QStringLiteral("file:///etc/passwd")),
                 QStringLiteral("游戏地址“file:///etc/passwd”已被拒绝：只能打开 http 和 https 地址。"));
        // A long address is cut so that the box stays readable.
        const QString longAddress = QStringLiteral("javascript:") + QString(500, QChar('a'));
        const QString message = game::RefusedAddressMessage(longAddress);
        // The first 200 characters must be followed directly by the ellipsis and the closing
        // quotation mark.
        QVERIFY(message.contains(longAddress.left(200) + QChar(0x2026) + QChar(0x201D)));
        // Together with the check above this fixes the cut at exactly 200: a message that quoted
        // even one character more would contain this longer piece.
        QVERIFY(!message.contains(longAddress.left(201)));
        // A web address longer than the engine navigates says so.
        const QString tooLong = QStringLiteral("http://127.0.0.1/?") + QString(3 * 1024 * 1024, QChar('a'));
        // The scheme and host of this address are fine, so the message must give the length as the
        // reason instead of the scheme.
        QCOMPARE(game::RefusedAddressMessage(tooLong),
                 QStringLiteral("游戏地址“%1…”已被拒绝：地址太长，无法打开。").arg(tooLong.left(200)));
    }
};

// Provides a main without an application object. A test added here must therefore not need widgets
// or an event loop.
QTEST_APPLESS_MAIN(GameRulesTest)
#include "tst_gamerules.moc"
