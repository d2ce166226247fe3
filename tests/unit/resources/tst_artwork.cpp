// The committed artwork as the program gets it from its resources: every skin
// also drawn at twice its size for a device pixel ratio of 2, the launcher
// picture fit for its colour key at both sizes and built in as drawn, the
// title-bar tile seamless, and the tray icon drawn at every panel size.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QWidget>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QResource>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

#include "framework/Graphics.h"
#include "framework/Image.h"
#include "framework/Menus.h"
#include "framework/TrayIcon.h"

using namespace kestrune::vcl;

namespace {

QString twinOf(const QString& path) {
    const int dot = path.lastIndexOf('.');
    return path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
}

// What the file's header says about how its pixels are stored: a 2x skin must be
// stored exactly as its 1x picture is, whatever QImage would convert it to.
QString storage(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unreadable");
    const QByteArray head = file.read(32);
    auto u16 = [&](int at) { return quint8(head[at]) | (quint8(head[at + 1]) << 8); };
    if (head.size() >= 32 && head.startsWith("BM"))
        return QStringLiteral("BMP %1 bits, compression %2").arg(u16(28)).arg(u16(30));
    if (head.size() >= 26 && head.startsWith("\x89PNG\r\n\x1a\n") && head.mid(12, 4) == "IHDR")
        return QStringLiteral("PNG %1 bits, colour type %2").arg(quint8(head[24])).arg(quint8(head[25]));
    return QStringLiteral("unknown");
}

QImage load(const QString& path) {
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

// The 2x picture seen at 1x: each 2 x 2 block averaged.
QImage halved(const QImage& twice) {
    QImage out(twice.width() / 2, twice.height() / 2, QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            int sum[4] = {};
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const QRgb p = twice.pixel(2 * x + dx, 2 * y + dy);
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                    sum[3] += qAlpha(p);
                }
            }
            out.setPixel(x, y, qRgba((sum[0] + 2) / 4, (sum[1] + 2) / 4, (sum[2] + 2) / 4, (sum[3] + 2) / 4));
        }
    }
    return out;
}

// Mean absolute difference per channel, 0 to 255.
double meanDifference(const QImage& a, const QImage& b) {
    double total = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                     std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    return total / (4.0 * a.width() * a.height());
}

// Share of 2 x 2 blocks whose four pixels are not all the same: 0 for a picture
// that is its 1x picture with every pixel doubled.
double detailShare(const QImage& twice) {
    int detailed = 0;
    const int blocks = (twice.width() / 2) * (twice.height() / 2);
    for (int y = 0; y + 1 < twice.height(); y += 2) {
        for (int x = 0; x + 1 < twice.width(); x += 2) {
            const QRgb p = twice.pixel(x, y);
            if (twice.pixel(x + 1, y) != p || twice.pixel(x, y + 1) != p || twice.pixel(x + 1, y + 1) != p)
                ++detailed;
        }
    }
    return double(detailed) / blocks;
}

QJsonObject layout(const QString& name) {
    QFile file(QStringLiteral(":/layouts/%1.json").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Every picture path a layout names, at any depth.
void collectPictures(const QJsonValue& value, QStringList* paths) {
    if (value.isObject()) {
        for (const QJsonValue& v : value.toObject())
            collectPictures(v, paths);
    } else if (value.isArray()) {
        for (const QJsonValue& v : value.toArray())
            collectPictures(v, paths);
    } else if (value.isString() && value.toString().startsWith(QLatin1String(":/skins/"))) {
        paths->append(value.toString());
    }
}

QStringList oneTimesSkins() {
    QStringList skins;
    for (const QString& name : QDir(QStringLiteral(":/skins")).entryList(QDir::Files, QDir::Name)) {
        if (!name.contains(QLatin1String("@")))
            skins << QStringLiteral(":/skins/") + name;
    }
    return skins;
}

} // namespace

class ArtworkTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void layoutsNameSkinsThatExistAtBothSizes();
    void everyTwinHasItsPicture();

    void picturesOfEachRatioLieTogether();
    void skinAtTwiceTheSize_data();
    void skinAtTwiceTheSize();

    void launcherPictureFitsTheColourKey_data();
    void launcherPictureFitsTheColourKey();

    void builtInLauncherPictureIsTheDrawnOne_data();
    void builtInLauncherPictureIsTheDrawnOne();
    void builtInIconIsTheDrawnOne();
    void hiddenLauncherPictureGivesItsPagesBack();
    void launcherPictureIsBuiltAtItsShownSize_data();
    void launcherPictureIsBuiltAtItsShownSize();
    void launcherShowsTheBuiltStretchUntilDrawnOn();
    void converterKeepsEveryPixel_data();
    void converterKeepsEveryPixel();

    void titleTileJoinsWithoutASeam_data();
    void titleTileJoinsWithoutASeam();

    void trayIconAtEveryPanelSize();
};

// The pictures for a ratio of 2 are there once a picture is asked for at such
// a ratio, and not before: a run at ratio 1 never reads them.
void ArtworkTest::initTestCase() {
    const QString once = QStringLiteral(":/skins/Bitmap_1.bmp"), twice = twinOf(once);
    QVERIFY(QFile::exists(once));
    QVERIFY(!QFile::exists(twice));
    QCOMPARE(ResourceImageForRatio(once, 1.0), once);
    QVERIFY(!QFile::exists(twice));
    QCOMPARE(ResourceImageForRatio(once, 2.0), twice);
    QVERIFY(QFile::exists(twice));
    QVERIFY(QFile::exists(QStringLiteral(":/drawn/launcher_background@2x-2268x1382.bmp")));
}

void ArtworkTest::layoutsNameSkinsThatExistAtBothSizes() {
    QStringList named;
    for (const char* module : {"EnterForm", "GameForm", "CleanCache"})
        collectPictures(layout(QLatin1String(module)), &named);
    QVERIFY2(named.contains(QStringLiteral(":/skins/launcher_background.bmp")), qPrintable(named.join(' ')));
    // The title-bar tile is looked up by name, not through a layout.
    named << QStringLiteral(":/skins/Bitmap_1.bmp");
    for (const QString& path : named) {
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QVERIFY2(QFile::exists(twinOf(path)), qPrintable(twinOf(path)));
    }
}

void ArtworkTest::everyTwinHasItsPicture() {
    const QRegularExpression twin(QStringLiteral("^(.*)@2x(\\.[a-z]+)$"));
    for (const QString& name : QDir(QStringLiteral(":/skins")).entryList(QDir::Files)) {
        if (!name.contains(QLatin1String("@")))
            continue;
        const QRegularExpressionMatch m = twin.match(name);
        QVERIFY2(m.hasMatch(), qPrintable(name));
        QVERIFY2(QFile::exists(QStringLiteral(":/skins/") + m.captured(1) + m.captured(2)), qPrintable(name));
    }
}

// A page of pictures the program reads brings its neighbours into the
// process with it, so the pictures for one device pixel ratio lie apart from
// those for the other.
void ArtworkTest::picturesOfEachRatioLieTogether() {
    struct Span {
        const uchar* from = nullptr;
        const uchar* to = nullptr;
    } spans[2];
    for (const char* folder : {":/skins", ":/icons", ":/drawn"}) {
        const QDir dir{QString::fromLatin1(folder)};
        for (const QString& name : dir.entryList({QStringLiteral("*.bmp")}, QDir::Files)) {
            const QResource resource(dir.filePath(name));
            QVERIFY2(resource.isValid() && resource.size() > 0, qPrintable(name));
            Span& span = spans[name.contains(QLatin1String("@2x")) ? 1 : 0];
            const uchar* end = resource.data() + resource.size();
            span.from = span.from ? std::min(span.from, resource.data()) : resource.data();
            span.to = std::max(span.to, end);
        }
    }
    QVERIFY(spans[0].from && spans[1].from);
    QVERIFY2(spans[0].to <= spans[1].from || spans[1].to <= spans[0].from, "1x and 2x pictures interleave");
}

void ArtworkTest::skinAtTwiceTheSize_data() {
    QTest::addColumn<QString>("path");
    for (const QString& path : oneTimesSkins())
        QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
}

void ArtworkTest::skinAtTwiceTheSize() {
    QFETCH(QString, path);
    const QString twin = twinOf(path);
    const QImage once = load(path);
    const QImage twice = load(twin);
    QVERIFY2(!once.isNull(), qPrintable(path));
    QVERIFY2(!twice.isNull(), qPrintable(twin));
    QCOMPARE(twice.size(), once.size() * 2);
    QCOMPARE(storage(twin), storage(path));
    QVERIFY2(storage(path) == QLatin1String("BMP 24 bits, compression 0") ||
                 storage(path) == QLatin1String("BMP 32 bits, compression 3") ||
                 storage(path) == QLatin1String("PNG 8 bits, colour type 6"),
             qPrintable(storage(path)));
    // A bitmap is read straight from the program, with nothing unpacked or
    // copied first: its pixels are the resource's own bytes.
    if (storage(path).startsWith(QLatin1String("BMP"))) {
        for (const QString& file : {path, twin}) {
            const QResource resource(file);
            QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
            const QImage decoded = kestrune::vcl::DecodeImageFile(file, nullptr);
            QVERIFY2(decoded.constBits() >= resource.data() &&
                         decoded.constBits() < resource.data() + resource.size(),
                     qPrintable(file));
            QCOMPARE(decoded.convertToFormat(QImage::Format_ARGB32), load(file));
        }
    }

    // The same picture: seen at 1x, the 2x skin is its 1x skin but for the
    // antialiasing of edges and the finer grain.
    const double difference = meanDifference(halved(twice), once);
    QVERIFY2(difference < 3.0, qPrintable(QStringLiteral("mean difference %1").arg(difference)));
    // Drawn at 2x, not every pixel doubled from the 1x picture.
    const double detail = detailShare(twice);
    QVERIFY2(detail > 0.2, qPrintable(QStringLiteral("%1 of the 2 x 2 blocks are not flat").arg(detail)));
}

void ArtworkTest::launcherPictureFitsTheColourKey_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("scale");
    QTest::newRow("1x") << ":/skins/launcher_background.bmp" << 1;
    QTest::newRow("2x") << ":/skins/launcher_background@2x.bmp" << 2;
}

void ArtworkTest::launcherPictureFitsTheColourKey() {
    QFETCH(QString, path);
    QFETCH(int, scale);
    const QImage picture = load(path);
    QVERIFY(!picture.isNull());

    // The window keys out aqua and cannot show partial transparency.
    int partial = 0, keyColoured = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (qAlpha(p) != 0 && qAlpha(p) != 255)
                ++partial;
            if (qAlpha(p) == 255 && (p & 0xFFFFFF) == 0x00FFFF)
                ++keyColoured;
        }
    }
    QCOMPARE(partial, 0);
    QCOMPARE(keyColoured, 0);

    // The picture is stretched over the window; every control placed on the window
    // (all but the picture itself) must sit on opaque picture.
    const QJsonObject form = layout(QStringLiteral("EnterForm"));
    const int windowWidth = form.value(QLatin1String("ClientWidth")).toInt();
    const int windowHeight = form.value(QLatin1String("ClientHeight")).toInt();
    QCOMPARE(picture.height(), windowHeight * scale);
    const double sx = double(picture.width()) / (windowWidth * scale);
    const QJsonArray children = form.value(QLatin1String("children")).toArray();
    QVERIFY(children.size() > 1);
    for (const QJsonValue& value : children) {
        const QJsonObject control = value.toObject();
        if (control.value(QLatin1String("class")).toString() == QLatin1String("TImage"))
            continue;
        const QString name = control.value(QLatin1String("name")).toString();
        const QRect rect(control.value(QLatin1String("Left")).toInt() * scale,
                         control.value(QLatin1String("Top")).toInt() * scale,
                         control.value(QLatin1String("Width")).toInt() * scale,
                         control.value(QLatin1String("Height")).toInt() * scale);
        QVERIFY2(!rect.isEmpty(), qPrintable(name));
        const int left = int(std::floor(rect.left() * sx));
        const int right = int(std::ceil((rect.right() + 1) * sx)) - 1;
        QVERIFY2(left >= 0 && right < picture.width() && rect.top() >= 0 && rect.bottom() < picture.height(),
                 qPrintable(name));
        int holes = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = left; x <= right; ++x)
                holes += qAlpha(picture.pixel(x, y)) != 255;
        QVERIFY2(holes == 0,
                 qPrintable(QStringLiteral("%1 transparent pixels under %2").arg(holes).arg(name)));
    }
}

// The program carries the launcher's picture as the build converted it from
// the committed PNG: a 32-bit BMP with alpha holding the very same pixels.
void ArtworkTest::builtInLauncherPictureIsTheDrawnOne_data() {
    QTest::addColumn<QString>("builtIn");
    QTest::addColumn<QString>("drawn");
    const QString skins = QStringLiteral(KESTRUNE_SOURCE_DIR "/resources/skins/");
    QTest::newRow("1x") << ":/skins/launcher_background.bmp" << skins + "launcher_background.png";
    QTest::newRow("2x") << ":/skins/launcher_background@2x.bmp" << skins + "launcher_background@2x.png";
}

void ArtworkTest::builtInLauncherPictureIsTheDrawnOne() {
    QFETCH(QString, builtIn);
    QFETCH(QString, drawn);
    QCOMPARE(storage(builtIn), QStringLiteral("BMP 32 bits, compression 3"));
    QVERIFY(!QFile::exists(QFileInfo(builtIn).path() + '/' + QFileInfo(drawn).fileName()));
    const QImage ours(builtIn);
    QVERIFY(ours.hasAlphaChannel());
    const QImage expected = load(drawn);
    QVERIFY2(!expected.isNull(), qPrintable(drawn));
    QCOMPARE(ours.convertToFormat(QImage::Format_ARGB32), expected);

    // Stored as it is, and read where it lies: the picture's pixels are the
    // resource's own bytes.
    const QResource resource(builtIn);
    QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
    QImage decoded = kestrune::vcl::DecodeImageFile(builtIn, nullptr);
    QCOMPARE(decoded.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(decoded.convertToFormat(QImage::Format_ARGB32), expected);
    const auto* pixels = decoded.constBits();
    const bool inPlace = pixels >= resource.data() && pixels < resource.data() + resource.size();
    QVERIFY(inPlace);
    QCOMPARE(decoded.devicePixelRatio(), builtIn.contains(QLatin1String("@2x")) ? 2.0 : 1.0);
    // Drawing on it draws on a copy; the built-in pixels stay as they are.
    {
        QPainter painter(&decoded);
        painter.fillRect(decoded.rect(), Qt::red);
    }
    QCOMPARE(decoded.pixel(decoded.width() / 2, decoded.height() / 2), qRgb(255, 0, 0));
    QCOMPARE(kestrune::vcl::DecodeImageFile(builtIn, nullptr).convertToFormat(QImage::Format_ARGB32), expected);
}

// The windows' icon, at every size, also goes in as the converter made it.
void ArtworkTest::builtInIconIsTheDrawnOne() {
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString builtIn = QStringLiteral(":/icons/kestrune-%1.bmp").arg(size);
        QCOMPARE(storage(builtIn), QStringLiteral("BMP 32 bits, compression 3"));
        QCOMPARE(QResource(builtIn).compressionAlgorithm(), QResource::NoCompression);
        const QImage drawn = QImage(QStringLiteral(":/icons/kestrune-%1.png").arg(size))
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(drawn.size(), QSize(size, size));
        QCOMPARE(kestrune::vcl::DecodeImageFile(builtIn, nullptr), drawn);
    }
}

namespace {
// How many of the whole pages inside the range this process has mapped now
// (/proc/self/pagemap, bit 63 of each page's entry).
int mappedPages(const void* begin, qint64 size) {
    QFile pagemap(QStringLiteral("/proc/self/pagemap"));
    if (!pagemap.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return -1;
    const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr from = (quintptr(begin) + page - 1) / page, to = (quintptr(begin) + size) / page;
    int mapped = 0;
    for (quintptr p = from; p < to; ++p) {
        quint64 entry = 0;
        if (!pagemap.seek(qint64(p * 8)) || pagemap.read(reinterpret_cast<char*>(&entry), 8) != 8)
            return -1;
        mapped += int(entry >> 63);
    }
    return mapped;
}
} // namespace

// The launcher hides for the whole game: its picture, read where the program
// stores it, then holds no memory of the process, and shows as before when
// the launcher comes back.
void ArtworkTest::hiddenLauncherPictureGivesItsPagesBack() {
    QWidget window;
    window.resize(200, 100);
    auto* image = new kestrune::vcl::TImage(&window);
    image->SetBounds(0, 0, 200, 100);
    image->SetStretch(true);
    image->Picture()->LoadFromFile(QStringLiteral(":/skins/launcher_background.bmp"));
    const QImage picture = image->Picture()->Bitmap()->Image();
    const QImage expected = picture.copy(); // reads every page
    QVERIFY(picture.constBits() != expected.constBits());
    const qint64 size = picture.sizeInBytes();
    const int pages = mappedPages(picture.constBits(), size);
    QVERIFY2(pages > 100, qPrintable(QString::number(pages)));

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage shown = window.grab().toImage();
    window.hide();
    QCOMPARE(mappedPages(picture.constBits(), size), 0);

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.grab().toImage(), shown);
    QCOMPARE(image->Picture()->Bitmap()->Image(), expected);
    QVERIFY(mappedPages(picture.constBits(), size) > 0);
}

// The launcher's picture stretched to the window, as the build made it: the
// very pixels the program's own stretch gives, read in place; none for any
// other size or for a picture that has been drawn on.
void ArtworkTest::launcherPictureIsBuiltAtItsShownSize_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1x") << ":/skins/launcher_background.bmp" << 1.0;
    QTest::newRow("2x") << ":/skins/launcher_background@2x.bmp" << 2.0;
}

void ArtworkTest::launcherPictureIsBuiltAtItsShownSize() {
    QFETCH(QString, path);
    QFETCH(qreal, ratio);
    const QSize logical(1134, 691); // the launcher window's Image1
    const QSize device = logical * ratio;
    const QImage picture = kestrune::vcl::DecodeImageFile(path, nullptr);
    QCOMPARE(picture.devicePixelRatio(), ratio);
    const QImage drawn = kestrune::vcl::StretchedRendition(picture, device);
    QVERIFY(!drawn.isNull());
    QCOMPARE(drawn.size(), device);
    QCOMPARE(drawn.devicePixelRatio(), ratio);
    QCOMPARE(drawn.format(), QImage::Format_ARGB32_Premultiplied);

    QImage stretched(device, QImage::Format_ARGB32_Premultiplied);
    stretched.setDevicePixelRatio(ratio);
    stretched.fill(Qt::transparent);
    QPainter painter(&stretched);
    painter.drawImage(QRect(QPoint(0, 0), logical), picture);
    painter.end();
    QVERIFY(drawn == stretched);

    const QString file = QStringLiteral(":/drawn/%1-%2x%3.bmp")
                             .arg(QFileInfo(path).completeBaseName())
                             .arg(device.width())
                             .arg(device.height());
    const QResource resource(file);
    QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
    QVERIFY(drawn.constBits() >= resource.data() && drawn.constBits() < resource.data() + resource.size());

    QVERIFY(kestrune::vcl::StretchedRendition(picture, device - QSize(1, 0)).isNull());
    QVERIFY(kestrune::vcl::StretchedRendition(picture.copy(), device).isNull());
}

void ArtworkTest::launcherShowsTheBuiltStretchUntilDrawnOn() {
    QWidget window;
    window.resize(1134, 691);
    auto* image = new kestrune::vcl::TImage(&window);
    image->SetBounds(0, 0, 1134, 691);
    image->SetStretch(true);
    image->Picture()->LoadFromFile(QStringLiteral(":/skins/launcher_background.bmp"));
    const QImage drawn =
        kestrune::vcl::StretchedRendition(image->Picture()->Bitmap()->Image(), QSize(1134, 691));
    QVERIFY(!drawn.isNull());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(image->Canvas()->Content().constBits(), drawn.constBits());
    QVERIFY(window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(600, 300) ==
            drawn.pixel(600, 300));

    // Hidden, its pages go back as the picture's do.
    window.hide();
    QCOMPARE(mappedPages(drawn.constBits(), drawn.sizeInBytes()), 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Drawn on, the picture is a copy and the control stretches it itself.
    image->Picture()->Bitmap()->Canvas()->Brush.Color = kestrune::vcl::clRed;
    image->Picture()->Bitmap()->Canvas()->FillRect(kestrune::vcl::TRect{0, 0, 200, 200});
    QCoreApplication::processEvents();
    QVERIFY(image->Canvas()->Content().constBits() != drawn.constBits());
    QCOMPARE(QColor(window.grab().toImage().pixel(100, 100)), QColor(Qt::red));
    QCOMPARE(QColor(window.grab().toImage().pixel(600, 300)), QColor(drawn.pixel(600, 300)));
}

// The converter on pictures with what the launcher's lacks: partial alpha,
// rows of an odd width, a fully transparent picture.
void ArtworkTest::converterKeepsEveryPixel_data() {
    QTest::addColumn<QImage>("picture");
    QImage opaque(1, 1, QImage::Format_ARGB32);
    opaque.fill(qRgba(10, 20, 30, 255));
    QImage ramp(3, 2, QImage::Format_ARGB32);
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x)
            ramp.setPixel(x, y, qRgba(40 * x + 1, 90 * y + 2, 200, 255 - 60 * (x + 3 * y)));
    QImage clear(4, 3, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    QImage tinted(2, 2, QImage::Format_ARGB32);
    tinted.fill(qRgba(10, 20, 30, 255));
    tinted.setPixel(1, 1, qRgba(10, 20, 30, 0)); // clear, but holding a colour
    // Marked when every pixel is opaque or (0, 0, 0, 0), which the program
    // then shows as stored.
    QTest::addColumn<bool>("marked");
    QTest::newRow("one opaque pixel") << opaque << true;
    QTest::newRow("partial alpha, odd width") << ramp << false;
    QTest::newRow("fully transparent") << clear << true;
    QTest::newRow("a clear pixel with a colour") << tinted << false;
    // A 24-bit skin: no alpha channel in, none out.
    QImage plain(3, 2, QImage::Format_RGB32);
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            plain.setPixel(x, y, qRgb(70 * x + 5, 120 * y + 9, 33));
    QTest::newRow("no alpha channel, odd width") << plain << true;
}

void ArtworkTest::converterKeepsEveryPixel() {
    QFETCH(QImage, picture);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString in = dir.filePath(QStringLiteral("in.png"));
    const QString out = dir.filePath(QStringLiteral("out.bmp"));
    QVERIFY(picture.save(in, "PNG"));
    QProcess converter;
    converter.start(QStringLiteral(KESTRUNE_SKINCONV), {in, out});
    QVERIFY(converter.waitForFinished(30000));
    QCOMPARE(converter.exitCode(), 0);
    QFETCH(bool, marked);
    QCOMPARE(storage(out), QStringLiteral("BMP 32 bits, compression 3"));
    QCOMPARE(QImage(out).hasAlphaChannel(), picture.hasAlphaChannel());
    QCOMPARE(load(out), picture.convertToFormat(QImage::Format_ARGB32));
    QFile written(out);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.read(10).mid(6), marked ? QByteArray("KOC1") : QByteArray(4, '\0'));
    const QImage decoded = kestrune::vcl::DecodeImageFile(out, nullptr);
    QCOMPARE(decoded.format(),
             picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    QCOMPARE(decoded.convertToFormat(QImage::Format_ARGB32),
             picture.convertToFormat(QImage::Format_ARGB32_Premultiplied).convertToFormat(QImage::Format_ARGB32));

    // Stretched as the program stretches it (premultiplied), or refused with
    // partial alpha.
    const bool partial = [&] {
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qAlpha(picture.pixel(x, y)) % 255 != 0)
                    return true;
        return false;
    }();
    QProcess stretcher;
    stretcher.start(QStringLiteral(KESTRUNE_SKINCONV), {"--stretch", "7x5", in, out + "3"});
    QVERIFY(stretcher.waitForFinished(30000));
    QCOMPARE(stretcher.exitCode(), partial ? 1 : 0);
    QCOMPARE(QFile::exists(out + "3"), !partial);
    if (!partial) {
        QImage expected(7, 5, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        painter.drawImage(QRect(0, 0, 7, 5), picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        painter.end();
        QCOMPARE(load(out + "3"), expected.convertToFormat(QImage::Format_ARGB32));
    }
    // A picture it cannot read leaves no file behind.
    QProcess broken;
    broken.start(QStringLiteral(KESTRUNE_SKINCONV), {dir.filePath(QStringLiteral("missing.png")), out + "2"});
    QVERIFY(broken.waitForFinished(30000));
    QVERIFY(broken.exitCode() != 0);
    QVERIFY(!QFile::exists(out + "2"));
}

void ArtworkTest::titleTileJoinsWithoutASeam_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("1x") << ":/skins/Bitmap_1.bmp";
    QTest::newRow("2x") << ":/skins/Bitmap_1@2x.bmp";
}

void ArtworkTest::titleTileJoinsWithoutASeam() {
    QFETCH(QString, path);
    const QImage tile = load(path);
    QVERIFY(!tile.isNull());
    auto columnStep = [&](int a, int b) {
        double total = 0;
        for (int y = 0; y < tile.height(); ++y) {
            const QRgb p = tile.pixel(a, y), q = tile.pixel(b, y);
            total +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
        return total / (3.0 * tile.height());
    };
    // Where two tiles meet, the last column steps to the first no more than
    // neighbouring columns inside the tile do.
    double widestInside = 0;
    for (int x = 0; x + 1 < tile.width(); ++x)
        widestInside = std::max(widestInside, columnStep(x, x + 1));
    const double seam = columnStep(tile.width() - 1, 0);
    QVERIFY2(widestInside > 0, "the tile has no texture");
    QVERIFY2(seam <= widestInside,
             qPrintable(QStringLiteral("seam %1, inside at most %2").arg(seam).arg(widestInside)));
}

void ArtworkTest::trayIconAtEveryPanelSize() {
    // The icon the game window's layout names, loaded as the tray icon loads it.
    QString named;
    for (const QJsonValue& value :
         layout(QStringLiteral("GameForm")).value(QLatin1String("children")).toArray()) {
        if (value.toObject().value(QLatin1String("class")).toString() == QLatin1String("TTrayIcon"))
            named = value.toObject().value(QLatin1String("Icon")).toString();
    }
    // Built from the drawn PNG and stored as it is, as the window icon is.
    QCOMPARE(named, QStringLiteral(":/icons/tray.bmp"));
    QCOMPARE(storage(named), QStringLiteral("BMP 32 bits, compression 3"));
    QCOMPARE(QResource(named).compressionAlgorithm(), QResource::NoCompression);
    const QString drawn = QStringLiteral(":/icons/tray.png");
    QCOMPARE(QImage(drawn).size(), QSize(16, 16));

    TIcon icon;
    icon.LoadFromFile(named);
    QList<QSize> sizes = icon.Icon().availableSizes();
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    const QList<QSize> expected{{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}};
    QCOMPARE(sizes, expected);
    // Its own 16 x 16 picture stays exactly that; every other size is a picture of
    // its own, with alpha, not the small one scaled.
    QCOMPARE(icon.Icon().pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32), load(drawn));
    for (const QSize& size : expected) {
        const QString file = QStringLiteral(":/icons/tray-%1.png").arg(size.width());
        QCOMPARE(storage(file), QStringLiteral("PNG 8 bits, colour type 6"));
        QCOMPARE(storage(QStringLiteral(":/icons/tray-%1.bmp").arg(size.width())),
                 QStringLiteral("BMP 32 bits, compression 3"));
        QCOMPARE(icon.Icon().pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32), load(file));
    }
}

QTEST_MAIN(ArtworkTest)
#include "tst_artwork.moc"
