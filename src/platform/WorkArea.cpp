/*
 * Reads the desktop's geometry from Qt's primary screen, or gives a fixed 1024 by 768 rectangle
 * when there is no screen. WorkArea() asks an installed provider first on each call, while
 * DesktopRect() takes no notice of it.
 */
#include "platform/WorkArea.h"

#include <QGuiApplication>
#include <QScreen>

namespace kestrune::platform {

namespace {
std::function<QRect()>& override_() {
    static std::function<QRect()> f;
    return f;
}
} // namespace

void SetWorkAreaProviderForTesting(std::function<QRect()> provider) { override_() = std::move(provider); }

QRect WorkArea() {
    if (override_())
        return override_()();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(0, 0, 1024, 768);
    const QRect avail = screen->availableGeometry();
    return avail.isEmpty() ? screen->geometry() : avail;
}

QRect DesktopRect() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(0, 0, 1024, 768);
    return screen->virtualGeometry();
}

} // namespace kestrune::platform
