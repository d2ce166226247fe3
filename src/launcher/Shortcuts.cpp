// The desktop shortcut written at every start.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "launcher/Shortcuts.h"
#include "platform/DesktopShortcut.h"
#include "platform/ModuleFileName.h"

namespace kestrune {

namespace {
constexpr qsizetype MaxNameCharacters = 200;
const QString ShortcutDescription = QStringLiteral("Kestrune");
// The name of the program's icon in the icon theme, as installed.
const QString ThemeIconName = QStringLiteral("net.kestrune.Kestrune");

// What the desktop entry names as its icon: the installed theme icon, or,
// for a program that was never installed, a copy of the program's own icon
// kept in the user's data folder. Empty when neither can be had, so the
// entry names no icon rather than one that does not exist.
QString ShortcutIcon(const QString& target) {
    const QString installed = platform::InstalledIcon(target, ThemeIconName);
    if (!installed.isEmpty())
        return installed;
    if (platform::DesktopFolder().isEmpty())
        return {}; // no entry will be written, so no icon file either
    QFile resource(QStringLiteral(":/icons/kestrune-256.png"));
    if (!resource.open(QIODevice::ReadOnly))
        return {};
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        return {};
    const QString path = data + QStringLiteral("/icons/") + ThemeIconName + QStringLiteral(".png");
    return platform::KeepIconFile(path, resource.readAll()) ? path : QString();
}
} // namespace

QString ShortcutName(const QString& programPath) {
    QString name = programPath.mid(programPath.lastIndexOf(u'/') + 1);
    // The extension goes first, from the whole name: capped first, a long
    // name would lose everything after its first dot instead. The extension
    // is what follows the last dot; a dot that starts the name marks a hidden
    // file, not an extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0)
        name.truncate(dot);
    // At most 200 characters, counted as characters: a surrogate pair is never
    // split. And no more than the file name can carry: 200 CJK characters
    // are 600 bytes, where a file name has 255.
    qsizetype units = 0, bytes = 0;
    for (qsizetype characters = 0; units < name.size() && characters < MaxNameCharacters; ++characters) {
        const qsizetype step = name.at(units).isHighSurrogate() && units + 1 < name.size() ? 2 : 1;
        const qsizetype size = QStringView(name).mid(units, step).toUtf8().size();
        if (bytes + size > platform::MaxEntryNameBytes)
            break;
        bytes += size;
        units += step;
    }
    name.truncate(units);
    return name;
}

bool CreateDesktopShortcut(const QString& target, const QString& description, const QString& name) {
    return platform::WriteDesktopEntry(target, description, name, ShortcutIcon(target));
}

void CreateShortcuts() {
    const QString target = platform::ModuleFileName();
    // A path that does not name our file (it could not be read, or its bytes
    // did not decode) would give a shortcut to nothing.
    if (target.isEmpty() || !QFileInfo(target).isFile())
        return;
    CreateDesktopShortcut(target, ShortcutDescription, ShortcutName(target));
}

} // namespace kestrune
