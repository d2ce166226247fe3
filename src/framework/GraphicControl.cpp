#include "framework/GraphicControl.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace kestrune::vcl {

namespace {
bool isReportedButton(Qt::MouseButton b) {
    return b == Qt::LeftButton || b == Qt::RightButton || b == Qt::MiddleButton;
}

// A cleared surface for a control of `size` logical pixels, in the device
// pixels of the screen it shows on.
QImage newSurface(const QSize& size, qreal dpr) {
    QImage s(size * dpr, QImage::Format_ARGB32_Premultiplied);
    s.setDevicePixelRatio(dpr);
    s.fill(Qt::transparent);
    return s;
}
} // namespace

// The control's own surface. Outside a repaint every draw is shown at once.
class TSurfaceCanvas : public TCanvas {
public:
    explicit TSurfaceCanvas(TGraphicControl* control) : m_control(control) {}
    QImage Content() const override {
        // Not yet made since a resize: what it would be, cleared.
        if (m_control->m_surface.isNull() && m_control->isVisible())
            return newSurface(m_control->size(), m_control->devicePixelRatio());
        return m_control->m_surface;
    }

protected:
    QPainter* BeginDraw() override {
        m_control->clearOwedSurface();
        QImage& s = m_control->m_surface;
        if (s.isNull())
            return nullptr;
        m_painter = std::make_unique<QPainter>(&s);
        return m_painter.get();
    }
    void EndDraw() override {
        m_painter.reset();
        m_control->surfaceDrawn();
    }

private:
    TGraphicControl* m_control;
    std::unique_ptr<QPainter> m_painter;
};

// --------------------------------------------------------- TGraphicControl

TGraphicControl::TGraphicControl(QWidget* parent) : TControl(parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

TGraphicControl::~TGraphicControl() = default;

TCanvas* TGraphicControl::Canvas() {
    if (!m_canvas) {
        m_canvas = std::make_unique<TSurfaceCanvas>(this);
        m_canvas->Font = font();
        m_canvas->FontColor = FontColor();
    }
    return m_canvas.get();
}

void TGraphicControl::Paint() {}

void TGraphicControl::Invalidate() {
    m_needsPaint = true;
    update();
}

void TGraphicControl::surfaceDrawn() {
    if (m_inPaint)
        return;
    // Shown now; if the window cannot show it yet, its next paint shows the
    // surface as drawn rather than repainting it.
    m_blitPending = true;
    repaint();
}

bool TGraphicControl::surfaceFits() const {
    const qreal dpr = devicePixelRatio();
    return m_surface.devicePixelRatio() == dpr && m_surface.size() == size() * dpr;
}

void TGraphicControl::clearOwedSurface() {
    // An adopted picture is not cleared in place: that would copy it first.
    if (!surfaceFits() || (m_clearOwed && m_adopted)) {
        m_surface = newSurface(size(), devicePixelRatio());
        m_adopted = false;
    } else if (m_clearOwed) {
        m_surface.fill(Qt::transparent);
    }
    m_clearOwed = false;
}

bool TGraphicControl::AdoptSurface(const QImage& picture) {
    // Only for a repaint that has drawn nothing yet, with a picture that is
    // exactly the cleared surface with the picture drawn on it.
    const qreal dpr = devicePixelRatio();
    if (!m_inPaint || !m_clearOwed || picture.format() != QImage::Format_ARGB32_Premultiplied ||
        picture.devicePixelRatio() != dpr || picture.size() != size() * dpr)
        return false;
    m_surface = picture;
    m_adopted = true;
    m_clearOwed = false;
    return true;
}

void TGraphicControl::runPaint() {
    m_needsPaint = false;
    // Cleared when Paint first draws: a control that shows a picture as it is
    // takes the picture itself as its surface, and its pixels are never
    // cleared, drawn or copied.
    m_clearOwed = true;
    TCanvas* c = Canvas();
    c->Font = font();
    c->FontColor = FontColor();
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_inPaint};
    m_inPaint = true;
    Guarded([this] { Paint(); });
    clearOwedSurface();
}

void TGraphicControl::paintEvent(QPaintEvent* e) {
    // A grab or render shows what the player sees; only a repaint that is
    // still owed runs Paint for it. A window's backing store is an image on
    // every platform, while grab() renders into a pixmap and the form's own
    // renders go through DrawSurface. The backing store itself is not asked:
    // outside its paint cycle (a render from showEvent) it may have no
    // device yet, and at a scaled ratio asking for it then crashes.
    const QPaintDevice* device = redirected(nullptr);
    const bool rendering = device && device->devType() != QInternal::Image;
    bool real = m_needsPaint;
    if (!rendering) {
        // A window that moved to a screen of another ratio repaints at it.
        real = real || !m_blitPending || !surfaceFits();
        m_blitPending = false;
    }
    if (real)
        runPaint();
    if (m_surface.isNull())
        return;
    QPainter p(this);
    // A region of several rectangles (the window less the opaque controls on
    // it) sends a large picture down Qt's generic path, which splits it over
    // a thread pool and waits; one rectangle at a time is a single blend and
    // half the work. Only at whole ratios: at others a rectangle's edges fall
    // inside device pixels, and a pixel drawn twice would blend twice.
    const QRegion& region = e->region();
    const qreal dpr = devicePixelRatio();
    if (region.rectCount() > 1 && dpr == std::floor(dpr)) {
        for (const QRect& r : region) {
            p.setClipRect(r);
            p.drawImage(0, 0, m_surface);
        }
        return;
    }
    p.drawImage(0, 0, m_surface);
}

void TGraphicControl::DrawSurface(QPainter& painter, const QPoint& at) {
    if (m_needsPaint || !surfaceFits()) {
        runPaint();
        // Painted for the form's shape as the window shows: the window's
        // first paint shows this surface instead of painting it again.
        m_blitPending = true;
    }
    if (!m_surface.isNull())
        painter.drawImage(at, m_surface);
}

void TGraphicControl::resizeEvent(QResizeEvent* e) {
    TControl::resizeEvent(e);
    // Made when it is first drawn on: a layout sets a control's bounds one by
    // one, and each size would otherwise get a cleared surface of its own.
    m_surface = QImage();
    m_needsPaint = true;
}

bool TGraphicControl::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
        // The parent answers the hit test for our area as for its own surface.
        if (TWinControl* p = Parent(); p && p->HandleSurfaceMouse(this, static_cast<QMouseEvent*>(e)))
            return true;
        break;
    case QEvent::Enter:
        pointerEntered();
        return true;
    case QEvent::Leave:
        pointerLeft();
        return true;
    case QEvent::Show:
        m_needsPaint = true;
        break;
    case QEvent::Hide:
        // Shown again, the control paints anew; a hidden one (the launcher
        // for the whole game) holds no picture of itself meanwhile.
        m_surface = QImage();
        m_needsPaint = true;
        break;
    default:
        break;
    }
    return TControl::event(e);
}

void TGraphicControl::pointerEntered() {
    if (m_leftCaptured || m_hovered)
        return;
    m_hovered = true;
    OnMouseEnter(this);
}

void TGraphicControl::pointerLeft() {
    // While a left press holds the mouse nothing is reported; after a release
    // outside, the next pointer move reports it.
    if (m_leftCaptured || m_leavePending || !m_hovered)
        return;
    m_hovered = false;
    OnMouseLeave(this);
}

void TGraphicControl::watchForLeaving(bool on) {
    if (on == m_watching)
        return;
    m_watching = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool TGraphicControl::eventFilter(QObject* watched, QEvent* e) {
    if (m_leavePending && e->type() == QEvent::MouseMove) {
        const QPoint local = mapFromGlobal(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
        const bool inside = isVisible() && rect().contains(local);
        m_leavePending = false;
        watchForLeaving(false);
        if (!inside && m_hovered) {
            m_hovered = false;
            OnMouseLeave(this);
        }
    }
    return TControl::eventFilter(watched, e);
}

void TGraphicControl::press(QMouseEvent* e, bool isDouble) {
    if (!isReportedButton(e->button()))
        return;
    m_leavePending = false;
    watchForLeaving(false);
    const bool left = e->button() == Qt::LeftButton;
    if (left) {
        m_leftCaptured = true;
        // The second press of a double click is no new click of the base.
        m_clicked = !isDouble;
    }
    const QPoint pos = e->position().toPoint();
    TShiftState shift = ToShiftState(e->modifiers(), e->buttons());
    if (isDouble)
        shift |= ssDouble;
    QPointer<TGraphicControl> self(this);
    if (isDouble && left) {
        OnDblClick(this);
        if (!self)
            return;
    }
    OnMouseDown(this, ToMouseButton(e->button()), shift, pos.x(), pos.y());
}

void TGraphicControl::mousePressEvent(QMouseEvent* e) {
    press(e, false);
}

void TGraphicControl::mouseDoubleClickEvent(QMouseEvent* e) {
    press(e, true);
}

void TGraphicControl::mouseReleaseEvent(QMouseEvent* e) {
    if (!isReportedButton(e->button()))
        return;
    const QPoint pos = e->position().toPoint();
    const bool inside = rect().contains(pos);
    const bool left = e->button() == Qt::LeftButton;
    // Only a left press holds the mouse: another button's release away from
    // the control is not the control's.
    if (!left && !m_leftCaptured && !inside)
        return;
    bool click = false;
    if (left) {
        m_leftCaptured = false;
        click = m_clicked && inside;
        m_clicked = false;
        if (!inside && m_hovered) {
            m_leavePending = true;
            watchForLeaving(true);
        }
    }
    QPointer<TGraphicControl> self(this);
    if (click) {
        OnClick(this);
        if (!self)
            return;
    }
    OnMouseUp(this, ToMouseButton(e->button()), ToShiftState(e->modifiers(), e->buttons()), pos.x(), pos.y());
}

void TGraphicControl::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (!m_leftCaptured && (e->buttons() & (Qt::RightButton | Qt::MiddleButton))) {
        // Nothing holds the mouse for these buttons: the pointer's entering
        // and leaving are reported as it moves.
        const bool inside = rect().contains(pos);
        if (inside && !m_hovered) {
            m_hovered = true;
            OnMouseEnter(this);
        } else if (!inside && m_hovered) {
            m_hovered = false;
            OnMouseLeave(this);
        }
        if (!inside)
            return;
    }
    OnMouseMove(this, ToShiftState(e->modifiers(), e->buttons()), pos.x(), pos.y());
}

} // namespace kestrune::vcl
