#include "platform/DesktopShortcut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace kestrune::platform {

namespace {

bool isControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

constexpr QFileDevice::Permissions EntryMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
    QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

// Both QFileDevice flavours of "owner" must match; the user flags mirror them
// for the running user, so compare the owner/group/other bits only.
bool hasEntryMode(const QFileInfo& info) {
    constexpr QFileDevice::Permissions bits =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
        QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
        QFileDevice::ExeOther;
    return (info.permissions() & bits) == EntryMode;
}

// GNOME starts a desktop launcher only once it is marked trusted; other
// desktops need nothing or keep their own checksum. Best effort: gio runs on
// its own, with its arguments as a list (no shell), and nobody waits for it.
void trustWhereTheDesktopAllows(const QString& path) {
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        return;
    QProcess process;
    process.setProgram(gio);
    process.setArguments(
        {QStringLiteral("set"), path, QStringLiteral("metadata::trusted"), QStringLiteral("true")});
    // Desktops without the metadata store say so on stderr; nobody needs to read it.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.startDetached();
}

} // namespace

QString DesktopFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        return {};
    const QFileInfo info(desktop);
    if (!info.isDir())
        return {};
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || canonical == QFileInfo(QDir::homePath()).canonicalFilePath())
        return {};
    return desktop;
}

std::optional<QString> EscapeDesktopValue(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case ' ':
            // Leading spaces would be taken as part of the "Key = value" gap.
            out += i == 0 ? QLatin1String("\\s") : QLatin1String(" ");
            break;
        default:
            if (isControl(c))
                return std::nullopt;
            out += c;
        }
    }
    return out;
}

std::optional<QString> DesktopExecValue(const QString& program) {
    if (program.isEmpty())
        return std::nullopt;
    // One argument, always quoted: no character of the path can split it or
    // reach a shell-like expansion.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    std::optional<QString> escaped = EscapeDesktopValue(quoted);
    if (!escaped)
        return std::nullopt;
    // A literal percent sign is "%%"; a single one would be a field code.
    escaped->replace(u'%', QLatin1String("%%"));
    return escaped;
}

std::optional<QByteArray> DesktopEntryContents(const QString& target, const QString& description,
                                               const QString& name, const QString& icon) {
    const std::optional<QString> exec = DesktopExecValue(target);
    const std::optional<QString> title = EscapeDesktopValue(name);
    const std::optional<QString> comment = EscapeDesktopValue(description);
    const std::optional<QString> iconValue = EscapeDesktopValue(icon);
    if (!exec || !title || !comment || !iconValue || title->isEmpty())
        return std::nullopt;
    QString text;
    text += QLatin1String("[Desktop Entry]\n");
    text += QLatin1String("Type=Application\n");
    text += QLatin1String("Version=1.0\n");
    text += QLatin1String("Name=") + *title + u'\n';
    text += QLatin1String("Comment=") + *comment + u'\n';
    text += QLatin1String("Exec=") + *exec + u'\n';
    if (!iconValue->isEmpty())
        text += QLatin1String("Icon=") + *iconValue + u'\n';
    text += QLatin1String("Terminal=false\n");
    return text.toUtf8();
}

namespace {

// The folders a desktop searches for icon themes, by the XDG base directory
// rules.
QStringList searchedDataFolders() {
    QStringList folders;
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (!home.isEmpty() && QDir::isAbsolutePath(home))
        folders << home;
    else if (!qEnvironmentVariableIsEmpty("HOME"))
        folders << QDir::homePath() + QStringLiteral("/.local/share");
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dirs.split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            folders << dir;
    }
    QStringList canonical;
    for (const QString& folder : folders) {
        const QString c = QFileInfo(folder).canonicalFilePath();
        if (!c.isEmpty())
            canonical << c;
    }
    return canonical;
}

} // namespace

QString InstalledIcon(const QString& program, const QString& iconName) {
    const QFileInfo exe(program);
    const QString bin = exe.canonicalPath();
    if (bin.isEmpty() || QFileInfo(bin).fileName() != QLatin1String("bin"))
        return {};
    const QString share = QFileInfo(bin + QStringLiteral("/../share")).canonicalFilePath();
    if (share.isEmpty())
        return {};
    for (const char* size : {"256x256", "128x128", "64x64", "48x48", "32x32", "24x24", "16x16"}) {
        const QString file = share + QStringLiteral("/icons/hicolor/") + QLatin1String(size) +
                             QStringLiteral("/apps/") + iconName + QStringLiteral(".png");
        if (QFileInfo(file).isFile())
            return searchedDataFolders().contains(share) ? iconName : file;
    }
    return {};
}

bool KeepIconFile(const QString& path, const QByteArray& png) {
    if (png.isEmpty())
        return false;
    const QFileInfo existing(path);
    if (existing.isSymLink() || (existing.exists() && !existing.isFile()))
        return false;
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.size() == png.size() && current.readAll() == png)
        return true;
    current.close();
    if (!QDir().mkpath(existing.absolutePath()))
        return false;
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(png) != png.size()) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

bool WriteDesktopEntry(const QString& target, const QString& description, const QString& name,
                       const QString& icon) {
    // An empty name would give ".desktop", a hidden file no desktop shows.
    if (name.isEmpty() || name.contains(u'/'))
        return false;
    const QString desktop = DesktopFolder();
    if (desktop.isEmpty())
        return false;
    const std::optional<QByteArray> contents = DesktopEntryContents(target, description, name, icon);
    if (!contents)
        return false;
    const QString path = desktop + u'/' + name + QLatin1String(".desktop");

    const QFileInfo existing(path);
    if (existing.isSymLink() || (existing.exists() && !existing.isFile()))
        return false; // never write through a link or over a folder
    if (existing.exists()) {
        QFile current(path);
        if (current.open(QIODevice::ReadOnly) && current.size() == contents->size() &&
            current.readAll() == *contents) {
            // Unchanged bytes keep the file, its time stamp and whatever trust
            // the desktop gave it; only a lost mode is put back.
            if (!hasEntryMode(existing))
                QFile::setPermissions(path, EntryMode);
            return hasEntryMode(QFileInfo(path));
        }
    }

    // A path the file system cannot take fails here, whole: QSaveFile opens
    // its temporary file beside the target and renames it over the target.
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(*contents) != contents->size() || !file.setPermissions(EntryMode)) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    if (!file.commit())
        return false;
    trustWhereTheDesktopAllows(path);
    return true;
}

} // namespace kestrune::platform
