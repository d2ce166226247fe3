// The skin button of both windows: a windowless control showing one of three
// bitmaps (normal, pointer over, pressed) and raising OnClick when the left
// button is released over its normal skin.
#pragma once

#include <memory>

#include "framework/GraphicControl.h"

namespace kestrune {

// Whether a release raises the click: left button, a handler set, and the
// release within the normal skin's width and height, both limits included.
bool SkinButtonClicks(vcl::TMouseButton button, bool handlerSet, int x, int y, int skinWidth, int skinHeight);

// Where the normal skin sits centred in a client area, 5 pixels kept free
// below it.
vcl::TRect CenteredGlyphPlace(int skinWidth, int skinHeight, int clientWidth, int clientHeight);

class TGraphicControl1 : public vcl::TGraphicControl {
    Q_OBJECT
    Q_PROPERTY(kestrune::vcl::TBitmap* SkinNormal READ SkinNormal WRITE SetSkinNormal)
    Q_PROPERTY(kestrune::vcl::TBitmap* SkinOver READ SkinOver WRITE SetSkinOver)
    Q_PROPERTY(kestrune::vcl::TBitmap* SkinDown READ SkinDown WRITE SetSkinDown)

public:
    explicit TGraphicControl1(QWidget* AOwner = nullptr);
    ~TGraphicControl1() override;

    // The control's own bitmaps; writing copies the image into them and a
    // null bitmap is ignored.
    vcl::TBitmap* SkinNormal() const { return m_skinNormal.get(); }
    vcl::TBitmap* SkinOver() const { return m_skinOver.get(); }
    vcl::TBitmap* SkinDown() const { return m_skinDown.get(); }
    void SetSkinNormal(vcl::TBitmap* Value);
    void SetSkinOver(vcl::TBitmap* Value);
    void SetSkinDown(vcl::TBitmap* Value);

    // The control's own click event; the base's stays unassigned. Until an
    // owner sets one it holds a handler that does nothing.
    vcl::TNotifyEvent OnClick;
    void SetOnClick(vcl::TNotifyEvent handler) { OnClick = std::move(handler); }

    void Paint() override;
    void CalcGlyphLayout(vcl::TRect& Rect);

public slots:
    void Button1MouseEnter(QObject* Sender);
    void Button1MouseLeave(QObject* Sender);
    void Button1MouseDown(QObject* Sender, kestrune::vcl::TMouseButton Button,
                          kestrune::vcl::TShiftState Shift, int X, int Y);
    void Button1MouseUp(QObject* Sender, kestrune::vcl::TMouseButton Button, kestrune::vcl::TShiftState Shift,
                        int X, int Y);
    void Button1Click(QObject* Sender);
    void GlyphChanged(QObject* Sender);
    // Draws at once at the control's top-left corner, at the bitmap's size.
    void drawBmp(kestrune::vcl::TBitmap* Bitmap);

private:
    std::unique_ptr<vcl::TBitmap> m_skinNormal;
    std::unique_ptr<vcl::TBitmap> m_skinOver;
    std::unique_ptr<vcl::TBitmap> m_skinDown;
};

} // namespace kestrune
