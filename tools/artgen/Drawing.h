// Drawing helpers shared by every picture family: the palette, the fonts, the gold
// and ruby paints and the cut gem that the launcher, the title bar and the icons share.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRgb>
#include <QString>

namespace artgen {

// The launcher window keys out this colour; no opaque pixel of its picture may have it.
inline constexpr QRgb kColourKey = qRgb(0x00, 0xff, 0xff);

// Title-bar colour of the game window (the panel behind the buttons).
inline const QColor kMaroon{0x80, 0x00, 0x00};

// Dark fill of the recesses that the launcher's buttons sit in; the button skins use
// it outside their plaques so they blend into the picture.
inline const QColor kRecess{0x17, 0x08, 0x05};

// The captions' CJK sans-serif and the name's serif, unhinted so that shapes scale
// cleanly between 1x and 2x.
QFont cjkFont(int pixelSize, bool bold);
QFont serifFont(int pixelSize);

// Prints which fonts the system gave us and warns when the captions have no CJK font.
void reportFonts();

// A path of the text whose bounding box is centred on the given point.
QPainterPath centredText(const QString& text, const QFont& font, QPointF centre);

// Polished gold from top to bottom.
QLinearGradient goldGradient(double top, double bottom);

// Metallic sheen for long gold strokes: diagonal bands, reflected.
QLinearGradient goldSheen();

QLinearGradient rubyGradient(QPointF from, QPointF to);

// A cut gem: a rhombus with a gold setting and a highlight.
void drawGem(QPainter& p, QPointF c, double halfW, double halfH);

// An opaque canvas of w x h device pixels filled with one colour.
QImage newRgbCanvas(int w, int h, const QColor& fill);

} // namespace artgen
