/*
 * Shows the current state by putting that state's skin into the picture, which is the only record
 * of the state. Paint draws whatever the picture holds, so a repaint keeps the over or pressed
 * look. Drawing goes through drawBMP, which composes the image off screen and then copies it to
 * the control.
 */
#include "controls/XMultiImageBtn.h"

#include "platform/DebugOutput.h"

namespace kestrune {

XMultiImageBtn::XMultiImageBtn(QWidget* AOwner)
    : vcl::TImage(AOwner), m_skinNormal(std::make_unique<vcl::TBitmap>()),
      m_skinOver(std::make_unique<vcl::TBitmap>()), m_skinDown(std::make_unique<vcl::TBitmap>()) {
    // On the base's published events, so a layout that assigns one of them
    // replaces the handler here.
    OnMouseEnter = [this](QObject* sender) { OnMouseOverHandle(sender); };
    OnMouseLeave = [this](QObject* sender) { OnMouseOutHandle(sender); };
    OnMouseDown = [this](QObject* sender, vcl::TMouseButton b, vcl::TShiftState s, int x, int y) {
        OnMouseDownHandle(sender, b, s, x, y);
    };
    OnMouseUp = [this](QObject* sender, vcl::TMouseButton b, vcl::TShiftState s, int x, int y) {
        OnMouseUpHandle(sender, b, s, x, y);
    };
    Picture()->Bitmap()->OnChange = [this](QObject* sender) { GlyphChanged(sender); };
}

XMultiImageBtn::~XMultiImageBtn() {
    m_skinNormal.reset();
    m_skinOver.reset();
    m_skinDown.reset();
}

void XMultiImageBtn::setSkin(vcl::TBitmap& skin, vcl::TBitmap* value) {
    if (!value)
        return;
    // The skin has to take the new image before the picture is set from it; the other way round
    // the picture would get the old image. Writing normal, over and down in that order leaves the
    // down skin showing.
    skin.Assign(value);
    Picture()->SetBitmap(&skin);
}

void XMultiImageBtn::SetNormalPic(vcl::TBitmap* Value) {
    setSkin(*m_skinNormal, Value);
}

void XMultiImageBtn::SetOverPic(vcl::TBitmap* Value) {
    setSkin(*m_skinOver, Value);
}

void XMultiImageBtn::SetDownPic(vcl::TBitmap* Value) {
    setSkin(*m_skinDown, Value);
}

void XMultiImageBtn::OnMouseOverHandle(QObject*) {
    // The picture is set for later repaints, and the draw that follows shows the skin at once.
    Picture()->SetBitmap(m_skinOver.get());
    drawBMP(m_skinOver.get());
    platform::OutputDebugString(QByteArrayLiteral("dodoodododod"));
}

void XMultiImageBtn::OnMouseOutHandle(QObject*) {
    Picture()->SetBitmap(m_skinNormal.get());
    drawBMP(m_skinNormal.get());
}

// The button is not looked at, so a right press shows the down skin as well.
void XMultiImageBtn::OnMouseDownHandle(QObject*, vcl::TMouseButton, vcl::TShiftState, int, int) {
    Picture()->SetBitmap(m_skinDown.get());
    Paint();
}

void XMultiImageBtn::OnMouseUpHandle(QObject*, vcl::TMouseButton, vcl::TShiftState, int, int) {
    Picture()->SetBitmap(m_skinOver.get());
    Paint();
}

void XMultiImageBtn::GlyphChanged(QObject*) {
    Invalidate();
}

void XMultiImageBtn::Paint() {
    drawBMP(Picture()->Bitmap());
}

void XMultiImageBtn::drawBMP(vcl::TBitmap* Bitmap) {
    const vcl::TRect client{0, 0, ClientWidth(), ClientHeight()};
    vcl::TCanvas* canvas = Canvas();
    // A brush bitmap would be used for the fill in place of the colour, so it is cleared first.
    canvas->Brush.Bitmap = nullptr;
    canvas->Brush.Color = vcl::clBtnFace;
    canvas->FillRect(client);

    vcl::TBitmap scratch;
    scratch.SetSize(client.Width(), client.Height());
    vcl::TCanvas* s = scratch.Canvas();
    s->Brush.Color = vcl::clBtnFace;
    s->FillRect(client);
    // Without a bitmap, or with an empty one, the control shows plain button face.
    if (Bitmap && !Bitmap->Empty()) {
        // Source and target are the same rectangle, so the skin is not scaled: a 40 by 20 skin in
        // a 60 by 30 control leaves button face to its right and below, and a larger skin is cut
        // off at the client size.
        const vcl::TRect whole{0, 0, Bitmap->Width(), Bitmap->Height()};
        s->BrushCopy(whole, Bitmap, whole, Bitmap->TransparentColor());
    }
    canvas->BitBlt(0, 0, client.Width(), client.Height(), s, 0, 0);
}

} // namespace kestrune
