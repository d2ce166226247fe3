/*
 * Finds the running program's path through Qt, else through the /proc/self/exe link; empty if
 * neither resolves.
 */
#include "platform/ModuleFileName.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace kestrune::platform {

QString ModuleFileName() {
    const QString path = QCoreApplication::applicationFilePath();
    if (!path.isEmpty())
        return path;
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace kestrune::platform
