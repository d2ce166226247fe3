/*
 * Draws the skin for each pointer event straight onto the canvas and keeps no record of which one
 * is showing. Paint draws the normal skin, so a repaint while the pointer is over or pressed shows
 * that one until the next pointer event. The constructor routes the inherited mouse events to the
 * Button1 slots, and a release passes through SkinButtonClicks before OnClick is raised.
 */
#include "controls/MyImage.h"

namespace kestrune {

bool SkinButtonClicks(vcl::TMouseButton button, bool handlerSet, int x, int y, int skinWidth,
                      int skinHeight) {
    // An 80 by 30 skin accepts a release at (80, 30) but not at (81, 30), so dragging off the skin
    // before letting go cancels the click.
    return button == vcl::mbLeft && handlerSet && 0 <= x && x <= skinWidth && 0 <= y && y <= skinHeight;
}

vcl::TRect CenteredGlyphPlace(int skinWidth, int skinHeight, int clientWidth, int clientHeight) {
    // Integer division truncates toward zero, as the layout rule asks.
    const int left = clientWidth / 2 - skinWidth / 2;
    // The 5 is added before halving. A 60 by 20 skin in a 100 by 50 client area gets left 50 - 30
    // = 20 and top 25 - 12 = 13. A skin larger than the client area can get negative coordinates.
    const int top = clientHeight / 2 - (skinHeight + 5) / 2;
    return vcl::TRect{left, top, left + skinWidth, top + skinHeight};
}

TGraphicControl1::TGraphicControl1(QWidget* AOwner)
    : vcl::TGraphicControl(AOwner), m_skinNormal(std::make_unique<vcl::TBitmap>()),
      m_skinOver(std::make_unique<vcl::TBitmap>()), m_skinDown(std::make_unique<vcl::TBitmap>()) {
    // Only the normal skin is what a repaint shows, so only its changes ask
    // for one.
    m_skinNormal->OnChange = [this](QObject* sender) { GlyphChanged(sender); };
    OnMouseEnter = [this](QObject* sender) { Button1MouseEnter(sender); };
    OnMouseDown = [this](QObject* sender, vcl::TMouseButton b, vcl::TShiftState s, int x, int y) {
        Button1MouseDown(sender, b, s, x, y);
    };
    OnMouseUp = [this](QObject* sender, vcl::TMouseButton b, vcl::TShiftState s, int x, int y) {
        Button1MouseUp(sender, b, s, x, y);
    };
    OnMouseLeave = [this](QObject* sender) { Button1MouseLeave(sender); };
    SetBounds(0, 0, 50, 50);
    // A control whose owner sets no handler clicks without effect.
    OnClick = [](QObject*) {};
}

TGraphicControl1::~TGraphicControl1() {
    m_skinNormal.reset();
    m_skinOver.reset();
    m_skinDown.reset();
}

void TGraphicControl1::SetSkinNormal(vcl::TBitmap* Value) {
    if (Value)
        m_skinNormal->Assign(Value);
}

void TGraphicControl1::SetSkinOver(vcl::TBitmap* Value) {
    if (Value)
        m_skinOver->Assign(Value);
}

void TGraphicControl1::SetSkinDown(vcl::TBitmap* Value) {
    if (Value)
        m_skinDown->Assign(Value);
}

void TGraphicControl1::Button1MouseEnter(QObject*) {
    drawBmp(m_skinOver.get());
}

void TGraphicControl1::Button1MouseLeave(QObject*) {
    drawBmp(m_skinNormal.get());
}

void TGraphicControl1::Button1MouseDown(QObject*, vcl::TMouseButton Button, vcl::TShiftState, int, int) {
    if (Button == vcl::mbLeft)
        drawBmp(m_skinDown.get());
}

void TGraphicControl1::Button1MouseUp(QObject*, vcl::TMouseButton Button, vcl::TShiftState, int X, int Y) {
    // Drawn for the release of any button and before the click is raised, so the pressed skin is
    // replaced before the handler runs.
    drawBmp(m_skinOver.get());
    if (SkinButtonClicks(Button, OnClick.Assigned(), X, Y, m_skinNormal->Width(), m_skinNormal->Height()))
        OnClick(this);
}

// Raises the click without the button and position test that Button1MouseUp applies.
void TGraphicControl1::Button1Click(QObject*) {
    if (OnClick.Assigned())
        OnClick(this);
}

void TGraphicControl1::GlyphChanged(QObject*) {
    Invalidate();
}

void TGraphicControl1::drawBmp(vcl::TBitmap* Bitmap) {
    Canvas()->Draw(0, 0, Bitmap);
}

void TGraphicControl1::Paint() {
    drawBmp(m_skinNormal.get());
}

void TGraphicControl1::CalcGlyphLayout(vcl::TRect& Rect) {
    Rect = CenteredGlyphPlace(m_skinNormal->Width(), m_skinNormal->Height(), ClientWidth(), ClientHeight());
}

} // namespace kestrune
