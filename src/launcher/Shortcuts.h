// The desktop shortcut the launcher writes at every start.
#pragma once

#include <QString>

namespace kestrune {

// The shortcut's name for a program file: the last path component less its
// extension when it has one (the part from the last dot, a leading dot not
// counting: "client.exe" gives "client", "kestrune" and ".hidden" stay as
// they are), then at most 200 characters of what is left, and fewer where
// their UTF-8 bytes would not leave the file name (".desktop" included)
// within 255 bytes. Cut between characters.
QString ShortcutName(const QString& programPath);

// Writes the desktop shortcut to the running program, named after its file.
// Called at every start; every failure is silent.
void CreateShortcuts();

// Writes one desktop shortcut to `target` named `name`, with `description` as
// its comment. True when it is in place; nothing is ever reported.
bool CreateDesktopShortcut(const QString& target, const QString& description, const QString& name);

} // namespace kestrune
