/*
 * Builds the emblem from fixed shapes and paints it with a caller's painter. Runes are stroke
 * lists in a unit box and the bird is a stack of paths around the origin; each is scaled to its
 * place only when drawn, so the same shapes serve different sizes. The medallion is painted from
 * the outside in: backing disc, rune band, gold rings, glowing field, then the bird on top. Later
 * layers hide the rough edges of earlier ones, so the order of the drawing calls matters. The
 * drawing functions for the bird and the medallion leave their last pen and brush set on the
 * painter.
 */
#include "Emblem.h"

#include "Drawing.h"

#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace artgen {

namespace {

// Runes spelling the name, as strokes in a unit box (x right, y down).
using Strokes = std::vector<std::vector<QPointF>>;

// Each inner list is one pen stroke, drawn without lifting. T and N need two strokes because their
// lines branch or cross; the others are single zigzags. A letter without a case gives an empty
// list, so the loop in drawRune has nothing to draw.
Strokes runeStrokes(char letter) {
    switch (letter) {
    case 'K':
        return {{{0.75, 0.0}, {0.25, 0.5}, {0.75, 1.0}}};
    case 'E':
        return {{{0.2, 1.0}, {0.2, 0.0}, {0.5, 0.35}, {0.8, 0.0}, {0.8, 1.0}}};
    case 'S':
        return {{{0.75, 0.0}, {0.25, 0.35}, {0.75, 0.65}, {0.25, 1.0}}};
    case 'T':
        return {{{0.5, 0.0}, {0.5, 1.0}}, {{0.12, 0.32}, {0.5, 0.0}, {0.88, 0.32}}};
    case 'R':
        return {{{0.25, 1.0}, {0.25, 0.0}, {0.75, 0.22}, {0.25, 0.48}, {0.78, 1.0}}};
    case 'U':
        return {{{0.2, 1.0}, {0.2, 0.0}, {0.8, 0.3}, {0.8, 1.0}}};
    case 'N':
        return {{{0.5, 0.0}, {0.5, 1.0}}, {{0.2, 0.36}, {0.8, 0.62}}};
    default:
        return {};
    }
}

// The kestrel of the emblem, wings raised, as layers from back to front in a box of
// about [-1, 1] x [-0.95, 0.95]. Drawn one by one with outlines, the layers show the
// feathers; united they give the silhouette for small sizes.
std::vector<QPainterPath> kestrelParts() {
    std::vector<QPainterPath> parts;
    // Only right-hand wing parts are modelled. Negating x gives the left ones, which works because
    // the body's axis is x = 0.
    auto mirrored = [](const QPainterPath& path) { return QTransform::fromScale(-1, 1).map(path); };

    // Tail: a fan with a notched end.
    QPainterPath tail;
    tail.moveTo(-0.08, 0.36);
    tail.lineTo(0.08, 0.36);
    tail.lineTo(0.21, 0.86);
    tail.quadTo(0.10, 0.80, 0.0, 0.92);
    tail.quadTo(-0.10, 0.80, -0.21, 0.86);
    tail.closeSubpath();
    parts.push_back(tail);

    // Flight feathers, fanned from the wing's upper tip down to its root.
    const int feathers = 8;
    const QPointF wrist(0.62, -0.64), elbow(0.18, 0.02);
    // Counts down so that the root feather is pushed first and the wingtip feather last, which
    // puts each feather over its neighbour nearer the body. At i = 7, t is 1: the base is the
    // elbow, the angle 30 degrees and the length 0.26. At i = 0 the base is the wrist, the angle
    // -58 degrees, which points up because y runs down, and the length 0.46.
    for (int i = feathers - 1; i >= 0; --i) {
        const double t = i / double(feathers - 1);
        const QPointF base = wrist + (elbow - wrist) * t;
        const double angle = (-58.0 + 88.0 * t) * M_PI / 180.0;
        const double length = 0.46 - 0.20 * t;
        const QPointF dir(std::cos(angle), std::sin(angle));
        const QPointF normal(-dir.y(), dir.x());
        const double w = 0.062;
        const QPointF tip = base + dir * length;
        QPainterPath f;
        // Starts 0.1 behind the base so that the feather's square root end lies under the arm,
        // which is pushed later.
        f.moveTo(base - normal * w - dir * 0.1);
        f.lineTo(tip - normal * w * 0.85 - dir * w);
        f.quadTo(tip + dir * w * 0.6, tip + normal * w * 0.9 - dir * w * 0.4);
        f.lineTo(base + normal * w - dir * 0.1);
        f.closeSubpath();
        parts.push_back(f);
        parts.push_back(mirrored(f));
    }

    // The wing's arm with its coverts, a scalloped edge over the feathers' roots.
    QPainterPath arm;
    arm.moveTo(0.06, -0.30);
    arm.cubicTo(0.24, -0.56, 0.46, -0.76, 0.70, -0.80);
    arm.quadTo(0.72, -0.66, 0.66, -0.58);
    const int scallops = 5;
    // Steps along the straight line from (0.66, -0.58) to (0.14, 0.06) in five equal parts. Each
    // control point is pushed outwards from the middle of its part, which makes the bulge. The
    // first part ends at (0.556, -0.452). The path already stands at a when a part begins, so a
    // only helps to find the middle.
    for (int i = 0; i < scallops; ++i) {
        const double t0 = i / double(scallops), t1 = (i + 1) / double(scallops);
        const QPointF a(0.66 + (0.14 - 0.66) * t0, -0.58 + (0.06 + 0.58) * t0);
        const QPointF b(0.66 + (0.14 - 0.66) * t1, -0.58 + (0.06 + 0.58) * t1);
        const QPointF mid = (a + b) / 2.0 + QPointF(0.05, 0.045);
        arm.quadTo(mid, b);
    }
    arm.lineTo(0.08, 0.10);
    arm.closeSubpath();
    parts.push_back(arm);
    parts.push_back(mirrored(arm));

    // Body: a teardrop from the neck to the tail's root.
    QPainterPath body;
    body.moveTo(0.0, -0.44);
    body.cubicTo(0.16, -0.40, 0.19, -0.10, 0.14, 0.14);
    body.cubicTo(0.11, 0.32, 0.06, 0.46, 0.0, 0.50);
    body.cubicTo(-0.06, 0.46, -0.11, 0.32, -0.14, 0.14);
    body.cubicTo(-0.19, -0.10, -0.16, -0.40, 0.0, -0.44);
    parts.push_back(body);

    // Head, turned to the right, with a hooked beak.
    QPainterPath head;
    head.addEllipse(QPointF(0.0, -0.52), 0.125, 0.115);
    QPainterPath beak;
    beak.moveTo(0.08, -0.58);
    beak.quadTo(0.20, -0.58, 0.215, -0.46);
    beak.quadTo(0.17, -0.49, 0.10, -0.47);
    beak.closeSubpath();
    // Joined into one path so that the detail pass draws no seam between head and beak.
    parts.push_back(head.united(beak));
    return parts;
}

} // namespace

// Scales the points rather than the painter, so the pen keeps the width the caller chose whatever
// h is. Shifting the box by half a unit puts its middle on the origin, and so the rotation turns
// the rune about its own centre c. The saved state restores the caller's transform.
void drawRune(QPainter& p, char letter, QPointF c, double h, double angle) {
    const double w = h * 0.62;
    p.save();
    p.translate(c);
    p.rotate(angle);
    for (const auto& stroke : runeStrokes(letter)) {
        QPolygonF line;
        for (const QPointF& pt : stroke) {
            line << QPointF((pt.x() - 0.5) * w, (pt.y() - 0.5) * h);
        }
        p.drawPolyline(line);
    }
    p.restore();
}

// Fills the united outline first, then, with detail, paints the layers again from back to front.
// The gradient spans the whole silhouette, not a single part, so the gold runs evenly across all
// layers.
void drawKestrel(QPainter& p, QPointF centre, double radius, double outlineWidth, bool detail) {
    QTransform t;
    // Qt applies the call made last to a point first, so points are scaled by radius and then
    // moved to centre. Swapping the two calls would scale the centre as well.
    t.translate(centre.x(), centre.y());
    t.scale(radius, radius);
    const std::vector<QPainterPath> parts = kestrelParts();
    QPainterPath silhouette;
    for (const QPainterPath& part : parts) {
        silhouette = silhouette.united(part);
    }
    silhouette = t.map(silhouette.simplified());
    const QRectF box = silhouette.boundingRect();
    const QPen outline(QColor(34, 8, 4), outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(outline);
    p.setBrush(goldGradient(box.top(), box.bottom()));
    p.drawPath(silhouette);
    if (detail) {
        p.setPen(QPen(QColor(70, 30, 8), std::max(1.0, outlineWidth * 0.4), Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        // The gold brush is still set here, and it has to be: each part's fill covers the lines of
        // the parts behind it. Without it the hidden edges would show through.
        for (const QPainterPath& part : parts) {
            p.drawPath(t.map(part));
        }
    }
    // Eye and the dark stripe below it that marks a kestrel.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 6, 4));
    p.drawEllipse(t.map(QPointF(0.045, -0.54)), radius * 0.03, radius * 0.03);
    if (detail) {
        p.setPen(QPen(QColor(60, 18, 6), radius * 0.028, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(t.map(QPointF(0.035, -0.50)), t.map(QPointF(0.05, -0.43)));
    }
}

void drawMedallion(QPainter& p, QPointF c) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(26, 8, 5));
    p.drawEllipse(c, 141, 141);

    // Rune band.
    QRadialGradient band(c, 134);
    // The stops are fractions of 134, so the lightest tone lies at about 120.6, close to the
    // circle of radius 119 that carries the runes. Inside 0.78 the colour stays flat, and the
    // inner field covers that area later.
    band.setColorAt(0.78, QColor(44, 12, 8));
    band.setColorAt(0.90, QColor(64, 18, 10));
    band.setColorAt(1.00, QColor(40, 10, 6));
    p.setBrush(band);
    p.drawEllipse(c, 131, 131);

    p.setBrush(Qt::NoBrush);
    // The dark stroke reaches from 130.5 to 139.5 and so hides the edge of the band's disc at 131.
    // The gold stroke on the same circle is narrower and leaves a dark border on both sides.
    p.setPen(QPen(QColor(22, 6, 3), 9));
    p.drawEllipse(c, 135, 135);
    p.setPen(QPen(QBrush(goldSheen()), 5));
    p.drawEllipse(c, 135, 135);
    p.setPen(QPen(QColor(22, 6, 3), 1.2));
    p.drawEllipse(c, 137.6, 137.6);

    // KESTRUNE twice around the band, with dots between the words.
    const int slotCount = 18;
    // Eighteen slots are 20 degrees apart, clockwise from the top. In each run of nine, k from 0
    // to 7 picks a letter and 8 is a dot, so kRuneName must keep eight letters. Slot 9 is at 90
    // degrees, the bottom, and starts the second word.
    for (int i = 0; i < slotCount; ++i) {
        const double angle = -90.0 + i * 360.0 / slotCount;
        const double rad = angle * M_PI / 180.0;
        const QPointF at(c.x() + 119 * std::cos(rad), c.y() + 119 * std::sin(rad));
        const int k = i % 9;
        if (k == 8) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(226, 176, 80));
            p.drawEllipse(at, 2.6, 2.6);
            continue;
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(16, 4, 2, 220), 4.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Adding 90 degrees turns the rune's foot towards the centre: upright at the top, upside
        // down at the bottom. The wide dark pass goes first so that the gold one leaves an edge of
        // 1.1 on each side.
        drawRune(p, kRuneName[k], at, 17, angle + 90.0);
        p.setPen(QPen(QColor(232, 184, 92), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        drawRune(p, kRuneName[k], at, 17, angle + 90.0);
    }

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(22, 6, 3), 6));
    p.drawEllipse(c, 105, 105);
    p.setPen(QPen(QBrush(goldSheen()), 2.6));
    p.drawEllipse(c, 105, 105);

    // Inner field with a glow behind the bird and faint rays.
    QRadialGradient field(QPointF(c.x(), c.y() - 10), 104);
    field.setColorAt(0.0, QColor(150, 48, 22));
    field.setColorAt(0.45, QColor(96, 24, 12));
    field.setColorAt(1.0, QColor(38, 8, 5));
    p.setPen(Qt::NoPen);
    p.setBrush(field);
    // The radius of 103 stops just short of the gold ring, whose inner edge is at 103.7, so this
    // later disc does not paint over it.
    p.drawEllipse(c, 103, 103);
    p.setBrush(QColor(255, 200, 120, 18));
    // Twelve wedges of 7.5 degrees start every 30 degrees. The step of 2 leaves the gaps between
    // the rays.
    for (int i = 0; i < 24; i += 2) {
        QPainterPath wedge;
        wedge.moveTo(c);
        wedge.arcTo(QRectF(c.x() - 103, c.y() - 103, 206, 206), i * 15.0, 7.5);
        wedge.closeSubpath();
        p.drawPath(wedge);
    }

    drawKestrel(p, QPointF(c.x(), c.y() + 6), 78, 3.6, true);
}

} // namespace artgen
