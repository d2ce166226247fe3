/*
 * Draws a flat coloured panel with an optional one-pixel bevel and centred caption, and turns Qt
 * mouse events into the panel's own events. The setters store a value and call update(), so the
 * change shows at the next paint. A click spans two handlers: the press records the left button in
 * m_pressed, and the release consumes it.
 */
#include "framework/Panel.h"

#include <QMouseEvent>
#include <QPainter>

#include "framework/Layout.h"

namespace kestrune::vcl {

TPanel::TPanel(QWidget* parent) : TWinControl(parent) {
    // PaintWindow fills every pixel in the panel's colour, so Qt leaves what
    // lies beneath the panel unpainted (the form's fill, a skin picture).
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPanel::SetCaption(const QString& c) {
    m_caption = c;
    update();
}
void TPanel::SetShowCaption(bool b) {
    m_showCaption = b;
    update();
}
void TPanel::SetBevelOuter(TBevelCut b) {
    m_bevelOuter = b;
    update();
}

void TPanel::PaintWindow(QPainter& p) {
    p.fillRect(rect(), ColorToQColor(Color()));
    // The last column is width() - 1: 99 for a panel 100 wide. The bottom and right lines come
    // second, so they own the corners shared with the top and left.
    if (m_bevelOuter != bvNone) {
        p.setPen(m_bevelOuter == bvRaised ? Qt::white : Qt::darkGray);
        p.drawLine(0, 0, width() - 1, 0);
        p.drawLine(0, 0, 0, height() - 1);
        p.setPen(m_bevelOuter == bvRaised ? Qt::darkGray : Qt::white);
        p.drawLine(0, height() - 1, width() - 1, height() - 1);
        p.drawLine(width() - 1, 0, width() - 1, height() - 1);
    }
    if (m_showCaption && !m_caption.isEmpty()) {
        p.setPen(ColorToQColor(FontColor()));
        p.drawText(rect(), Qt::AlignCenter, m_caption);
    }
}

void TPanel::mousePressEvent(QMouseEvent* e) {
    m_pressed = e->button() == Qt::LeftButton;
    OnMouseDown(this, ToMouseButton(e->button()), ToShiftState(e->modifiers(), e->buttons()),
                int(e->position().x()), int(e->position().y()));
}

void TPanel::mouseReleaseEvent(QMouseEvent* e) {
    // Dragging off the panel before letting go gives no click.
    const bool click = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    // Cleared before OnClick runs, so one press yields at most one click.
    m_pressed = false;
    if (click)
        OnClick(this);
    OnMouseUp(this, ToMouseButton(e->button()), ToShiftState(e->modifiers(), e->buttons()),
              int(e->position().x()), int(e->position().y()));
}

// Leaves m_pressed alone, so the release ending a double click raises OnMouseUp without another
// OnClick.
void TPanel::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        OnDblClick(this);
    OnMouseDown(this, ToMouseButton(e->button()), ToShiftState(e->modifiers(), e->buttons()) | ssDouble,
                int(e->position().x()), int(e->position().y()));
}

void RegisterPanelClass() {
    // Being static, the registration happens once, on the first call.
    static const RegisterClass<TPanel> reg{
        KESTRUNE_EVENT(TPanel, OnClick),     KESTRUNE_EVENT(TPanel, OnDblClick),
        KESTRUNE_EVENT(TPanel, OnMouseDown), KESTRUNE_EVENT(TPanel, OnMouseUp),
        KESTRUNE_EVENT(TPanel, OnEnter),     KESTRUNE_EVENT(TPanel, OnExit)};
}

} // namespace kestrune::vcl
