// Bitmaps, pictures, canvases and the windowless controls' drawing surface,
// read back as pixels on the offscreen platform.
#include <QBuffer>
#include <QFile>
#include <QFontMetrics>
#include <QImageReader>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <QtEndian>

#include <algorithm>
#include <cstring>

#include "framework/Application.h"
#include "framework/Controls.h"
#include "framework/Exception.h"
#include "framework/GraphicControl.h"
#include "framework/Graphics.h"
#include "framework/Image.h"
#include "framework/Label.h"
#include "framework/Panel.h"

using namespace kestrune::vcl;

namespace {

// Drops the alpha byte, so a colour read from an RGB32 image compares equal to the same colour
// read from an image with alpha. A check made through this helper therefore says nothing about how
// opaque a pixel is.
QRgb rgbAt(const QImage& img, int x, int y) {
    return img.pixel(x, y) & 0xFFFFFFu;
}
// Expected colours go through the framework's own ColorToQColor, so constants such as clBtnFace
// are compared by the colour that function gives them. Alpha is masked off here as in rgbAt; the
// two results can only be compared because both do it.
QRgb rgbOf(TColor c) {
    return ColorToQColor(c).rgb() & 0xFFFFFFu;
}

// Every pixel different, so a misaligned pattern shows.
QImage tileImage() {
    // The factors keep each channel below 256: red reaches 69 * 3 = 207 and green 29 * 8 = 232.
    // Nothing wraps, so red alone tells the column and green alone the row. A larger tile would
    // need smaller factors.
    QImage img(70, 30, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x * 3, y * 8, 0x40));
    return img;
}

QImage solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// What the window shows on screen (the offscreen backing store), in the
// coordinates of `w`.
QImage onScreen(QWidget* w) {
    // The grab is taken from the top-level window, so the control's corner is first mapped into
    // that window. windowHandle() is null until the window has a native handle, so callers show
    // the window and wait for its exposure before they come here.
    QWidget* top = w->window();
    const QPoint at = w->mapTo(top, QPoint(0, 0));
    return top->windowHandle()
        ->screen()
        ->grabWindow(top->winId(), at.x(), at.y(), w->width(), w->height())
        .toImage();
}

// A windowless control whose repaint fills its left half with its colour and
// leaves the right half unpainted.
class Probe : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    // Counts the runs of Paint. Tests note the value, act, and compare, which tells a real repaint
    // from a surface that merely kept its pixels.
    int paints = 0;
    void Paint() override {
        ++paints;
        // The colour is set anew on each run because tests change this same brush between
        // repaints. With the usual width of 40 the fill covers x 0 to 19, hence the tests' samples
        // at x = 5 (painted) and x = 30 (not painted).
        Canvas()->Brush.Color = Color();
        Canvas()->FillRect(TRect{0, 0, Width() / 2, Height()});
    }
};

// A shown navy panel with a blue probe at (10, 10), ready to be read from the screen. The panel is
// declared before the probe pointer because members are initialised in that order and the probe is
// constructed with the panel's address.
struct Host {
    TPanel panel;
    Probe* probe;
    Host() : probe(new Probe(&panel)) {
        panel.SetBevelOuter(bvNone);
        panel.SetColor(clNavy);
        panel.setGeometry(100, 100, 120, 80);
        probe->SetColor(clBlue);
        probe->SetBounds(10, 10, 40, 40);
        panel.show();
        // The result is kept for the test to check: without an exposed window, onScreen has
        // nothing meaningful to read, so tests verify this flag before they go on.
        exposed = QTest::qWaitForWindowExposed(&panel);
        // Lets paint events still queued after the exposure run now, so that they neither raise
        // the paint count nor wipe a drawing in the middle of a test.
        QCoreApplication::processEvents();
    }
    // Its initialiser runs before the constructor's body although it is declared further down, so
    // the value assigned in the body is the one that stays.
    bool exposed = false;
};

// A BMP of `picture` (Format_ARGB32) with 32 bits per pixel: a version 5 or 3
// header with the bit fields A8 R8 G8 B8 (3: no alpha field), the pixels at
// `offset`, rows from the top or from the bottom, `cut` bytes short.
QByteArray argbBitmap(const QImage& picture, int header, int offset, bool topDown, int cut = 0) {
    // The caller must pass an offset that leaves room for the headers: at least 14 + 124 = 138 for
    // version 5, 14 + 108 = 122 for version 4, and 14 + 40 + 12 = 66 for version 3, whose three
    // colour masks follow the header.
    const int w = picture.width(), h = picture.height();
    // The buffer starts as zeros, so header fields that are not written below, such as the
    // reserved ones, read as 0. Rows need no padding, as four bytes per pixel always end on a
    // multiple of four.
    QByteArray out(offset + w * h * 4, '\0');
    auto* d = reinterpret_cast<uchar*>(out.data());
    // Writes through a byte pointer with the order fixed to little endian, as BMP wants. Fields
    // such as the file size at byte 2 are not aligned for their type, so a plain store through a
    // quint32 pointer would not do.
    const auto u16 = [d](int at, quint16 v) { qToLittleEndian(v, d + at); };
    const auto u32 = [d](int at, quint32 v) { qToLittleEndian(v, d + at); };
    d[0] = 'B';
    d[1] = 'M';
    u32(2, quint32(out.size()));
    u32(10, quint32(offset));
    // The file header takes 14 bytes; the picture header follows it and begins with its own size,
    // from which a reader tells the header's version.
    u32(14, quint32(header));
    u32(18, quint32(w));
    // The sign of the height carries the row order: a picture 3 high is stored as -3 when its
    // first row comes first, and as 3 when its last row does.
    u32(22, quint32(topDown ? -h : h));
    u16(26, 1);
    u16(28, 32);
    // Compression 3 means bit fields: the masks from byte 54 on say where each channel sits in a
    // pixel.
    u32(30, 3);
    u32(34, quint32(w * h * 4));
    // Pixels per metre, about 96 dots per inch (96 / 0.0254 = 3779.5). The decoding test compares
    // this value too, so it must not be left at zero.
    u32(38, 3780);
    u32(42, 3780);
    u32(54, 0x00FF0000u);
    u32(58, 0x0000FF00u);
    u32(62, 0x000000FFu);
    // In the 40-byte form byte 66 may already be the first pixel, so the alpha mask is written
    // only for the headers that have a field for it.
    if (header >= 108)
        u32(66, 0xFF000000u);
    for (int y = 0; y < h; ++y) {
        // Row y of the file comes from row h - 1 - y of the picture when stored bottom-up: with h
        // = 3, the first row written is row 2. Reading the line as QRgb needs a picture with 32
        // bits per pixel.
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(topDown ? y : h - 1 - y));
        for (int x = 0; x < w; ++x)
            u32(offset + (y * w + x) * 4, line[x]);
    }
    // The cut comes last, so the sizes in the headers still promise the full picture and the file
    // is short of what it claims.
    out.chop(cut);
    return out;
}

} // namespace

// Qt Test runs the private slots as tests; a slot whose name ends in _data fills the table for the
// test of the same name, which then runs once per row and reads its values with QFETCH. The class
// has no fields, so no test depends on what another left behind.
class GraphicsTest : public QObject {
    Q_OBJECT
private slots:
    void assignCopiesImageAndTransparency();
    void changeNotification_data();
    void changeNotification();
    void transparentColor_data();
    void transparentColor();
    void loadKeepsBitmapOnFailure_data();
    void loadKeepsBitmapOnFailure();
    void loadsProgramBitmaps();
    void decodesBitmapsAsQtsReaderDoes_data();
    void decodesBitmapsAsQtsReaderDoes();
    void fillRectPatternFollowsOrigin_data();
    void fillRectPatternFollowsOrigin();
    void drawHonoursTransparency_data();
    void drawHonoursTransparency();
    void bitBltAndBrushCopy();
    void pictureStoresCopies();
    void surfaceDrawShowsAtOnceAndStays();
    void realRepaintRunsPaint_data();
    void realRepaintRunsPaint();
    void imageDestRect_data();
    void imageDestRect();
    void imageRepaintsOnPictureChange();
    void imageFillingItsAreaIsItsSurface();
    void labelSizesToText();
};

// Checks that Assign carries over the picture and its transparency settings in one change, and
// that the two bitmaps are independent afterwards.
void GraphicsTest::assignCopiesImageAndTransparency() {
    TBitmap source;
    source.SetImage(solid(8, 6, Qt::red));
    source.SetTransparent(true);
    source.SetTransparentColor(clLime);
    TBitmap copy;
    int changes = 0;
    // A failed QCOMPARE in here only leaves the lambda, before the counter is raised, so the count
    // checked after Assign would be off as well.
    copy.OnChange = [&](QObject* s) {
        QCOMPARE(s, &copy);
        ++changes;
    };
    copy.Assign(&source);
    QCOMPARE(changes, 1);
    QCOMPARE(copy.Width(), 8);
    QCOMPARE(copy.Height(), 6);
    QVERIFY(copy.Transparent());
    QCOMPARE(copy.TransparentColor(), clLime);
    // The mode is copied along with the colour. The source became tmFixed when its transparent
    // colour was set; were only the colour taken, the copy would go back to reading its
    // bottom-left pixel.
    QCOMPARE(copy.TransparentMode(), tmFixed);

    // Drawing on the source afterwards leaves the copy as it was.
    source.Canvas()->Brush.Color = clBlue;
    source.Canvas()->FillRect(TRect{0, 0, 8, 6});
    QCOMPARE(rgbAt(source.Image(), 3, 3), rgbOf(clBlue));
    QCOMPARE(rgbAt(copy.Image(), 3, 3), qRgb(255, 0, 0) & 0xFFFFFFu);

    // Assigning null empties the bitmap, and that counts as one more change.
    copy.Assign(nullptr);
    QVERIFY(copy.Empty());
    QCOMPARE(changes, 2);
}

// One action per table row, so that a single test body can prepare the same bitmap for each and
// compare the notifications.
enum class BitmapOp {
    SetImage,
    SetSizeNew,
    SetSizeSame,
    TransparentOn,
    TransparentSame,
    FixColor,
    FillRect,
    Draw,
    Assign,
    LoadFile,
    LoadMissing
};
// Lets Qt's meta-type system carry the enum, which addColumn and QFETCH rely on.
Q_DECLARE_METATYPE(BitmapOp)

void GraphicsTest::changeNotification_data() {
    // Expected counts are exact: 1 also rules out a second notification for the same action, and
    // the rows with 0 are calls that leave the bitmap as it was.
    QTest::addColumn<BitmapOp>("op");
    QTest::addColumn<int>("changes");
    QTest::newRow("new image") << BitmapOp::SetImage << 1;
    QTest::newRow("new size") << BitmapOp::SetSizeNew << 1;
    QTest::newRow("same size") << BitmapOp::SetSizeSame << 0;
    QTest::newRow("transparency switched on") << BitmapOp::TransparentOn << 1;
    QTest::newRow("transparency unchanged") << BitmapOp::TransparentSame << 0;
    QTest::newRow("transparent colour fixed") << BitmapOp::FixColor << 1;
    QTest::newRow("fill on its canvas") << BitmapOp::FillRect << 1;
    QTest::newRow("draw on its canvas") << BitmapOp::Draw << 1;
    QTest::newRow("assigned") << BitmapOp::Assign << 1;
    QTest::newRow("loaded") << BitmapOp::LoadFile << 1;
    QTest::newRow("load of a missing file") << BitmapOp::LoadMissing << 0;
}

void GraphicsTest::changeNotification() {
    QFETCH(BitmapOp, op);
    QFETCH(int, changes);
    QTemporaryDir dir;
    const QString file = dir.filePath("blue.png");
    QVERIFY(solid(3, 3, Qt::blue).save(file));
    TBitmap other;
    other.SetImage(solid(4, 4, Qt::green));

    TBitmap b;
    // The picture is set before the handlers are connected, so this first change is not counted.
    b.SetImage(solid(10, 10, Qt::red));
    int events = 0;
    int signals_ = 0;
    b.OnChange = [&](QObject*) { ++events; };
    connect(&b, &TBitmap::changed, this, [&] { ++signals_; });
    switch (op) {
    case BitmapOp::SetImage:
        b.SetImage(solid(2, 2, Qt::white));
        break;
    case BitmapOp::SetSizeNew:
        b.SetSize(20, 5);
        break;
    case BitmapOp::SetSizeSame:
        // The size the bitmap already has, so nothing changes.
        b.SetSize(10, 10);
        break;
    case BitmapOp::TransparentOn:
        b.SetTransparent(true);
        break;
    case BitmapOp::TransparentSame:
        // A new bitmap is not transparent, so this sets the value it already holds.
        b.SetTransparent(false);
        break;
    case BitmapOp::FixColor:
        b.SetTransparentColor(clYellow);
        break;
    case BitmapOp::FillRect:
        b.Canvas()->FillRect(TRect{0, 0, 3, 3});
        break;
    case BitmapOp::Draw:
        b.Canvas()->Draw(1, 1, &other);
        break;
    case BitmapOp::Assign:
        b.Assign(&other);
        break;
    case BitmapOp::LoadFile:
        b.LoadFromFile(file);
        break;
    case BitmapOp::LoadMissing:
        // The exception is caught and checked by the macro, so the test goes on to the counts
        // below and can see that a failed load told nobody of a change.
        QVERIFY_THROWS_EXCEPTION(EResNotFound, b.LoadFromFile(dir.filePath("none.bmp")));
        break;
    }
    // The OnChange handler and the changed signal are two ways to hear of the same event and must
    // stay in step.
    QCOMPARE(events, changes);
    QCOMPARE(signals_, changes);
}

void GraphicsTest::transparentColor_data() {
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("fixed"); // colour given to SetTransparentColor, or clNone for none
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("mode");

    // One blue pixel at (0, 4) in a red picture 4 wide and 5 high. Reading any other corner would
    // give red, so the expected clBlue pins down the bottom-left one.
    QImage cornered = solid(4, 5, Qt::red);
    cornered.setPixel(0, 4, qRgb(0, 0, 255));
    // The pixel rule would give black here, while the expected colour is white: a one-bit picture
    // has its own rule and its pixels are not asked.
    QImage mono(8, 8, QImage::Format_Mono);
    mono.fill(0); // black everywhere, the bottom-left pixel included
    QTest::newRow("bottom-left pixel by default") << cornered << int(clNone) << int(clBlue) << int(tmAuto);
    QTest::newRow("set colour") << cornered << int(clLime) << int(clLime) << int(tmFixed);
    QTest::newRow("clDefault returns to the pixel")
        << cornered << int(clDefault) << int(clBlue) << int(tmAuto);
    QTest::newRow("monochrome is white") << mono << int(clNone) << int(clWhite) << int(tmAuto);
    // Without a picture there is no pixel to read, and the colour is clNone.
    QTest::newRow("empty has none") << QImage() << int(clNone) << int(clNone) << int(tmAuto);
}

void GraphicsTest::transparentColor() {
    QFETCH(QImage, image);
    QFETCH(int, fixed);
    QFETCH(int, expected);
    QFETCH(int, mode);
    TBitmap b;
    b.SetImage(image);
    // For the clDefault row a fixed colour is set first. Otherwise the bitmap would be in tmAuto
    // from the start and the row could not show that clDefault brings it back.
    if (fixed == clDefault)
        b.SetTransparentColor(clAqua);
    // clNone in the table means that no colour is set at all; it is never passed to the bitmap.
    if (fixed != clNone)
        b.SetTransparentColor(fixed);
    QCOMPARE(b.TransparentColor(), TColor(expected));
    QCOMPARE(int(b.TransparentMode()), mode);
}

void GraphicsTest::loadKeepsBitmapOnFailure_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("missing file") << QStringLiteral("/nonexistent/skin.bmp");
    QTest::newRow("missing resource") << QStringLiteral(":/skins/no_such_skin.bmp");
    QTest::newRow("not an image") << QStringLiteral("garbage");
}

void GraphicsTest::loadKeepsBitmapOnFailure() {
    QFETCH(QString, path);
    QTemporaryDir dir;
    QString target = path;
    // The word in the table only marks the row. The real path is known once the temporary
    // directory exists, so the file is made here.
    if (path == QLatin1String("garbage")) {
        target = dir.filePath("garbage.bmp");
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The first two bytes are those of a BMP, so the name and the signature both look right
        // and the failure has to come from the content. The file is closed, and its data written
        // out, when f goes out of scope at the end of this block, before anything loads it.
        f.write("BM this is no bitmap");
    }
    TBitmap b;
    b.SetImage(solid(5, 5, Qt::green));
    // The old picture must survive a failed load: a loader that cleared or resized the bitmap
    // before it had a decoded picture would fail the two checks that follow.
    QVERIFY_THROWS_EXCEPTION(EResNotFound, b.LoadFromFile(target));
    QCOMPARE(b.Width(), 5);
    // Qt::green is full green (0, 255, 0), which is clLime among the framework's colours.
    QCOMPARE(rgbAt(b.Image(), 2, 2), rgbOf(clLime));

    // The same promise one level up: a picture whose load fails keeps the bitmap it holds.
    TPicture p;
    p.Bitmap()->SetImage(solid(6, 6, Qt::green));
    QVERIFY_THROWS_EXCEPTION(EResNotFound, p.LoadFromFile(target));
    QCOMPARE(p.Width(), 6);
}

void GraphicsTest::loadsProgramBitmaps() {
    TBitmap b;
    // Needs the program's own bitmaps to be available to the test binary; the name is given
    // without path or extension.
    b.LoadFromResourceName(QStringLiteral("game_btn_close_normal"));
    QCOMPARE(b.Width(), 30);
    QCOMPARE(b.Height(), 30);
    QVERIFY(!b.Image().hasAlphaChannel());
    QVERIFY_THROWS_EXCEPTION(EResNotFound, b.LoadFromResourceName(QStringLiteral("no_such_skin")));
    // Still the width of the first bitmap, so the failed load by name left it in place too.
    QCOMPARE(b.Width(), 30);
}

// The rows of a top-down 32-bit BMP with alpha are taken as they are; every
// other BMP goes to Qt's reader. Either way a picture comes out as Qt's reader
// gives it, premultiplied, and one it cannot read is refused with a reason.
void GraphicsTest::decodesBitmapsAsQtsReaderDoes_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("readable");
    // Odd width, partial alpha, transparent pixels that still hold a colour.
    QImage picture(5, 3, QImage::Format_ARGB32);
    // Alpha is 0 where x + y is a multiple of 3, for example at (1, 2), and 60 * x + 15 elsewhere:
    // 75 at x = 1, 255 at x = 4. The row set thus has clear, partly clear and opaque pixels, and
    // rounding in the premultiplication shows.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgba(50 * x + 3, 100 * y + 7, 90, (x + y) % 3 == 0 ? 0 : 60 * x + 15));
    // 144 is a multiple of four, so the pixels in the file lie on four-byte boundaries; the next
    // row's 138 puts them directly after the header, two bytes off such a boundary.
    QTest::newRow("top-down, aligned rows") << argbBitmap(picture, 124, 144, true) << true;
    QTest::newRow("top-down, rows off alignment") << argbBitmap(picture, 124, 138, true) << true;
    QTest::newRow("version 4 header") << argbBitmap(picture, 108, 122, true) << true;
    QTest::newRow("bottom-up") << argbBitmap(picture, 124, 138, false) << true;
    QTest::newRow("no alpha field") << argbBitmap(picture, 40, 66, true) << true;
    // An empty alpha mask: an opaque picture whatever its fourth bytes hold,
    // even where the file claims the converter's mark (only the program's
    // own stored pictures are taken at their word).
    QByteArray noAlpha = argbBitmap(picture, 124, 144, true);
    qToLittleEndian<quint32>(0, noAlpha.data() + 66);
    QTest::newRow("empty alpha mask") << noAlpha << true;
    QByteArray claimed = noAlpha;
    // Bytes 6 to 9 are the reserved part of the BMP file header. Four bytes replace four, so the
    // offsets after them stay right.
    claimed.replace(6, 4, "KOC1");
    QTest::newRow("empty alpha mask, marked") << claimed << true;
    QByteArray plain;
    QBuffer plainFile(&plain);
    if (plainFile.open(QIODevice::WriteOnly))
        picture.convertToFormat(QImage::Format_RGB888).save(&plainFile, "BMP");
    QTest::newRow("24 bits") << plain << true;
    // Rows of 3 * 5 bytes padded to 16, bottom-up as Qt writes them; the same
    // top-down, and that cut short (Qt's reader takes it).
    QByteArray topDown = plain;
    const int rowBytes = 16, rows = picture.height();
    // Byte 10 of a BMP holds the offset of its pixels; it is read from the file rather than
    // assumed, since Qt wrote this one.
    const int pixelsAt = qFromLittleEndian<quint32>(plain.constData() + 10);
    // Only the sign of the height changes here. The rows must be swapped as well, as below, or the
    // file would describe the picture upside down.
    qToLittleEndian<quint32>(quint32(-rows), topDown.data() + 22);
    for (int y = 0; y < rows; ++y)
        std::memcpy(topDown.data() + pixelsAt + y * rowBytes,
                    plain.constData() + pixelsAt + (rows - 1 - y) * rowBytes, rowBytes);
    QTest::newRow("24 bits, top-down") << topDown << true;
    QTest::newRow("24 bits, pixels cut short") << topDown.left(topDown.size() - 5) << true;
    // Qt's reader keeps the rows a short file has; so does this.
    QTest::newRow("pixels cut short") << argbBitmap(picture, 124, 144, true, 7) << true;
    // The whole file has 144 + 5 * 3 * 4 = 204 bytes. Without the last 120 it is 84 bytes long and
    // ends inside the header, which would reach to byte 138, so there is no row to keep.
    QTest::newRow("header cut short") << argbBitmap(picture, 124, 144, true, 60 + 60) << false;
    QTest::newRow("no picture") << QByteArray("BM not a picture") << false;
}

// Qt's own reader is the measure: the same file is decoded both ways and compared in format, size,
// resolution and pixels.
void GraphicsTest::decodesBitmapsAsQtsReaderDoes() {
    QFETCH(QByteArray, file);
    QFETCH(bool, readable);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("picture.bmp"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(file), file.size());
    // Closing writes out what is still buffered; both decoders open the file by its path and would
    // otherwise see it incomplete.
    out.close();

    QString error;
    const QImage decoded = DecodeImageFile(path, &error);
    QImage expected = QImageReader(path).read();
    // Qt's reader gives straight alpha, DecodeImageFile premultiplied, so the expected picture is
    // converted first. A picture without alpha is not ARGB32 and stays as it was read.
    if (expected.format() == QImage::Format_ARGB32)
        expected.convertTo(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(decoded.isNull(), !readable);
    // Checks the table as well: the readable column has to agree with what Qt's reader does with
    // the file.
    QCOMPARE(decoded.isNull(), expected.isNull());
    if (!readable) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(decoded.format(), expected.format());
    QCOMPARE(decoded.size(), expected.size());
    QCOMPARE(decoded.dotsPerMeterX(), expected.dotsPerMeterX());
    // Of a short file only the rows it holds whole are pixels (Qt leaves the
    // rest as it found the memory).
    const int offset = qFromLittleEndian<quint32>(file.constData() + 10);
    // For the file cut by 7 bytes this is (197 - 144) / 20 = 2 of 3 rows. A 24-bit file holds
    // fewer bytes per row than the decoded picture, so there the result is a lower bound: 48 bytes
    // of pixels give 2.
    const int whole = std::min<int>(decoded.height(), (file.size() - offset) / (decoded.width() * 4));
    // Guards the loop below, which would pass without comparing anything if no row counted as
    // whole.
    QVERIFY(whole > 0);
    for (int y = 0; y < whole; ++y)
        QVERIFY2(std::memcmp(decoded.constScanLine(y), expected.constScanLine(y), decoded.width() * 4) == 0,
                 qPrintable(QStringLiteral("row %1").arg(y)));
}

void GraphicsTest::fillRectPatternFollowsOrigin_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("bitmap") << QStringLiteral("bitmap");
    QTest::newRow("windowless control") << QStringLiteral("windowless");
    QTest::newRow("panel while it paints") << QStringLiteral("panel");
}

void GraphicsTest::fillRectPatternFollowsOrigin() {
    QFETCH(QString, target);
    TBitmap tile;
    tile.SetImage(tileImage());
    // Starts in the middle of a tile and spans the seams at x = 70 and x = 140. A pattern that
    // began at the rectangle's corner would put tile column 0 at x = 35, where column 35 is
    // expected.
    const TRect area{35, 2, 180, 28};
    QImage shown;
    if (target == QLatin1String("bitmap")) {
        TBitmap b;
        b.SetSize(200, 30);
        TCanvas* c = b.Canvas();
        c->Brush.Bitmap = &tile;
        c->FillRect(area);
        shown = b.Image();
    } else if (target == QLatin1String("windowless")) {
        Host host;
        QVERIFY(host.exposed);
        host.probe->SetBounds(5, 5, 200, 30);
        host.panel.resize(220, 50);
        // Lets the repaint caused by the new sizes happen first. Run after the drawing, it would
        // start from a cleared surface and the tiles would be gone.
        QCoreApplication::processEvents();
        TCanvas* c = host.probe->Canvas();
        c->Brush.Bitmap = &tile;
        c->FillRect(area);
        shown = host.probe->grab().toImage();
    } else {
        TPanel panel;
        panel.SetBevelOuter(bvNone);
        panel.SetColor(clBlack);
        panel.resize(200, 30);
        // As a replaced window procedure paints a title bar: the default
        // painting first, then the tiles.
        auto inherited = panel.WindowProc;
        // The old procedure was saved in a variable of its own before this assignment; calling
        // panel.WindowProc from inside the new one would call itself without end.
        panel.WindowProc = [&](TMessage& m) {
            inherited(m);
            if (m.Msg == WM_PAINT) {
                // The canvas lives only while the message is handled, since the panel itself is
                // drawn on during its painting, and it comes after the inherited call, which would
                // otherwise paint over the tiles.
                TControlCanvas canvas(&panel);
                canvas.Brush.Bitmap = &tile;
                canvas.FillRect(area);
            }
        };
        // The panel is never shown; the grab makes it paint, and so sends the message through the
        // replaced procedure.
        shown = panel.grab().toImage();
    }
    // The expected pixel is the tile's at the position modulo its size, counted from the target's
    // origin: (100, 10) must show tile column 30, row 10.
    const QImage t = tileImage();
    for (int y = area.Top; y < area.Bottom; ++y)
        for (int x = area.Left; x < area.Right; ++x)
            if (rgbAt(shown, x, y) != rgbAt(t, x % 70, y % 30))
                QFAIL(qPrintable(
                    QStringLiteral("pixel (%1, %2) is not tile column %3").arg(x).arg(y).arg(x % 70)));
    // Outside the rectangle nothing of the pattern is drawn.
    QVERIFY(rgbAt(shown, 34, 10) != rgbAt(t, 34, 10));
}

void GraphicsTest::drawHonoursTransparency_data() {
    QTest::addColumn<bool>("transparent");
    QTest::newRow("opaque") << false;
    QTest::newRow("transparent") << true;
}

void GraphicsTest::drawHonoursTransparency() {
    QFETCH(bool, transparent);
    // White with a black frame; the bottom-left pixel makes black the key.
    QImage img = solid(6, 6, Qt::black);
    img.fill(Qt::black);
    // Paints the inner 4 by 4 pixels white, which leaves a black frame one pixel wide.
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x)
            img.setPixel(x, y, qRgb(255, 255, 255));
    TBitmap skin;
    skin.SetImage(img);
    skin.SetTransparent(transparent);
    TBitmap target;
    target.SetImage(solid(10, 10, Qt::red));
    // The skin covers (2, 2) to (7, 7). So (2, 2) is a frame pixel, (4, 4) a white one, (1, 1)
    // lies just before it and (8, 8) just past it.
    target.Canvas()->Draw(2, 2, &skin);
    const QImage& out = target.Image();
    QCOMPARE(rgbAt(out, 1, 1), rgbOf(clRed));   // outside the bitmap
    QCOMPARE(rgbAt(out, 4, 4), rgbOf(clWhite)); // inside
    // The case that tells the two rows apart: the key colour lets the red target through when
    // transparent, and is drawn as black when not.
    QCOMPARE(rgbAt(out, 2, 2), transparent ? rgbOf(clRed) : rgbOf(clBlack));
    QCOMPARE(rgbAt(out, 8, 8), rgbOf(clRed)); // past its bottom-right corner
}

void GraphicsTest::bitBltAndBrushCopy() {
    QImage img = solid(4, 4, Qt::green);
    // Blue at the bottom-left corner makes blue the transparent colour. The second blue pixel, at
    // (2, 1), marks a place that can be recognised after copying.
    img.setPixel(0, 3, qRgb(0, 0, 255));
    img.setPixel(2, 1, qRgb(0, 0, 255));
    TBitmap source;
    source.SetImage(img);

    TBitmap dest;
    dest.SetImage(solid(8, 8, Qt::red));
    // Copies a 2 by 2 block from (1, 0) to (3, 3), so target (3, 3) comes from source (1, 0) and
    // target (4, 4) from source (2, 1).
    dest.Canvas()->BitBlt(3, 3, 2, 2, source.Canvas(), 1, 0);
    QCOMPARE(rgbAt(dest.Image(), 3, 3), rgbOf(clLime));
    QCOMPARE(rgbAt(dest.Image(), 4, 4), rgbOf(clBlue)); // source (2, 1)
    QCOMPARE(rgbAt(dest.Image(), 5, 5), rgbOf(clRed));  // past the block

    TBitmap faced;
    faced.SetImage(solid(4, 4, Qt::red));
    faced.Canvas()->Brush.Color = clBtnFace;
    // Pixels of the given colour come out in the brush's colour, the others as they are: both blue
    // pixels turn to clBtnFace, not just the corner that supplied the colour, and (1, 1) stays
    // lime.
    faced.Canvas()->BrushCopy(TRect{0, 0, 4, 4}, &source, TRect{0, 0, 4, 4}, source.TransparentColor());
    QCOMPARE(rgbAt(faced.Image(), 0, 3), rgbOf(clBtnFace));
    QCOMPARE(rgbAt(faced.Image(), 2, 1), rgbOf(clBtnFace));
    QCOMPARE(rgbAt(faced.Image(), 1, 1), rgbOf(clLime));
}

void GraphicsTest::pictureStoresCopies() {
    TPicture p;
    QVERIFY(p.Empty());
    QVERIFY(!p.Graphic());
    // Asking an empty picture for its bitmap gives an empty one instead of null, and asking again
    // gives the same object, so callers can draw or load through it directly.
    TBitmap* own = p.Bitmap();
    QVERIFY(own && own->Empty());
    QCOMPARE(p.Bitmap(), own);

    int changes = 0;
    p.OnChange = [&](QObject*) { ++changes; };
    TBitmap b;
    b.SetImage(solid(3, 2, Qt::blue));
    p.SetBitmap(&b);
    QCOMPARE(changes, 1);
    QCOMPARE(p.Width(), 3);
    // The picture keeps a bitmap of its own, which is why the new image given to b next does not
    // alter the picture's width.
    QVERIFY(p.Bitmap() != &b);
    b.SetImage(solid(9, 9, Qt::red));
    QCOMPARE(p.Width(), 3);

    // Drawing on the picture's bitmap is a change of the picture.
    p.Bitmap()->Canvas()->FillRect(TRect{0, 0, 1, 1});
    QCOMPARE(changes, 2);
    // Null is accepted: it empties the picture and reports one change.
    p.SetBitmap(nullptr);
    QVERIFY(p.Empty());
    QCOMPARE(changes, 3);
}

void GraphicsTest::surfaceDrawShowsAtOnceAndStays() {
    Host host;
    QVERIFY(host.exposed);
    // Taken after the host has settled; every later check against it asks whether Paint ran again.
    const int paints = host.probe->paints;
    QVERIFY(paints >= 1);
    QImage screen = onScreen(host.probe);
    QCOMPARE(rgbAt(screen, 5, 5), rgbOf(clBlue));
    QCOMPARE(rgbAt(screen, 30, 5), rgbOf(clNavy)); // unpainted: the parent shows

    // Draws from outside Paint, as program code may at any moment. The result must appear at once
    // and must also remain when events run.
    host.probe->Canvas()->Brush.Color = clRed;
    host.probe->Canvas()->FillRect(TRect{0, 0, 10, 10});
    // On screen before any event is processed.
    screen = onScreen(host.probe);
    QCOMPARE(rgbAt(screen, 5, 5), rgbOf(clRed));
    QCOMPARE(rgbAt(screen, 15, 15), rgbOf(clBlue));

    QCoreApplication::processEvents();
    QCOMPARE(rgbAt(onScreen(host.probe), 5, 5), rgbOf(clRed));
    // A grab shows the same and repaints nothing.
    QCOMPARE(rgbAt(host.probe->grab().toImage(), 5, 5), rgbOf(clRed));
    // Neither the drawing, the events nor the grab ran Paint; had it run, the red square would
    // have been painted over with blue.
    QCOMPARE(host.probe->paints, paints);
}

void GraphicsTest::realRepaintRunsPaint_data() {
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<bool>("repaints");
    QTest::newRow("none") << QStringLiteral("none") << false;
    QTest::newRow("Invalidate") << QStringLiteral("invalidate") << true;
    QTest::newRow("resize") << QStringLiteral("resize") << true;
    QTest::newRow("hide and show") << QStringLiteral("show") << true;
    QTest::newRow("parent repaints") << QStringLiteral("parent") << true;
}

void GraphicsTest::realRepaintRunsPaint() {
    QFETCH(QString, trigger);
    QFETCH(bool, repaints);
    Host host;
    QVERIFY(host.exposed);
    host.probe->Canvas()->Brush.Color = clRed;
    // Covers both halves of the probe, so a repaint shows twice: blue returns on the left, and the
    // parent's navy on the right where Paint draws nothing.
    host.probe->Canvas()->FillRect(TRect{0, 0, 40, 40});
    const int paints = host.probe->paints;
    // The new width of 44 moves the painted half's edge only to x = 22, so the samples at 5 and 30
    // serve for each trigger. The row "none" matches no branch and checks that events alone
    // repaint nothing.
    if (trigger == QLatin1String("invalidate"))
        host.probe->Invalidate();
    else if (trigger == QLatin1String("resize"))
        host.probe->SetBounds(10, 10, 44, 40);
    else if (trigger == QLatin1String("show")) {
        host.probe->Hide();
        host.probe->Show();
    } else if (trigger == QLatin1String("parent"))
        host.panel.update();
    QCoreApplication::processEvents();
    const QImage screen = onScreen(host.probe);
    // Asks for more paints, not for exactly one, since how many times a trigger repaints is not
    // what is tested.
    QCOMPARE(host.probe->paints > paints, repaints);
    // A repaint starts from a cleared surface: the unpainted half shows the parent.
    QCOMPARE(rgbAt(screen, 5, 5), repaints ? rgbOf(clBlue) : rgbOf(clRed));
    QCOMPARE(rgbAt(screen, 30, 5), repaints ? rgbOf(clNavy) : rgbOf(clRed));
}

void GraphicsTest::imageDestRect_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QRect>("expected"); // left, top, width, height in a 40 x 40 image
    QTest::newRow("own size") << QSize(20, 10) << QString() << QRect(0, 0, 20, 10);
    QTest::newRow("centred") << QSize(20, 10) << QStringLiteral("C") << QRect(10, 15, 20, 10);
    QTest::newRow("stretched") << QSize(20, 10) << QStringLiteral("S") << QRect(0, 0, 40, 40);
    // The scale is the smaller of 40 / 20 and 40 / 10, so 2, which gives 40 x 20. Without centring
    // the rest of the area stays free below.
    QTest::newRow("stretched, proportional") << QSize(20, 10) << QStringLiteral("SP") << QRect(0, 0, 40, 20);
    // Proportional alone does not enlarge: a picture that fits keeps its size, and a larger one,
    // as in the next row, shrinks from 80 x 20 by half to 40 x 10.
    QTest::newRow("proportional, smaller") << QSize(20, 10) << QStringLiteral("P") << QRect(0, 0, 20, 10);
    QTest::newRow("proportional, larger") << QSize(80, 20) << QStringLiteral("P") << QRect(0, 0, 40, 10);
    QTest::newRow("proportional, larger, centred")
        << QSize(80, 20) << QStringLiteral("PC") << QRect(0, 15, 40, 10);
    // Here the height sets the limit: 40 / 20 = 2 is smaller than 40 / 10, so the result is 20 x
    // 40.
    QTest::newRow("tall, stretched, proportional")
        << QSize(10, 20) << QStringLiteral("SP") << QRect(0, 0, 20, 40);
}

void GraphicsTest::imageDestRect() {
    QFETCH(QSize, picture);
    QFETCH(QString, settings);
    QFETCH(QRect, expected);
    TImage image;
    image.SetBounds(0, 0, 40, 40);
    // Only the size matters for the rectangle, so the bitmap gets no pixels of its own, and the
    // image needs neither a parent nor a window.
    image.Picture()->Bitmap()->SetSize(picture.width(), picture.height());
    image.SetStretch(settings.contains('S'));
    image.SetProportional(settings.contains('P'));
    image.SetCenter(settings.contains('C'));
    QCOMPARE(image.DestRect().toQRect(), expected);
}

void GraphicsTest::imageRepaintsOnPictureChange() {
    TPanel panel;
    panel.SetBevelOuter(bvNone);
    panel.SetColor(clNavy);
    panel.resize(100, 100);
    auto* image = new TImage(&panel);
    // The default width, checked before SetBounds replaces it.
    QCOMPARE(image->Width(), 105);
    image->SetBounds(0, 0, 40, 40);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(rgbAt(onScreen(image), 5, 5), rgbOf(clNavy));

    TBitmap b;
    b.SetImage(solid(20, 20, Qt::green));
    // Nothing here asks the image to repaint: the change of its picture has to reach the control
    // by itself.
    image->Picture()->SetBitmap(&b);
    QCoreApplication::processEvents();
    QImage shown = onScreen(image);
    QCOMPARE(rgbAt(shown, 5, 5), rgbOf(clLime));
    QCOMPARE(rgbAt(shown, 30, 30), rgbOf(clNavy));

    // Changing the setting must repaint as well. The point (30, 30) lay outside the 20 x 20
    // picture and is now covered by the stretched one.
    image->SetStretch(true);
    QCoreApplication::processEvents();
    QCOMPARE(rgbAt(onScreen(image), 30, 30), rgbOf(clLime));
}

// A premultiplied picture that fills the control is shown as it is, without a
// surface of the control's own; drawing on the control never reaches the
// picture, and a later, smaller picture does not show over the old one.
void GraphicsTest::imageFillingItsAreaIsItsSurface() {
    TPanel panel;
    panel.SetBevelOuter(bvNone);
    panel.SetColor(clNavy);
    panel.resize(100, 100);
    auto* image = new TImage(&panel);
    image->SetBounds(0, 0, 40, 40);
    image->SetStretch(true);
    // Exactly the control's size and already premultiplied, the case in which the picture can
    // serve as the surface. The right half stays clear, to show that the parent comes through.
    QImage left(40, 40, QImage::Format_ARGB32_Premultiplied);
    left.fill(Qt::transparent);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 20; ++x)
            left.setPixel(x, y, qRgba(0, 255, 0, 255));
    TBitmap full;
    full.SetImage(left);
    image->Picture()->SetBitmap(&full);
    // A QImage copy shares its pixels until one side is written to, so this one still points at
    // the picture's own memory, which the address check below needs. It also keeps those pixels
    // alive when the picture is replaced later.
    const QImage picture = image->Picture()->Bitmap()->Image();
    // copy() duplicates the pixels at once. A plain assignment would share them with the picture,
    // and a stray write to that memory would change both sides of the comparison.
    const QImage before = picture.copy();
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QImage shown = onScreen(image);
    QCOMPARE(rgbAt(shown, 5, 5), rgbOf(clLime));
    QCOMPARE(rgbAt(shown, 30, 30), rgbOf(clNavy)); // clear pixels show the parent
    // Compares addresses, not colours: the control's surface is the picture's memory. constBits()
    // is needed, as bits() would separate a shared image before returning its address.
    QCOMPARE(image->Canvas()->Content().constBits(), picture.constBits());

    image->Canvas()->Brush.Color = clRed;
    // The first drawing on the control has to give it pixels of its own; the comparison with
    // before fails if the red square lands in the picture.
    image->Canvas()->FillRect(TRect{0, 0, 10, 10});
    shown = onScreen(image);
    QCOMPARE(rgbAt(shown, 5, 5), rgbOf(clRed));
    QCOMPARE(rgbAt(shown, 15, 15), rgbOf(clLime));
    QCOMPARE(picture, before);

    TBitmap small;
    small.SetImage(solid(10, 10, Qt::blue));
    // With stretching off the new 10 x 10 picture covers only the corner. At (15, 15) the old
    // picture was green, so navy there proves that the old surface was cleared away.
    image->SetStretch(false);
    image->Picture()->SetBitmap(&small);
    QCoreApplication::processEvents();
    shown = onScreen(image);
    QCOMPARE(rgbAt(shown, 5, 5), rgbOf(clBlue));
    QCOMPARE(rgbAt(shown, 15, 15), rgbOf(clNavy));
    QCOMPARE(picture, before);
}

void GraphicsTest::labelSizesToText() {
    TPanel panel;
    panel.SetBevelOuter(bvNone);
    panel.SetColor(clNavy);
    panel.resize(300, 100);
    auto* label = new TLabel(&panel);
    label->SetFontHeight(-11);
    label->SetFontColor(clCream);
    label->SetCaption(QStringLiteral("version 1.1.4.12"));
    const QFontMetrics fm(label->font());
    // Measured with the label's own font, so the check holds whichever font the platform provides.
    QCOMPARE(label->Width(), fm.horizontalAdvance(label->Caption()));
    QCOMPARE(label->Height(), fm.height());
    label->SetBounds(10, 10, 80, 13); // as a layout gives it: the text still decides
    QCOMPARE(label->Width(), fm.horizontalAdvance(label->Caption()));
    QCOMPARE(label->Left(), 10);

    label->SetTransparent(true);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const QImage shown = onScreen(label);
    // Any pixel that differs from the background counts as text, so the test does not depend on
    // the shape or smoothing of the letters.
    bool text = false;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            text = text || rgbAt(shown, x, y) != rgbOf(clNavy);
    QVERIFY(text);
    QCOMPARE(rgbAt(shown, 0, shown.height() - 1), rgbOf(clNavy)); // transparent: the parent around the text

    label->SetTransparent(false);
    label->SetColor(clMaroon);
    QCoreApplication::processEvents();
    // The same corner that showed the parent now shows the label's own colour, so turning
    // transparency off fills the whole area behind the text.
    QCOMPARE(rgbAt(onScreen(label), 0, label->Height() - 1), rgbOf(clMaroon));
}

// Written out instead of a QTEST macro because the controls run under the framework's own
// TApplication. It has to exist before the first widget, and, being declared first, it is
// destroyed after the test object.
int main(int argc, char** argv) {
    TApplication app(argc, argv);
    GraphicsTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_graphics.moc"
