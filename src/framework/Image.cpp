/*
 * Shows a picture inside a control's bounds, at its own size or scaled, optionally centred.
 * Setters and picture changes only update state and request a repaint; the placement is worked out
 * afresh by DestRect at each paint. Paint hands over a ready-made image as the control's surface
 * where it can, and otherwise draws through the canvas. The last prepared stretch is kept between
 * paints, keyed by device size and source image.
 */
#include "framework/Image.h"

#include "framework/Layout.h"

namespace kestrune::vcl {

TImage::TImage(QWidget* parent) : TGraphicControl(parent), m_picture(new TPicture(this)) {
    connect(m_picture, &TPicture::changed, this, &TImage::PictureChanged);
    SetBounds(Left(), Top(), 105, 105);
}

TImage::~TImage() = default;

// Copies into the picture made by the constructor, so the object the changed signal is connected
// to stays the same.
void TImage::SetPicture(TPicture* picture) {
    m_picture->Assign(picture);
}

void TImage::SetStretch(bool b) {
    if (b == m_stretch)
        return;
    m_stretch = b;
    Invalidate();
}

void TImage::SetCenter(bool b) {
    if (b == m_center)
        return;
    m_center = b;
    Invalidate();
}

void TImage::SetProportional(bool b) {
    if (b == m_proportional)
        return;
    m_proportional = b;
    Invalidate();
}

void TImage::SetTransparent(bool b) {
    if (b == m_transparent)
        return;
    m_transparent = b;
    Invalidate();
}

// There is no early return for an unchanged value: setting true again refits the control. Setting
// false keeps the current bounds.
void TImage::SetAutoSize(bool b) {
    m_autoSize = b;
    if (b && !m_picture->Empty())
        SetBounds(Left(), Top(), m_picture->Width(), m_picture->Height());
}

void TImage::PictureChanged() {
    if (m_autoSize && !m_picture->Empty())
        SetBounds(Left(), Top(), m_picture->Width(), m_picture->Height());
    // Needed even after SetBounds, since a new picture of the same size leaves the bounds as they
    // were.
    Invalidate();
}

TRect TImage::DestRect() const {
    int w = m_picture->Width();
    int h = m_picture->Height();
    const int cw = ClientWidth();
    const int ch = ClientHeight();
    // Proportional without stretch only shrinks; with stretch it also enlarges. A 200 x 100
    // picture in a 105 x 105 control gets w = 105, h = 52, and centring then puts its top at 26.
    if (m_stretch || (m_proportional && (w > cw || h > ch))) {
        if (m_proportional && w > 0 && h > 0) {
            const double aspect = double(w) / double(h);
            if (w > h) {
                w = cw;
                h = int(cw / aspect);
                if (h > ch) {
                    h = ch;
                    w = int(ch * aspect);
                }
            } else {
                h = ch;
                w = int(ch * aspect);
                if (w > cw) {
                    w = cw;
                    h = int(cw / aspect);
                }
            }
        } else {
            w = cw;
            h = ch;
        }
    }
    TRect r{0, 0, w, h};
    // Offsets turn negative when the picture is larger than the control, which crops it on both
    // sides.
    if (m_center) {
        const int dx = (cw - w) / 2;
        const int dy = (ch - h) / 2;
        r = TRect{dx, dy, dx + w, dy + h};
    }
    return r;
}

void TImage::hideEvent(QHideEvent* e) {
    TGraphicControl::hideEvent(e);
    // Hidden (the launcher, for the whole game), a built-in picture gives its
    // pages back; shown again, the first paint reads them anew.
    if (!m_picture->Empty())
        ReleaseStoredPixels(m_picture->Bitmap()->Image());
    ReleaseStoredPixels(m_drawn);
}

void TImage::Paint() {
    if (m_picture->Empty())
        return;
    TBitmap* b = m_picture->Bitmap();
    if (m_transparent && !b->Transparent()) {
        // Keying a temporary copy leaves the picture's own setting alone and raises no change
        // notice during the paint.
        TBitmap keyed;
        keyed.Assign(b);
        keyed.SetTransparent(true);
        Canvas()->StretchDraw(DestRect(), &keyed);
        return;
    }
    // A picture that fills the control, drawn as it is, is the surface
    // itself; so is the build's own stretch of a built-in picture to the
    // control's size (the launcher's background).
    const TRect dest = DestRect();
    if (!b->Transparent() && dest == TRect{0, 0, Width(), Height()}) {
        if (AdoptSurface(b->Image()))
            return;
        const QSize device = size() * devicePixelRatio();
        // A null result is remembered too, so a picture without a rendition is not looked up at
        // every paint.
        if (m_drawnFor != device || m_drawnFrom != b->Image().cacheKey()) {
            m_drawn = StretchedRendition(b->Image(), device);
            m_drawnFor = device;
            m_drawnFrom = b->Image().cacheKey();
        }
        if (!m_drawn.isNull() && AdoptSurface(m_drawn))
            return;
    }
    Canvas()->StretchDraw(dest, b);
}

void RegisterImageClass() {
    static const RegisterClass<TImage> image{
        KESTRUNE_EVENT(TImage, OnClick),      KESTRUNE_EVENT(TImage, OnDblClick),
        KESTRUNE_EVENT(TImage, OnMouseDown),  KESTRUNE_EVENT(TImage, OnMouseUp),
        KESTRUNE_EVENT(TImage, OnMouseEnter), KESTRUNE_EVENT(TImage, OnMouseLeave),
        KESTRUNE_EVENT(TImage, OnMouseMove)};
}

} // namespace kestrune::vcl
