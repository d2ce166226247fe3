// A three-state bitmap button on the image control: its picture holds a copy
// of the skin for the current state, painted over the button-face colour.
// Clicks are the image control's own click event.
#pragma once

#include <memory>

#include "framework/Image.h"

namespace kestrune {

class XMultiImageBtn : public vcl::TImage {
    Q_OBJECT
    Q_PROPERTY(kestrune::vcl::TBitmap* SkinNormal READ SkinNormal WRITE SetNormalPic)
    Q_PROPERTY(kestrune::vcl::TBitmap* SkinOver READ SkinOver WRITE SetOverPic)
    Q_PROPERTY(kestrune::vcl::TBitmap* SkinDown2 READ SkinDown2 WRITE SetDownPic)

public:
    explicit XMultiImageBtn(QWidget* AOwner = nullptr);
    ~XMultiImageBtn() override;

    // The control's own bitmaps. A layout loads into them directly; the
    // setters also show the skin written, until the next pointer event.
    vcl::TBitmap* SkinNormal() const { return m_skinNormal.get(); }
    vcl::TBitmap* SkinOver() const { return m_skinOver.get(); }
    vcl::TBitmap* SkinDown2() const { return m_skinDown.get(); }
    void SetNormalPic(vcl::TBitmap* Value);
    void SetOverPic(vcl::TBitmap* Value);
    void SetDownPic(vcl::TBitmap* Value);

    void Paint() override;
    // The control's client area in button face with the skin in its top-left
    // corner, the skin's transparent colour shown as button face.
    void drawBMP(vcl::TBitmap* Bitmap);
    vcl::TRect CalcGlyphLayout() const { return vcl::TRect{0, 0, 10, 10}; }

public slots:
    void OnMouseOverHandle(QObject* Sender);
    void OnMouseOutHandle(QObject* Sender);
    void OnMouseDownHandle(QObject* Sender, kestrune::vcl::TMouseButton Button,
                           kestrune::vcl::TShiftState Shift, int X, int Y);
    void OnMouseUpHandle(QObject* Sender, kestrune::vcl::TMouseButton Button,
                         kestrune::vcl::TShiftState Shift, int X, int Y);
    void GlyphChanged(QObject* Sender);

private:
    void setSkin(vcl::TBitmap& skin, vcl::TBitmap* value);
    std::unique_ptr<vcl::TBitmap> m_skinNormal;
    std::unique_ptr<vcl::TBitmap> m_skinOver;
    std::unique_ptr<vcl::TBitmap> m_skinDown;
};

} // namespace kestrune
