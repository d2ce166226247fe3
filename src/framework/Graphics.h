// Bitmaps, pictures and canvases. A canvas draws on one target: a bitmap's
// image, a windowless control's surface, or a windowed control during its
// paint. Coordinates are the target's own, origin at its top-left corner, in
// logical pixels; images carry their device pixel ratio, so what is drawn on
// a high-density target keeps every device pixel.
#pragma once

#include <QFont>
#include <QImage>
#include <QObject>
#include <QString>
#include <memory>

#include "framework/Events.h"
#include "framework/PictureStore.h"
#include "framework/Types.h"

class QPainter;

namespace kestrune::vcl {

class TBitmap;
class TWinControl;

// The RGB value of a colour as a TColor (0x00BBGGRR); alpha is dropped.
TColor ColorFromQColor(const QColor& color);

struct TBrush {
    TColor Color = clWhite;
    // When set and not empty, fills tile this bitmap from the canvas origin.
    TBitmap* Bitmap = nullptr;
};

struct TPen {
    TColor Color = clBlack;
};

class TCanvas {
public:
    TCanvas();
    virtual ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TBrush Brush;
    TPen Pen;
    QFont Font;
    TColor FontColor = clWindowText;

    // Draws the bitmap at its own size with its top-left corner at (x, y).
    // Pixels of its transparent colour are left out when it is Transparent;
    // an alpha channel is honoured.
    void Draw(int x, int y, TBitmap* bitmap);
    // The same, scaled (nearest pixel) to fill `dest`.
    void StretchDraw(const TRect& dest, TBitmap* bitmap);
    // Fills with Brush.Bitmap as a pattern aligned to the canvas origin, else
    // with Brush.Color. The pixels are replaced, not blended.
    void FillRect(const TRect& r);
    // Copies `src` of `source` onto `dest`, scaling when the sizes differ.
    void CopyRect(const TRect& dest, TCanvas* source, const TRect& src);
    // Plain pixel copy of a w x h block from (sx, sy) of `source` to (x, y).
    void BitBlt(int x, int y, int w, int h, TCanvas* source, int sx, int sy);
    // Copies `src` of `bitmap` onto `dest`, every pixel of `color` becoming
    // Brush.Color.
    void BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& src, TColor color);
    // Text in Font and FontColor; the background is left as it is.
    void TextOut(int x, int y, const QString& text);
    // Text inside `r`, clipped to it; `flags` are Qt alignment and wrap flags.
    void TextRect(const TRect& r, const QString& text, int flags);
    // A one-pixel outline of `r` in Pen.Color.
    void FrameRect(const TRect& r);

    // The colour at (x, y), or clNone where nothing can be read.
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);
    // What the target holds, where it can be read (bitmaps and windowless
    // controls); a null image otherwise.
    virtual QImage Content() const = 0;

protected:
    // A painter on the target, or nullptr when there is nothing to draw on.
    // Every BeginDraw that returned a painter is followed by one EndDraw.
    virtual QPainter* BeginDraw() = 0;
    virtual void EndDraw() = 0;

private:
    template <class F> void paint(F&& f);
};

enum TTransparentMode { tmAuto, tmFixed };

class TBitmap : public QObject {
    Q_OBJECT
public:
    explicit TBitmap(QObject* parent = nullptr);
    ~TBitmap() override;

    // A PNG or BMP file, or a ":/..." resource (the variant for the screen's
    // ratio, see ResourceImageForRatio). Raises EResNotFound when it is
    // missing or unreadable; the bitmap is then left as it was.
    Q_INVOKABLE void LoadFromFile(const QString& path);
    // The program's bitmap resource ":/skins/<name>.bmp", for the given ratio
    // (0: the screen's); raises EResNotFound.
    void LoadFromResourceName(const QString& name, qreal ratio = 0);
    // Copies the image and the transparency settings; a null source empties
    // the bitmap.
    void Assign(const TBitmap* source);

    // In logical pixels: a 2x picture of 140 x 60 pixels is 70 x 30.
    int Width() const;
    int Height() const;
    bool Empty() const { return m_image.isNull(); }
    // One bit per pixel.
    bool Monochrome() const;
    const QImage& Image() const { return m_image; }
    void SetImage(const QImage& image);
    // Keeps the overlapping part; new pixels are white. A size of zero
    // empties the bitmap. The size is logical; an empty bitmap gets the
    // screen's ratio, another keeps its own.
    void SetSize(int w, int h);
    void SetWidth(int w) { SetSize(w, Height()); }
    void SetHeight(int h) { SetSize(Width(), h); }

    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool transparent);
    TTransparentMode TransparentMode() const { return m_mode; }
    void SetTransparentMode(TTransparentMode mode);
    // The colour set with SetTransparentColor, or in tmAuto mode the colour of
    // the bottom-left pixel (white for a monochrome bitmap, clNone when empty).
    TColor TransparentColor() const;
    // clDefault returns to tmAuto; any other colour fixes it.
    void SetTransparentColor(TColor color);

    // Drawing on it changes the bitmap and notifies OnChange.
    TCanvas* Canvas();

    // Called after every change of the image or its transparency.
    TNotifyEvent OnChange;

signals:
    // The same moment as OnChange, for owners that must hear it whatever
    // handler OnChange holds.
    void changed();

private:
    friend class TBitmapCanvas;
    void load(const QString& path, qreal ratio);
    void notifyChanged();
    // Makes the image one a painter can draw on.
    QImage* paintableImage();

    QImage m_image;
    bool m_transparent = false;
    TTransparentMode m_mode = tmAuto;
    TColor m_transparentColor = clDefault;
    std::unique_ptr<TCanvas> m_canvas;
};

// A holder of one graphic; this framework's graphics are bitmaps.
class TPicture : public QObject {
    Q_OBJECT
public:
    explicit TPicture(QObject* parent = nullptr);
    ~TPicture() override;

    // The picture's bitmap; an empty one is created first when it holds none.
    TBitmap* Bitmap();
    // The bitmap, or nullptr when the picture holds none.
    const TBitmap* Graphic() const { return m_bitmap; }
    // Stores a copy; a null bitmap empties the picture.
    void SetBitmap(const TBitmap* bitmap);
    void Assign(const TPicture* source);
    // Raises EResNotFound; the picture is then left as it was.
    Q_INVOKABLE void LoadFromFile(const QString& path);
    bool Empty() const { return !m_bitmap || m_bitmap->Empty(); }
    int Width() const { return m_bitmap ? m_bitmap->Width() : 0; }
    int Height() const { return m_bitmap ? m_bitmap->Height() : 0; }

    TNotifyEvent OnChange;

signals:
    void changed();

private:
    void bitmapChanged();
    TBitmap* m_bitmap = nullptr;
};

// A canvas on a windowed control, usable while that control paints (inside
// its WM_PAINT handling); outside a paint it draws nothing.
class TControlCanvas : public TCanvas {
public:
    explicit TControlCanvas(TWinControl* control);
    ~TControlCanvas() override;
    QImage Content() const override { return QImage(); }

protected:
    QPainter* BeginDraw() override;
    void EndDraw() override;

private:
    TWinControl* m_control;
    std::unique_ptr<QPainter> m_painter;
};

} // namespace kestrune::vcl
