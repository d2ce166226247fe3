#include "LauncherPicture.h"

#include "Drawing.h"
#include "Emblem.h"
#include "LauncherParts.h"
#include "Noise.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace artgen {

namespace {

// The browser's frame: its gold edge lies this far outside the browser panel.
constexpr double kFrameMarginX = 14;
constexpr double kFrameMarginY = 12;

// Binary alpha: half-covered pixels become opaque (with their own colour, which along
// every outline is the dark edge line) or fully transparent. A window that keys out a
// colour cannot show partial transparency, and a soft edge would carry the key colour.
QImage hardenAlpha(const QImage& premultiplied) {
    QImage out(premultiplied.size(), QImage::Format_ARGB32);
    for (int y = 0; y < premultiplied.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < premultiplied.width(); ++x) {
            const QRgb p = in[x];
            const int a = qAlpha(p);
            if (a < 128) {
                line[x] = qRgba(0, 0, 0, 0);
                continue;
            }
            auto un = [a](int v) { return std::min(255, (v * 255 + a / 2) / a); };
            QRgb c = qRgb(un(qRed(p)), un(qGreen(p)), un(qBlue(p)));
            if ((c & 0xFFFFFF) == (kColourKey & 0xFFFFFF)) {
                c = qRgb(0x00, 0xfe, 0xff);
            }
            line[x] = c;
        }
    }
    return out;
}

} // namespace

QImage launcherBackground(int scale, const LauncherLayout& layout) {
    QImage img(kLauncherPictureWidth * scale, kLauncherHeight * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    const QTransform toPicture =
        QTransform::fromScale(scale * double(kLauncherPictureWidth) / kLauncherWidth, double(scale));
    const QPointF closeCentre = QRectF(layout.closeButton).center();
    const QPainterPath shape = launcherOutline(closeCentre);

    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(toPicture);
        QRadialGradient base(QPointF(700, 330), 640);
        base.setColorAt(0.0, QColor(104, 30, 18));
        base.setColorAt(0.55, QColor(70, 18, 11));
        base.setColorAt(1.0, QColor(36, 9, 6));
        p.setPen(QPen(QColor(22, 6, 3), 1.0));
        p.setBrush(base);
        p.drawPath(shape);
    }
    // Worn leather and stone under the metal work. The textures follow the picture's
    // own 1x coordinates; only the finest grain is per device pixel.
    const double s = scale;
    modulate(img, [s](int x, int y) {
        const double coarse = fbm(x / (46.0 * s), y / (46.0 * s), 11, 5);
        const double streak = fbm(x / (160.0 * s), y / (9.0 * s), 23, 3);
        return 0.72 + 0.42 * coarse + 0.14 * (streak - 0.5) + 0.05 * grain(x, y, 5);
    });

    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setTransform(toPicture);

    drawBeveledOutline(p, shape);

    // Inner hairline following the plate, inside the bevel.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(214, 160, 62, 110), 1.2));
    p.drawPolygon(QPolygonF{{188, 44},
                            {1067, 44},
                            {1089, 66},
                            {1089, 602},
                            {1067, 624},
                            {133, 624},
                            {111, 602},
                            {111, 576},
                            {166, 550},
                            {166, 66}});

    // Studs on the plate's cut corners.
    drawGem(p, QPointF(165, 43), 6, 6);
    drawGem(p, QPointF(1090, 625), 6, 6);
    drawGem(p, QPointF(110, 625), 6, 6);

    // Header: name between two flourishes.
    drawFlourish(p, QPointF(392, 66), QPointF(540, 66));
    drawFlourish(p, QPointF(874, 66), QPointF(1022, 66));

    // Link button recesses and the gem between them.
    const std::vector<QRectF> rows = recesses(layout.links);
    for (const QRectF& recess : rows) {
        drawRecess(p, recess, 6);
    }
    // Between two recesses on one row, where there is room: a flourish centred in the
    // gap with a gem on it.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const QRectF& a = rows[i - 1];
        const QRectF& b = rows[i];
        if (a.top() != b.top() || b.left() <= a.right() + 20) {
            continue;
        }
        const double middle = std::floor((a.right() + b.left()) / 2);
        const double from = a.right() + 10;
        const double y = a.center().y();
        drawFlourish(p, QPointF(from, y), QPointF(2 * middle - from, y));
        drawGem(p, QPointF(middle, y), 20, 30);
    }

    // Browser frame.
    const QRectF browser(layout.browser);
    const QRectF frame = browser.adjusted(-kFrameMarginX, -kFrameMarginY, kFrameMarginX, kFrameMarginY);
    p.setPen(QPen(QColor(18, 4, 2), 6));
    p.setBrush(QColor(14, 6, 4));
    p.drawRoundedRect(frame, 5, 5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(goldSheen()), 3));
    p.drawRoundedRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
    p.setPen(QPen(QColor(150, 100, 40, 150), 1.0));
    p.drawRect(browser.adjusted(-3.5, -3.5, 3.5, 3.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0e, 0x09, 0x05));
    p.drawRect(browser.adjusted(-2, -2, 2, 2));
    drawCornerBracket(p, frame.topLeft(), 1, 1);
    drawCornerBracket(p, frame.topRight(), -1, 1);
    drawCornerBracket(p, frame.bottomLeft(), 1, -1);
    drawCornerBracket(p, frame.bottomRight(), -1, -1);

    // Footer band: the version label sits at its right end, the test address box at its left.
    const QRectF footer(104, 573, 992, 42);
    QLinearGradient footerFill(0, footer.top(), 0, footer.bottom());
    footerFill.setColorAt(0.0, QColor(30, 10, 6));
    footerFill.setColorAt(0.5, QColor(20, 7, 4));
    footerFill.setColorAt(1.0, QColor(30, 10, 6));
    p.setPen(Qt::NoPen);
    p.setBrush(footerFill);
    p.drawRect(footer);
    for (double y : {footer.top(), footer.bottom()}) {
        p.setPen(QPen(QColor(18, 4, 2), 4));
        p.drawLine(QPointF(footer.left(), y), QPointF(footer.right(), y));
        p.setPen(QPen(QBrush(goldSheen()), 1.8));
        p.drawLine(QPointF(footer.left(), y), QPointF(footer.right(), y));
    }
    drawGem(p, QPointF(footer.left(), footer.center().y()), 7, 21);
    drawGem(p, QPointF(footer.right(), footer.center().y()), 7, 21);
    // The name in runes in the middle of the band.
    {
        const double x0 = 650;
        for (int i = 0; i < 8; ++i) {
            const QPointF at(x0 + i * 30, footer.center().y());
            p.setPen(QPen(QColor(176, 124, 50, 170), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            drawRune(p, kRuneName[i], at, 15, 0);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(176, 124, 50, 170));
        p.drawEllipse(QPointF(x0 - 22, footer.center().y()), 2.2, 2.2);
        p.drawEllipse(QPointF(x0 + 7 * 30 + 22, footer.center().y()), 2.2, 2.2);
    }

    drawMedallion(p, QPointF(215, 300));

    // Motto under the medallion.
    {
        const QPointF at(258, 494);
        const QFont motto = cjkFont(23, false);
        QFont spaced = motto;
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, 6);
        const QPainterPath text = centredText(QStringLiteral("符文之翼"), spaced, at);
        p.setPen(QPen(QColor(20, 5, 3), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(text);
        p.setPen(Qt::NoPen);
        p.setBrush(goldGradient(text.boundingRect().top(), text.boundingRect().bottom()));
        p.drawPath(text);
        drawFlourish(p, QPointF(at.x() - 80, at.y() - 26), QPointF(at.x() + 80, at.y() - 26));
        drawFlourish(p, QPointF(at.x() - 80, at.y() + 26), QPointF(at.x() + 80, at.y() + 26));
    }

    // Gems of the crest, the pendant, the side fin and the corner spur.
    drawGem(p, QPointF(707, 22), 9, 13);
    drawGem(p, QPointF(707, 660), 10, 16);
    drawGem(p, QPointF(1115, 380), 7, 28);
    drawGem(p, QPointF(1113, 664), 7, 12);

    // Boss behind the close button.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(18, 4, 2));
    p.drawEllipse(closeCentre, 30, 30);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(goldSheen()), 3.2));
    p.drawEllipse(closeCentre, 27.5, 27.5);
    p.setPen(Qt::NoPen);
    p.setBrush(kRecess);
    p.drawEllipse(closeCentre, 25.5, 25.5);

    drawWordmark(
        p, QStringLiteral("Kestrune"),
        [] {
            QFont f = serifFont(50);
            f.setLetterSpacing(QFont::PercentageSpacing, 106);
            return f;
        }(),
        QPointF(707, 66));
    p.end();

    // A last, light grain over everything, so the metal looks worn too.
    modulate(img, [s](int x, int y) { return 0.93 + 0.14 * fbm(x / (7.0 * s), y / (7.0 * s), 41, 2); });
    return hardenAlpha(img);
}

bool checkLauncherCoverage(const QImage& picture, int scale, const std::vector<Control>& controls) {
    bool ok = true;
    const double sx = double(kLauncherPictureWidth) / kLauncherWidth;
    for (const Control& control : controls) {
        const QRect rect(control.rect.topLeft() * scale, control.rect.size() * scale);
        const int left = std::max(0, static_cast<int>(std::floor(rect.left() * sx)));
        const int right = std::min(picture.width() - 1, static_cast<int>(std::ceil((rect.right() + 1) * sx)));
        const int top = std::max(0, rect.top());
        const int bottom = std::min(picture.height() - 1, rect.bottom());
        int holes = 0;
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                if (qAlpha(picture.pixel(x, y)) != 255) {
                    ++holes;
                }
            }
        }
        // Whatever of the control lies outside the picture is transparent as well.
        if (rect.left() < 0 || rect.top() < 0 || rect.bottom() >= picture.height() ||
            (rect.right() + 1) * sx > picture.width()) {
            ++holes;
        }
        if (holes > 0) {
            std::fprintf(stderr,
                         "kestrune-artgen: launcher picture at %dx has %d transparent pixels under %s\n",
                         scale, holes, qPrintable(control.name));
            ok = false;
        }
    }
    return ok;
}

} // namespace artgen
