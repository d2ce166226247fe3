// The desktop shortcut written at every start.
#include <QFileInfo>

#include "launcher/Shortcuts.h"
#include "platform/DesktopShortcut.h"
#include "platform/ModuleFileName.h"

namespace kestrune {

namespace {
constexpr qsizetype MaxNameCharacters = 200;
const QString ShortcutDescription = QStringLiteral("Kestrune");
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
    // split.
    qsizetype units = 0;
    for (qsizetype characters = 0; units < name.size() && characters < MaxNameCharacters; ++characters)
        units += name.at(units).isHighSurrogate() && units + 1 < name.size() ? 2 : 1;
    name.truncate(units);
    return name;
}

bool CreateDesktopShortcut(const QString& target, const QString& description, const QString& name) {
    return platform::WriteDesktopEntry(target, description, name);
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
