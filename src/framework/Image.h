// An image: a picture drawn on the parent's surface like every windowless
// control, stretched, centred or kept to its proportions as set.
#pragma once

#include "framework/GraphicControl.h"
#include "framework/Graphics.h"

namespace kestrune::vcl {

// A picture on the parent's surface.
class TImage : public TGraphicControl {
    Q_OBJECT
    Q_PROPERTY(kestrune::vcl::TPicture* Picture READ Picture WRITE SetPicture)
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
    Q_PROPERTY(bool Center READ Center WRITE SetCenter)
    Q_PROPERTY(bool Proportional READ Proportional WRITE SetProportional)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)

public:
    explicit TImage(QWidget* parent = nullptr);
    ~TImage() override;

    using TGraphicControl::OnClick;
    using TGraphicControl::OnDblClick;
    using TGraphicControl::OnMouseDown;
    using TGraphicControl::OnMouseEnter;
    using TGraphicControl::OnMouseLeave;
    using TGraphicControl::OnMouseMove;
    using TGraphicControl::OnMouseUp;

    TPicture* Picture() const { return m_picture; }
    void SetPicture(TPicture* picture);
    bool Stretch() const { return m_stretch; }
    void SetStretch(bool b);
    bool Center() const { return m_center; }
    void SetCenter(bool b);
    bool Proportional() const { return m_proportional; }
    void SetProportional(bool b);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool b);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool b);

    // Where the picture is drawn inside the client area.
    TRect DestRect() const;
    void Paint() override;

protected:
    void hideEvent(QHideEvent* e) override;

private:
    void PictureChanged();
    TPicture* m_picture;
    // The build's stretch of the picture to the control's size, if it has
    // one, looked up once for each picture and size.
    QImage m_drawn;
    QSize m_drawnFor;
    qint64 m_drawnFrom = 0;
    bool m_stretch = false;
    bool m_center = false;
    bool m_proportional = false;
    bool m_transparent = false;
    bool m_autoSize = false;
};

} // namespace kestrune::vcl
