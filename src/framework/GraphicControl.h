// Windowless controls: they draw on a surface of their own that is shown over
// their parent, and leave the parent visible wherever they draw nothing.
//
// What a windowless control shows is whatever was drawn on it last. A draw
// outside a repaint shows at once and stays; a real repaint request
// (Invalidate, show, resize, the parent repainting the area) clears the
// surface and runs Paint. Grabbing the widget shows the surface as it is.
//
// The framework's own windowless controls are TImage (Image.h) and TLabel
// (Label.h).
#pragma once

#include <QImage>
#include <memory>

#include "framework/Controls.h"
#include "framework/Graphics.h"

namespace kestrune::vcl {

using TMouseMoveEvent = TEvent<TObject*, TShiftState, int, int>;

class TGraphicControl : public TControl {
    Q_OBJECT
public:
    explicit TGraphicControl(QWidget* parent = nullptr);
    ~TGraphicControl() override;

    bool IsWindowless() const override { return true; }
    // Draws on the control's surface, origin at its top-left corner, clipped
    // to its rectangle.
    TCanvas* Canvas();
    // Runs for every real repaint of the control, on a cleared surface.
    virtual void Paint();
    // Requests a repaint; Paint runs when it is carried out.
    void Invalidate() override;
    // True between the pointer's reported entry and its reported leaving.
    bool MouseInControl() const { return m_hovered; }
    // Draws what the control shows onto another target with its top-left
    // corner at `at` (the form's colour-key render; the caller clips it to
    // the control's area); runs Paint only when a repaint is owed, as a grab
    // does.
    void DrawSurface(QPainter& painter, const QPoint& at);

protected:
    // From Paint, before anything is drawn: shows `picture` as the whole
    // surface, shared rather than drawn, when it has the surface's size,
    // ratio and premultiplied pixels (a premultiplied picture drawn on the
    // cleared surface gives the same pixels). False when it does not; the
    // caller then draws as usual. A later draw draws on a copy.
    bool AdoptSurface(const QImage& picture);

    // The base's events; subclasses attach to them or publish them. OnClick
    // follows a left press on the control and a left release inside its
    // rectangle, before OnMouseUp.
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    friend class TSurfaceCanvas;
    void surfaceDrawn();
    // The surface has the control's size in the device pixels of its screen.
    bool surfaceFits() const;
    // A surface that fits, cleared if the repaint under way has not yet.
    void clearOwedSurface();
    void runPaint();
    void pointerEntered();
    void pointerLeft();
    void press(QMouseEvent* e, bool isDouble);
    void watchForLeaving(bool on);

    QImage m_surface; // device pixels, with the ratio set: drawn at logical size
    std::unique_ptr<TCanvas> m_canvas;
    bool m_inPaint = false;
    bool m_needsPaint = true;
    bool m_clearOwed = false; // a repaint's surface is cleared when first drawn on
    bool m_adopted = false;   // the surface is a picture shared, not our own
    bool m_blitPending = false;
    bool m_hovered = false;
    bool m_leftCaptured = false; // a left press holds the mouse until its release
    bool m_clicked = false;      // a left press that a release inside turns into a click
    bool m_leavePending = false; // released outside: the next pointer move reports the leaving
    bool m_watching = false;
};

} // namespace kestrune::vcl
