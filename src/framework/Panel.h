// The panel, the windowed control layouts group other controls in.
#pragma once

#include "framework/Controls.h"

namespace kestrune::vcl {

// A plain panel: fills its colour, optionally centres its caption.
class TPanel : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool ShowCaption READ ShowCaption WRITE SetShowCaption)
    Q_PROPERTY(kestrune::vcl::TBevelCut BevelOuter READ BevelOuter WRITE SetBevelOuter)
    Q_PROPERTY(bool ParentBackground READ ParentBackground WRITE SetParentBackground)
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)

public:
    explicit TPanel(QWidget* parent = nullptr);

    // Raised on the release, just before OnMouseUp.
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    // Raised for whichever button went down, with the position in the panel's own coordinates cut
    // to whole pixels. The second press of a double click arrives here too, marked with ssDouble.
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& c);
    bool ShowCaption() const { return m_showCaption; }
    // Hiding the caption keeps its text, so showing it again needs no new SetCaption.
    void SetShowCaption(bool b);
    TBevelCut BevelOuter() const { return m_bevelOuter; }
    void SetBevelOuter(TBevelCut b);
    bool ParentBackground() const { return m_parentBackground; }
    void SetParentBackground(bool b) { m_parentBackground = b; }
    bool Ctl3D() const { return m_ctl3d; }
    void SetCtl3D(bool b) { m_ctl3d = b; }

protected:
    // Fills the background first, then draws the bevel and the caption over it.
    void PaintWindow(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    QString m_caption;
    bool m_showCaption = true;
    TBevelCut m_bevelOuter = bvRaised;
    bool m_parentBackground = true;
    bool m_ctl3d = true;
    // Set by a left press and cleared by the next release, before OnClick runs.
    bool m_pressed = false;
};

} // namespace kestrune::vcl
