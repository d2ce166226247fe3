#include "framework/StdCtrls.h"

#include "framework/Layout.h"

namespace kestrune::vcl {

TEdit::TEdit(QWidget* parent) : THosted(parent) {
    SetColor(clWindow);
    connect(m_widget, &QLineEdit::textChanged, this, [this] { OnChange(this); });
}

void TEdit::SetFontColor(TColor c) {
    TControl::SetFontColor(c);
    m_widget->setPalette(palette());
}

TButton::TButton(QWidget* parent) : THosted(parent) {
    m_widget->setAutoDefault(false);
    connect(m_widget, &QPushButton::clicked, this, [this] { OnClick(this); });
}

TCheckBox::TCheckBox(QWidget* parent) : THosted(parent) {
    connect(m_widget, &QCheckBox::clicked, this, [this] { OnClick(this); });
}

TListBox::TListBox(QWidget* parent) : THosted(parent) {
    SetColor(clWindow);
}

void TListBox::SetItemHeight(int h) {
    m_itemHeight = h;
    m_widget->setUniformItemSizes(true);
    for (int i = 0; i < m_widget->count(); ++i)
        m_widget->item(i)->setSizeHint(QSize(0, h));
}

void TListBox::Add(const QString& line) {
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
