/*
 * Logs narrow text through a Qt category, with percent signs in it printed literally.
 */
#include "platform/DebugOutput.h"

namespace kestrune::platform {

Q_LOGGING_CATEGORY(debuggerOutput, "kestrune.debugger", QtWarningMsg)

void OutputDebugString(const QByteArray& text) { qCDebug(debuggerOutput, "%s", text.constData()); }

} // namespace kestrune::platform
