/*
 * Gives the generator's painting code its shared pieces: fonts picked from lists of families, text
 * as outlines, gold and ruby gradients, a gem and a filled canvas. Font sizes are in pixels and
 * hinting is off, so glyph shapes are not bent to the pixel grid. Nothing is kept between calls:
 * the builders return new values, while drawGem paints with the caller's painter and leaves its
 * pen and brush changed.
 */
#include "Drawing.h"

#include <QFontInfo>
#include <QPolygonF>

#include <cstdio>

namespace artgen {

QFont cjkFont(int pixelSize, bool bold) {
    QFont f;
    f.setFamilies({"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Source Han Sans SC", "Droid Sans Fallback",
                   "AR PL UMing CN", "sans-serif"});
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QFont serifFont(int pixelSize) {
    QFont f;
    f.setFamilies({"DejaVu Serif", "Liberation Serif", "FreeSerif", "Noto Serif", "serif"});
    f.setPixelSize(pixelSize);
    f.setBold(true);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

void reportFonts() {
    // QFontInfo names the font that was really matched, not the one asked for, so a fallback shows
    // here. It leads to a warning only; the run goes on.
    const QFontInfo cjk(cjkFont(20, false));
    const QFontInfo serif(serifFont(20));
    std::printf("fonts: captions \"%s\", name \"%s\"\n", qPrintable(cjk.family()),
                qPrintable(serif.family()));
    if (!cjk.family().contains("Hei") && !cjk.family().contains("CJK") && !cjk.family().contains("Han")) {
        std::fprintf(stderr, "kestrune-artgen: warning: no CJK font found (install fonts-wqy-microhei); "
                             "the captions may show missing glyphs\n");
    }
}

QPainterPath centredText(const QString& text, const QFont& font, QPointF centre) {
    QPainterPath path;
    path.addText(0, 0, font, text);
    // The box is that of the outlines, not of the font's line height, so text is centred by what
    // is visible. A box centred on (22, -6) moves by (78, 56) to reach (100, 50).
    const QRectF box = path.boundingRect();
    path.translate(centre - box.center());
    return path;
}

QLinearGradient goldGradient(double top, double bottom) {
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0.00, QColor(255, 246, 200));
    g.setColorAt(0.30, QColor(240, 200, 104));
    g.setColorAt(0.52, QColor(190, 130, 44));
    g.setColorAt(0.70, QColor(226, 172, 78));
    g.setColorAt(1.00, QColor(126, 76, 24));
    return g;
}

QLinearGradient goldSheen() {
    QLinearGradient g(0, 0, 90, 140);
    // Past the line from (0, 0) to (90, 140) the colours run back and forth, so large areas
    // shimmer without a hard edge.
    g.setSpread(QGradient::ReflectSpread);
    g.setColorAt(0.00, QColor(255, 236, 160));
    g.setColorAt(0.45, QColor(214, 160, 62));
    g.setColorAt(1.00, QColor(128, 80, 26));
    return g;
}

QLinearGradient rubyGradient(QPointF from, QPointF to) {
    QLinearGradient g(from, to);
    g.setColorAt(0.0, QColor(255, 120, 96));
    g.setColorAt(0.35, QColor(200, 30, 24));
    g.setColorAt(1.0, QColor(70, 4, 6));
    return g;
}

void drawGem(QPainter& p, QPointF c, double halfW, double halfH) {
    QPolygonF outer{
        {c.x(), c.y() - halfH}, {c.x() + halfW, c.y()}, {c.x(), c.y() + halfH}, {c.x() - halfW, c.y()}};
    // With halfW 10 the ruby reaches 6.2 from the centre, leaving the rest as a gold rim.
    const double k = 0.62;
    QPolygonF inner{{c.x(), c.y() - halfH * k},
                    {c.x() + halfW * k, c.y()},
                    {c.x(), c.y() + halfH * k},
                    {c.x() - halfW * k, c.y()}};
    p.setPen(QPen(QColor(30, 8, 4), 1.6));
    p.setBrush(goldGradient(c.y() - halfH, c.y() + halfH));
    p.drawPolygon(outer);
    p.setPen(QPen(QColor(60, 10, 6), 1.0));
    p.setBrush(rubyGradient({c.x() - halfW * k, c.y() - halfH * k}, {c.x() + halfW * k, c.y() + halfH * k}));
    p.drawPolygon(inner);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 220, 200, 170));
    p.drawEllipse(QPointF(c.x() - halfW * k * 0.35, c.y() - halfH * k * 0.35), halfW * 0.12, halfH * 0.09);
}

QImage newRgbCanvas(int w, int h, const QColor& fill) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    img.fill(fill);
    return img;
}

} // namespace artgen
