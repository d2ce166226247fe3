// The framework at the device pixel ratio this run was started with
// (QT_SCALE_FACTOR; ctest runs the binary at 1, 1.25, 1.5, 2 and 3): forms
// with windowless controls and a colour key show without a crash, their shape
// is exactly the non-key device pixels, pictures use their 2x artwork and
// keep every device pixel of it, and sizes stay logical.
#include <QBackingStore>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "controls/MyImage.h"
#include "controls/Register.h"
#include "framework/Application.h"
#include "framework/Forms.h"
#include "framework/Graphics.h"
#include "framework/Image.h"
#include "game/GameForm.h"
#include "support/FormsFixture.h"
#include "support/ScriptedEngine.h"
#include "support/TestApp.h"

using namespace kestrune;
using namespace kestrune::vcl;

namespace {

constexpr QRgb Aqua = 0x00FFFF;

QRgb rgb(QRgb p) {
    return p & 0xFFFFFFu;
}

qreal ratio() {
    return QGuiApplication::primaryScreen()->devicePixelRatio();
}

bool wholeRatio() {
    return qFuzzyCompare(ratio(), qreal(qRound(ratio())));
}

// An image from rows of characters: '.' is the key colour, any other letter
// a colour of its own.
QImage imageFromRows(const QStringList& rows) {
    QImage img(rows.value(0).size(), rows.size(), QImage::Format_RGB32);
    for (int y = 0; y < rows.size(); ++y)
        for (int x = 0; x < rows[y].size(); ++x) {
            const QChar c = rows[y][x];
            img.setPixel(x, y, c == QLatin1Char('.') ? (0xFF000000u | Aqua) : qRgb(c.unicode(), 40, 90));
        }
    return img;
}

// Every device pixel of `image` not of the key colour, one by one.
QRegion naiveKeyRegion(const QImage& image) {
    QRegion r;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (rgb(image.pixel(x, y)) != Aqua)
                r += QRect(x, y, 1, 1);
    return r;
}

// Where `region` and the non-key pixels of `image` differ, or empty.
QString keyDifference(const QRegion& region, const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool kept = rgb(image.pixel(x, y)) != Aqua;
            if (region.contains(QPoint(x, y)) != kept)
                return QStringLiteral("device pixel (%1, %2) is %3 but %4 the shape")
                    .arg(x)
                    .arg(y)
                    .arg(kept ? QStringLiteral("drawn") : QStringLiteral("aqua"))
                    .arg(kept ? QStringLiteral("outside") : QStringLiteral("inside"));
        }
    if (!image.rect().contains(region.boundingRect()) && !region.isEmpty())
        return QStringLiteral("the shape reaches outside the window");
    return QString();
}

// What the window shows, in its device pixels, its mask left aside.
QImage shown(QWidget* w) {
    QPixmap pm(w->size() * w->devicePixelRatio());
    pm.setDevicePixelRatio(w->devicePixelRatio());
    pm.fill(Qt::transparent);
    w->render(&pm, QPoint(), QRegion(),
              QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
    return pm.toImage().convertToFormat(QImage::Format_RGB32);
}

QImage grabbed(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

class THiDpiForm : public TForm {
    Q_OBJECT
public:
    THiDpiForm() : TForm(nullptr, QStringLiteral("HiDpiForm")) {}
    TImage* Shape = Published<TImage>("Shape");
    TGraphicControl1* Checker = Published<TGraphicControl1>("Checker");
    TGraphicControl1* Plain = Published<TGraphicControl1>("Plain");
};

std::unique_ptr<THiDpiForm> shownForm() {
    auto form = std::make_unique<THiDpiForm>();
    form->AfterConstruction();
    form->Show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        return nullptr;
    return form;
}

} // namespace

class HiDpiTest : public QObject {
    Q_OBJECT
private slots:
    void init() { test::ShownErrors().clear(); }
    void cleanup() { QVERIFY2(test::ShownErrors().isEmpty(), qPrintable(test::ShownErrors().join('\n'))); }

    // The shape's rectangles cover exactly the pixels that are not the key,
    // whatever the pattern of runs and bands.
    void colorKeyRegion_data() {
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("all key") << QStringList{"...", "..."};
        QTest::newRow("no key") << QStringList{"abc", "abc"};
        QTest::newRow("single pixel") << QStringList{"...", ".a.", "..."};
        QTest::newRow("runs split by one key pixel") << QStringList{"aa.bb.c"};
        QTest::newRow("equal rows form one band") << QStringList{"a..a", "b..b", "c..c", "...."};
        QTest::newRow("staircase") << QStringList{".aaa", "..aa", "...a", "...."};
        QTest::newRow("ring") << QStringList{"aaaa", "a..a", "aaaa"};
        QTest::newRow("edges at odd columns") << QStringList{"a.a.a.a.a", ".a.a.a.a.", "a.a.a.a.a"};
        QTest::newRow("last column and row") << QStringList{"...a", "...a", "aaaa"};
        // Rows wider than the four pixels compared at once, with runs
        // starting and ending at every column of such a group.
        QTest::newRow("wide, runs at every offset")
            << QStringList{"a.........aa......aaa.....aaaa.", ".aaaaaaaaa..aaaaa...aaaaa....aa",
                           "......................a........", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                           "..............................."};
        QTest::newRow("wide, ends one short of a group")
            << QStringList{"..........a", "aaaaaaaaaa.", "...a...a...", "aaa.aaa.aaa"};
    }
    void colorKeyRegion() {
        QFETCH(QStringList, rows);
        const QImage image = imageFromRows(rows);
        const QRegion region = ColorKeyRegion(image, Aqua);
        QVERIFY((region ^ naiveKeyRegion(image)).isEmpty());
        const QString diff = keyDifference(region, image);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        // Given a band of rows at a time (the last band's spare rows hold
        // anything), the same region, with bands that span the cuts.
        for (int height = 1; height <= 3; ++height) {
            ColorKeyScanner scanner(Aqua);
            QImage band(image.width(), height, QImage::Format_RGB32);
            for (int top = 0; top < image.height(); top += height) {
                band.fill(qRgb(1, 2, 3));
                const int rows = std::min(height, image.height() - top);
                for (int r = 0; r < rows; ++r)
                    std::memcpy(band.scanLine(r), image.constScanLine(top + r), size_t(image.width()) * 4);
                scanner.addRows(band, rows, top);
            }
            const QRegion banded = scanner.region();
            QVERIFY2((banded ^ region).isEmpty(), qPrintable(QStringLiteral("bands of %1 rows").arg(height)));
            QCOMPARE(banded.rectCount(), region.rectCount());
        }
    }

    // The key is compared on the colour alone: an aqua pixel of any alpha goes.
    void colorKeyRegionIgnoresAlpha() {
        // Wide enough to be compared several pixels at a time as well.
        QImage image(11, 1, QImage::Format_ARGB32);
        for (int x = 0; x < 11; ++x)
            image.setPixel(x, 0, (x % 2 ? 0x80000000u : 0x00000000u) | Aqua);
        image.setPixel(2, 0, 0xFF102030u);
        image.setPixel(9, 0, 0x00102030u);
        QCOMPARE(ColorKeyRegion(image, 0xFF000000u | Aqua), QRegion(2, 0, 1, 1) + QRegion(9, 0, 1, 1));
    }

    // A logical mask decides each logical pixel by the device pixel at its
    // centre; at ratio 1 it is the device region itself.
    void logicalColorKeyRegion() {
        const QImage device = imageFromRows({"aa..", "aa..", "..bb", "..bb"});
        QCOMPARE(LogicalColorKeyRegion(device, Aqua, QSize(2, 2)), QRegion(0, 0, 1, 1) + QRegion(1, 1, 1, 1));
        QCOMPARE(LogicalColorKeyRegion(device, Aqua, QSize(4, 4)), ColorKeyRegion(device, Aqua));
    }

    // Showing a keyed form with windowless controls renders it for its shape
    // before its window has been painted: no crash, and the shape is exactly
    // the drawn device pixels, edges on odd device pixels included.
    void theShapeIsTheDrawnDevicePixels() {
        auto form = shownForm();
        QVERIFY(form);
        const QImage image = shown(form.get());
        QCOMPARE(image.size(), form->size() * ratio());
        const QRegion region = form->ColorKeyDeviceRegion();
        const QString diff = keyDifference(region, image);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        // The fixture's shape cuts the picture: some of it is keyed out.
        const QRect picture = DevicePixels(QRect(3, 5, 10, 8), ratio());
        QVERIFY(region.intersects(picture));
        QVERIFY(!(QRegion(picture) - region).isEmpty());
        QVERIFY(!region.contains(QPoint(0, 0)));
        if (qFuzzyCompare(ratio(), 2.0)) {
            // The 2x picture's lone transparent pixel at (15, 3) and the
            // staircase step at (4, 4) | (5, 4), in the form's device pixels.
            QVERIFY(!region.contains(QPoint(6 + 15, 10 + 3)));
            QVERIFY(region.contains(QPoint(6 + 14, 10 + 3)));
            QVERIFY(!region.contains(QPoint(6 + 4, 10 + 4)));
            QVERIFY(region.contains(QPoint(6 + 5, 10 + 4)));
        }
        // The windowed panel is opaque.
        QVERIFY((QRegion(DevicePixels(QRect(25, 17, 9, 7), ratio())) - region).isEmpty());
        // Here (offscreen) Qt's logical mask carries it.
        QCOMPARE(form->mask(), LogicalColorKeyRegion(image, Aqua, form->size()));
    }

    // Forms and panels paint every pixel of their own, so Qt neither fills
    // the window's buffer first nor paints what a panel covers. What the
    // buffer holds must still be exactly what the window shows: after the
    // first frame, after a repaint of part of it, and after a show that comes
    // with a new buffer.
    void theWindowsBufferHoldsWhatItShows() {
        auto form = std::make_unique<THiDpiForm>();
        form->AfterConstruction();
        form->SetBounds(10, 10, 400, 300); // a buffer of many pages
        QBackingStore* store = nullptr;
        // The buffer as a paint reaches it.
        const auto buffer = [&store] {
            store->beginPaint(QRegion());
            const QPaintDevice* device = store->paintDevice();
            QImage frame;
            if (device && device->devType() == QInternal::Image)
                frame = static_cast<const QImage*>(device)->convertToFormat(QImage::Format_RGB32);
            store->endPaint();
            return frame;
        };
        // Where Qt's logical mask shapes the window (here, offscreen), a
        // device pixel not wholly inside it is not shown, nor always painted.
        const auto firstLogical = [](int d) { return int(std::floor(d / ratio())); };
        const auto lastLogical = [](int d) { return int(std::ceil((d + 1) / ratio())) - 1; };
        const auto shows = [&](int x, int y) {
            const QRect under(QPoint(firstLogical(x), firstLogical(y)),
                              QPoint(lastLogical(x), lastLogical(y)));
            return form->mask().isEmpty() || QRegion(under).subtracted(form->mask()).isEmpty();
        };
        const auto difference = [&]() -> QString {
            const QImage frame = buffer();
            const QImage want = shown(form.get());
            if (frame.size() != want.size())
                return QStringLiteral("the buffer is %1 x %2").arg(frame.width()).arg(frame.height());
            const QRegion drawn = form->ColorKeyDeviceRegion();
            if (!drawn.contains(DevicePixels(QRect(27, 19, 3, 3), ratio()).center()))
                return QStringLiteral("the panel is not in the shape");
            // Inside the shape as the window renders itself, and outside it
            // the form's own colour, the key.
            for (int y = 0; y < frame.height(); ++y)
                for (int x = 0; x < frame.width(); ++x) {
                    const QRgb expected =
                        drawn.contains(QPoint(x, y)) ? want.pixel(x, y) : (0xFF000000u | Aqua);
                    if (shows(x, y) && frame.pixel(x, y) != expected)
                        return QStringLiteral("device pixel (%1, %2) is %3 in the buffer, %4 expected")
                            .arg(x)
                            .arg(y)
                            .arg(frame.pixel(x, y), 8, 16)
                            .arg(expected, 8, 16);
                }
            return QString();
        };
        for (const char* when : {"first shown", "shown again"}) {
            form->Show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
            store = form->backingStore();
            QVERIFY(store);
            QCOMPARE(store->size(), form->size());
            QString d = difference();
            QVERIFY2(d.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(when), d)));
            // Across the pictures' edges and into the panel.
            form->repaint(QRect(8, 3, 22, 18));
            d = difference();
            QVERIFY2(d.isEmpty(),
                     qPrintable(QStringLiteral("%1, part repainted: %2").arg(QLatin1String(when), d)));
            // Hidden, the window lets its buffer go after a while.
            form->Hide();
            QTRY_VERIFY_WITH_TIMEOUT(store->size() != form->size(), 10000);
        }
    }

    // Shown again after a hide, resized, or with its picture changed, the
    // window gets the shape of what it shows then.
    void theShapeFollowsShowResizeAndContent() {
        auto form = shownForm();
        QVERIFY(form);
        form->Hide();
        QTRY_VERIFY(!form->isVisible());
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QString diff = keyDifference(form->ColorKeyDeviceRegion(), shown(form.get()));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));

        form->Shape->SetBounds(7, 9, 10, 8);
        form->SetBounds(form->Left(), form->Top(), 48, 36);
        const QImage image = shown(form.get());
        QCOMPARE(image.size(), QSize(48, 36) * ratio());
        diff = keyDifference(form->ColorKeyDeviceRegion(), image);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        QVERIFY(form->ColorKeyDeviceRegion().contains(QPoint(16, 16) * ratio()));
    }

    // A skin with 2x artwork shows its every device pixel at ratio 2 (no
    // picture of 1x pixels can make a checkerboard of device pixels); at
    // other ratios above 1 the 2x artwork is still what is drawn.
    void aSkinUsesItsDoubleDensityArtwork() {
        auto form = shownForm();
        QVERIFY(form);
        const QImage skin = form->Checker->SkinNormal()->Image();
        QCOMPARE(form->Checker->SkinNormal()->Width(), 4);
        QCOMPARE(form->Checker->SkinNormal()->Height(), 3);
        const QImage grab = grabbed(form->Checker);
        QCOMPARE(grab.size(), QSize(4, 3) * ratio());
        if (ratio() == 1.0) {
            QCOMPARE(skin.devicePixelRatio(), 1.0);
            for (int y = 0; y < grab.height(); ++y)
                for (int x = 0; x < grab.width(); ++x)
                    QCOMPARE(rgb(grab.pixel(x, y)), rgb(qRgb(0, 255, 0)));
            return;
        }
        QCOMPARE(skin.devicePixelRatio(), 2.0);
        QCOMPARE(skin.size(), QSize(8, 6));
        if (qFuzzyCompare(ratio(), 2.0)) {
            for (int y = 0; y < grab.height(); ++y)
                for (int x = 0; x < grab.width(); ++x)
                    QVERIFY2(rgb(grab.pixel(x, y)) == ((x + y) % 2 ? 0x0000FFu : 0xFF0000u),
                             qPrintable(QStringLiteral("device pixel (%1, %2)").arg(x).arg(y)));
        }
        for (int y = 0; y < grab.height(); ++y)
            for (int x = 0; x < grab.width(); ++x)
                QVERIFY(rgb(grab.pixel(x, y)) != 0x00FF00u);
    }

    // Without 2x artwork the 1x picture is scaled up, each of its pixels
    // becoming a block of device pixels of its own colour, never a blend.
    void aSkinWithoutDoubleDensityArtworkIsScaledSharp() {
        auto form = shownForm();
        QVERIFY(form);
        const QImage skin = form->Plain->SkinNormal()->Image().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(skin.devicePixelRatio(), 1.0);
        QCOMPARE(skin.size(), QSize(4, 3));
        const QImage grab = grabbed(form->Plain);
        QCOMPARE(grab.size(), QSize(4, 3) * ratio());
        QSet<QRgb> colours;
        for (int y = 0; y < skin.height(); ++y)
            for (int x = 0; x < skin.width(); ++x)
                colours.insert(rgb(skin.pixel(x, y)));
        for (int y = 0; y < grab.height(); ++y)
            for (int x = 0; x < grab.width(); ++x) {
                const QRgb p = rgb(grab.pixel(x, y));
                QVERIFY2(colours.contains(p),
                         qPrintable(QStringLiteral("device pixel (%1, %2)").arg(x).arg(y)));
                if (wholeRatio()) {
                    const int r = qRound(ratio());
                    QCOMPARE(p, rgb(skin.pixel(x / r, y / r)));
                }
            }
    }

    // Bitmaps measure in logical pixels at every ratio; their images hold
    // the device pixels.
    void bitmapSizesAreLogical() {
        const bool dense = ratio() > 1.0;
        TBitmap checker;
        checker.LoadFromFile(QStringLiteral(":/skins/hidpi_checker.xpm"));
        QCOMPARE(QSize(checker.Width(), checker.Height()), QSize(4, 3));
        QCOMPARE(checker.Image().size(), dense ? QSize(8, 6) : QSize(4, 3));

        TBitmap tile;
        tile.LoadFromResourceName(QStringLiteral("hidpi_tile"));
        QCOMPARE(QSize(tile.Width(), tile.Height()), QSize(7, 3));
        QCOMPARE(tile.Image().devicePixelRatio(), dense ? 2.0 : 1.0);
        tile.LoadFromResourceName(QStringLiteral("hidpi_tile"), 1.0);
        QCOMPARE(tile.Image().size(), QSize(7, 3));
        tile.LoadFromResourceName(QStringLiteral("hidpi_tile"), 2.0);
        QCOMPARE(tile.Image().size(), QSize(14, 6));
        QCOMPARE(QSize(tile.Width(), tile.Height()), QSize(7, 3));

        TBitmap bar;
        bar.LoadFromResourceName(QStringLiteral("Bitmap_1"));
        QCOMPARE(QSize(bar.Width(), bar.Height()), QSize(70, 30));

        // A bitmap made for drawing gets the screen's pixels.
        TBitmap scratch;
        scratch.SetSize(5, 7);
        QCOMPARE(QSize(scratch.Width(), scratch.Height()), QSize(5, 7));
        QCOMPARE(scratch.Image().size(), QSize(5, 7) * ratio());
        scratch.Canvas()->SetPixel(2, 3, clRed);
        QCOMPARE(scratch.Canvas()->Pixel(2, 3), clRed);
        QCOMPARE(scratch.Canvas()->Pixel(1, 3), clWhite);
        QCOMPARE(scratch.Canvas()->Pixel(5, 0), clNone);
        QCOMPARE(scratch.Canvas()->Pixel(-1, 0), clNone);
        scratch.SetSize(3, 3);
        QCOMPARE(QSize(scratch.Width(), scratch.Height()), QSize(3, 3));
        QCOMPARE(scratch.Canvas()->Pixel(2, 2), clWhite);
    }

    // Which file a resource picture is read from, and what the start-up
    // prefetch decodes: one variant of each picture for the ratio.
    void resourceVariants_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QString>("file");
        QTest::newRow("1x at 1") << ":/skins/hidpi_tile.bmp" << 1.0 << ":/skins/hidpi_tile.bmp";
        QTest::newRow("2x at 2") << ":/skins/hidpi_tile.bmp" << 2.0 << ":/skins/hidpi_tile@2x.bmp";
        QTest::newRow("2x at 1.25") << ":/skins/hidpi_tile.bmp" << 1.25 << ":/skins/hidpi_tile@2x.bmp";
        QTest::newRow("2x at 3") << ":/skins/hidpi_checker.xpm" << 3.0 << ":/skins/hidpi_checker@2x.xpm";
        QTest::newRow("none made") << ":/skins/hidpi_solo.png" << 2.0 << ":/skins/hidpi_solo.png";
        QTest::newRow("2x asked for") << ":/skins/hidpi_tile@2x.bmp" << 2.0 << ":/skins/hidpi_tile@2x.bmp";
        QTest::newRow("missing") << ":/skins/hidpi_nothing.bmp" << 2.0 << ":/skins/hidpi_nothing.bmp";
        QTest::newRow("not a resource") << "/tmp/hidpi_tile.bmp" << 2.0 << "/tmp/hidpi_tile.bmp";
    }
    void resourceVariants() {
        QFETCH(QString, path);
        QFETCH(qreal, ratio);
        QFETCH(QString, file);
        QCOMPARE(ResourceImageForRatio(path, ratio), file);
    }

    void thePrefetchListsOneVariantOfEachPicture_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("1") << 1.0 << QStringList{":/skins/hidpi_solo.png", ":/skins/hidpi_tile.bmp"};
        QTest::newRow("1.5") << 1.5 << QStringList{":/skins/hidpi_solo.png", ":/skins/hidpi_tile@2x.bmp"};
        QTest::newRow("2") << 2.0 << QStringList{":/skins/hidpi_solo.png", ":/skins/hidpi_tile@2x.bmp"};
    }
    void thePrefetchListsOneVariantOfEachPicture() {
        QFETCH(qreal, ratio);
        QFETCH(QStringList, files);
        QStringList listed = ResourceImagesForRatio({QStringLiteral(":/skins")}, ratio);
        const QStringList all = listed;
        listed = listed.filter(QStringLiteral("/hidpi_"));
        QCOMPARE(listed, files);
        // The program's own skins: never a picture and its 2x together.
        for (const QString& f : all)
            if (f.contains(QLatin1String("@2x.")))
                QVERIFY(!all.contains(QString(f).replace(QLatin1String("@2x."), QLatin1String("."))));
    }

    // The title bar repeats Bitmap_1 every 70 logical pixels from its origin,
    // in device pixels of whichever variant of the tile there is.
    void theTitleBarTilesEvery70LogicalPixels() {
        test::FormsFixture forms;
        TForm2* f = forms.Game();
        f->Show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        f->SetBounds(0, 0, 1000, 700);
        const QImage bar = grabbed(f->Panel1);
        QCOMPARE(bar.size(), QSize(996, 30) * ratio());
        TBitmap tileBitmap;
        tileBitmap.LoadFromResourceName(QStringLiteral("Bitmap_1"));
        const QImage tile = tileBitmap.Image().convertToFormat(QImage::Format_RGB32);
        const qreal scale = ratio() / tile.devicePixelRatio(); // device pixels per tile pixel
        const QRect buttons(f->Panel3->geometry().topLeft() * ratio(), f->Panel3->size() * ratio());
        const int from = qCeil(273 * ratio());
        const qreal period = 70 * ratio();
        for (int x = from; x < bar.width(); ++x) {
            if (buttons.adjusted(-1, 0, 1, 0).contains(x, 0))
                continue;
            for (int y : {0, 1, bar.height() / 2, bar.height() - 1}) {
                const QRgb p = rgb(bar.pixel(x, y));
                if (qFuzzyCompare(scale, qreal(qRound(scale)))) {
                    const int s = qRound(scale);
                    const int tx = (x % qRound(period)) / s;
                    QVERIFY2(p == rgb(tile.pixel(tx, y / s)),
                             qPrintable(QStringLiteral("device pixel (%1, %2)").arg(x).arg(y)));
                } else if (qFuzzyCompare(period, qreal(qRound(period))) && x + qRound(period) < bar.width() &&
                           !buttons.adjusted(-1, 0, 1, 0).contains(x + qRound(period), 0)) {
                    QVERIFY2(p == rgb(bar.pixel(x + qRound(period), y)),
                             qPrintable(QStringLiteral("device pixel (%1, %2)").arg(x).arg(y)));
                }
            }
        }
    }
};

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    test::ScriptedEngine::Install();
    test::CaptureErrorBox();
    controls::Register();
    HiDpiTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_hidpi.moc"
