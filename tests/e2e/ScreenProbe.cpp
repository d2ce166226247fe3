// Prints the screens as Qt sees them on the display it is started on, one
// line each, so that an end-to-end test knows the work area and device pixel
// ratio a Qt program gets there:
//   screen <name> primary=<0|1> ratio=<r> geometry=<x,y,w,h> available=<x,y,w,h>
// Geometries are in Qt's logical pixels.
#include <QGuiApplication>
#include <QScreen>

#include <cstdio>

namespace {
QByteArray text(const QRect& r) {
    return QByteArray::number(r.x()) + ',' + QByteArray::number(r.y()) + ',' + QByteArray::number(r.width()) +
           ',' + QByteArray::number(r.height());
}
} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QByteArray line = "screen " + screen->name().toUtf8() +
                                " primary=" + (screen == primary ? "1" : "0") +
                                " ratio=" + QByteArray::number(screen->devicePixelRatio()) +
                                " geometry=" + text(screen->geometry()) +
                                " available=" + text(screen->availableGeometry()) + '\n';
        std::fputs(line.constData(), stdout);
    }
    return 0;
}
