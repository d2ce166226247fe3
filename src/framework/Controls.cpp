/*
 * Gives widgets bounds, fonts and aligned layout, and lets a windowed control answer window-style
 * messages on top of Qt events. Paint events, hit tests and system commands pass through the
 * replaceable WindowProc, which by default leads to WndProc and then DefaultHandler. A left press
 * is hit-tested, looked up in one table and, where the row has a command, sent back as
 * WM_SYSCOMMAND to move or resize the top-level window. Changes to bounds, visibility, alignment
 * or padding end in AlignControls, and the m_inAlign flag keeps that pass from starting again
 * inside itself.
 */
#include "framework/Controls.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <optional>

#include "framework/SystemMoveLoop.h"

namespace kestrune::vcl {

// Buttons other than right and middle, including none at all and the extra side buttons, count as
// left.
TMouseButton ToMouseButton(Qt::MouseButton b) {
    switch (b) {
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        return mbLeft;
    }
}

TShiftState ToShiftState(Qt::KeyboardModifiers m, Qt::MouseButtons buttons) {
    TShiftState s;
    if (m & Qt::ShiftModifier)
        s |= ssShift;
    if (m & Qt::AltModifier)
        s |= ssAlt;
    if (m & Qt::ControlModifier)
        s |= ssCtrl;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

// Acts on whichever widget of the program holds the mouse grab, not on a particular control;
// without a grabber it does nothing.
void ReleaseCapture() {
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
}

// ---------------------------------------------------------------- TControl

TControl::TControl(QWidget* parent) : QWidget(parent) {
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    setGeometry(left, top, std::max(0, width), std::max(0, height));
    notifyParentRealign();
}

void TControl::SetVisible(bool v) {
    setVisible(v);
    notifyParentRealign();
}

void TControl::SetAlign(TAlign a) {
    m_align = a;
    notifyParentRealign();
}

void TControl::SetColor(TColor c) {
    m_color = c;
    update();
}

void TControl::SetTabOrder(int t) {
    m_tabOrder = t;
}

void TControl::SetTabStop(bool b) {
    // Turning the tab stop off also stops a click from giving focus, because NoFocus rules out
    // both ways in.
    setFocusPolicy(b ? Qt::StrongFocus : Qt::NoFocus);
}

void TControl::SetFontName(const QString& n) {
    QFont f = font();
    f.setFamily(n);
    setFont(f);
}

// A negative height is the pixel size itself, so -13 gives 13 pixels. A positive one is scaled by
// 4/5, so 15 gives 12; 0 and 1 would both come to 0, which Qt does not accept, so they are raised
// to 1.
void TControl::SetFontHeight(int h) {
    m_fontHeight = h;
    QFont f = font();
    // Positive heights include the internal leading; close enough to scale it.
    f.setPixelSize(h < 0 ? -h : std::max(1, h * 4 / 5));
    setFont(f);
}

void TControl::SetFontColor(TColor c) {
    m_fontColor = c;
    QPalette p = palette();
    const QColor q = ColorToQColor(c);
    p.setColor(QPalette::WindowText, q);
    p.setColor(QPalette::Text, q);
    p.setColor(QPalette::ButtonText, q);
    setPalette(p);
    update();
}

QString TControl::FontStyle() const {
    QStringList s;
    if (font().bold())
        s << "fsBold";
    if (font().italic())
        s << "fsItalic";
    if (font().underline())
        s << "fsUnderline";
    return s.join(',');
}

// Sets all three styles from the text, so a style that is not named is switched off and an empty
// text gives a plain font.
void TControl::SetFontStyle(const QString& styles) {
    QFont f = font();
    f.setBold(styles.contains("fsBold"));
    f.setItalic(styles.contains("fsItalic"));
    f.setUnderline(styles.contains("fsUnderline"));
    setFont(f);
}

TWinControl* TControl::Parent() const {
    return qobject_cast<TWinControl*>(parentWidget());
}

void TControl::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
}

// The parent goes first, since it may change this control's size; then this control lays out its
// own children. Either step is skipped while that control is already aligning.
void TControl::notifyParentRealign() {
    if (auto* p = Parent(); p && !p->m_inAlign)
        p->AlignControls();
    if (auto* self = qobject_cast<TWinControl*>(this); self && !self->m_inAlign)
        self->AlignControls();
}

// ------------------------------------------------------------- TWinControl

TWinControl::TWinControl(QWidget* parent) : TControl(parent) {
    WindowProc = [this](TMessage& m) { WndProc(m); };
    setMouseTracking(true);
    connect(qApp, &QApplication::focusChanged, this, &TWinControl::focusChanged);
}

TWinControl::~TWinControl() {
    // Destroying the children moves the focus; by then this is no longer a
    // TWinControl that could answer.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

// A control contains itself, and a null object is in no control, so a focus change from or to
// nothing needs no special case.
bool TWinControl::ContainsWidget(const QObject* o) const {
    for (; o; o = o->parent())
        if (o == this)
            return true;
    return false;
}

// Fires only when focus crosses this control's border. Moving between two of its children raises
// neither event, while focus leaving the program, where now is null, raises OnExit.
void TWinControl::focusChanged(QWidget* old, QWidget* now) {
    const bool wasIn = ContainsWidget(old);
    const bool isIn = ContainsWidget(now);
    if (isIn && !wasIn)
        OnEnter(this);
    else if (wasIn && !isIn)
        OnExit(this);
}

LRESULT TWinControl::Perform(unsigned msg, WPARAM wParam, LPARAM lParam) {
    // The null last field marks a message without a Qt event, which sends DefaultHandler to its
    // switch instead of QWidget::event.
    TMessage m{msg, wParam, lParam, 0, nullptr};
    WindowProc(m);
    return m.Result;
}

LRESULT TWinControl::HitTest(QPoint globalPos) {
    return Perform(WM_NCHITTEST, 0, MakeLParam(globalPos.x(), globalPos.y()));
}

void TWinControl::WndProc(TMessage& message) {
    DefaultHandler(message);
}

void TWinControl::DefaultHandler(TMessage& message) {
    if (message.Event) {
        // Calls QWidget's version explicitly: the virtual event() would send a paint back through
        // WindowProc and recurse without end. From here Qt calls paintEvent, and that calls
        // PaintWindow.
        message.Result = QWidget::event(message.Event) ? 1 : 0;
        return;
    }
    switch (message.Msg) {
    case WM_NCHITTEST:
        message.Result = HTCLIENT;
        break;
    case WM_SYSCOMMAND:
        SysCommand(message.WParam);
        break;
    case WM_PAINT:
        update();
        break;
    default:
        message.Result = 0;
    }
}

namespace {
// What a hit code means for the pointer over a window's own surface: the
// edges a press there resizes, the cursor shown while it hovers (none: the
// surface's own) and the system command a left press sends. Size commands
// carry their edge in the low bits, as the system encodes them.
struct HitCodeRow {
    LRESULT hit;
    Qt::Edges edges;
    std::optional<Qt::CursorShape> cursor;
    WPARAM command;
};

constexpr HitCodeRow HitCodes[] = {
    {HTNOWHERE, {}, std::nullopt, 0},
    {HTCLIENT, {}, std::nullopt, 0},
    {HTCAPTION, {}, std::nullopt, SC_MOVE | WPARAM(HTCAPTION)},
    {HTLEFT, Qt::LeftEdge, Qt::SizeHorCursor, SC_SIZE + 1},
    {HTRIGHT, Qt::RightEdge, Qt::SizeHorCursor, SC_SIZE + 2},
    {HTTOP, Qt::TopEdge, Qt::SizeVerCursor, SC_SIZE + 3},
    {HTTOPLEFT, Qt::TopEdge | Qt::LeftEdge, Qt::SizeFDiagCursor, SC_SIZE + 4},
    {HTTOPRIGHT, Qt::TopEdge | Qt::RightEdge, Qt::SizeBDiagCursor, SC_SIZE + 5},
    {HTBOTTOM, Qt::BottomEdge, Qt::SizeVerCursor, SC_SIZE + 6},
    {HTBOTTOMLEFT, Qt::BottomEdge | Qt::LeftEdge, Qt::SizeBDiagCursor, SC_SIZE + 7},
    {HTBOTTOMRIGHT, Qt::BottomEdge | Qt::RightEdge, Qt::SizeFDiagCursor, SC_SIZE + 8},
};

// Any other code (an error, a button of a system frame): the arrow, and a
// press is the surface's own.
constexpr HitCodeRow OtherHitCode{HTERROR, {}, Qt::ArrowCursor, 0};

constexpr bool HitCodesAreDistinct() {
    // Command 0 means no command and may repeat, as it does for HTNOWHERE and HTCLIENT. A repeated
    // code or command would leave the later row unreachable, since the lookups take the first
    // match.
    for (const HitCodeRow& a : HitCodes)
        for (const HitCodeRow& b : HitCodes)
            if (&a != &b && (a.hit == b.hit || (a.command && a.command == b.command)))
                return false;
    return true;
}
static_assert(HitCodesAreDistinct(), "one row per hit code and per system command");

constexpr const HitCodeRow& RowForHit(LRESULT ht) {
    for (const HitCodeRow& row : HitCodes)
        if (row.hit == ht)
            return row;
    return OtherHitCode;
}

// The edges of a size command, SC_SIZE + 1..8; none for any other.
constexpr Qt::Edges EdgesForSizeCommand(WPARAM cmd) {
    // Keeps only the low four bits as the edge: SC_SIZE + 5 finds the top and right edges, while a
    // bare SC_SIZE or an edge of 9 matches no row.
    const WPARAM sized = SC_SIZE | (cmd & 0xF);
    for (const HitCodeRow& row : HitCodes)
        if (row.command == sized)
            return row.edges;
    return {};
}
} // namespace

bool TWinControl::HandleSurfaceMouse(QWidget* surface, QMouseEvent* e) {
    const QPoint global = e->globalPosition().toPoint();
    if (e->type() == QEvent::MouseMove) {
        // While a button is held or a system move runs, the cursor stays as it was.
        if (e->buttons() != Qt::NoButton || SystemMoveLoop::active())
            return false;
        if (const auto cursor = RowForHit(HitTest(global)).cursor)
            surface->setCursor(*cursor);
        else
            surface->unsetCursor();
        // Moves are never consumed, so the surface still handles them after its cursor is set.
        return false;
    }
    if (e->type() != QEvent::MouseButtonPress || e->button() != Qt::LeftButton)
        return false;
    // The caption moves the window, an edge resizes it.
    if (const WPARAM cmd = RowForHit(HitTest(global)).command) {
        ReleaseCapture();
        Perform(WM_SYSCOMMAND, cmd, 0);
        return true;
    }
    return false;
}

void TWinControl::SysCommand(WPARAM command) {
    // The command acts on the enclosing top-level window even when a child control receives it.
    QWidget* top = window();
    // The mask drops the edge or hit code in the low bits, so SC_SIZE + 5 reaches the SC_SIZE
    // case; the full command is still passed on for its edge.
    switch (command & 0xFFF0) {
    case SC_MOVE:
        SystemMoveLoop::startMove(top);
        break;
    case SC_SIZE:
        SystemMoveLoop::startResize(top, EdgesForSizeCommand(command));
        break;
    case SC_MINIMIZE:
        top->showMinimized();
        break;
    case SC_CLOSE:
        top->close();
        break;
    default:
        break;
    }
}

bool TWinControl::event(QEvent* e) {
    // The window procedure may be a form's own (or one it put in place).
    switch (e->type()) {
    case QEvent::Paint: {
        TMessage m{WM_PAINT, 0, 0, 0, e};
        Guarded([&] { WindowProc(m); });
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        // Starts as true so that an error stopped by Guarded counts as handled, and the event does
        // not go on to QWidget.
        bool handled = true;
        Guarded([&] { handled = HandleSurfaceMouse(this, me); });
        if (handled)
            return true;
        break;
    }
    default:
        break;
    }
    return QWidget::event(e);
}

void TWinControl::PaintWindow(QPainter&) {}

void TWinControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Guarded([&] { PaintWindow(p); });
}

void TWinControl::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    AlignControls();
}

void TWinControl::SetPaddingLeft(int v) {
    m_padding.setLeft(v);
    AlignControls();
}
void TWinControl::SetPaddingTop(int v) {
    m_padding.setTop(v);
    AlignControls();
}
void TWinControl::SetPaddingRight(int v) {
    m_padding.setRight(v);
    AlignControls();
}
void TWinControl::SetPaddingBottom(int v) {
    m_padding.setBottom(v);
    AlignControls();
}

// Each aligned child takes a strip off the remaining rectangle. In 200 by 100 without padding, a
// top child 20 high leaves 200 by 80; a left child 50 wide then gets 50 by 80, and the client
// child the last 150 by 80. Children of equal alignment are placed in child order, the first
// outermost.
void TWinControl::AlignControls() {
    if (m_inAlign)
        return;
    m_inAlign = true;
    QRect r = rect().marginsRemoved(m_padding);
    const TAlign order[] = {alTop, alBottom, alLeft, alRight, alClient};
    // A copy of the list, so that handlers run by setGeometry can add or reorder children without
    // upsetting the loop.
    const auto kids = children();
    for (TAlign a : order) {
        for (QObject* o : kids) {
            auto* c = qobject_cast<TControl*>(o);
            // Child windows keep their own place, and hidden children take no space. isHidden,
            // unlike a test for visibility, still lets children be laid out before their parent is
            // shown.
            if (!c || c->isWindow() || c->Align() != a || c->isHidden())
                continue;
            switch (a) {
            case alTop:
                c->setGeometry(r.left(), r.top(), r.width(), c->height());
                r.setTop(r.top() + c->height());
                break;
            case alBottom:
                // QRect's bottom is the last row inside, hence the + 1: with bottom 99, a child 20
                // high starts at 80 and the new bottom is 79. The right edge works the same way.
                c->setGeometry(r.left(), r.bottom() + 1 - c->height(), r.width(), c->height());
                r.setBottom(r.bottom() - c->height());
                break;
            case alLeft:
                c->setGeometry(r.left(), r.top(), c->width(), r.height());
                r.setLeft(r.left() + c->width());
                break;
            case alRight:
                c->setGeometry(r.right() + 1 - c->width(), r.top(), c->width(), r.height());
                r.setRight(r.right() - c->width());
                break;
            case alClient:
                // The rectangle is not reduced here, so several client children cover the same
                // area.
                c->setGeometry(r);
                break;
            default:
                break;
            }
        }
    }
    m_inAlign = false;
}

} // namespace kestrune::vcl
