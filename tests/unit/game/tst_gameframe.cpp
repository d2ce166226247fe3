// The game window's frame through the real form on the offscreen platform:
// its layout, creation, size modes, hit test, moving and resizing, the
// title-bar handlers and buttons, and the tiled title bar read from pixels.
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>
#include <memory>
#include <optional>

#include "framework/Application.h"
#include "framework/Graphics.h"
#include "framework/SystemMoveLoop.h"
#include "game/GameForm.h"
#include "support/FormsFixture.h"
#include "support/ScriptedEngine.h"
#include "support/TestApp.h"

using namespace kestrune;
using namespace kestrune::vcl;

namespace {

// The game window, noting where its menu would open.
class TestGameForm : public TForm2 {
public:
    // The null parent leaves the window on its own; the layout test checks that it has no parent
    // widget.
    TestGameForm() : TForm2(nullptr) {}
    // Screen positions passed to OpenMainMenu, oldest first, so a test can check both the place
    // and the number of calls.
    QList<QPoint> menuOpenedAt;

protected:
    // Notes the position and returns without opening a menu, so a click on the menu button cannot
    // leave the test waiting inside a pop-up's own loop.
    void OpenMainMenu(QPoint ScreenPos) override { menuOpenedAt << ScreenPos; }
};

// RGB32 is also the format Grab returns, so pixels from both compare as plain numbers with the
// alpha byte set alike. A picture that fails to load comes back as a null image, not as an error.
QImage LoadSkin(const QString& name) {
    QImage image(QStringLiteral(":/skins/%1.bmp").arg(name));
    return image.convertToFormat(QImage::Format_RGB32);
}

// Paints the widget and its children at once, without waiting for a paint event. The tests use
// widget coordinates as pixel coordinates, which holds at a device pixel ratio of 1.
QImage Grab(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The browser sits 3 pixels outside Panel2 on every side.
void VerifyBrowserSize(TForm2* f) {
    // A failed QCOMPARE returns from the function it stands in, here this helper; the calling test
    // is marked as failed but runs on.
    QCOMPARE(f->WebBrowser1->Width(), f->Panel2->Width() + 6);
    QCOMPARE(f->WebBrowser1->Height(), f->Panel2->Height() + 6);
}

// Both buttons lie at the same place in the button panel, so exactly one of them may be visible:
// GraphicControl12 while restored, GraphicControl15 while maximised.
void VerifyButtonPair(TForm2* f) {
    QCOMPARE(f->GraphicControl12->Visible(), !f->Maximized);
    QCOMPARE(f->GraphicControl15->Visible(), f->Maximized);
}

// A press on the window's own surface, a move with the button held, a release.
void Drag(QWidget* surface, QPoint local, QPoint delta) {
    // The move event is built by hand because it has to carry the left button as held, while the
    // button that caused the event is none. Its global position is worked out before the event is
    // sent, so from where the surface stood at the press.
    QTest::mousePress(surface, Qt::LeftButton, {}, local);
    QMouseEvent move(QEvent::MouseMove, QPointF(local + delta), QPointF(surface->mapToGlobal(local) + delta),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, local + delta);
}

} // namespace

// Each test gets a fresh window from MakeGameForm, sized by the work area it passes in. The
// fixture in m_forms stands behind that window, so the returned pointer must not be deleted by a
// test or used after cleanup().
class GameFrameTest : public QObject {
    Q_OBJECT

    std::optional<test::FormsFixture> m_forms;

    // The game window as start-up makes it, over a work area of the test's choice.
    TestGameForm* MakeGameForm(const QRect& work) {
        // A fixture still present is destroyed here before the new one is built, so a test that
        // calls this twice must drop its first pointer.
        m_forms.emplace(work);
        return m_forms->Game<TestGameForm>();
    }

private slots:
    // The list of shown errors is shared by the tests; clearing it keeps a failure in one from
    // being counted against the next.
    void init() { test::ShownErrors().clear(); }
    // The windows go first, so that errors shown while they close are counted too. The check comes
    // last because a failing QVERIFY2 returns at once and would skip the steps after it.
    void cleanup() {
        m_forms.reset();
        // The switch is static and would otherwise stay on for the tests that follow.
        SystemMoveLoop::setForceTracking(false);
        QVERIFY2(test::ShownErrors().isEmpty(), qPrintable(test::ShownErrors().join('\n')));
    }

    void theLayoutBuildsTheWindowAndItsTitleBar() {
        auto f = MakeGameForm(QRect(0, 0, 1920, 1040));
        QCOMPARE(f->Caption(), QStringLiteral("Kestrune"));
        QVERIFY(f->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(f->Color(), clBlack);
        QCOMPARE(f->minimumSize(), QSize(800, 600));
        QCOMPARE(f->Position(), poScreenCenter);
        QVERIFY(!f->isVisible());
        // Hidden until the launcher shows it; a window of its own with a
        // task-bar button, owned by no other window.
        QCOMPARE(f->windowFlags() & Qt::WindowType_Mask, Qt::Window);
        QVERIFY(!f->parentWidget());
        f->Show();
        // A size with easy sums: the 2-pixel frame leaves 1000 - 4 = 996 columns for the panels,
        // and below the 30-pixel title bar 620 - 32 - 2 = 586 rows for Panel2.
        f->SetBounds(0, 0, 1000, 620);
        // The 2-pixel frame of the window's own surface.
        QCOMPARE(f->Panel1->geometry(), QRect(2, 2, 996, 30));
        QCOMPARE(f->Panel2->geometry(), QRect(2, 32, 996, 586));
        QCOMPARE(f->Panel4->geometry(), QRect(0, 0, 273, 30));
        // The button panel keeps 5 pixels of padding at its right: 996 - 5 - 124 puts its left
        // edge at 867.
        QCOMPARE(f->Panel3->geometry(), QRect(996 - 5 - 124, 0, 124, 30));
        QCOMPARE(f->Image2->geometry(), QRect(136, 0, 137, 30));
        QCOMPARE(f->Image1->geometry(), QRect(0, 0, 146, 30));
        QCOMPARE(f->Label1->pos(), QPoint(152, 8));
        QCOMPARE(f->Label1->Caption(), QStringLiteral("   "));
        QVERIFY(f->Label1->Transparent());
        QCOMPARE(f->Label1->FontColor(), clInfoBk);
        QCOMPARE(f->Panel1->Color(), clMaroon);
        QCOMPARE(f->Panel2->Color(), clInfoText);
        // Graphic controls paint in creation order: strip, logo, title.
        const QObjectList kids = f->Panel4->children();
        // A later child paints over an earlier one, so this order lets the logo cover the strip
        // and the title lie above both.
        QVERIFY(kids.indexOf(f->Image2) < kids.indexOf(f->Image1));
        QVERIFY(kids.indexOf(f->Image1) < kids.indexOf(f->Label1));
        // Buttons are 30 wide with one pixel between them, hence steps of 31. The two at 62 share
        // a slot, of which VerifyButtonPair expects one to show.
        const QList<QPair<TControl*, int>> buttons{{f->GraphicControl14, 0},
                                                   {f->GraphicControl13, 31},
                                                   {f->GraphicControl12, 62},
                                                   {f->GraphicControl15, 62},
                                                   {f->GraphicControl11, 93}};
        for (const auto& [button, left] : buttons) {
            QCOMPARE(button->parentWidget(), f->Panel3);
            QCOMPARE(button->geometry(), QRect(left, 0, 30, 30));
        }
        QCOMPARE(f->WebBrowser1->pos(), QPoint(-3, -3));
        VerifyBrowserSize(f);
        // The logo is cut to 146 columns and covers the strip's first 10.
        const QImage bar = Grab(f->Panel1);
        const QImage logo = LoadSkin(QStringLiteral("game_logo"));
        const QImage strip = LoadSkin(QStringLiteral("game_strip"));
        // Columns 140 and 145 lie where logo and strip overlap (136 to 145), so they would show
        // the strip if the paint order were reversed. Column 146 is the first one past the logo
        // and 272 the last of the 273-pixel panel.
        for (int y : {0, 10, 29}) {
            QCOMPARE(bar.pixel(140, y), logo.pixel(140, y));
            QCOMPARE(bar.pixel(145, y), logo.pixel(145, y));
            QCOMPARE(bar.pixel(146, y), strip.pixel(1, y));
            QCOMPARE(bar.pixel(272, y), strip.pixel(8, y));
        }
    }

    void creationSizesTheWindowAndLeavesThePageHidden() {
        auto f = MakeGameForm(QRect(0, 0, 1366, 728));
        auto* engine = test::ScriptedEngine::Of(f->WebBrowser1);
        QCOMPARE(f->WorkWidth, 1366);
        QCOMPARE(f->WorkHeight, 728);
        quint32 bits = 0;
        // Compares the exact bits of the float nearest to 0.8, copied out with memcpy because
        // reading a float through an integer pointer is undefined. The scale decides the restored
        // size: 1366 x 0.8 = 1092.8 is cut to 1092, and 728 x 0.8 = 582.4 to 582, which the
        // minimum height raises to 600.
        std::memcpy(&bits, &f->RestoreScale, sizeof bits);
        QCOMPARE(bits, 0x3F4CCCCDu);
        QVERIFY(!f->Maximized);
        QVERIFY(!f->GameStarted);
        QVERIFY(!f->PageShown);
        // 1092 x 582 before the size limits.
        QCOMPARE(f->size(), QSize(1092, 600));
        QVERIFY(f->GraphicControl12->Visible());
        QVERIFY(!f->GraphicControl15->Visible());
        // The hidden state is checked on both sides, in the engine and in the control that wraps
        // it, as the two could disagree.
        QVERIFY(!engine->pageVisible);
        QVERIFY(!f->WebBrowser1->PageVisible());
        QCOMPARE(engine->navigations.size(), 1);
        QCOMPARE(engine->navigations.first().url, QStringLiteral("about:blank"));
    }

    void theFirstShowCentresTheWindowInTheWorkArea_data() {
        QTest::addColumn<QRect>("work");
        QTest::addColumn<QPoint>("expected");
        // The window is 0.8 of the work area, 1536 x 832, so the margins are (1920 - 1536) / 2 =
        // 192 and (1040 - 832) / 2 = 104.
        QTest::newRow("1920 x 1040") << QRect(0, 0, 1920, 1040) << QPoint(192, 104);
        QTest::newRow("1366 x 728") << QRect(0, 0, 1366, 728) << QPoint(137, 64);
        // (751 - 800) / 2 is -24, which the desktop's left edge raises to 0.
        QTest::newRow("narrower than the window") << QRect(0, 0, 751, 700) << QPoint(0, 50);
        // The height is 1048 x 0.8 = 838.4, cut to 838. The margin (1048 - 838) / 2 = 105 is added
        // to the work area's top of 32, giving 137.
        QTest::newRow("panel at the top") << QRect(0, 32, 1920, 1048) << QPoint(192, 137);
        // The width is 1856 x 0.8 = 1484.8, cut to 1484, so the margin is (1856 - 1484) / 2 = 186,
        // counted from the dock's edge at 64.
        QTest::newRow("dock at the left") << QRect(64, 0, 1856, 1080) << QPoint(64 + 186, 108);
        QTest::newRow("primary monitor right of another") << QRect(1920, 0, 1920, 1080) << QPoint(2112, 108);
    }
    void theFirstShowCentresTheWindowInTheWorkArea() {
        QFETCH(QRect, work);
        QFETCH(QPoint, expected);
        auto f = MakeGameForm(work);
        f->Show();
        QCOMPARE(f->pos(), expected);
        // Only the first show places it.
        f->move(10, 20);
        // Hiding and showing again must leave the moved window where it is; centring a second time
        // would bring back the expected position of the first show.
        f->Hide();
        f->Show();
        QCOMPARE(f->pos(), QPoint(10, 20));
    }

    void sizeModes_data() {
        QTest::addColumn<QRect>("work");
        QTest::addColumn<QRect>("restored");
        QTest::addColumn<QRect>("maximised");
        QTest::newRow("1920 x 1040") << QRect(0, 0, 1920, 1040) << QRect(192, 104, 1536, 832)
                                     << QRect(0, 0, 1920, 1040);
        QTest::newRow("1366 x 728") << QRect(0, 0, 1366, 728) << QRect(137, 64, 1092, 600)
                                    << QRect(0, 0, 1366, 728);
        QTest::newRow("1000 x 700") << QRect(0, 0, 1000, 700) << QRect(100, 50, 800, 600)
                                    << QRect(0, 0, 1000, 700);
        // Here the restored window keeps x = -24, while the first show raises it to 0. Maximised,
        // the width is the minimum of 800 and so wider than the work area.
        QTest::newRow("751 wide") << QRect(0, 0, 751, 700) << QRect(-24, 50, 800, 600)
                                  << QRect(0, 0, 800, 700);
        // Both modes keep to the work area's origin too: a panel at the top
        // or left never covers the title bar.
        QTest::newRow("taskbar at the top")
            << QRect(0, 40, 1920, 1040) << QRect(192, 144, 1536, 832) << QRect(0, 40, 1920, 1040);
        QTest::newRow("taskbar at the left")
            << QRect(60, 0, 1860, 1080) << QRect(246, 108, 1488, 864) << QRect(60, 0, 1860, 1080);
        QTest::newRow("primary monitor right of another")
            << QRect(1920, 0, 1920, 1080) << QRect(2112, 108, 1536, 864) << QRect(1920, 0, 1920, 1080);
        // The origin is added after centring: (751 - 800) / 2 = -24, and 64 - 24 = 40. Maximised,
        // the window starts at 64 itself.
        QTest::newRow("dock at the left, narrower than the minimum")
            << QRect(64, 0, 751, 700) << QRect(40, 50, 800, 600) << QRect(64, 0, 800, 700);
    }
    void sizeModes() {
        QFETCH(QRect, work);
        QFETCH(QRect, restored);
        QFETCH(QRect, maximised);
        auto f = MakeGameForm(work);
        f->Show();
        // Applies one mode by number and checks geometry, flag, buttons and browser together. The
        // calls build on each other, since the result of modes 2 and 3 depends on the state left
        // by the call before.
        const auto check = [&](int mode, const QRect& expected, bool maximized) {
            f->SetSizeMode(game::SizeModeFromNumber(mode));
            QCOMPARE(f->geometry(), expected);
            QCOMPARE(f->Maximized, maximized);
            VerifyButtonPair(f);
            VerifyBrowserSize(f);
        };
        // The sequence pins the numbers down: 1 maximises, 2 switches to the other state, 3 keeps
        // the present one, and 0 and -1 restore. Repeating 0 and 1 shows that asking for the state
        // already reached changes nothing.
        check(1, maximised, true);
        check(3, maximised, true);
        check(2, restored, false);
        check(3, restored, false);
        check(2, maximised, true);
        check(0, restored, false);
        check(0, restored, false);
        check(-1, restored, false);
        check(1, maximised, true);
        check(1, maximised, true);
        // Mode 3 keeps a size and place of the player's own.
        f->SetSizeMode(game::SizeMode::Restored);
        f->SetBounds(5, 6, 900, 650);
        // The bounds set by hand differ from the computed restored ones (192, 104, 1536 x 832 on
        // the first row), so a mode 3 that placed the window anew would be noticed.
        check(3, QRect(5, 6, 900, 650), false);
    }

    void theButtonPairAndTheTitleBarSwitchTheModes() {
        auto f = MakeGameForm(QRect(0, 0, 1920, 1040));
        f->Show();
        f->SetSizeMode(game::SizeMode::Restored);
        QTest::mouseClick(f->GraphicControl12, Qt::LeftButton, {}, QPoint(15, 15));
        QVERIFY(f->Maximized);
        QCOMPARE(f->geometry(), QRect(0, 0, 1920, 1040));
        VerifyButtonPair(f);
        // The restore button sits on this panel, so the panel has to stay visible for the next
        // click to find it.
        QVERIFY(f->Panel3->isVisible());
        QTest::mouseClick(f->GraphicControl15, Qt::LeftButton, {}, QPoint(15, 15));
        QVERIFY(!f->Maximized);
        QCOMPARE(f->geometry(), QRect(192, 104, 1536, 832));
        VerifyButtonPair(f);
        // The bare title bar toggles; the logo area does not.
        QTest::mouseDClick(f->Panel1, Qt::LeftButton, {}, QPoint(500, 15));
        QVERIFY(f->Maximized);
        QTest::mouseDClick(f->Panel1, Qt::LeftButton, {}, QPoint(500, 15));
        QVERIFY(!f->Maximized);
        // x = 200 falls on Panel4, which spans 273 pixels at the left of the title bar; x = 500
        // above lies past it and before the buttons.
        QTest::mouseDClick(f->Panel4, Qt::LeftButton, {}, QPoint(200, 15));
        QVERIFY(!f->Maximized);
        QCOMPARE(f->geometry(), QRect(192, 104, 1536, 832));
    }

    void theMinimiseButtonMinimises() {
        auto f = MakeGameForm(QRect(0, 0, 1920, 1040));
        f->Show();
        // Starts maximised so that the flag has a value to lose; from the restored state a wrongly
        // cleared flag would go unseen.
        f->SetSizeMode(game::SizeMode::Maximised);
        QTest::mouseClick(f->GraphicControl13, Qt::LeftButton, {}, QPoint(15, 15));
        QCOMPARE(f->WindowState(), wsMinimized);
        // Minimising is the system's state; the size mode stays.
        QVERIFY(f->Maximized);
    }

    void theMenuButtonOpensTheMenuBelowTheMinimiseButton() {
        auto f = MakeGameForm(QRect(0, 0, 1920, 1040));
        f->Show();
        f->SetSizeMode(game::SizeMode::Restored);
        QTest::mouseClick(f->GraphicControl14, Qt::LeftButton, {}, QPoint(15, 15));
        const QPoint origin = f->GraphicControl13->mapToGlobal(QPoint(0, 0));
        QCOMPARE(f->menuOpenedAt, QList<QPoint>{origin + QPoint(-150, 20)});
        // Adds up the layout from the left: frame 2, title bar width 1536 - 4, less padding 5 and
        // button panel 124, plus 31 for the second button, which is 1436. The menu is therefore
        // asked for at x = 1286 and y = 22 within the window.
        QCOMPARE(origin, f->mapToGlobal(QPoint(2 + 1536 - 4 - 5 - 124 + 31, 2)));
    }

    void theHitTestOfTheFrame_data() {
        QTest::addColumn<QPoint>("windowPos");
        QTest::addColumn<QPoint>("local");
        QTest::addColumn<qint64>("restored");
        QTest::addColumn<qint64>("maximised");
        // Restored window 1536 x 832; the work area is the same size in both
        // modes' tests so that only the mode differs.
        for (const QPoint pos : {QPoint(192, 104), QPoint(-1700, -900)}) {
            // The rows are repeated with the window left of and above the desktop's origin, where
            // screen coordinates are negative. The suffix keeps the row names distinct.
            const QByteArray at = pos.x() < 0 ? " (negative)" : "";
            // Only the topmost pixel row acts as a caption; the row below it already resizes. When
            // maximised the caption turns into client area, so the window cannot be dragged, while
            // the edges answer as before.
            QTest::newRow("top row" + at) << pos << QPoint(700, 0) << qint64(HTCAPTION) << qint64(HTCLIENT);
            QTest::newRow("row below" + at) << pos << QPoint(700, 1) << qint64(HTTOP) << qint64(HTTOP);
            QTest::newRow("top-left" + at) << pos << QPoint(0, 0) << qint64(HTTOPLEFT) << qint64(HTTOPLEFT);
            QTest::newRow("top-right" + at)
                << pos << QPoint(1535, 0) << qint64(HTTOPRIGHT) << qint64(HTTOPRIGHT);
            QTest::newRow("bottom-left" + at)
                << pos << QPoint(0, 831) << qint64(HTBOTTOMLEFT) << qint64(HTBOTTOMLEFT);
            // One pixel in from the corner on both axes: the resizing band is two pixels wide, so
            // 1534 and 830 still belong to it.
            QTest::newRow("bottom-right" + at)
                << pos << QPoint(1534, 830) << qint64(HTBOTTOMRIGHT) << qint64(HTBOTTOMRIGHT);
            QTest::newRow("left band" + at) << pos << QPoint(1, 400) << qint64(HTLEFT) << qint64(HTLEFT);
            QTest::newRow("right band" + at)
                << pos << QPoint(1534, 400) << qint64(HTRIGHT) << qint64(HTRIGHT);
            QTest::newRow("bottom band" + at)
                << pos << QPoint(700, 830) << qint64(HTBOTTOM) << qint64(HTBOTTOM);
            // Row 20 is inside the title bar, which covers rows 2 to 31, and answers like the top
            // row.
            QTest::newRow("title bar" + at)
                << pos << QPoint(700, 20) << qint64(HTCAPTION) << qint64(HTCLIENT);
            QTest::newRow("page" + at) << pos << QPoint(700, 400) << qint64(HTCLIENT) << qint64(HTCLIENT);
        }
    }
    void theHitTestOfTheFrame() {
        QFETCH(QPoint, windowPos);
        QFETCH(QPoint, local);
        QFETCH(qint64, restored);
        QFETCH(qint64, maximised);
        auto f = MakeGameForm(QRect(0, 0, 1920, 1040));
        f->Show();
        f->SetSizeMode(game::SizeMode::Restored);
        f->move(windowPos);
        QCOMPARE(f->geometry(), QRect(windowPos, QSize(1536, 832)));
        // With the window at (-1700, -900), local (700, 0) becomes (-1000, -900). In the message
        // below, -1000 travels as the 16-bit value 64536, so the receiver has to extend the sign
        // to get the same point.
        const QPoint screen = windowPos + local;
        QCOMPARE(qint64(f->HitTest(screen)), restored);
        // Sets the flag alone and leaves the geometry as it is, so the same screen point is tested
        // and a different answer can come only from the flag.
        f->Maximized = true;
        QCOMPARE(qint64(f->HitTest(screen)), maximised);
        // Coordinates travel as signed 16-bit halves of the message.
        QCOMPARE(qint64(f->Perform(WM_NCHITTEST, 0, MakeLParam(screen.x(), screen.y()))), maximised);
    }

    void pressingTheFrameMovesOrResizesTheWindow_data() {
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<QPoint>("local");
        QTest::addColumn<QRect>("change"); // dx, dy, dw, dh for a drag by (30, 20)
        QTest::newRow("top row moves") << false << QPoint(700, 0) << QRect(30, 20, 0, 0);
        // Dragging the top edge down by 20 moves y by 20 and takes 20 off the height, so the
        // bottom edge stays in place. The horizontal part of the drag is ignored.
        QTest::newRow("row below resizes the top") << false << QPoint(700, 1) << QRect(0, 20, 0, -20);
        QTest::newRow("left band") << false << QPoint(1, 400) << QRect(30, 0, -30, 0);
        QTest::newRow("right band") << false << QPoint(1534, 400) << QRect(0, 0, 30, 0);
        QTest::newRow("bottom band") << false << QPoint(700, 830) << QRect(0, 0, 0, 20);
        QTest::newRow("top-left corner") << false << QPoint(1, 1) << QRect(30, 20, -30, -20);
        // At this corner x stays, the right edge follows by 30 and the top edge by 20, which makes
        // the window wider and lower.
        QTest::newRow("top-right corner") << false << QPoint(1535, 0) << QRect(0, 20, 30, -20);
        QTest::newRow("bottom-left corner") << false << QPoint(0, 831) << QRect(30, 0, -30, 20);
        QTest::newRow("bottom-right corner") << false << QPoint(1535, 831) << QRect(0, 0, 30, 20);
        QTest::newRow("maximised: top row stays") << true << QPoint(700, 0) << QRect(0, 0, 0, 0);
        QTest::newRow("maximised: edges still resize") << true << QPoint(1, 400) << QRect(30, 0, -30, 0);
    }
    void pressingTheFrameMovesOrResizesTheWindow() {
        QFETCH(bool, maximized);
        QFETCH(QPoint, local);
        QFETCH(QRect, change);
        // Must be on before the press, so that the mouse events sent by Drag are what moves the
        // window.
        SystemMoveLoop::setForceTracking(true);
        auto f = MakeGameForm(QRect(0, 0, 1920, 1040));
        f->Show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        f->SetSizeMode(game::SizeMode::Restored);
        // The flag is set by hand after restoring because SetSizeMode would also change the size,
        // and the points in the table are measured on a 1536 x 832 window.
        f->Maximized = maximized;
        const QRect before = f->geometry();
        Drag(f, local, QPoint(30, 20));
        const QRect after = f->geometry();
        // The QRect is only a carrier for four differences. For the left band, x goes from 192 to
        // 222 and the width from 1536 to 1506, which gives (30, 0, -30, 0).
        QCOMPARE(QRect(after.x() - before.x(), after.y() - before.y(), after.width() - before.width(),
                       after.height() - before.height()),
                 change);
    }

    void theBareTitleBarMovesTheRestoredWindowOnly_data() {
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<bool>("onLogo");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("moved");
        QTest::newRow("restored, bare title bar") << false << false << Qt::LeftButton << QPoint(30, 20);
        QTest::newRow("restored, right button") << false << false << Qt::RightButton << QPoint(0, 0);
        QTest::newRow("restored, logo area") << false << true << Qt::LeftButton << QPoint(0, 0);
        QTest::newRow("maximised, bare title bar") << true << false << Qt::LeftButton << QPoint(0, 0);
    }
    void theBareTitleBarMovesTheRestoredWindowOnly() {
        QFETCH(bool, maximized);
        QFETCH(bool, onLogo);
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, moved);
        SystemMoveLoop::setForceTracking(true);
        auto f = MakeGameForm(QRect(0, 0, 1920, 1040));
        f->Show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        // Here the mode is really applied, size included; the points used lie on the title bar at
        // either size.
        f->SetSizeMode(maximized ? game::SizeMode::Maximised : game::SizeMode::Restored);
        const QPoint before = f->pos();
        QWidget* surface = onLogo ? static_cast<QWidget*>(f->Panel4) : f->Panel1;
        // x = 260 is on Panel4 but past the 146-pixel logo, so the whole panel is shown to be no
        // handle, not just the picture.
        const QPoint local(onLogo ? 260 : 500, 15);
        QTest::mousePress(surface, button, {}, local);
        QMouseEvent move(QEvent::MouseMove, QPointF(local + QPoint(30, 20)),
                         QPointF(surface->mapToGlobal(local) + QPoint(30, 20)), Qt::NoButton, button,
                         Qt::NoModifier);
        QApplication::sendEvent(surface, &move);
        QTest::mouseRelease(surface, button, {}, local + QPoint(30, 20));
        QCOMPARE(f->pos() - before, moved);
    }

    // The move waits until the pointer has travelled the drag distance with
    // the button held: a window manager's move loop takes the pointer, so a
    // quick click or a double tap on the bare title bar must never start one.
    void theTitleBarMovesOnlyPastTheDragDistance() {
        SystemMoveLoop::setForceTracking(true);
        auto f = MakeGameForm(QRect(0, 0, 1920, 1040));
        f->Show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        f->SetSizeMode(game::SizeMode::Restored);
        const QPoint before = f->pos();
        const int distance = QGuiApplication::styleHints()->startDragDistance();
        // With a distance of 1 the short move below would be no move at all and would prove
        // nothing.
        QVERIFY(distance > 1);
        QWidget* bar = f->Panel1;
        const QPoint local(500, 15);
        // Later moves are measured from this fixed screen point, because the bar travels with the
        // window and its local coordinates shift with it.
        const QPoint global = bar->mapToGlobal(local);
        const auto moveBy = [&](QPoint d) {
            QMouseEvent move(QEvent::MouseMove, QPointF(bar->mapFromGlobal(global + d)), QPointF(global + d),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(bar, &move);
        };
        QTest::mousePress(bar, Qt::LeftButton, {}, local);
        // One pixel short of the distance, so the window must not have moved yet.
        moveBy(QPoint(distance - 1, 0));
        QCOMPARE(f->pos(), before);
        // Past the distance the window catches up with the pointer.
        moveBy(QPoint(30, 20));
        // The window moves by the full way from the press point, including the part travelled
        // before the drag began.
        QCOMPARE(f->pos(), before + QPoint(30, 20));
        // Mapped back after the window has moved, so the release lands at the bar's local (500,
        // 15) again.
        QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->mapFromGlobal(global + QPoint(30, 20)));
        QVERIFY(!SystemMoveLoop::active());
        // A click leaves no move waiting, and a quick double click switches
        // the mode.
        QTest::mouseClick(bar, Qt::LeftButton, {}, local);
        // An armed but unstarted move must be dropped on release; otherwise the next pointer
        // motion could pick it up.
        QVERIFY(!SystemMoveLoop::active());
        QTest::mouseDClick(bar, Qt::LeftButton, {}, local);
        QVERIFY(f->Maximized);
        QVERIFY(!SystemMoveLoop::active());
    }

    void focusEnteringTheTitleBarAndResizingRelayOutTheBrowser() {
        auto f = MakeGameForm(QRect(0, 0, 1920, 1040));
        f->Show();
        // Misplaces the browser on purpose, so that the right geometry afterwards proves a new
        // layout took place.
        f->WebBrowser1->SetBounds(10, 10, 50, 50);
        f->activateWindow();
        // A widget gets real keyboard focus only in the active window, so setFocus() before this
        // would not deliver the focus event.
        QVERIFY(QTest::qWaitForWindowActive(f));
        f->Panel1->setFocusPolicy(Qt::StrongFocus);
        f->Panel1->setFocus();
        QVERIFY(f->Panel1->hasFocus());
        QCOMPARE(f->WebBrowser1->geometry(), QRect(-3, -3, f->Panel2->Width() + 6, f->Panel2->Height() + 6));
        // Misplaced a second time, so the next check rests on the resize alone and not on the
        // earlier focus change.
        f->WebBrowser1->SetBounds(10, 10, 50, 50);
        f->SetBounds(f->Left(), f->Top(), 1200, 900);
        // 1200 - 4 = 1196 wide and 900 - 34 = 866 high; the browser adds 3 pixels on each side and
        // becomes 1202 x 872.
        QCOMPARE(f->Panel2->size(), QSize(1196, 866));
        QCOMPARE(f->WebBrowser1->geometry(), QRect(-3, -3, 1202, 872));
    }

    void theTitleBarIsTiledFromItsOrigin_data() {
        QTest::addColumn<int>("windowWidth");
        // 1000 - 4 = 996 columns are 14 whole tiles of 70 and 16 pixels of a fifteenth.
        QTest::newRow("design width, 15 tiles, the last 16 pixels") << 1000;
        // 1054 - 4 = 1050 is exactly 15 tiles, the case where no partial tile is left at the end.
        QTest::newRow("multiple of 70, whole tiles only") << 1054;
        QTest::newRow("wide") << 1920;
    }
    void theTitleBarIsTiledFromItsOrigin() {
        QFETCH(int, windowWidth);
        auto f = MakeGameForm(QRect(0, 0, 1920, 1040));
        f->Show();
        f->SetBounds(0, 0, windowWidth, 700);
        const int width = f->Panel1->ClientWidth();
        QCOMPARE(width, windowWidth - 4);
        const QImage bar = Grab(f->Panel1);
        const QImage tile = LoadSkin(QStringLiteral("Bitmap_1"));
        // Guards the arithmetic below: the column is taken modulo 70, and a tile that failed to
        // load would have no size.
        QCOMPARE(tile.size(), QSize(70, 30));
        const QRect buttons = f->Panel3->geometry();
        // The bare title bar between the logo and the buttons and the padding
        // right of the buttons show the tile, aligned to the panel's origin.
        for (int x = 273; x < width; ++x) {
            // The button panel covers the tile with its own colour. At window width 1000 it spans
            // columns 867 to 990, so 991 to 995 are checked as padding.
            if (buttons.contains(x, 0))
                continue;
            // First, second, middle and last row. In the first column checked, x = 273, the tile's
            // column is 273 % 70 = 63.
            for (int y : {0, 1, 15, 29})
                QVERIFY2(bar.pixel(x, y) == tile.pixel(x % 70, y),
                         qPrintable(QStringLiteral("x %1 y %2").arg(x).arg(y)));
        }
        // The button panel keeps its own look: its colour between two buttons.
        QCOMPARE(QColor(bar.pixel(buttons.x() + 30, 15)), ColorToQColor(clMaroon));
    }

    void aWidthChangeRetilesTheNewWidth() {
        auto f = MakeGameForm(QRect(0, 0, 1920, 1040));
        f->Show();
        f->SetBounds(0, 0, 1000, 700);
        const QImage tile = LoadSkin(QStringLiteral("Bitmap_1"));
        // The result is dropped on purpose: the bar has to be painted once at the old width, so
        // that anything kept from that painting would show up after the resize.
        Grab(f->Panel1);
        f->SetBounds(0, 0, 1300, 700);
        const QImage bar = Grab(f->Panel1);
        QCOMPARE(bar.width(), 1296);
        // 996 is the first column the narrower bar did not have, and 1166 the last before the
        // button panel at 1296 - 5 - 124 = 1167.
        for (int x : {996, 1000, 1100, 1166})
            QCOMPARE(bar.pixel(x, 5), tile.pixel(x % 70, 5));
        // The last column, in the padding right of the buttons: 1295 % 70 = 35.
        QCOMPARE(bar.pixel(1295, 5), tile.pixel(1295 % 70, 5));
    }

    void onlyPaintMessagesAreTiledAndOthersPassUnchanged() {
        auto f = MakeGameForm(QRect(0, 0, 1920, 1040));
        f->Show();
        QList<TMessage> seen;
        // A copy, taken before the member is replaced. Calling through the member inside the new
        // procedure would make it call itself without end.
        const TWinControl::TWndMethod old = f->OldPanelWndProc;
        f->OldPanelWndProc = [&](TMessage& m) {
            // Recorded before the old procedure runs, so the list holds the message as it arrived,
            // not as the handler left it.
            seen << m;
            old(m);
        };
        // A marker value that a paint overwrites; finding it unchanged further down shows that the
        // two messages caused no tiling.
        f->LastPaintTick = -12345;
        const LPARAM at = MakeLParam(400, 10);
        QCOMPARE(f->Panel1->Perform(WM_NCHITTEST, 0, at), HTCLIENT);
        QCOMPARE(f->Panel1->Perform(WM_USER + 5, 7, 9), LRESULT(0));
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0].Msg, WM_NCHITTEST);
        QCOMPARE(seen[0].LParam, at);
        QCOMPARE(seen[1].Msg, WM_USER + 5);
        QCOMPARE(seen[1].WParam, WPARAM(7));
        QCOMPARE(seen[1].LParam, LPARAM(9));
        QCOMPARE(f->LastPaintTick, -12345);
        // A paint goes to the old procedure first, then tiles.
        Grab(f->Panel1);
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen[2].Msg, WM_PAINT);
        QVERIFY(f->LastPaintTick != -12345);
    }

    void aMissingTileIsReportedAndLeavesThePlainColour() {
        auto f = MakeGameForm(QRect(0, 0, 1920, 1040));
        f->Show();
        // Takes the pictures out of the program's resources, so that the next paint cannot find
        // its tile.
        Q_CLEANUP_RESOURCE(kestrune_pictures);
        const QImage bar = Grab(f->Panel1);
        // Put back before any check: a failing QCOMPARE returns at once and would leave the
        // following tests without their pictures.
        Q_INIT_RESOURCE(kestrune_pictures);
        QCOMPARE(test::ShownErrors().size(), 1);
        QVERIFY(test::ShownErrors().first().contains(QStringLiteral("Bitmap_1")));
        // The error was expected, so it is removed here; cleanup() fails a test that leaves one
        // behind.
        test::ShownErrors().clear();
        QCOMPARE(QColor(bar.pixel(500, 5)), ColorToQColor(clMaroon));
    }
};

int main(int argc, char** argv) {
    // Widgets need the application object, so it comes before anything else. The engine and the
    // error capture are then set up before qExec creates the first window, and the number of
    // failed tests becomes the exit code.
    TApplication app(argc, argv);
    test::ScriptedEngine::Install();
    test::CaptureErrorBox();
    GameFrameTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_gameframe.moc"
