// Text for a developer watching the program, never for the player: off unless
// the logging category "kestrune.debugger" is enabled (QT_LOGGING_RULES).
#pragma once

#include <QByteArray>
#include <QLoggingCategory>

namespace kestrune::platform {

Q_DECLARE_LOGGING_CATEGORY(debuggerOutput)

void OutputDebugString(const QByteArray& text);

} // namespace kestrune::platform
