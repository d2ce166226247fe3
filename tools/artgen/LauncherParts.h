// The pieces the launcher picture is built from: its outline and the gold metalwork
// around the places of the controls. All in window coordinates.
#pragma once

#include "LauncherLayout.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <vector>

namespace artgen {

// The recesses the link buttons sit in: one around each row of buttons placed edge
// to edge, from left to right and top to bottom.
std::vector<QRectF> recesses(const std::vector<LinkButton>& links);

// The picture's opaque shape: the plate with the medallion, the crest, the pendant,
// the boss behind the close button (centred on closeCentre), the side fin and the
// corner spur.
QPainterPath launcherOutline(QPointF closeCentre);

// The gold bevel along the inside of the outline.
void drawBeveledOutline(QPainter& p, const QPainterPath& shape);

// A thin gold line with diamond ends.
void drawFlourish(QPainter& p, QPointF a, QPointF b);

// A dark recess with a gold rim.
void drawRecess(QPainter& p, const QRectF& r, double radius);

// A gold bracket with a gem around one corner of a frame; dx and dy (+1 or -1) point
// from the corner into the frame.
void drawCornerBracket(QPainter& p, QPointF corner, double dx, double dy);

// The name in gold with a dark edge and a drop shadow, centred on centre.
void drawWordmark(QPainter& p, const QString& text, const QFont& font, QPointF centre);

} // namespace artgen
