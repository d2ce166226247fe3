/*
 * Paints one icon at the size asked for, with all measures taken as fractions of that size. The
 * size also decides what is drawn: thresholds add an inner line, a ring or a full rune band, and
 * the letter is either hinted text or an outlined path. The layers go from the square up to the
 * letter, on a transparent canvas.
 */
#include "Icons.h"

#include "Drawing.h"
#include "Emblem.h"

#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace artgen {

// Paints in premultiplied format, which QPainter handles best, and converts to plain ARGB32 at the
// end. Pixels outside the rounded square stay transparent.
QImage appIcon(int size, bool squareCorners) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double s = size;
    const double radius = squareCorners ? s * 0.09 : s * 0.18;
    const double rim = std::max(1.0, s / 22.0);
    // Inset by half the rim, because a stroke is centred on its path. The rim's outer edge then
    // falls on the image border instead of being cut off.
    const QRectF square(rim / 2, rim / 2, s - rim, s - rim);

    QRadialGradient fill(QPointF(s * 0.45, s * 0.38), s * 0.75);
    fill.setColorAt(0.0, QColor(168, 36, 22));
    fill.setColorAt(0.6, QColor(104, 16, 10));
    fill.setColorAt(1.0, QColor(52, 6, 4));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(square, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(goldGradient(0, s)), rim));
    p.drawRoundedRect(square, radius, radius);
    if (size >= 48) {
        p.setPen(QPen(QColor(24, 4, 2, 160), s / 64.0));
        const double in = rim * 1.6;
        p.drawRoundedRect(square.adjusted(in, in, -in, -in), radius * 0.8, radius * 0.8);
    }

    const QPointF centre(s / 2, s / 2);
    // Draws a gold line over a dark one twice as wide, so the ring has a dark border on both
    // sides. It changes the painter's pen and brush, so callers must set their own afterwards.
    auto ringLine = [&](double r) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(24, 4, 2, 200), s / 40.0));
        p.drawEllipse(centre, r, r);
        p.setPen(QPen(QBrush(goldGradient(0, s)), s / 80.0));
        p.drawEllipse(centre, r, r);
    };
    if (size >= 128) {
        // A rune band like the launcher's medallion.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 8, 5, 200));
        QPainterPath band;
        band.addEllipse(centre, s * 0.44, s * 0.44);
        // The second circle cuts a hole: a path fills by the odd-even rule unless told otherwise,
        // so only the area between the two circles is painted.
        band.addEllipse(centre, s * 0.355, s * 0.355);
        p.drawPath(band);
        ringLine(s * 0.44);
        ringLine(s * 0.355);
        const int slotCount = 18;
        p.setPen(QPen(QColor(232, 184, 92), s / 120.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        for (int i = 0; i < slotCount; ++i) {
            const double angle = -90.0 + i * 360.0 / slotCount;
            const double rad = angle * M_PI / 180.0;
            // Halfway between the band's two edges, 0.355 and 0.44.
            const double r = s * 0.3975;
            const QPointF at(centre.x() + r * std::cos(rad), centre.y() + r * std::sin(rad));
            const int k = i % 9;
            if (k == 8) {
                // The rune pen is set once before the loop, so the dot must put it back for the
                // next letters.
                p.save();
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(232, 184, 92));
                p.drawEllipse(at, s / 110.0, s / 110.0);
                p.restore();
            } else {
                drawRune(p, kRuneName[k], at, s * 0.052, angle + 90.0);
            }
        }
    } else if (size >= 64) {
        ringLine(s * 0.40);
    }

    // From 128 up the letter shrinks to fit inside the rune band. For example, 16 gives a font of
    // 13 pixels, 48 gives 32 and 256 gives 133.
    const double letter = size <= 24 ? 0.80 : (size >= 128 ? 0.52 : 0.66);
    QFont font = serifFont(static_cast<int>(std::lround(s * letter)));
    if (size <= 24) {
        // Small sizes: hinted glyph, drawn as text, so the stems land on whole pixels.
        font.setHintingPreference(QFont::PreferFullHinting);
        p.setFont(font);
        p.setPen(QColor(250, 212, 110));
        p.drawText(QRectF(0, size <= 16 ? 0.5 : 0.0, s, s), Qt::AlignCenter, QStringLiteral("K"));
    } else {
        const QPainterPath k = centredText(QStringLiteral("K"), font, centre);
        const QRectF box = k.boundingRect();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 130));
        // The shadow goes first, slightly down and to the right, so that the letter covers all but
        // its edge.
        p.drawPath(k.translated(s / 60.0, s / 45.0));
        p.setPen(QPen(QColor(30, 6, 3), std::max(1.0, s / 50.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(goldGradient(box.top(), box.bottom()));
        p.drawPath(k);
    }
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

} // namespace artgen
