#include "framework/GraphicControl.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <climits>

#include "framework/Layout.h"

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
    QImage Content() const override { return m_control->m_surface; }

protected:
    QPainter* BeginDraw() override {
        QImage& s = m_control->m_surface;
        if (!m_control->surfaceFits())
            s = newSurface(m_control->size(), m_control->devicePixelRatio());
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

void TGraphicControl::runPaint() {
    m_needsPaint = false;
    if (surfaceFits())
        m_surface.fill(Qt::transparent);
    else
        m_surface = newSurface(size(), devicePixelRatio());
    TCanvas* c = Canvas();
    c->Font = font();
    c->FontColor = FontColor();
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_inPaint};
    m_inPaint = true;
    Paint();
}

void TGraphicControl::paintEvent(QPaintEvent*) {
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
    m_surface = newSurface(size(), devicePixelRatio());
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

// ------------------------------------------------------------------- TImage

TImage::TImage(QWidget* parent) : TGraphicControl(parent), m_picture(new TPicture(this)) {
    connect(m_picture, &TPicture::changed, this, &TImage::PictureChanged);
    SetBounds(Left(), Top(), 105, 105);
}

TImage::~TImage() = default;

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

void TImage::SetAutoSize(bool b) {
    m_autoSize = b;
    if (b && !m_picture->Empty())
        SetBounds(Left(), Top(), m_picture->Width(), m_picture->Height());
}

void TImage::PictureChanged() {
    if (m_autoSize && !m_picture->Empty())
        SetBounds(Left(), Top(), m_picture->Width(), m_picture->Height());
    Invalidate();
}

TRect TImage::DestRect() const {
    int w = m_picture->Width();
    int h = m_picture->Height();
    const int cw = ClientWidth();
    const int ch = ClientHeight();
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
    if (m_center) {
        const int dx = (cw - w) / 2;
        const int dy = (ch - h) / 2;
        r = TRect{dx, dy, dx + w, dy + h};
    }
    return r;
}

void TImage::Paint() {
    if (m_picture->Empty())
        return;
    TBitmap* b = m_picture->Bitmap();
    if (m_transparent && !b->Transparent()) {
        TBitmap keyed;
        keyed.Assign(b);
        keyed.SetTransparent(true);
        Canvas()->StretchDraw(DestRect(), &keyed);
        return;
    }
    Canvas()->StretchDraw(DestRect(), b);
}

// ------------------------------------------------------------------- TLabel

TLabel::TLabel(QWidget* parent) : TGraphicControl(parent) {
    SetBounds(Left(), Top(), 65, 17);
}

void TLabel::SetCaption(const QString& c) {
    if (c == m_caption)
        return;
    m_caption = c;
    AdjustBounds();
    Invalidate();
}

void TLabel::SetTransparent(bool b) {
    if (b == m_transparent)
        return;
    m_transparent = b;
    Invalidate();
}

void TLabel::SetAutoSize(bool b) {
    m_autoSize = b;
    AdjustBounds();
}

void TLabel::SetWordWrap(bool b) {
    if (b == m_wordWrap)
        return;
    m_wordWrap = b;
    AdjustBounds();
    Invalidate();
}

void TLabel::SetAlignment(TAlignment a) {
    m_alignment = a;
    Invalidate();
}

void TLabel::SetLayout(TTextLayout l) {
    m_layout = l;
    Invalidate();
}

void TLabel::SetFontColor(TColor c) {
    TGraphicControl::SetFontColor(c);
    Invalidate();
}

void TLabel::changeEvent(QEvent* e) {
    TGraphicControl::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        AdjustBounds();
        Invalidate();
    }
}

int TLabel::textFlags() const {
    int flags = m_alignment == taCenter         ? Qt::AlignHCenter
                : m_alignment == taRightJustify ? Qt::AlignRight
                                                : Qt::AlignLeft;
    flags |= m_layout == tlCenter ? Qt::AlignVCenter : m_layout == tlBottom ? Qt::AlignBottom : Qt::AlignTop;
    flags |= m_wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine;
    return flags;
}

QSize TLabel::textSize(int width) const {
    // An empty caption keeps the height of one line.
    const QString text = m_caption.isEmpty() ? QStringLiteral(" ") : m_caption;
    const QFontMetrics fm(font());
    if (m_wordWrap)
        return QSize(
            width, fm.boundingRect(QRect(0, 0, std::max(1, width), INT_MAX / 2), textFlags(), text).height());
    return QSize(fm.horizontalAdvance(text), fm.height());
}

void TLabel::SetBounds(int left, int top, int width, int height) {
    if (m_autoSize) {
        const QSize s = textSize(width);
        width = s.width();
        height = s.height();
    }
    TGraphicControl::SetBounds(left, top, width, height);
}

void TLabel::AdjustBounds() {
    if (m_autoSize)
        SetBounds(Left(), Top(), Width(), Height());
}

void TLabel::Paint() {
    const TRect client{0, 0, ClientWidth(), ClientHeight()};
    TCanvas* c = Canvas();
    if (!m_transparent) {
        c->Brush.Color = Color();
        c->Brush.Bitmap = nullptr;
        c->FillRect(client);
    }
    c->TextRect(client, m_caption, textFlags());
}

// Windowless controls (images, labels) register here.
void RegisterGraphicControlClasses() {
    static const RegisterClass<TImage> image{
        KESTRUNE_EVENT(TImage, OnClick),      KESTRUNE_EVENT(TImage, OnDblClick),
        KESTRUNE_EVENT(TImage, OnMouseDown),  KESTRUNE_EVENT(TImage, OnMouseUp),
        KESTRUNE_EVENT(TImage, OnMouseEnter), KESTRUNE_EVENT(TImage, OnMouseLeave),
        KESTRUNE_EVENT(TImage, OnMouseMove)};
    static const RegisterClass<TLabel> label{
        KESTRUNE_EVENT(TLabel, OnClick),      KESTRUNE_EVENT(TLabel, OnDblClick),
        KESTRUNE_EVENT(TLabel, OnMouseDown),  KESTRUNE_EVENT(TLabel, OnMouseUp),
        KESTRUNE_EVENT(TLabel, OnMouseEnter), KESTRUNE_EVENT(TLabel, OnMouseLeave)};
}

} // namespace kestrune::vcl
