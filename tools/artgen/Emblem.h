// The emblem: the kestrel with raised wings and the runes that spell the name. The
// launcher's medallion shows both; the larger icons use the runes.
#pragma once

#include <QPainter>
#include <QPointF>

namespace artgen {

// The name the runes spell, one rune per letter.
inline constexpr const char* kRuneName = "KESTRUNE";

// Draws one rune with the painter's pen, centred on c, h high, rotated by angle
// degrees (0 = upright). Letters without a rune draw nothing.
void drawRune(QPainter& p, char letter, QPointF c, double h, double angle);

// The kestrel in gold with a dark outline, about 2 * radius across; with detail the
// feathers are outlined one by one, for sizes where they show.
void drawKestrel(QPainter& p, QPointF centre, double radius, double outlineWidth, bool detail);

// The launcher's medallion of radius 141 around c: a rune band and the kestrel on a
// glowing field.
void drawMedallion(QPainter& p, QPointF c);

} // namespace artgen
