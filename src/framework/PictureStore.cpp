// The picture store: where the program's built-in pictures come from. Its
// own BMPs are read in place from the program's pages (no decoder, no copy),
// the pictures for screens above 100 % come from a resource of their own
// registered on first use, and the pages of a picture nothing shows can be
// given back. Drawing on pictures is the canvas's (Graphics.cpp).
#include "framework/PictureStore.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMap>
#include <QResource>
#include <QScreen>
#include <QSysInfo>
#include <QtEndian>
#include <cstring>
#include <mutex>

#include "framework/ImagePrefetch.h"
#include "platform/ResidentPages.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrune::vcl {

namespace {

bool isResourcePath(const QString& path) {
    return path.startsWith(QLatin1Char(':'));
}

// "NAME@2x.EXT": a picture drawn at half its pixel size.
bool isDoubleDensity(const QString& path) {
    return QFileInfo(path).completeBaseName().endsWith(QLatin1String("@2x"));
}

} // namespace

qreal ScreenPixelRatio() {
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    return screen ? screen->devicePixelRatio() : 1.0;
}

namespace {
struct DenseResources {
    std::mutex lock;
    QList<const uchar*> offered;
    bool registered = false;
};
DenseResources& denseResources() {
    static DenseResources d;
    return d;
}
void registerDense(const uchar* rccData) {
    if (!QResource::registerResource(rccData))
        qWarning("kestrune: the pictures for high-density screens are unreadable");
}
} // namespace

void OfferDenseResources(const uchar* rccData) {
    DenseResources& d = denseResources();
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.registered)
        registerDense(rccData);
    else
        d.offered.append(rccData);
}

void RegisterDenseResources() {
    DenseResources& d = denseResources();
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.registered)
        return;
    d.registered = true;
    for (const uchar* data : std::as_const(d.offered))
        registerDense(data);
    d.offered.clear();
}

QString ResourceImageForRatio(const QString& path, qreal ratio) {
    if (ratio <= 1.0 || !isResourcePath(path) || isDoubleDensity(path))
        return path;
    RegisterDenseResources();
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    if (suffix.isEmpty())
        return path;
    const QString dense =
        info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("@2x.") + suffix;
    return QFile::exists(dense) ? dense : path;
}

QStringList ResourceImagesForRatio(const QStringList& folders, qreal ratio) {
    QStringList paths;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        // Suffixes compared here: name filters would make Qt compile a
        // regular expression for each.
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
            if (!name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) &&
                !name.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive))
                continue;
            const QString path = dir.filePath(name);
            // Each picture once, by its 1x name; its variant stands for it.
            if (!isDoubleDensity(path))
                paths << ResourceImageForRatio(path, ratio);
        }
    }
    return paths;
}

namespace {

// The pixel ranges of pictures read in place from the program's own pages.
class StoredPixels {
public:
    void add(const uchar* begin, qint64 size, const QString& path) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_ranges.insert(begin, Range{begin + size, path});
    }
    // The range holding all of [begin, begin + size), if one does.
    bool holds(const uchar* begin, qint64 size) {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_ranges.upperBound(begin);
        if (it == m_ranges.begin())
            return false;
        --it;
        return begin >= it.key() && begin + size <= it.value().end;
    }
    // The resource whose picture's pixels start at `begin`.
    QString pathAt(const uchar* begin) {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto it = m_ranges.constFind(begin);
        return it == m_ranges.cend() ? QString() : it.value().path;
    }

private:
    struct Range {
        const uchar* end;
        QString path;
    };
    std::mutex m_lock;
    QMap<const uchar*, Range> m_ranges;
};

StoredPixels& storedPixels() {
    static StoredPixels s;
    return s;
}

// tools/skinconv's mark for a picture whose pixels are all opaque or clear.
constexpr quint32 kOpaqueOrClear = 0x31434F4Bu; // "KOC1"

// Premultiplying changes no pixel that is opaque or wholly clear (0, 0, 0, 0).
// Asked of every pixel of the launcher's picture at start-up: four at a time
// where the processor can.
bool premultipliedAsStored(const uchar* rows, qint64 pixels) {
    const auto* px = reinterpret_cast<const quint32*>(rows);
    qint64 i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(0xFF);
    __m128i fine = _mm_set1_epi32(-1);
    for (; i + 4 <= pixels; i += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i));
        const __m128i ok =
            _mm_or_si128(_mm_cmpeq_epi32(p, zero), _mm_cmpeq_epi32(_mm_srli_epi32(p, 24), opaque));
        fine = _mm_and_si128(fine, ok);
    }
    if (_mm_movemask_epi8(fine) != 0xFFFF)
        return false;
#endif
    quint32 bad = 0;
    for (; i < pixels; ++i)
        bad |= (px[i] >> 24) != 0xFFu && px[i] != 0u;
    return bad == 0;
}

// The two kinds of BMP the program carries, read without Qt's reader (which
// at its first use looks through every image format plug-in):
// - 32 bits, a version 4 or 5 header giving the bit fields A8 R8 G8 B8
//   (or R8 G8 B8 with no alpha: an opaque picture), rows from the top: in
//   memory exactly Format_ARGB32 (or RGB32), so its rows are used where they
//   are; with alpha, premultiplied. The build stores every skin and icon so
//   (tools/skinconv).
// - 24 bits, uncompressed: bitmaps from elsewhere.
// A null image for any other file, whose bytes are left in `bytes` when they
// were read.
QImage directBitmap(const QString& path, QByteArray* bytes) {
    constexpr int kHead = 70;
    if constexpr (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        return QImage();
    // A resource is read in place, or uncompressed once; a file is read once.
    QByteArray data;
    if (path.startsWith(QLatin1Char(':'))) {
        const QResource resource(path);
        if (!resource.isValid())
            return QImage();
        data = resource.compressionAlgorithm() == QResource::NoCompression
                   ? QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                             qsizetype(resource.size()))
                   : resource.uncompressedData();
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !file.peek(2).startsWith("BM"))
            return QImage();
        data = file.readAll();
    }
    // Any other bitmap goes to Qt's reader with the bytes read here.
    const auto reject = [&] {
        *bytes = std::move(data);
        return QImage();
    };
    if (data.size() < kHead || !data.startsWith("BM"))
        return reject();
    const auto* h = reinterpret_cast<const uchar*>(data.constData());
    const auto u16 = [h](int at) { return qFromLittleEndian<quint16>(h + at); };
    const auto u32 = [h](int at) { return qFromLittleEndian<quint32>(h + at); };
    const qint64 offset = u32(10);
    const qint64 width = qint32(u32(18));
    const auto withResolution = [&](QImage img) {
        const int dpmX = int(qint32(u32(38))), dpmY = int(qint32(u32(42)));
        if (!img.isNull() && dpmX > 0)
            img.setDotsPerMeterX(dpmX);
        if (!img.isNull() && dpmY > 0)
            img.setDotsPerMeterY(dpmY);
        return img;
    };
    if (u16(28) == 24 && u32(30) == 0 && u32(14) >= 40 && u16(26) == 1) {
        // The skins' plain pictures: 8-bit B, G, R, rows padded to 4 bytes,
        // bottom-up unless the height is negative. Qt's reader gives RGB32.
        const qint64 given = qint32(u32(22));
        const qint64 rowsCount = given < 0 ? -given : given;
        const qint64 rowBytes = (width * 3 + 3) / 4 * 4;
        if (width <= 0 || width > 32768 || rowsCount == 0 || rowsCount > 32768 || offset < 14 + u32(14) ||
            data.size() < offset + rowBytes * rowsCount)
            return reject();
        QImage img(int(width), int(rowsCount), QImage::Format_RGB32);
        for (int y = 0; !img.isNull() && y < img.height(); ++y) {
            const uchar* src = h + offset + rowBytes * (given < 0 ? y : rowsCount - 1 - y);
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (qint64 x = 0; x < width; ++x, src += 3)
                line[x] = qRgb(src[2], src[1], src[0]);
        }
        return withResolution(std::move(img));
    }
    const qint64 height = -qint64(qint32(u32(22)));
    if (u32(14) < 108 || u16(26) != 1 || u16(28) != 32 || u32(30) != 3 || u32(54) != 0x00FF0000u ||
        u32(58) != 0x0000FF00u || u32(62) != 0x000000FFu || (u32(66) != 0xFF000000u && u32(66) != 0))
        return reject();
    // Without an alpha mask the fourth byte is unused: an opaque picture,
    // Format_RGB32 once that byte is 0xFF, as the converter stores it.
    const bool opaque = u32(66) == 0;
    if (width <= 0 || width > 32768 || height <= 0 || height > 32768 || offset < 14 + u32(14))
        return reject();
    const qint64 stride = width * 4;
    if (data.size() < offset + stride * height)
        return reject();
    QImage img;
    const auto* rows = h + offset;
    const bool aligned = quintptr(rows) % alignof(quint32) == 0;
    // The build's converter marks a picture whose pixels are all opaque or
    // clear in the file header's reserved bytes; only the program's own
    // stored pictures are taken at their word.
    const bool markedOpaqueOrClear = u32(6) == kOpaqueOrClear;
    if (!data.isDetached() && aligned &&
        (markedOpaqueOrClear || (!opaque && premultipliedAsStored(rows, width * height)))) {
        // A resource stored uncompressed whose pixels are all opaque or all
        // clear: the program's own read-only pages are the image. Anything
        // that draws on it detaches a copy first.
        img = QImage(rows, int(width), int(height), int(stride),
                     opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        storedPixels().add(rows, stride * height, path);
    } else if (opaque) {
        // Any other such picture: its fourth bytes may hold anything.
        img = QImage(int(width), int(height), QImage::Format_RGB32);
        for (int y = 0; !img.isNull() && y < img.height(); ++y) {
            const uchar* src = h + offset + y * stride;
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (qint64 x = 0; x < width; ++x)
                line[x] = qFromLittleEndian<quint32>(src + 4 * x) | 0xFF000000u;
        }
    } else if (!data.isDetached() || !aligned) {
        // Bytes shared with the resource itself, or rows off alignment: copied.
        img = QImage(int(width), int(height), QImage::Format_ARGB32);
        for (int y = 0; !img.isNull() && y < img.height(); ++y)
            std::memcpy(img.scanLine(y), h + offset + y * stride, size_t(stride));
        img.convertTo(QImage::Format_ARGB32_Premultiplied);
    } else {
        // The bytes read become the image's pixels, premultiplied where they
        // are: no second buffer of the picture's size is made and dropped.
        auto* owner = new QByteArray(std::move(data));
        uchar* pixels = reinterpret_cast<uchar*>(owner->data()) + offset;
        for (qint64 y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(pixels + y * stride);
            for (qint64 x = 0; x < width; ++x)
                line[x] = qPremultiply(line[x]);
        }
        img = QImage(
            pixels, int(width), int(height), int(stride), QImage::Format_ARGB32_Premultiplied,
            [](void* held) { delete static_cast<QByteArray*>(held); }, owner);
    }
    return withResolution(std::move(img));
}

} // namespace

QImage StretchedRendition(const QImage& image, const QSize& deviceSize) {
    if (image.isNull() || image.size() == deviceSize)
        return QImage();
    const QString path = storedPixels().pathAt(image.constBits());
    if (path.isEmpty())
        return QImage();
    const QString drawn = QStringLiteral(":/drawn/%1-%2x%3.bmp")
                              .arg(QFileInfo(path).completeBaseName())
                              .arg(deviceSize.width())
                              .arg(deviceSize.height());
    if (!QFile::exists(drawn))
        return QImage();
    QImage rendition = DecodeImageFile(drawn, nullptr);
    if (rendition.size() != deviceSize || rendition.format() != QImage::Format_ARGB32_Premultiplied)
        return QImage();
    rendition.setDevicePixelRatio(image.devicePixelRatio());
    return rendition;
}

void ReleaseStoredPixels(const QImage& image) {
    if (image.isNull() || !storedPixels().holds(image.constBits(), image.sizeInBytes()))
        return;
    platform::DropFilePages(image.constBits(), size_t(image.sizeInBytes()));
}

QImage DecodeImageFile(const QString& path, QString* error) {
    QImage img;
    QByteArray bytes;
    if (path.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive))
        img = directBitmap(path, &bytes);
    if (img.isNull()) {
        // Bytes already read (a compressed resource is uncompressed once) go
        // to the reader as they are. First as the suffix says: a reader left
        // to find the format asks every image plug-in, loading each, before
        // it takes its own PNG or BMP reader. A file the suffix misnames is
        // then read as Qt finds it.
        const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
        for (const bool detect : {false, true}) {
            if (!detect && suffix.isEmpty())
                continue;
            QBuffer buffer(&bytes);
            QImageReader reader;
            if (!bytes.isEmpty() && buffer.open(QIODevice::ReadOnly))
                reader.setDevice(&buffer);
            else
                reader.setFileName(path);
            if (!detect) {
                reader.setFormat(suffix);
                reader.setAutoDetectImageFormat(false);
            }
            if (reader.read(&img))
                break;
            img = QImage();
            if (detect && error)
                *error = reader.errorString();
        }
    }
    if (!img.isNull())
        img.setDevicePixelRatio(isDoubleDensity(path) ? 2.0 : 1.0);
    // Drawn as premultiplied without a conversion on every paint.
    if (img.format() == QImage::Format_ARGB32)
        img.convertTo(QImage::Format_ARGB32_Premultiplied);
    return img;
}

} // namespace kestrune::vcl
