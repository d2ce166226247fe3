/*
 * Connects the standard controls to the Qt widgets inside them and passes the widgets' signals on
 * as the controls' events. The edit box may exist before its line edit does, so its text and font
 * colour are kept in the control until WidgetMade hands them over. The other controls make their
 * widget in the constructor and can use m_widget at once.
 */
#include "framework/StdCtrls.h"

#include "framework/Layout.h"

namespace kestrune::vcl {

// Its line edit lays out its text as it is made, which loads a font face;
// made when needed, a box that stays hidden loads none.
TEdit::TEdit(QWidget* parent) : THosted(parent, true) {
    SetColor(clWindow);
}

// The text goes in before textChanged is connected: SetText has already raised OnChange for it,
// and connecting first would raise it again.
void TEdit::WidgetMade() {
    m_widget->setText(m_text);
    m_text.clear();
    if (m_ownPalette)
        m_widget->setPalette(palette());
    connect(m_widget, &QLineEdit::textChanged, this, [this] { OnChange(this); });
}

void TEdit::SetText(const QString& t) {
    if (WidgetExists()) {
        m_widget->setText(t);
        return;
    }
    // As the line edit reports a change of its text.
    if (t == m_text)
        return;
    m_text = t;
    OnChange(this);
}

void TEdit::SetFontColor(TColor c) {
    TControl::SetFontColor(c);
    // Remembers that a colour was set, so a line edit made later gets the palette too.
    m_ownPalette = true;
    if (WidgetExists())
        m_widget->setPalette(palette());
}

TButton::TButton(QWidget* parent) : THosted(parent) {
    m_widget->setAutoDefault(false);
    connect(m_widget, &QPushButton::clicked, this, [this] { OnClick(this); });
}

TCheckBox::TCheckBox(QWidget* parent) : THosted(parent) {
    // Qt emits clicked for the user's clicks and for click(), not for setChecked(), so setting
    // Checked from code raises no OnClick.
    connect(m_widget, &QCheckBox::clicked, this, [this] { OnClick(this); });
}

TListBox::TListBox(QWidget* parent) : THosted(parent) {
    SetColor(clWindow);
}

void TListBox::SetItemHeight(int h) {
    m_itemHeight = h;
    m_widget->setUniformItemSizes(true);
    // Lines already in the list get the new height here; later ones take it from m_itemHeight in
    // Add.
    for (int i = 0; i < m_widget->count(); ++i)
        m_widget->item(i)->setSizeHint(QSize(0, h));
}

void TListBox::Add(const QString& line) {
    // Constructing the item with the list as parent appends it and gives the list ownership.
    auto* item = new QListWidgetItem(line, m_widget);
    item->setSizeHint(QSize(0, m_itemHeight));
}

QStringList TListBox::Items() const {
    QStringList out;
    for (int i = 0; i < m_widget->count(); ++i)
        out << m_widget->item(i)->text();
    return out;
}

void RegisterStdCtrlsClasses() {
    static const RegisterClass<TEdit> edit{KESTRUNE_EVENT(TEdit, OnChange), KESTRUNE_EVENT(TEdit, OnEnter)};
    static const RegisterClass<TButton> button{KESTRUNE_EVENT(TButton, OnClick)};
    static const RegisterClass<TCheckBox> checkBox{KESTRUNE_EVENT(TCheckBox, OnClick)};
    static const RegisterClass<TListBox> listBox{};
}

} // namespace kestrune::vcl
