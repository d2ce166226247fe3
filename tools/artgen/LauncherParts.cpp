/*
 * Works out the recesses behind the link buttons and draws the launcher's metalwork with QPainter.
 * launcherBackground fills the path from launcherOutline and then passes the same path to
 * drawBeveledOutline, so fill and bevel share one edge. The drawing functions lay gold over wider
 * dark strokes, so the order of their calls decides what stays visible. Only drawBeveledOutline
 * restores the painter; after the others, set pen and brush again before drawing.
 */
#include "LauncherParts.h"

#include "Drawing.h"

#include <QPen>
#include <QPolygonF>

#include <algorithm>

namespace artgen {

namespace {

// The recess around a row of link buttons reaches this far beyond them.
constexpr double kRecessMarginX = 8;
constexpr double kRecessMarginY = 7;

} // namespace

std::vector<QRectF> recesses(const std::vector<LinkButton>& links) {
    std::vector<QRect> rows;
    for (const LinkButton& link : links) {
        rows.push_back(link.rect);
    }
    // Puts the buttons of one row side by side, so the merge below need only look at the last
    // rectangle. launcherBackground also relies on this order when it looks for gaps between
    // neighbouring recesses.
    std::sort(rows.begin(), rows.end(), [](const QRect& a, const QRect& b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    std::vector<QRect> merged;
    for (const QRect& r : rows) {
        // QRect::right() is left + width - 1, hence the + 1: a button at x 100, 80 wide, ends at
        // 179 and joins one starting at 180. A gap, an overlap or another height starts a new
        // recess.
        if (!merged.empty() && merged.back().top() == r.top() && merged.back().height() == r.height() &&
            merged.back().right() + 1 == r.left()) {
            merged.back().setRight(r.right());
        } else {
            merged.push_back(r);
        }
    }
    std::vector<QRectF> out;
    for (const QRect& r : merged) {
        // QRectF keeps the width, so merged buttons covering columns 100 to 259 span 100 to 260
        // here and 92 to 268 with the margins.
        out.push_back(QRectF(r).adjusted(-kRecessMarginX, -kRecessMarginY, kRecessMarginX, kRecessMarginY));
    }
    return out;
}

QPainterPath launcherOutline(QPointF closeCentre) {
    QPainterPath plate;
    plate.addPolygon(QPolygonF{{180, 28},
                               {1075, 28},
                               {1105, 58},
                               {1105, 610},
                               {1075, 640},
                               {125, 640},
                               {95, 610},
                               {95, 566},
                               {150, 540},
                               {150, 58}});
    plate.closeSubpath();

    QPainterPath medallion;
    medallion.addEllipse(QPointF(215, 300), 142, 142);

    // The crest's foot at y 40 lies below the plate's top edge at 28, so the two merge; the
    // pendant overlaps the plate's bottom edge in the same way.
    QPainterPath crest;
    crest.moveTo(590, 40);
    crest.lineTo(590, 30);
    crest.cubicTo(640, 29, 684, 20, 707, 3);
    crest.cubicTo(730, 20, 774, 29, 824, 30);
    crest.lineTo(824, 40);
    crest.closeSubpath();

    QPainterPath pendant;
    pendant.moveTo(612, 630);
    pendant.lineTo(802, 630);
    pendant.lineTo(802, 640);
    pendant.cubicTo(770, 646, 744, 660, 737, 691);
    pendant.lineTo(677, 691);
    pendant.cubicTo(670, 660, 644, 646, 612, 640);
    pendant.closeSubpath();

    QPainterPath boss;
    // One unit wider than the disc launcherBackground later paints on this centre.
    boss.addEllipse(closeCentre, 31, 31);

    // The window's resize bands are its last two columns and rows, and the colour key
    // takes away whatever is transparent there: the side fin, the pendant's foot and
    // the corner spur run flush to the right and bottom edges so the bands stay reachable.
    QPainterPath sideFin;
    sideFin.moveTo(1100, 300);
    sideFin.lineTo(kLauncherWidth, 345);
    sideFin.lineTo(kLauncherWidth, 415);
    sideFin.lineTo(1100, 460);
    sideFin.closeSubpath();

    QPainterPath cornerSpur;
    // The spur closes along the plate's cut corner from (1075, 640) to (1105, 610); move either
    // end in both shapes, or a slit opens between them.
    cornerSpur.moveTo(1105, 610);
    cornerSpur.cubicTo(1105, 632, 1116, 646, kLauncherWidth, 650);
    cornerSpur.lineTo(kLauncherWidth, kLauncherHeight);
    cornerSpur.lineTo(1090, kLauncherHeight);
    cornerSpur.cubicTo(1090, 664, 1088, 640, 1075, 640);
    cornerSpur.closeSubpath();

    // The union drops the edges where parts meet; otherwise the bevel would be stroked across the
    // inside of the picture.
    return plate.united(medallion)
        .united(crest)
        .united(pendant)
        .united(boss)
        .united(sideFin)
        .united(cornerSpur)
        .simplified();
}

void drawBeveledOutline(QPainter& p, const QPainterPath& shape) {
    p.save();
    // The clip hides the outer half of each stroke, so widths 16, 10, 7 and 2.4 reach 8, 5, 3.5
    // and 1.2 inwards. Each narrower stroke covers the outer part of the one before, which leaves
    // four bands.
    p.setClipPath(shape);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(22, 6, 3), 16, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPath(shape);
    p.setPen(QPen(QBrush(QColor(120, 74, 24)), 10, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPath(shape);
    p.setPen(QPen(QBrush(goldSheen()), 7, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPath(shape);
    p.setPen(QPen(QColor(24, 6, 3), 2.4, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPath(shape);
    p.restore();
}

void drawFlourish(QPainter& p, QPointF a, QPointF b) {
    p.setPen(QPen(QColor(20, 5, 3, 200), 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(a, b);
    p.setPen(QPen(QBrush(goldSheen()), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(a, b);
    // The gems come last so that they cover the line's round ends.
    drawGem(p, a, 5, 5);
    drawGem(p, b, 5, 5);
}

void drawRecess(QPainter& p, const QRectF& r, double radius) {
    p.setPen(QPen(QColor(18, 4, 2), 5));
    p.setBrush(kRecess);
    p.drawRoundedRect(r, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(goldSheen()), 1.6));
    // The dark pen straddles r and reaches 2.5 outside it; the gold rim is centred on that outer
    // border.
    p.drawRoundedRect(r.adjusted(-2.5, -2.5, 2.5, 2.5), radius + 2, radius + 2);
}

void drawCornerBracket(QPainter& p, QPointF corner, double dx, double dy) {
    // dx, dy (+1 or -1): the directions from the corner into the frame; the bracket's
    // arms hug the frame's outside along both edges.
    const double len = 38;
    const double off = 5;
    QPainterPath arm;
    // For a top left corner at (100, 50) with dx and dy 1, the arm runs from (138, 45) through
    // (95, 45) to (95, 88).
    arm.moveTo(corner.x() + dx * len, corner.y() - dy * off);
    arm.lineTo(corner.x() - dx * off, corner.y() - dy * off);
    arm.lineTo(corner.x() - dx * off, corner.y() + dy * len);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(20, 5, 3), 6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPath(arm);
    p.setPen(QPen(QBrush(goldSheen()), 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPath(arm);
    drawGem(p, QPointF(corner.x() - dx * off, corner.y() - dy * off), 7, 7);
}

void drawWordmark(QPainter& p, const QString& text, const QFont& font, QPointF centre) {
    const QPainterPath path = centredText(text, font, centre);
    const QRectF box = path.boundingRect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawPath(path.translated(2.5, 3.5));
    // This stroke also covers the letters' inner edges, so the gold fill has to follow it; what
    // remains is the rim outside the glyphs.
    p.setPen(QPen(QColor(30, 6, 3), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(QPen(QColor(140, 84, 24), 1.2));
    p.setBrush(goldGradient(box.top(), box.bottom()));
    p.drawPath(path);
}

} // namespace artgen
