// kestrune-artgen OUTDIR
//
// Draws the program's artwork and writes it below OUTDIR as the files the window
// layouts name: skins/*.png, skins/*.bmp and icons/*.png. Every skin is drawn twice
// from the same code, at its own size and at twice that size (NAME@2x.EXT) for screens
// with a device pixel ratio of 2. Everything is drawn from code with fixed inputs (no
// clock, no random source, fixed resolution), so a run on the same machine always
// writes the same bytes. The launcher's control positions come from
// OUTDIR/layouts/EnterForm.json.

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

namespace {

// 96 dpi written into every file, so the output does not depend on the screen.
constexpr int kDotsPerMeter = 3780;

// The launcher window is 1134 wide and stretches its 1115-wide picture to that width;
// the picture is drawn in window coordinates and squeezed, so every part lands under
// the control it belongs to once the window has stretched it back.
constexpr int kLauncherWidth = 1134;
constexpr int kLauncherHeight = 691;
constexpr int kLauncherPictureWidth = 1115;

// The window keys out this colour; no opaque pixel of the launcher picture may have it.
const QRgb kColourKey = qRgb(0x00, 0xff, 0xff);

// Title-bar colour of the game window (the panel behind the buttons).
const QColor kMaroon(0x80, 0x00, 0x00);

// Dark fill of the recesses that the launcher's buttons sit in; the button skins use
// it outside their plaques so they blend into the picture.
const QColor kRecess(0x17, 0x08, 0x05);

// ---------------------------------------------------------------------------
// Deterministic noise

std::uint32_t hash2(int x, int y, std::uint32_t seed) {
    std::uint32_t h = seed * 0x9E3779B9u;
    h ^= static_cast<std::uint32_t>(x) * 0x85EBCA6Bu;
    h ^= static_cast<std::uint32_t>(y) * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

double lattice(int x, int y, std::uint32_t seed) {
    return static_cast<double>(hash2(x, y, seed) & 0xFFFFFFu) / static_cast<double>(0xFFFFFF);
}

int wrap(int v, int period) {
    if (period <= 0) {
        return v;
    }
    return ((v % period) + period) % period;
}

// Smooth value noise in [0, 1]; periodic in x with the given lattice period when > 0.
double valueNoise(double x, double y, std::uint32_t seed, int periodX) {
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0;
    const double fy = y - y0;
    const double sx = fx * fx * (3.0 - 2.0 * fx);
    const double sy = fy * fy * (3.0 - 2.0 * fy);
    const double a = lattice(wrap(x0, periodX), y0, seed);
    const double b = lattice(wrap(x0 + 1, periodX), y0, seed);
    const double c = lattice(wrap(x0, periodX), y0 + 1, seed);
    const double d = lattice(wrap(x0 + 1, periodX), y0 + 1, seed);
    const double top = a + (b - a) * sx;
    const double bottom = c + (d - c) * sx;
    return top + (bottom - top) * sy;
}

double fbm(double x, double y, std::uint32_t seed, int octaves, int periodX = 0) {
    double sum = 0.0;
    double norm = 0.0;
    double amplitude = 0.5;
    double frequency = 1.0;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * valueNoise(x * frequency, y * frequency, seed + static_cast<std::uint32_t>(o),
                                      periodX > 0 ? periodX << o : 0);
        norm += amplitude;
        amplitude *= 0.5;
        frequency *= 2.0;
    }
    return sum / norm;
}

// Fine per-pixel grain in [-1, 1].
double grain(int x, int y, std::uint32_t seed) {
    return lattice(x, y, seed) * 2.0 - 1.0;
}

// Multiplies the colour of every pixel of a premultiplied image by factor(x, y).
void modulate(QImage& image, const std::function<double(int, int)>& factor) {
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            if (a == 0) {
                continue;
            }
            const double f = factor(x, y);
            auto channel = [&](int v) { return std::clamp(static_cast<int>(std::lround(v * f)), 0, a); };
            line[x] = qRgba(channel(qRed(p)), channel(qGreen(p)), channel(qBlue(p)), a);
        }
    }
}

// ---------------------------------------------------------------------------
// Fonts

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

// A path of the text whose bounding box is centred on the given point.
QPainterPath centredText(const QString& text, const QFont& font, QPointF centre) {
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF box = path.boundingRect();
    path.translate(centre - box.center());
    return path;
}

// ---------------------------------------------------------------------------
// Shared paints

QLinearGradient goldGradient(double top, double bottom) {
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0.00, QColor(255, 246, 200));
    g.setColorAt(0.30, QColor(240, 200, 104));
    g.setColorAt(0.52, QColor(190, 130, 44));
    g.setColorAt(0.70, QColor(226, 172, 78));
    g.setColorAt(1.00, QColor(126, 76, 24));
    return g;
}

// Metallic sheen for long gold strokes: diagonal bands, reflected.
QLinearGradient goldSheen() {
    QLinearGradient g(0, 0, 90, 140);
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

// A cut gem: a rhombus with a gold setting and a highlight.
void drawGem(QPainter& p, QPointF c, double halfW, double halfH) {
    QPolygonF outer{
        {c.x(), c.y() - halfH}, {c.x() + halfW, c.y()}, {c.x(), c.y() + halfH}, {c.x() - halfW, c.y()}};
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

// Runes spelling the name, as strokes in a unit box (x right, y down).
using Strokes = std::vector<std::vector<QPointF>>;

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

const char* const kRuneName = "KESTRUNE";

// Draws one rune centred on c, h high, rotated by angle degrees (0 = upright).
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

// The kestrel of the emblem, wings raised, as layers from back to front in a box of
// about [-1, 1] x [-0.95, 0.95]. Drawn one by one with outlines, the layers show the
// feathers; united they give the silhouette for small sizes.
std::vector<QPainterPath> kestrelParts() {
    std::vector<QPainterPath> parts;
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
    parts.push_back(head.united(beak));
    return parts;
}

void drawKestrel(QPainter& p, QPointF centre, double radius, double outlineWidth, bool detail) {
    QTransform t;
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

// ---------------------------------------------------------------------------
// Launcher picture

struct Region {
    QString name;
    QRect rect; // window coordinates
};

// Where the launcher's controls sit, read from its layout: every control placed on the
// window itself except the picture. The picture must be opaque under all of them.
// Returns nothing, after saying why, when the layout cannot be read or does not fit
// the size the picture is drawn for.
std::optional<std::vector<Region>> readLauncherControls(const QDir& root) {
    const QString path = root.filePath(QStringLiteral("layouts/EnterForm.json"));
    const QByteArray native = QDir::toNativeSeparators(path).toLocal8Bit();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kestrune-artgen: cannot read the launcher layout %s\n", native.constData());
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        std::fprintf(stderr, "kestrune-artgen: %s is not a layout: %s\n", native.constData(),
                     qPrintable(parseError.errorString()));
        return std::nullopt;
    }
    const QJsonObject form = doc.object();
    const int width = form.value(QLatin1String("ClientWidth")).toInt(-1);
    const int height = form.value(QLatin1String("ClientHeight")).toInt(-1);
    if (width != kLauncherWidth || height != kLauncherHeight) {
        std::fprintf(stderr,
                     "kestrune-artgen: %s makes the launcher %d x %d; the picture is drawn for %d x %d\n",
                     native.constData(), width, height, kLauncherWidth, kLauncherHeight);
        return std::nullopt;
    }
    std::vector<Region> regions;
    for (const QJsonValue& value : form.value(QLatin1String("children")).toArray()) {
        const QJsonObject control = value.toObject();
        if (control.value(QLatin1String("class")).toString() == QLatin1String("TImage")) {
            continue;
        }
        const QString name = control.value(QLatin1String("name")).toString();
        int geometry[4];
        const char* const keys[4] = {"Left", "Top", "Width", "Height"};
        for (int i = 0; i < 4; ++i) {
            const QJsonValue v = control.value(QLatin1String(keys[i]));
            if (!v.isDouble() || v.toDouble() != std::floor(v.toDouble())) {
                std::fprintf(stderr, "kestrune-artgen: %s: control \"%s\" has no whole %s\n",
                             native.constData(), qPrintable(name), keys[i]);
                return std::nullopt;
            }
            geometry[i] = v.toInt();
        }
        regions.push_back({name, QRect(geometry[0], geometry[1], geometry[2], geometry[3])});
    }
    if (regions.empty()) {
        std::fprintf(stderr, "kestrune-artgen: %s places no controls on the launcher\n", native.constData());
        return std::nullopt;
    }
    return regions;
}

QPainterPath launcherOutline() {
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
    boss.addEllipse(QPointF(1068, 78), 31, 31);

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
    cornerSpur.moveTo(1105, 610);
    cornerSpur.cubicTo(1105, 632, 1116, 646, kLauncherWidth, 650);
    cornerSpur.lineTo(kLauncherWidth, kLauncherHeight);
    cornerSpur.lineTo(1090, kLauncherHeight);
    cornerSpur.cubicTo(1090, 664, 1088, 640, 1075, 640);
    cornerSpur.closeSubpath();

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

// A thin gold line with diamond ends.
void drawFlourish(QPainter& p, QPointF a, QPointF b) {
    p.setPen(QPen(QColor(20, 5, 3, 200), 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(a, b);
    p.setPen(QPen(QBrush(goldSheen()), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(a, b);
    drawGem(p, a, 5, 5);
    drawGem(p, b, 5, 5);
}

void drawRecess(QPainter& p, const QRectF& r, double radius) {
    p.setPen(QPen(QColor(18, 4, 2), 5));
    p.setBrush(kRecess);
    p.drawRoundedRect(r, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(goldSheen()), 1.6));
    p.drawRoundedRect(r.adjusted(-2.5, -2.5, 2.5, 2.5), radius + 2, radius + 2);
}

void drawCornerBracket(QPainter& p, QPointF corner, double dx, double dy) {
    // dx, dy (+1 or -1): the directions from the corner into the frame; the bracket's
    // arms hug the frame's outside along both edges.
    const double len = 38;
    const double off = 5;
    QPainterPath arm;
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

void drawMedallion(QPainter& p, QPointF c) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(26, 8, 5));
    p.drawEllipse(c, 141, 141);

    // Rune band.
    QRadialGradient band(c, 134);
    band.setColorAt(0.78, QColor(44, 12, 8));
    band.setColorAt(0.90, QColor(64, 18, 10));
    band.setColorAt(1.00, QColor(40, 10, 6));
    p.setBrush(band);
    p.drawEllipse(c, 131, 131);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(22, 6, 3), 9));
    p.drawEllipse(c, 135, 135);
    p.setPen(QPen(QBrush(goldSheen()), 5));
    p.drawEllipse(c, 135, 135);
    p.setPen(QPen(QColor(22, 6, 3), 1.2));
    p.drawEllipse(c, 137.6, 137.6);

    // KESTRUNE twice around the band, with dots between the words.
    const int slotCount = 18;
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
    p.drawEllipse(c, 103, 103);
    p.setBrush(QColor(255, 200, 120, 18));
    for (int i = 0; i < 24; i += 2) {
        QPainterPath wedge;
        wedge.moveTo(c);
        wedge.arcTo(QRectF(c.x() - 103, c.y() - 103, 206, 206), i * 15.0, 7.5);
        wedge.closeSubpath();
        p.drawPath(wedge);
    }

    drawKestrel(p, QPointF(c.x(), c.y() + 6), 78, 3.6, true);
}

void drawWordmark(QPainter& p, const QString& text, const QFont& font, QPointF centre) {
    const QPainterPath path = centredText(text, font, centre);
    const QRectF box = path.boundingRect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawPath(path.translated(2.5, 3.5));
    p.setPen(QPen(QColor(30, 6, 3), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(QPen(QColor(140, 84, 24), 1.2));
    p.setBrush(goldGradient(box.top(), box.bottom()));
    p.drawPath(path);
}

// scale 1 or 2: the picture for that device pixel ratio, drawn from the same shapes.
QImage launcherBackground(int scale) {
    QImage img(kLauncherPictureWidth * scale, kLauncherHeight * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    const QTransform toPicture =
        QTransform::fromScale(scale * double(kLauncherPictureWidth) / kLauncherWidth, double(scale));
    const QPainterPath shape = launcherOutline();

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
    drawRecess(p, QRectF(362, 97, 276, 74), 6);
    drawRecess(p, QRectF(777, 97, 276, 74), 6);
    drawFlourish(p, QPointF(648, 134), QPointF(766, 134));
    drawGem(p, QPointF(707, 134), 20, 30);

    // Browser frame.
    const QRectF frame(356, 183, 703, 384);
    p.setPen(QPen(QColor(18, 4, 2), 6));
    p.setBrush(QColor(14, 6, 4));
    p.drawRoundedRect(frame, 5, 5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(goldSheen()), 3));
    p.drawRoundedRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
    p.setPen(QPen(QColor(150, 100, 40, 150), 1.0));
    p.drawRect(QRectF(366.5, 191.5, 682, 367));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0e, 0x09, 0x05));
    p.drawRect(QRectF(368, 193, 679, 364));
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
    p.drawEllipse(QPointF(1068, 78), 30, 30);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(goldSheen()), 3.2));
    p.drawEllipse(QPointF(1068, 78), 27.5, 27.5);
    p.setPen(Qt::NoPen);
    p.setBrush(kRecess);
    p.drawEllipse(QPointF(1068, 78), 25.5, 25.5);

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

// ---------------------------------------------------------------------------
// Launcher buttons

QImage newRgbCanvas(int w, int h, const QColor& fill) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

QImage launcherLink(const QString& caption, bool over, int scale) {
    QImage img = newRgbCanvas(130 * scale, 60 * scale, kRecess);
    QPainter p(&img);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF plaque(4.5, 5.5, 121, 49);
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
    p.drawRoundedRect(plaque.adjusted(4, 4, -4, -plaque.height() / 2), 4, 4);
    // Small gems at both ends.
    drawGem(p, QPointF(plaque.left() + 8, plaque.center().y()), 3, 5.5);
    drawGem(p, QPointF(plaque.right() - 8, plaque.center().y()), 3, 5.5);

    QFont font = cjkFont(20, true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    const QPainterPath text = centredText(caption, font, plaque.center() + QPointF(0, 0.5));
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

QImage launcherClose(bool over, int scale) {
    QImage img = newRgbCanvas(36 * scale, 36 * scale, kRecess);
    QPainter p(&img);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(3.5, 3.5, 29, 29);
    if (over) {
        for (int i = 3; i >= 1; --i) {
            p.setPen(QPen(QColor(255, 170, 60, 30 + 16 * (3 - i)), i * 2.0));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 6, 6);
        }
    }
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
    const QLineF a(12, 12, 24, 24), b(24, 12, 12, 24);
    p.setPen(QPen(QColor(24, 4, 2), 5.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(a);
    p.drawLine(b);
    p.setPen(QPen(glyph, 2.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(a);
    p.drawLine(b);
    p.end();
    return img;
}

// ---------------------------------------------------------------------------
// Game window title bar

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

enum class Glyph { Menu, Minimise, Maximise, Restore, Close };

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

// ---------------------------------------------------------------------------
// Icons

// The application's mark: a gold K on a dark red square; rings and runes as room allows.
QImage appIcon(int size, bool squareCorners) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double s = size;
    const double radius = squareCorners ? s * 0.09 : s * 0.18;
    const double rim = std::max(1.0, s / 22.0);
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
        band.addEllipse(centre, s * 0.355, s * 0.355);
        p.drawPath(band);
        ringLine(s * 0.44);
        ringLine(s * 0.355);
        const int slotCount = 18;
        p.setPen(QPen(QColor(232, 184, 92), s / 120.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        for (int i = 0; i < slotCount; ++i) {
            const double angle = -90.0 + i * 360.0 / slotCount;
            const double rad = angle * M_PI / 180.0;
            const double r = s * 0.3975;
            const QPointF at(centre.x() + r * std::cos(rad), centre.y() + r * std::sin(rad));
            const int k = i % 9;
            if (k == 8) {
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
        p.drawPath(k.translated(s / 60.0, s / 45.0));
        p.setPen(QPen(QColor(30, 6, 3), std::max(1.0, s / 50.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(goldGradient(box.top(), box.bottom()));
        p.drawPath(k);
    }
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

// ---------------------------------------------------------------------------
// Output

bool writeImage(const QDir& root, const QString& relative, QImage image, bool asBmp) {
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    const QString path = root.filePath(relative);
    bool ok = false;
    if (asBmp) {
        // 24 bits per pixel, no alpha: the skins and tiles are plain bitmaps.
        QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        rgb.setDotsPerMeterX(kDotsPerMeter);
        rgb.setDotsPerMeterY(kDotsPerMeter);
        ok = rgb.save(path, "BMP");
    } else {
        ok = image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG", 9);
    }
    if (!ok) {
        std::fprintf(stderr, "kestrune-artgen: cannot write %s\n",
                     qPrintable(QDir::toNativeSeparators(path)));
        return false;
    }
    std::printf("%s %dx%d\n", qPrintable(relative), image.width(), image.height());
    return true;
}

// The launcher's controls must sit on opaque picture; a layout change that breaks this
// is a fault of the artwork, so it stops the run instead of writing a broken skin. The
// picture drawn at the given scale is checked against the controls at that scale.
bool checkLauncherCoverage(const QImage& picture, int scale, const std::vector<Region>& controls) {
    bool ok = true;
    const double sx = double(kLauncherPictureWidth) / kLauncherWidth;
    for (const Region& control : controls) {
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

void reportFonts() {
    const QFontInfo cjk(cjkFont(20, false));
    const QFontInfo serif(serifFont(20));
    std::printf("fonts: captions \"%s\", name \"%s\"\n", qPrintable(cjk.family()),
                qPrintable(serif.family()));
    if (!cjk.family().contains("Hei") && !cjk.family().contains("CJK") && !cjk.family().contains("Han")) {
        std::fprintf(stderr, "kestrune-artgen: warning: no CJK font found (install fonts-wqy-microhei); "
                             "the captions may show missing glyphs\n");
    }
}

} // namespace

int main(int argc, char** argv) {
    // Drawing needs no display; run headless unless told otherwise.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 2 || args.at(1).startsWith('-')) {
        std::fprintf(stderr, "usage: kestrune-artgen OUTDIR\n"
                             "Reads OUTDIR/layouts/EnterForm.json; writes OUTDIR/skins/*.png, *.bmp\n"
                             "(each also as NAME@2x) and OUTDIR/icons/*.png.\n");
        return 2;
    }
    QDir root(args.at(1));
    for (const char* sub : {"skins", "icons"}) {
        if (!root.mkpath(QString::fromLatin1(sub))) {
            std::fprintf(stderr, "kestrune-artgen: cannot create %s\n",
                         qPrintable(QDir::toNativeSeparators(root.filePath(QString::fromLatin1(sub)))));
            return 1;
        }
    }
    reportFonts();

    const std::optional<std::vector<Region>> controls = readLauncherControls(root);
    if (!controls) {
        return 1;
    }
    // Device pixel ratios the skins are drawn for; NAME.EXT at 1, NAME@2x.EXT at 2.
    const int scales[] = {1, 2};
    std::vector<QImage> backgrounds;
    bool covered = true;
    for (int scale : scales) {
        backgrounds.push_back(launcherBackground(scale));
        covered = checkLauncherCoverage(backgrounds.back(), scale, *controls) && covered;
    }
    if (!covered) {
        return 1;
    }

    const struct {
        const char* name;
        QString caption;
    } links[] = {{"site", QStringLiteral("官方网站")},
                 {"pay", QStringLiteral("快速充值")},
                 {"service", QStringLiteral("客服中心")},
                 {"forum", QStringLiteral("游戏论坛")}};
    const struct {
        const char* name;
        Glyph glyph;
    } buttons[] = {{"menu", Glyph::Menu},
                   {"min", Glyph::Minimise},
                   {"max", Glyph::Maximise},
                   {"restore", Glyph::Restore},
                   {"close", Glyph::Close}};
    bool ok = true;
    for (std::size_t i = 0; i < std::size(scales); ++i) {
        const int scale = scales[i];
        const QString at = scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale);
        auto skin = [&](const QString& name, const char* ext) {
            return QStringLiteral("skins/%1%2.%3").arg(name, at, QLatin1String(ext));
        };
        ok = writeImage(root, skin("launcher_background", "png"), backgrounds[i], false) && ok;
        ok = writeImage(root, skin("launcher_close_normal", "bmp"), launcherClose(false, scale), true) && ok;
        ok = writeImage(root, skin("launcher_close_over", "bmp"), launcherClose(true, scale), true) && ok;
        for (const auto& link : links) {
            for (bool over : {false, true}) {
                const QString name =
                    QStringLiteral("launcher_link_%1_%2").arg(link.name, over ? "over" : "normal");
                ok = writeImage(root, skin(name, "bmp"), launcherLink(link.caption, over, scale), true) && ok;
            }
        }
        ok = writeImage(root, skin("game_logo", "bmp"), gameLogo(scale), true) && ok;
        ok = writeImage(root, skin("game_strip", "bmp"), gameStrip(scale), true) && ok;
        ok = writeImage(root, skin("Bitmap_1", "bmp"), titleTile(scale), true) && ok;
        for (const auto& button : buttons) {
            for (bool over : {false, true}) {
                const QString name =
                    QStringLiteral("game_btn_%1_%2").arg(button.name, over ? "over" : "normal");
                ok = writeImage(root, skin(name, "bmp"), gameButton(button.glyph, over, scale), true) && ok;
            }
        }
    }

    // The tray icon's own picture is 16 x 16; the other sizes are drawn for panels that
    // ask for bigger icons, so none of them has to scale the small one up.
    ok = writeImage(root, "icons/tray.png", appIcon(16, true), false) && ok;
    for (int size : {16, 22, 24, 32, 48}) {
        ok =
            writeImage(root, QStringLiteral("icons/tray-%1.png").arg(size), appIcon(size, true), false) && ok;
    }
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        ok = writeImage(root, QStringLiteral("icons/kestrune-%1.png").arg(size), appIcon(size, false),
                        false) &&
             ok;
    }
    return ok ? 0 : 1;
}
