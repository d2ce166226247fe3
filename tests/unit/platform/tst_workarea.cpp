// The primary monitor's work area from what the window manager and the panels
// publish, on one monitor and on several, and its logical and device pixels
// at fractional and whole ratios.

#include "platform/WorkArea.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace kestrune::platform;

Q_DECLARE_METATYPE(kestrune::platform::DesktopLayout)

namespace {

// Panels along part of an edge: thickness and first and last pixel.
Strut BottomPanel(int thickness, int startX, int endX) {
    Strut s;
    s.bottom = thickness;
    s.bottomStartX = startX;
    s.bottomEndX = endX;
    return s;
}

Strut TopPanel(int thickness, int startX, int endX) {
    Strut s;
    s.top = thickness;
    s.topStartX = startX;
    s.topEndX = endX;
    return s;
}

Strut LeftDock(int thickness, int startY, int endY) {
    Strut s;
    s.left = thickness;
    s.leftStartY = startY;
    s.leftEndY = endY;
    return s;
}

} // namespace

class WorkAreaTest : public QObject {
    Q_OBJECT

private slots:
    void primaryWorkArea_data() {
        QTest::addColumn<DesktopLayout>("layout");
        QTest::addColumn<QRect>("expected");
        const QRect fullHd(0, 0, 1920, 1080);
        const QSize one(1920, 1080);

        QTest::newRow("one monitor, a panel at the bottom")
            << DesktopLayout{one, {fullHd}, 0, QRect(0, 0, 1920, 1056), {BottomPanel(24, 0, 1919)}}
            << QRect(0, 0, 1920, 1056);
        QTest::newRow("one monitor, the published area wins over the struts")
            << DesktopLayout{one, {fullHd}, 0, QRect(0, 27, 1920, 1053), {TopPanel(30, 0, 1919)}}
            << QRect(0, 27, 1920, 1053);
        QTest::newRow("one monitor, nothing published: the struts")
            << DesktopLayout{one, {fullHd}, 0, std::nullopt, {TopPanel(27, 0, 1919), LeftDock(48, 27, 1079)}}
            << QRect(48, 27, 1872, 1053);
        QTest::newRow("one monitor, nothing at all: the monitor")
            << DesktopLayout{one, {fullHd}, 0, std::nullopt, {}} << fullHd;
        QTest::newRow("published area off the monitor: the monitor")
            << DesktopLayout{one, {fullHd}, 0, QRect(2000, 0, 100, 100), {}} << fullHd;

        // Two monitors side by side, the primary one on the right, 1080 high
        // next to one 900 high; the desktop is 3520 x 1080.
        const QSize two(3520, 1080);
        const QList<QRect> pair{QRect(0, 0, 1600, 900), QRect(1600, 0, 1920, 1080)};
        QTest::newRow("two monitors, a partial strut on the primary's bottom")
            << DesktopLayout{two, pair, 1, QRect(0, 0, 3520, 1080), {BottomPanel(24, 1600, 3519)}}
            << QRect(1600, 0, 1920, 1056);
        QTest::newRow("two monitors, a panel on the other monitor only")
            << DesktopLayout{two, pair, 1, QRect(0, 0, 3520, 1080), {BottomPanel(204, 0, 1599)}}
            << QRect(1600, 0, 1920, 1080);
        QTest::newRow("two monitors, a top panel on the primary, a bottom one on the other")
            << DesktopLayout{two, pair, 1, QRect(0, 27, 3520, 873), {TopPanel(27, 1600, 3519), BottomPanel(180, 0, 1599)}}
            << QRect(1600, 27, 1920, 1053);
        QTest::newRow("two monitors, nothing published, a full-edge strut")
            << DesktopLayout{two, pair, 1, std::nullopt, {*StrutFromValues({0, 0, 0, 30}, two)}}
            << QRect(1600, 0, 1920, 1050);
        QTest::newRow("two monitors, the published area on the primary alone")
            << DesktopLayout{two, pair, 1, QRect(1600, 0, 1920, 1050), {}} << QRect(1600, 0, 1920, 1050);
        // The primary below another: a strut from the desktop's top reaches
        // past the upper monitor into the primary's first rows.
        const QList<QRect> stacked{QRect(0, 0, 1920, 1080), QRect(0, 1080, 1920, 1080)};
        QTest::newRow("primary below another, a panel at its top")
            << DesktopLayout{QSize(1920, 2160), stacked, 1, QRect(0, 0, 1920, 2160), {TopPanel(1080 + 32, 0, 1919)}}
            << QRect(0, 1112, 1920, 1048);
        QTest::newRow("a dock on the primary's left, primary on the left")
            << DesktopLayout{two, {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1600, 900)}, 0,
                             QRect(0, 0, 3520, 1080), {LeftDock(64, 0, 1079)}}
            << QRect(64, 0, 1856, 1080);
        QTest::newRow("struts that leave nothing: the monitor")
            << DesktopLayout{two, pair, 1, std::nullopt, {TopPanel(1080, 1600, 3519)}} << QRect(1600, 0, 1920, 1080);
    }
    void primaryWorkArea() {
        QFETCH(DesktopLayout, layout);
        QFETCH(QRect, expected);
        QCOMPARE(PrimaryWorkArea(layout), expected);
    }

    void strutFromValues() {
        const QSize desktop(3520, 1080);
        const auto partial = StrutFromValues({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, desktop);
        QVERIFY(partial);
        QCOMPARE(partial->left, 1);
        QCOMPARE(partial->bottom, 4);
        QCOMPARE(partial->bottomEndX, 12);
        // A plain strut claims its edges whole.
        const auto whole = StrutFromValues({0, 0, 27, 0}, desktop);
        QVERIFY(whole);
        QCOMPARE(whole->top, 27);
        QCOMPARE(whole->topStartX, 0);
        QCOMPARE(whole->topEndX, 3519);
        QVERIFY(!StrutFromValues({}, desktop));
        QVERIFY(!StrutFromValues({1, 2, 3}, desktop));
    }

    // The largest logical rectangle inside the device pixels, and back: at a
    // ratio of 2 an odd panel leaves half a logical pixel that no logical
    // rectangle can cover, and at 1.5 rounding the place and the size each to
    // the nearest pixel can even reach a row past them; the device pixels are
    // the exact fit.
    void logicalAndDevicePixels_data() {
        QTest::addColumn<QRect>("device");
        QTest::addColumn<QPoint>("origin");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QRect>("logical");
        QTest::addColumn<QRect>("backInDevice");
        QTest::addColumn<bool>("reachesPast");
        QTest::newRow("ratio 1") << QRect(0, 24, 1920, 1056) << QPoint(0, 0) << 1.0 << QRect(0, 24, 1920, 1056)
                                 << QRect(0, 24, 1920, 1056) << false;
        QTest::newRow("ratio 2, panel of 27 at the top")
            << QRect(0, 27, 3840, 2133) << QPoint(0, 0) << 2.0 << QRect(0, 14, 1920, 1066)
            << QRect(0, 28, 3840, 2132) << false;
        QTest::newRow("ratio 2, panel of 27 at the bottom")
            << QRect(0, 0, 3840, 2133) << QPoint(0, 0) << 2.0 << QRect(0, 0, 1920, 1066)
            << QRect(0, 0, 3840, 2132) << false;
        QTest::newRow("ratio 1.5, panel of 24 at the bottom")
            << QRect(0, 0, 2880, 1596) << QPoint(0, 0) << 1.5 << QRect(0, 0, 1920, 1064)
            << QRect(0, 0, 2880, 1596) << false;
        QTest::newRow("ratio 1.5, panel of 25 at the top")
            << QRect(0, 25, 2880, 1595) << QPoint(0, 0) << 1.5 << QRect(0, 17, 1920, 1063)
            << QRect(0, 26, 2880, 1595) << true;
        QTest::newRow("ratio 2 on a monitor at 1600, 0")
            << QRect(1600, 0, 3840, 2133) << QPoint(1600, 0) << 2.0 << QRect(1600, 0, 1920, 1066)
            << QRect(1600, 0, 3840, 2132) << false;
        QTest::newRow("ratio 2 on a monitor left of the origin")
            << QRect(-3840, 27, 3840, 2133) << QPoint(-3840, 0) << 2.0 << QRect(-3840, 14, 1920, 1066)
            << QRect(-3840, 28, 3840, 2132) << false;
    }
    void logicalAndDevicePixels() {
        QFETCH(QRect, device);
        QFETCH(QPoint, origin);
        QFETCH(qreal, ratio);
        QFETCH(QRect, logical);
        QFETCH(QRect, backInDevice);
        QFETCH(bool, reachesPast);
        const QRect inside = LogicalInside(device, origin, ratio);
        QCOMPARE(inside, logical);
        const QRect back = DeviceRect(inside, origin, ratio);
        QCOMPARE(back, backInDevice);
        QCOMPARE(!device.contains(back), reachesPast);
    }

    // Off X11 the work area is the primary screen's available geometry, and
    // a test's stand-in work area has the device pixels of the screen's ratio.
    void readWorkAreaWithoutX11() {
        QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const WorkAreaGeometry g = ReadWorkArea();
        QCOMPARE(g.logical, screen->availableGeometry());
        QCOMPARE(g.ratio, screen->devicePixelRatio());
        QCOMPARE(WorkArea(), g.logical);

        SetWorkAreaProviderForTesting([] { return QRect(10, 20, 300, 200); });
        const WorkAreaGeometry stood = ReadWorkArea();
        SetWorkAreaProviderForTesting(nullptr);
        QCOMPARE(stood.logical, QRect(10, 20, 300, 200));
        QCOMPARE(stood.device, DeviceRect(stood.logical, stood.origin, stood.ratio));
        QCOMPARE(ReadWorkArea().logical, screen->availableGeometry());
    }
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    WorkAreaTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_workarea.moc"
