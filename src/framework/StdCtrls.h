// Standard controls over Qt's own widgets: edit box, push button, check box,
// list box. Each is a windowed control holding the Qt widget that does the work.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "framework/Controls.h"

namespace kestrune::vcl {

template <class W> class THosted : public TWinControl {
public:
    explicit THosted(QWidget* parent) : TWinControl(parent), m_widget(new W(this)) {
        setFocusProxy(m_widget);
        setFocusPolicy(Qt::StrongFocus);
    }
    W* Widget() const { return m_widget; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        TWinControl::resizeEvent(e);
        m_widget->setGeometry(rect());
    }
    W* m_widget;
};

class TEdit : public THosted<QLineEdit> {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
public:
    explicit TEdit(QWidget* parent = nullptr);
    TNotifyEvent OnChange;
    QString Text() const { return m_widget->text(); }
    void SetText(const QString& t) { m_widget->setText(t); }
    void SetFontColor(TColor c) override;
};

class TButton : public THosted<QPushButton> {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Default READ Default WRITE SetDefault)
    Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)
public:
    explicit TButton(QWidget* parent = nullptr);
    TNotifyEvent OnClick;
    QString Caption() const { return m_widget->text(); }
    void SetCaption(const QString& c) { m_widget->setText(c); }
    bool Default() const { return m_widget->isDefault(); }
    void SetDefault(bool b) { m_widget->setDefault(b); }
    bool Cancel() const { return m_cancel; }
    void SetCancel(bool b) { m_cancel = b; }
    void Click() { m_widget->click(); }

private:
    bool m_cancel = false;
};

class TCheckBox : public THosted<QCheckBox> {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
public:
    explicit TCheckBox(QWidget* parent = nullptr);
    TNotifyEvent OnClick;
    QString Caption() const { return m_widget->text(); }
    void SetCaption(const QString& c) { m_widget->setText(c); }
    bool Checked() const { return m_widget->isChecked(); }
    void SetChecked(bool b) { m_widget->setChecked(b); }
};

class TListBox : public THosted<QListWidget> {
    Q_OBJECT
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)
public:
    explicit TListBox(QWidget* parent = nullptr);
    int ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(int h);
    // The lines, as the list's Items.Add and Items.Strings use them.
    void Add(const QString& line);
    QStringList Items() const;
    int Count() const { return m_widget->count(); }

private:
    int m_itemHeight = 13;
};

} // namespace kestrune::vcl
