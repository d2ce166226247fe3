#include "ImageFile.h"

#include <cstdio>

namespace artgen {

namespace {

// 96 dpi written into every file, so the output does not depend on the screen.
constexpr int kDotsPerMeter = 3780;

} // namespace

bool writeImage(const QDir& root, const QString& relative, QImage image, bool asBmp) {
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    const QString path = root.filePath(relative);
    bool ok = false;
    if (asBmp) {
        // 24 bits per pixel, no alpha: the skins and tiles are plain bitmaps.
        QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        rgb.setDotsPerMeterX(kDotsPerMeter);
        rgb.setDotsPerMeterY(kDotsPerMeter);
        ok = rgb.save(path, "BMP");
    } else {
        ok = image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG", 9);
    }
    if (!ok) {
        std::fprintf(stderr, "kestrune-artgen: cannot write %s\n",
                     qPrintable(QDir::toNativeSeparators(path)));
        return false;
    }
    std::printf("%s %dx%d\n", qPrintable(relative), image.width(), image.height());
    return true;
}

} // namespace artgen
