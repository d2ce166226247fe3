/*
 * Measures and paints a single caption. Setters that can change the text's extent go through
 * AdjustBounds, which feeds the present bounds back into SetBounds, where AutoSize replaces them
 * with the measured size; setters that change only the look just ask for a repaint. Wrapped
 * measuring and painting take their flags from the same method, so that both break lines by the
 * same rules.
 */
#include "framework/Label.h"

#include <QEvent>
#include <QFontMetrics>
#include <algorithm>
#include <climits>

#include "framework/Layout.h"

namespace kestrune::vcl {

TLabel::TLabel(QWidget* parent) : TGraphicControl(parent) {
    // AutoSize is on by default, so SetBounds replaces 65 by 17 with the size of one blank until a
    // caption is set.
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
    // Switching AutoSize off leaves the label at its last size, since AdjustBounds then does
    // nothing.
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
        // A new font changes the line height and text widths, so an automatic size has to be
        // measured again.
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
    // The text is wrapped at a width of at least 1, but the width returned is the one given: for 0
    // it is measured at 1 and the label stays 0 wide.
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
    // Left out for a transparent label, so that what the parent drew stays visible behind the
    // text.
    if (!m_transparent) {
        c->Brush.Color = Color();
        c->Brush.Bitmap = nullptr;
        c->FillRect(client);
    }
    c->TextRect(client, m_caption, textFlags());
}

void RegisterLabelClass() {
    static const RegisterClass<TLabel> label{
        KESTRUNE_EVENT(TLabel, OnClick),      KESTRUNE_EVENT(TLabel, OnDblClick),
        KESTRUNE_EVENT(TLabel, OnMouseDown),  KESTRUNE_EVENT(TLabel, OnMouseUp),
        KESTRUNE_EVENT(TLabel, OnMouseEnter), KESTRUNE_EVENT(TLabel, OnMouseLeave)};
}

} // namespace kestrune::vcl
