/*
 * Registers Tahoma font files from Wine's folder with Qt, unless the family is there already.
 */
#include "platform/LayoutFonts.h"

#include <QFile>
#include <QFontDatabase>

namespace kestrune::platform {

bool EnsureLayoutFonts() {
    if (QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
        return true;
    bool found = false;
    for (const char* path : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"}) {
        const QString file = QString::fromLatin1(path);
        // addApplicationFont gives -1 on failure; one face loaded is enough for true.
        if (QFile::exists(file) && QFontDatabase::addApplicationFont(file) >= 0)
            found = true;
    }
    return found;
}

} // namespace kestrune::platform
