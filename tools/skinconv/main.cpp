// kestrune-skinconv [--stretch WxH] IN OUT: writes the picture IN (any format
// Qt reads) to OUT as a BMP of 32 bits per pixel with an alpha channel, or
// without one when IN has none (a version 5 header, bit-field masks, rows top
// to bottom), the same pixels unchanged; with --stretch, the picture as the
// program draws it stretched to W x H pixels (nearest pixel, on a clear
// surface), which the program then shows instead of stretching it again. Such a picture must be opaque or
// clear in every pixel, so that its stored and premultiplied pixels agree.
//
// The launcher's picture is the largest one and the first the program shows,
// the program's icon is set before its first window, and the windows' other
// skins are made with them. Committed as PNGs and 24-bit BMPs, they are built
// in as such BMPs, stored uncompressed, whose rows the program uses where
// they lie.
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSysInfo>
#include <QtEndian>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kFileHeader = 14;
constexpr int kInfoHeader = 124; // BITMAPV5HEADER
// The pixels start at a multiple of 16 bytes, so that a reader holding the
// file in memory can use its rows where they are.
constexpr int kPixels = (kFileHeader + kInfoHeader + 15) / 16 * 16;
// "KOC1", as the program reads it (Graphics.cpp).
constexpr quint32 kOpaqueOrClear = 0x31434F4Bu;

bool opaqueOrClear(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* px = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(px[x]) != 255 && px[x] != 0)
                return false;
    }
    return true;
}

QByteArray bmp32(const QImage& source) {
    // A picture without alpha (a 24-bit skin) keeps none: no alpha mask, and
    // the unused fourth byte 0xFF, so that its rows are Format_RGB32 as stored.
    const bool opaque = !source.hasAlphaChannel();
    const QImage image = source.convertToFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    const qsizetype pixels = qsizetype(w) * h * 4;
    QByteArray out(kPixels + pixels, '\0');
    auto* d = reinterpret_cast<uchar*>(out.data());
    const auto u16 = [d](int at, quint16 v) { qToLittleEndian(v, d + at); };
    const auto u32 = [d](int at, quint32 v) { qToLittleEndian(v, d + at); };
    d[0] = 'B';
    d[1] = 'M';
    u32(2, quint32(out.size()));
    // The file header's reserved bytes say when every pixel is opaque or
    // clear: the program then shows the rows as they are without asking.
    if (opaqueOrClear(image))
        u32(6, kOpaqueOrClear);
    u32(10, kPixels);
    u32(14, kInfoHeader);
    u32(18, quint32(w));
    u32(22, quint32(-h)); // negative: the first row is the top one
    u16(26, 1);           // planes
    u16(28, 32);          // bits per pixel
    u32(30, 3);           // BI_BITFIELDS
    u32(34, quint32(pixels));
    u32(38, quint32(image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() : 2835));
    u32(42, quint32(image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() : 2835));
    u32(54, 0x00FF0000u); // red
    u32(58, 0x0000FF00u); // green
    u32(62, 0x000000FFu); // blue
    u32(66, opaque ? 0u : 0xFF000000u); // alpha
    u32(70, 0x73524742u); // 'sRGB'
    // Format_ARGB32 is 0xAARRGGBB per pixel, stored little-endian: B, G, R, A.
    for (int y = 0; y < h; ++y) {
        uchar* row = d + kPixels + qsizetype(y) * w * 4;
        const uchar* line = image.constScanLine(y);
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            std::memcpy(row, line, size_t(w) * 4);
        } else {
            const auto* px = reinterpret_cast<const QRgb*>(line);
            for (int x = 0; x < w; ++x)
                qToLittleEndian(quint32(px[x]), row + x * 4);
        }
    }
    return out;
}

// The program's stretch of a picture: drawn premultiplied to fill a clear
// surface of `size`, as its image control does.
QImage stretched(const QImage& picture, const QSize& size) {
    QImage surface(size, QImage::Format_ARGB32_Premultiplied);
    surface.fill(Qt::transparent);
    QPainter painter(&surface);
    painter.drawImage(QRect(QPoint(0, 0), size), picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    painter.end();
    return surface;
}

} // namespace

int main(int argc, char** argv) {
    QSize stretch;
    int first = 1;
    if (argc == 5 && std::strcmp(argv[1], "--stretch") == 0) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^([1-9][0-9]{0,4})x([1-9][0-9]{0,4})$")).match(QString::fromLatin1(argv[2]));
        if (!m.hasMatch()) {
            std::fprintf(stderr, "kestrune-skinconv: --stretch takes WxH, not %s\n", argv[2]);
            return 2;
        }
        stretch = QSize(m.captured(1).toInt(), m.captured(2).toInt());
        first = 3;
    } else if (argc != 3) {
        std::fprintf(stderr, "usage: kestrune-skinconv [--stretch WxH] IN OUT\n");
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[first]));
    QImage image;
    if (!reader.read(&image)) {
        std::fprintf(stderr, "kestrune-skinconv: cannot read %s: %s\n", argv[first],
                     qPrintable(reader.errorString()));
        return 1;
    }
    if (stretch.isValid()) {
        image = stretched(image, stretch);
        if (!opaqueOrClear(image)) {
            std::fprintf(stderr, "kestrune-skinconv: %s has pixels neither opaque nor clear\n", argv[first]);
            return 1;
        }
    }
    const char* const outName = argv[first + 1];
    const QString target = QString::fromLocal8Bit(outName);
    QFile out(target + QStringLiteral(".part"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bmp32(image)) < 0 ||
        !out.flush()) {
        std::fprintf(stderr, "kestrune-skinconv: cannot write %s\n", outName);
        return 1;
    }
    out.close();
    QFile::remove(target);
    if (!out.rename(target)) {
        std::fprintf(stderr, "kestrune-skinconv: cannot write %s\n", outName);
        return 1;
    }
    return 0;
}
