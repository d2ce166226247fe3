/*
 * Paints the launcher's buttons as complete opaque pictures, one per state. Both painters work in
 * the control's logical units and let the painter's scale enlarge everything, so the numbers are
 * the same at each scale. Each builds up from the recess colour: glow if hovered, plaque, gold
 * rim, then the caption or the cross. Only colours and the glow depend on the hovered state; the
 * shapes stay put, so a button does not seem to move when the skin changes.
 */
#include "LauncherButtons.h"

#include "Drawing.h"

#include <QLineF>
#include <QPainterPath>
#include <QRadialGradient>

namespace artgen {

// The list is built at the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<LinkSkin>& linkSkins() {
    static const std::vector<LinkSkin> skins{{QStringLiteral("site"), QStringLiteral("官方网站")},
                                             {QStringLiteral("pay"), QStringLiteral("快速充值")},
                                             {QStringLiteral("service"), QStringLiteral("客服中心")},
                                             {QStringLiteral("forum"), QStringLiteral("游戏论坛")}};
    return skins;
}

// The fixed margins and gem positions do not shrink with size, so a very small control would leave
// no room for the plaque or its caption.
QImage launcherLink(const QString& caption, bool over, QSize size, int scale) {
    QImage img = newRgbCanvas(size.width() * scale, size.height() * scale, kRecess);
    QPainter p(&img);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The margin of 4.5 at the sides and 5.5 above and below leaves room for the glow, whose
    // widest stroke reaches 4 beyond the plaque.
    const QRectF plaque(4.5, 5.5, size.width() - 9, size.height() - 11);
    if (over) {
        // Warm glow around the plaque.
        for (int i = 4; i >= 1; --i) {
            p.setPen(QPen(QColor(255, 170, 60, 26 + 12 * (4 - i)), i * 2.0));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(plaque, 7, 7);
        }
    }
    QLinearGradient fill(0, plaque.top(), 0, plaque.bottom());
    if (over) {
        fill.setColorAt(0.0, QColor(196, 70, 34));
        fill.setColorAt(0.5, QColor(140, 34, 18));
        fill.setColorAt(1.0, QColor(84, 16, 8));
    } else {
        fill.setColorAt(0.0, QColor(120, 36, 20));
        fill.setColorAt(0.5, QColor(82, 20, 12));
        fill.setColorAt(1.0, QColor(46, 10, 6));
    }
    p.setPen(QPen(QColor(16, 4, 2), 3));
    p.setBrush(fill);
    p.drawRoundedRect(plaque, 7, 7);
    p.setBrush(Qt::NoBrush);
    QLinearGradient rim = goldGradient(plaque.top(), plaque.bottom());
    // Setting a colour replaces a stop already at that position and otherwise adds one, so the
    // upper part of the shared gold gradient stays in use.
    if (over) {
        rim.setColorAt(0.52, QColor(236, 180, 80));
        rim.setColorAt(1.0, QColor(200, 130, 50));
    }
    p.setPen(QPen(QBrush(rim), 2));
    p.drawRoundedRect(plaque.adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
    // Top sheen.
    QLinearGradient sheen(0, plaque.top() + 3, 0, plaque.center().y());
    sheen.setColorAt(0.0, QColor(255, 230, 190, over ? 90 : 56));
    sheen.setColorAt(1.0, QColor(255, 230, 190, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sheen);
    // Covers the upper half only. The gradient reaches full transparency at the same height, so no
    // lower edge shows.
    p.drawRoundedRect(plaque.adjusted(4, 4, -4, -plaque.height() / 2), 4, 4);
    // Small gems at both ends.
    drawGem(p, QPointF(plaque.left() + 8, plaque.center().y()), 3, 5.5);
    drawGem(p, QPointF(plaque.right() - 8, plaque.center().y()), 3, 5.5);

    QFont font = cjkFont(20, true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    // The caption becomes a path so that it can be outlined, centred by its real shape and filled
    // with a gradient over its own height.
    const QPainterPath text = centredText(caption, font, plaque.center() + QPointF(0, 0.5));
    // The outline goes under the fill, which then hides its inner half. The strokes of the
    // characters keep their full thickness, with 1.6 of dark around them.
    p.setPen(QPen(QColor(24, 4, 2, 230), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(text);
    p.setPen(Qt::NoPen);
    if (over) {
        p.setBrush(QColor(255, 246, 214));
    } else {
        const QRectF box = text.boundingRect();
        p.setBrush(goldGradient(box.top(), box.bottom()));
    }
    p.drawPath(text);
    p.end();
    return img;
}

QImage launcherClose(bool over, QSize size, int scale) {
    QImage img = newRgbCanvas(size.width() * scale, size.height() * scale, kRecess);
    QPainter p(&img);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(3.5, 3.5, size.width() - 7, size.height() - 7);
    if (over) {
        // Same method as the link's glow, with widths 6, 4, 2. It reaches 3 units out and so stays
        // within the margin of 3.5.
        for (int i = 3; i >= 1; --i) {
            p.setPen(QPen(QColor(255, 170, 60, 30 + 16 * (3 - i)), i * 2.0));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 6, 6);
        }
    }
    // The light's centre lies 4 above the middle, which makes the button look lit from above.
    QRadialGradient fill(box.center() - QPointF(0, 4), 22);
    fill.setColorAt(0.0, over ? QColor(210, 76, 36) : QColor(130, 36, 20));
    fill.setColorAt(1.0, over ? QColor(110, 20, 10) : QColor(50, 10, 6));
    p.setPen(QPen(QColor(16, 4, 2), 2.5));
    p.setBrush(fill);
    p.drawRoundedRect(box, 6, 6);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(goldGradient(box.top(), box.bottom())), 1.6));
    p.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
    const QColor glyph = over ? QColor(255, 248, 224) : QColor(240, 204, 120);
    const QPointF c(size.width() / 2.0, size.height() / 2.0);
    const QLineF a(c.x() - 6, c.y() - 6, c.x() + 6, c.y() + 6), b(c.x() + 6, c.y() - 6, c.x() - 6, c.y() + 6);
    // Both dark strokes come before both light ones. Finishing one diagonal at a time would lay
    // the second one's dark border across the first one's light stroke.
    p.setPen(QPen(QColor(24, 4, 2), 5.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(a);
    p.drawLine(b);
    p.setPen(QPen(glyph, 2.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(a);
    p.drawLine(b);
    p.end();
    return img;
}

} // namespace artgen
