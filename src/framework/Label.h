// A label: text in the control's font, drawn on the parent's surface like
// every windowless control.
#pragma once

#include "framework/GraphicControl.h"

namespace kestrune::vcl {

// One line (or a wrapped paragraph) of text in the control's font.
class TLabel : public TGraphicControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(TTextLayout Layout READ Layout WRITE SetLayout)

public:
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)
    enum TTextLayout { tlTop, tlCenter, tlBottom };
    Q_ENUM(TTextLayout)

    explicit TLabel(QWidget* parent = nullptr);

    using TGraphicControl::OnClick;
    using TGraphicControl::OnDblClick;
    using TGraphicControl::OnMouseDown;
    using TGraphicControl::OnMouseEnter;
    using TGraphicControl::OnMouseLeave;
    using TGraphicControl::OnMouseUp;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& c);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool b);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool b);
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool b);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment a);
    TTextLayout Layout() const { return m_layout; }
    void SetLayout(TTextLayout l);
    void SetFontColor(TColor c) override;
    // With AutoSize the size follows the text: its width and the font's line
    // height, or with WordWrap the given width and the wrapped text's height.
    void SetBounds(int left, int top, int width, int height) override;

    void Paint() override;

protected:
    void changeEvent(QEvent* e) override;

private:
    int textFlags() const;
    void AdjustBounds();
    QSize textSize(int width) const;
    QString m_caption;
    bool m_transparent = false;
    bool m_autoSize = true;
    bool m_wordWrap = false;
    TAlignment m_alignment = taLeftJustify;
    TTextLayout m_layout = tlTop;
};

} // namespace kestrune::vcl
