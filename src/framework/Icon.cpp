#include "framework/Icon.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QRegularExpression>

#include "framework/Exception.h"
#include "framework/Graphics.h"

namespace kestrune::vcl {

namespace {
// Through the program's own decoder, which does not wake every image plug-in.
QPixmap decodedPixmap(const QString& path) {
    return QPixmap::fromImage(DecodeImageFile(path, nullptr));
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
        const QRegularExpression sized(
            QStringLiteral("^%1-([1-9][0-9]{0,3})\\.%2$")
                .arg(QRegularExpression::escape(stem), QRegularExpression::escape(suffix)));
        const QDir dir = info.dir();
        const QStringList names =
            dir.entryList({QStringLiteral("%1-*.%2").arg(stem, suffix)}, QDir::Files, QDir::Name);
        for (const QString& name : names) {
            const QRegularExpressionMatch match = sized.match(name);
            if (!match.hasMatch())
                continue;
            const int side = match.captured(1).toInt();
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
