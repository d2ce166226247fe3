// Shared by the skinned controls' tests: skins drawn in code, the picture a
// control should show, and a stage whose pointer drives real mouse input
// through the window system.
#pragma once

#include <QImage>
#include <QString>
#include <QTest>
#include <QWidget>

#include "framework/Graphics.h"
#include "framework/Panel.h"
#include "support/PointerScript.h"

namespace skintest {

inline QRgb rgb(QRgb p) {
    return p & 0xFFFFFFu;
}
inline QRgb rgbOf(kestrune::vcl::TColor c) {
    return rgb(kestrune::vcl::ColorToQColor(c).rgb());
}

// A skin whose four quadrants differ, so that a cut-off or shifted skin shows.
inline QImage makeSkin(int w, int h, QColor base) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int q = (x >= w / 2 ? 1 : 0) + (y >= h / 2 ? 2 : 0);
            img.setPixelColor(x, y, base.darker(100 + 25 * q));
        }
    return img;
}

// `control` pixels showing `skin` in their top-left corner over `background`;
// skin pixels of `key` (when given) show `face` instead.
inline QImage composed(QSize control, const QImage& skin, QRgb background, const QRgb* key = nullptr,
                       QRgb face = 0) {
    QImage out(control, QImage::Format_RGB32);
    out.fill(background);
    for (int y = 0; y < std::min(control.height(), skin.height()); ++y)
        for (int x = 0; x < std::min(control.width(), skin.width()); ++x) {
            const QRgb p = rgb(skin.pixel(x, y));
            out.setPixel(x, y, key && p == rgb(*key) ? face : p);
        }
    return out;
}

// Empty when equal, else where the first difference is.
inline QString difference(const QImage& actual, const QImage& expected) {
    if (actual.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (rgb(actual.pixel(x, y)) != rgb(expected.pixel(x, y)))
                return QStringLiteral("pixel (%1, %2) is #%3, expected #%4")
                    .arg(x)
                    .arg(y)
                    .arg(rgb(actual.pixel(x, y)), 6, 16, QLatin1Char('0'))
                    .arg(rgb(expected.pixel(x, y)), 6, 16, QLatin1Char('0'));
    return QString();
}

// What the player sees of `control`: its parent's rendering of that area.
inline QImage shown(QWidget* control) {
    return control->parentWidget()->grab(control->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
}

using kestrune::test::Pointer;
using kestrune::test::PointerScript;

// A top-level panel in a known colour for controls to sit on.
struct Stage {
    kestrune::vcl::TPanel panel;
    Pointer pointer{&panel};
    bool exposed = false;
    Stage() {
        panel.SetBevelOuter(kestrune::vcl::bvNone);
        panel.SetColor(kestrune::vcl::clNavy);
        panel.setGeometry(50, 50, 200, 150);
    }
    void show() {
        panel.show();
        exposed = QTest::qWaitForWindowExposed(&panel);
        // The window's first paint is done before any pointer event.
        QCoreApplication::processEvents();
        // The pointer starts away from every control, and really moves there:
        // a move to where the last window left it would be dropped as none.
        pointer.moveTo(&panel, QPoint(185, 135));
        pointer.moveTo(&panel, QPoint(190, 140));
    }
};

} // namespace skintest
