#include "TitleBar.h"

#include "Drawing.h"
#include "Noise.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace artgen {

namespace {

// Colour of device row y of the title bar drawn at the given scale: a bright orange
// edge on top, then dark red-brown. The edge rows keep their logical thickness; the
// gradient between them is taken at each device row's centre.
QColor titleRow(int deviceY, int scale) {
    const int y = deviceY / scale;
    if (y == 0) {
        return QColor(255, 142, 52);
    }
    if (y == 1) {
        return QColor(196, 82, 30);
    }
    if (y == 2) {
        return QColor(104, 32, 16);
    }
    if (y >= 29) {
        return QColor(24, 6, 3);
    }
    const double logicalY = (deviceY + 0.5) / scale - 0.5;
    const double t = std::clamp((logicalY - 3) / 25.0, 0.0, 1.0);
    auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(mix(82, 40), mix(24, 11), mix(14, 6));
}

// w is the logical width; the image is w x 30 times the scale.
QImage verticalGradientImage(int w, int scale) {
    QImage img(w * scale, 30 * scale, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < img.height(); ++y) {
        const QRgb c = titleRow(y, scale).rgb();
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        std::fill(line, line + img.width(), c);
    }
    return img;
}

} // namespace

QImage gameStrip(int scale) {
    return verticalGradientImage(9, scale);
}

QImage titleTile(int scale) {
    QImage img = verticalGradientImage(70, scale);
    // Texture periodic in x with the tile's width, so tiles join without a seam. It is
    // sampled in logical coordinates, so the 2x tile is the same texture in finer steps.
    const double s = scale;
    modulate(img, [s, scale](int x, int y) {
        const double lx = (x + 0.5) / s - 0.5;
        const double ly = (y + 0.5) / s - 0.5;
        if (y / scale < 2) {
            return 1.0 + 0.06 * (fbm(lx / 14.0, 0.0, 71, 2, 5) - 0.5);
        }
        const double coarse = fbm(lx / 14.0, ly / 7.0, 61, 3, 5);
        const double fine = fbm(lx / 3.5, ly / 2.0, 67, 1, 20);
        return 0.84 + 0.30 * coarse + 0.08 * (fine - 0.5);
    });
    return img;
}

QImage gameLogo(int scale) {
    QImage img = verticalGradientImage(148, scale);
    QPainter p(&img);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The control shows 146 columns; everything of the logo stays well left of that.
    drawGem(p, QPointF(14, 15.5), 8.5, 11.5);
    QFont font = serifFont(17);
    font.setLetterSpacing(QFont::PercentageSpacing, 104);
    QPainterPath text;
    text.addText(0, 0, font, QStringLiteral("Kestrune"));
    const QRectF box = text.boundingRect();
    text.translate(33 - box.left(), 16.5 - box.center().y());
    const QRectF placed = text.boundingRect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawPath(text.translated(1, 1.2));
    p.setPen(QPen(QColor(30, 6, 3), 0.8));
    p.setBrush(goldGradient(placed.top(), placed.bottom()));
    p.drawPath(text);
    p.end();
    return img;
}

QImage gameButton(Glyph glyph, bool over, int scale) {
    QImage img = newRgbCanvas(30 * scale, 30 * scale, kMaroon);
    QPainter p(&img);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0.5, 0.5, 29, 29);
    QLinearGradient fill(0, 0, 0, 30);
    if (over) {
        fill.setColorAt(0.0, QColor(176, 62, 28));
        fill.setColorAt(1.0, QColor(96, 22, 10));
    } else {
        fill.setColorAt(0.0, QColor(74, 22, 13));
        fill.setColorAt(1.0, QColor(40, 11, 6));
    }
    p.setPen(QPen(over ? QColor(255, 168, 80) : QColor(120, 52, 26), 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(box, 5, 5);
    // Top highlight.
    p.setPen(QPen(over ? QColor(255, 210, 150, 120) : QColor(200, 110, 60, 70), 1.0));
    p.drawLine(QPointF(5, 2.5), QPointF(25, 2.5));

    const QColor ink = over ? QColor(255, 255, 246) : QColor(236, 214, 178);
    const QColor back = over ? QColor(130, 38, 18) : QColor(56, 16, 9);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::Menu:
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPolygon(QPolygonF{{8.5, 11.5}, {21.5, 11.5}, {15, 19}});
        break;
    case Glyph::Minimise:
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRect(QRectF(9, 18, 12, 2.5));
        break;
    case Glyph::Maximise:
        p.setPen(QPen(ink, 1.6));
        p.drawRect(QRectF(9.5, 9.5, 11, 11));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRect(QRectF(9, 9, 12, 2.5));
        break;
    case Glyph::Restore:
        p.setPen(QPen(ink, 1.4));
        p.drawRect(QRectF(12.5, 8.5, 9, 9));
        p.setBrush(back);
        p.drawRect(QRectF(8.5, 12.5, 9, 9));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRect(QRectF(12, 8, 10, 2));
        p.drawRect(QRectF(8, 12, 10, 2));
        break;
    case Glyph::Close:
        p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 10), QPointF(20, 20));
        p.drawLine(QPointF(20, 10), QPointF(10, 20));
        break;
    }
    p.end();
    return img;
}

} // namespace artgen
