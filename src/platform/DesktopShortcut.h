// A shortcut to a program on the user's desktop, as a freedesktop desktop
// entry. Failures are reported only through the return values: the callers
// stay silent about them.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestrune::platform {

// The user's desktop folder (the XDG desktop directory) when it exists and is
// a folder of its own; empty otherwise. It is never created. A desktop
// directory set to the home folder itself means "no desktop" by the XDG
// user-dirs convention, so that gives empty too.
QString DesktopFolder();

// A value of a string key, escaped for a desktop file: backslash, newline, tab
// and carriage return as escape sequences, a leading space as "\s". Nothing
// when the text holds another control character, which a desktop file cannot
// carry.
std::optional<QString> EscapeDesktopValue(const QString& text);

// The Exec= value that starts `program` with no arguments: the path as one
// double-quoted argument ( " ` $ \ escaped inside), then escaped as a string
// value, with every % doubled so no field code can appear. Nothing when the
// path cannot be carried (control characters, or empty).
std::optional<QString> DesktopExecValue(const QString& program);

// The whole entry for `target` named `name` with `description` as its
// comment and `icon` (a theme icon's name or an icon file's absolute path;
// empty: no Icon= line) as its icon. Nothing when one of the values cannot
// be carried.
std::optional<QByteArray> DesktopEntryContents(const QString& target, const QString& description,
                                               const QString& name, const QString& icon = QString());

// The icon a desktop shows for `program` when the program runs from an
// installed prefix (`<prefix>/bin/<program>` beside
// `<prefix>/share/icons/hicolor/<size>/apps/<iconName>.png`): the theme name
// when the desktop searches that share folder (XDG_DATA_HOME, XDG_DATA_DIRS),
// otherwise the installed file's path. Empty when the program is not
// installed so.
QString InstalledIcon(const QString& program, const QString& iconName);

// Keeps `png` in the file `path`: written atomically, and only when the file
// does not hold these bytes already. True when the file holds them.
bool KeepIconFile(const QString& path, const QByteArray& png);

// The longest entry name, in bytes of the file name's encoding (UTF-8), that
// leaves room in the 255 bytes a file name may have for ".desktop" and for
// the ".XXXXXX" of the temporary file it is written through (on a file
// system that cannot make unnamed temporary files).
inline constexpr qsizetype MaxEntryNameBytes = 255 - 8 - 7;

// Writes "<desktop>/<name>.desktop" for `target`: atomically (a temporary file
// in the same folder renamed into place), mode 0755, and only when its bytes
// differ from what is there already; then asks the desktop to trust it where
// the desktop has a way to. Writes nothing when the desktop folder does not
// exist, when the name is empty or holds a slash, when something other than a
// regular file has that name, or when the path is longer than the file system
// takes (it is never shortened). True when the entry is in place.
bool WriteDesktopEntry(const QString& target, const QString& description, const QString& name,
                       const QString& icon = QString());

} // namespace kestrune::platform
