#include "framework/Icon.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>

#include "framework/Exception.h"
#include "framework/Graphics.h"

namespace kestrune::vcl {

namespace {
// Through the program's own decoder, which does not wake every image plug-in.
QPixmap decodedPixmap(const QString& path) {
    return QPixmap::fromImage(DecodeImageFile(path, nullptr));
}

// N of "STEM-N.SUFFIX", 1 to 9999 without a leading zero; 0 for any other name.
int sideOf(const QString& name, const QString& stem, const QString& suffix) {
    const QString head = stem + QLatin1Char('-'), tail = QLatin1Char('.') + suffix;
    if (!name.startsWith(head) || !name.endsWith(tail) || name.size() <= head.size() + tail.size())
        return 0;
    const QStringView digits = QStringView(name).mid(head.size(), name.size() - head.size() - tail.size());
    if (digits.size() > 4 || digits.front() == QLatin1Char('0'))
        return 0;
    int side = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        side = side * 10 + (c.unicode() - '0');
    }
    return side;
}
} // namespace

void TIcon::LoadFromFile(const QString& path) {
    const QPixmap picture = decodedPixmap(path);
    if (picture.isNull())
        throw EResNotFound(QStringLiteral("Icon %1 not found").arg(path));
    QIcon icon(picture);
    // The named picture is the icon's own; NAME-N.EXT beside it adds the design
    // drawn at N x N. A size the named picture already has stays the named one.
    const QFileInfo info(path);
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix();
    if (!suffix.isEmpty()) {
        const QDir dir = info.dir();
        // No name filter: Qt would compile a regular expression for it.
        const QStringList names = dir.entryList(QDir::Files, QDir::Name);
        for (const QString& name : names) {
            const int side = sideOf(name, stem, suffix);
            if (side == 0)
                continue;
            const QString file = dir.filePath(name);
            const QPixmap extra = decodedPixmap(file);
            if (extra.isNull())
                throw EResNotFound(QStringLiteral("Icon %1 not found").arg(file));
            if (extra.size() != QSize(side, side))
                throw EResNotFound(QStringLiteral("Icon %1 is %2 x %3, not %4 x %4")
                                       .arg(file)
                                       .arg(extra.width())
                                       .arg(extra.height())
                                       .arg(side));
            if (extra.size() != picture.size())
                icon.addPixmap(extra);
        }
    }
    m_icon = icon;
    emit Changed();
}

} // namespace kestrune::vcl
