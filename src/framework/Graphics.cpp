/*
 * Canvas drawing on top of QPainter, and the bitmap and picture objects that hold images. Each
 * drawing operation goes through TCanvas::paint, which gets a painter from the concrete canvas
 * with BeginDraw and finishes with EndDraw; a null painter drops the operation. Reading goes
 * through Content instead. Coordinates are logical pixels, while images carry their own device
 * pixel ratio, so source rectangles are converted first. A finished draw on a bitmap's canvas
 * reports a change, which a TPicture holding that bitmap passes on.
 */
#include "framework/Graphics.h"

#include <QFile>
#include <QPainter>
#include <QtMath>

#include "framework/Controls.h"
#include "framework/Exception.h"
#include "framework/ImagePrefetch.h"

namespace kestrune::vcl {

TColor ColorFromQColor(const QColor& c) {
    // Red sits in the low byte and blue in the third, the reverse of QRgb; alpha is dropped. Red
    // 255, green 128, blue 0 gives 0x0080FF.
    return TColor((c.blue() << 16) | (c.green() << 8) | c.red());
}

namespace {

QRect toQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

// A rectangle of an image given in logical pixels, in the image's own pixels
// (what QPainter's source rectangles are).
QRectF imagePixels(const QImage& img, const QRect& logical) {
    // At ratio 1.5 the logical rectangle (3, 0, 4, 4) becomes (4.5, 0, 6, 6); the fraction is why
    // this is a QRectF.
    const qreal dpr = img.devicePixelRatio();
    return QRectF(logical.x() * dpr, logical.y() * dpr, logical.width() * dpr, logical.height() * dpr);
}

// A 2x picture on a 1.5x target is scaled down; smoothing keeps its detail
// instead of dropping every fourth pixel. A picture scaled up stays sharp.
bool scaledDownByRatio(const QPainter& p, const QImage& img) {
    // The small margin keeps ratios that differ only by floating-point rounding from counting as a
    // reduction.
    return img.devicePixelRatio() > p.device()->devicePixelRatio() + 1e-6;
}

// The image with every pixel of `key` (RGB, alpha ignored) turned into
// `replacement`, or made fully transparent when no replacement is given.
QImage keyedImage(const QImage& source, TColor key, const QColor* replacement) {
    // Not premultiplied, so a translucent pixel is compared by its own colour and not by one
    // scaled with its alpha. Writing detaches the copy, so the source keeps its pixels.
    QImage img = source.convertToFormat(QImage::Format_ARGB32);
    const QRgb keyRgb = ColorToQColor(key).rgb() & 0xFFFFFFu;
    const QRgb repl = replacement ? replacement->rgba() : 0u;
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xFFFFFFu) == keyRgb)
                line[x] = repl;
    }
    return img;
}

// What Draw and StretchDraw put on the target for a bitmap.
QImage drawableImage(const TBitmap& b) {
    if (b.Transparent() && b.TransparentColor() != clNone)
        return keyedImage(b.Image(), b.TransparentColor(), nullptr);
    return b.Image();
}

} // namespace

// ------------------------------------------------------------------ TCanvas

TCanvas::TCanvas() = default;
TCanvas::~TCanvas() = default;

// The save and restore keep a clip, pen or composition mode set by one operation from reaching the
// next. EndDraw runs only after BeginDraw gave a painter, so a failing BeginDraw must clean up
// after itself.
template <class F> void TCanvas::paint(F&& f) {
    QPainter* p = BeginDraw();
    if (!p)
        return;
    p->save();
    f(*p);
    p->restore();
    EndDraw();
}

void TCanvas::Draw(int x, int y, TBitmap* bitmap) {
    if (!bitmap || bitmap->Empty())
        return;
    const QImage img = drawableImage(*bitmap);
    paint([&](QPainter& p) {
        if (scaledDownByRatio(p, img))
            p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QPoint(x, y), img);
    });
}

void TCanvas::StretchDraw(const TRect& dest, TBitmap* bitmap) {
    if (!bitmap || bitmap->Empty() || dest.Width() == 0 || dest.Height() == 0)
        return;
    const QImage img = drawableImage(*bitmap);
    // A rectangle with its edges swapped is turned the right way round, so the picture is not
    // mirrored. Only a zero width or height was refused above.
    paint([&](QPainter& p) { p.drawImage(toQRect(dest).normalized(), img); });
}

void TCanvas::FillRect(const TRect& r) {
    // Taken before drawing: the pattern may be the very bitmap drawn on.
    const QImage pattern = Brush.Bitmap && !Brush.Bitmap->Empty() ? Brush.Bitmap->Image() : QImage();
    const QColor color = ColorToQColor(Brush.Color);
    paint([&](QPainter& p) {
        // Replaces the target's pixels, alpha included, instead of blending with them.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // The pattern is tiled from the canvas origin and not from the rectangle's corner, so
        // neighbouring fills join without a seam.
        p.setBrushOrigin(0, 0);
        if (!pattern.isNull())
            p.fillRect(toQRect(r).normalized(), QBrush(pattern));
        else
            p.fillRect(toQRect(r).normalized(), color);
    });
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& src) {
    if (!source)
        return;
    // Taken before the painter opens, because source may be this very canvas: the shared image
    // keeps the old pixels while the painter detaches the target.
    const QImage img = source->Content();
    if (img.isNull())
        return;
    paint([&](QPainter& p) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QRectF(toQRect(dest)), img, imagePixels(img, toQRect(src)));
    });
}

void TCanvas::BitBlt(int x, int y, int w, int h, TCanvas* source, int sx, int sy) {
    if (!source || w <= 0 || h <= 0)
        return;
    const QImage img = source->Content();
    if (img.isNull())
        return;
    paint([&](QPainter& p) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // One logical size serves both sides. With a source at ratio 2, sx 5 and w 10 read the
        // image's columns 10 to 29.
        p.drawImage(QRectF(x, y, w, h), img, imagePixels(img, QRect(sx, sy, w, h)));
    });
}

void TCanvas::BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& src, TColor color) {
    if (!bitmap || bitmap->Empty())
        return;
    const QColor face = ColorToQColor(Brush.Color);
    // Keyed before any stretching, so the bitmap's own pixels are compared. The result is then
    // blended, so translucent pixels still let the target through.
    const QImage img = keyedImage(bitmap->Image(), color, &face);
    paint([&](QPainter& p) { p.drawImage(QRectF(toQRect(dest)), img, imagePixels(img, toQRect(src))); });
}

void TCanvas::TextOut(int x, int y, const QString& text) {
    paint([&](QPainter& p) {
        p.setFont(Font);
        p.setPen(ColorToQColor(FontColor));
        // The box is far larger than the text needs, so it neither wraps nor cuts it; y is the top
        // of the line, not the baseline.
        p.drawText(QRect(x, y, 1 << 20, 1 << 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    });
}

void TCanvas::TextRect(const TRect& r, const QString& text, int flags) {
    paint([&](QPainter& p) {
        p.setFont(Font);
        p.setPen(ColorToQColor(FontColor));
        // The clip holds whatever the flags say, even Qt::TextDontClip.
        p.setClipRect(toQRect(r));
        p.drawText(toQRect(r), flags, text);
    });
}

void TCanvas::FrameRect(const TRect& r) {
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    paint([&](QPainter& p) {
        // Width 0 is Qt's cosmetic pen: one device pixel at any ratio.
        p.setPen(QPen(ColorToQColor(Pen.Color), 0));
        p.setBrush(Qt::NoBrush);
        // drawRect's outline reaches one pixel past the given size. A frame 10 wide from 0 is
        // passed as 9 and covers columns 0 to 9.
        p.drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
    });
}

TColor TCanvas::Pixel(int x, int y) const {
    const QImage img = Content();
    if (img.isNull())
        return clNone;
    // The device pixel under the logical pixel's centre.
    const qreal dpr = img.devicePixelRatio();
    // At ratio 1.5, x = 1 gives 1.5 * 1.5 = 2.25, so device column 2.
    const QPoint at(qFloor((x + 0.5) * dpr), qFloor((y + 0.5) * dpr));
    if (x < 0 || y < 0 || !img.rect().contains(at))
        return clNone;
    return ColorFromQColor(img.pixelColor(at));
}

void TCanvas::SetPixel(int x, int y, TColor color) {
    paint([&](QPainter& p) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // One logical pixel: at ratio 2 this fills a block of 2 by 2 device pixels.
        p.fillRect(QRect(x, y, 1, 1), ColorToQColor(color));
    });
}

// ---------------------------------------------------------- TBitmapCanvas

class TBitmapCanvas : public TCanvas {
public:
    // The bitmap owns this canvas, so the plain pointer stays valid for the canvas's life.
    explicit TBitmapCanvas(TBitmap* bitmap) : m_bitmap(bitmap) {}
    QImage Content() const override { return m_bitmap->Image(); }

protected:
    QPainter* BeginDraw() override {
        QImage* img = m_bitmap->paintableImage();
        if (!img)
            return nullptr;
        m_painter = std::make_unique<QPainter>(img);
        return m_painter.get();
    }
    void EndDraw() override {
        // The painter must end before the change is reported: handlers may read or replace the
        // image.
        m_painter.reset();
        m_bitmap->notifyChanged();
    }

private:
    TBitmap* m_bitmap;
    std::unique_ptr<QPainter> m_painter;
};

// ------------------------------------------------------------------ TBitmap

TBitmap::TBitmap(QObject* parent) : QObject(parent) {}
TBitmap::~TBitmap() = default;

void TBitmap::notifyChanged() {
    // The signal goes first, so a TPicture holding this bitmap reports the change before the
    // bitmap's own OnChange runs.
    emit changed();
    OnChange(this);
}

namespace {

bool isResourcePath(const QString& path) {
    return path.startsWith(QLatin1Char(':'));
}

} // namespace

void TBitmap::LoadFromFile(const QString& given) {
    load(given, ScreenPixelRatio());
}

// Only resource images are shared, under the path chosen for the ratio; a file on disk is decoded
// at each load.
void TBitmap::load(const QString& given, qreal ratio) {
    const QString path = ResourceImageForRatio(given, ratio);
    if (isResourcePath(path)) {
        const QImage cached = SharedResourceImage(path);
        if (!cached.isNull()) {
            SetImage(cached);
            return;
        }
    }
    QString error;
    const QImage img = DecodeImageFile(path, &error);
    // Thrown before SetImage, so a failed load leaves the old image in place and reports no
    // change.
    if (img.isNull())
        throw EResNotFound(QStringLiteral("Bitmap %1 cannot be loaded: %2").arg(path, error));
    if (isResourcePath(path))
        ShareResourceImage(path, img);
    SetImage(img);
}

void TBitmap::LoadFromResourceName(const QString& name, qreal ratio) {
    const QString path = QStringLiteral(":/skins/%1.bmp").arg(name);
    if (!QFile::exists(path))
        throw EResNotFound(QStringLiteral("Resource %1 not found").arg(name));
    // Decoded once and shared (a paint may load one each time).
    load(path, ratio > 0 ? ratio : ScreenPixelRatio());
}

void TBitmap::Assign(const TBitmap* source) {
    if (source == this)
        return;
    // A null source clears the image but leaves the transparency settings as they were.
    if (!source) {
        m_image = QImage();
    } else {
        m_image = source->m_image;
        m_transparent = source->m_transparent;
        m_mode = source->m_mode;
        m_transparentColor = source->m_transparentColor;
    }
    notifyChanged();
}

int TBitmap::Width() const {
    // Rounding undoes that of SetSize: 3 logical pixels at ratio 1.5 are stored as 5, and 5 / 1.5
    // = 3.33 gives 3 again.
    return m_image.isNull() ? 0 : qRound(m_image.width() / m_image.devicePixelRatio());
}

int TBitmap::Height() const {
    return m_image.isNull() ? 0 : qRound(m_image.height() / m_image.devicePixelRatio());
}

bool TBitmap::Monochrome() const {
    return m_image.format() == QImage::Format_Mono || m_image.format() == QImage::Format_MonoLSB;
}

void TBitmap::SetImage(const QImage& image) {
    m_image = image;
    notifyChanged();
}

void TBitmap::SetSize(int w, int h) {
    if (w == Width() && h == Height())
        return;
    if (w <= 0 || h <= 0) {
        m_image = QImage();
    } else {
        const qreal dpr = m_image.isNull() ? ScreenPixelRatio() : m_image.devicePixelRatio();
        QImage img(QSize(w, h) * dpr,
                   m_image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        img.setDevicePixelRatio(dpr);
        // Area gained by growing stays white; the old image keeps its place at the top left.
        img.fill(Qt::white);
        if (!m_image.isNull()) {
            QPainter p(&img);
            // Without this, transparent parts of the old image would turn white.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(0, 0, m_image);
        }
        m_image = img;
    }
    notifyChanged();
}

void TBitmap::SetTransparent(bool transparent) {
    if (transparent == m_transparent)
        return;
    m_transparent = transparent;
    notifyChanged();
}

void TBitmap::SetTransparentMode(TTransparentMode mode) {
    if (mode == m_mode)
        return;
    // Must run before m_mode changes: TransparentColor still answers for the automatic mode here,
    // and that colour becomes the fixed one.
    if (mode == tmFixed)
        m_transparentColor = TransparentColor();
    m_mode = mode;
    notifyChanged();
}

TColor TBitmap::TransparentColor() const {
    if (m_mode == tmFixed)
        return m_transparentColor;
    if (m_image.isNull())
        return clNone;
    if (Monochrome())
        return clWhite;
    // The bottom-left pixel, in the image's own pixels.
    return ColorFromQColor(m_image.pixelColor(0, m_image.height() - 1));
}

void TBitmap::SetTransparentColor(TColor color) {
    // clDefault returns the bitmap to the automatic colour; any other value fixes it.
    const TTransparentMode mode = color == clDefault ? tmAuto : tmFixed;
    if (mode == m_mode && color == m_transparentColor)
        return;
    m_mode = mode;
    m_transparentColor = color;
    notifyChanged();
}

QImage* TBitmap::paintableImage() {
    if (m_image.isNull())
        return nullptr;
    // QPainter cannot draw on indexed images, and one-bit images hold just two colours. After the
    // conversion Monochrome is false, so an automatic transparent colour is no longer white but
    // the bottom-left pixel.
    switch (m_image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        m_image = m_image.convertToFormat(m_image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                    : QImage::Format_RGB32);
        break;
    default:
        break;
    }
    return &m_image;
}

TCanvas* TBitmap::Canvas() {
    if (!m_canvas)
        m_canvas = std::make_unique<TBitmapCanvas>(this);
    return m_canvas.get();
}

// ----------------------------------------------------------------- TPicture

TPicture::TPicture(QObject* parent) : QObject(parent) {}
TPicture::~TPicture() = default;

TBitmap* TPicture::Bitmap() {
    if (!m_bitmap) {
        m_bitmap = new TBitmap(this);
        connect(m_bitmap, &TBitmap::changed, this, &TPicture::bitmapChanged);
    }
    return m_bitmap;
}

void TPicture::bitmapChanged() {
    emit changed();
    OnChange(this);
}

void TPicture::SetBitmap(const TBitmap* bitmap) {
    // Clearing a picture that never had a bitmap neither creates one nor reports a change.
    if (!bitmap && !m_bitmap)
        return;
    Bitmap()->Assign(bitmap);
}

void TPicture::Assign(const TPicture* source) {
    if (source == this)
        return;
    SetBitmap(source ? source->Graphic() : nullptr);
}

void TPicture::LoadFromFile(const QString& path) {
    // Loaded aside first: if loading throws, the picture is untouched. Only the image is handed
    // over, so the transparency settings stay.
    TBitmap loaded;
    loaded.LoadFromFile(path);
    Bitmap()->SetImage(loaded.Image());
}

// ----------------------------------------------------------- TControlCanvas

TControlCanvas::TControlCanvas(TWinControl* control) : m_control(control) {
    if (control)
        Font = control->font();
}

TControlCanvas::~TControlCanvas() = default;

QPainter* TControlCanvas::BeginDraw() {
    // A widget takes painters only while it handles its paint event, and one
    // at a time.
    if (!m_control || !m_control->testAttribute(Qt::WA_WState_InPaintEvent) || m_control->paintingActive())
        return nullptr;
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_control)) {
        // EndDraw is not called after a null return, so the painter is dropped here.
        m_painter.reset();
        return nullptr;
    }
    return m_painter.get();
}

void TControlCanvas::EndDraw() {
    // Ends painting on the control after each operation; otherwise paintingActive would make the
    // next BeginDraw refuse.
    m_painter.reset();
}

} // namespace kestrune::vcl
