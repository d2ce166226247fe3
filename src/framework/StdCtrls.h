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
    // With `madeWhenNeeded`, the Qt widget is made when the control first
    // shows or is asked for it, not with the control: a control that stays
    // hidden (the launcher's test-channel address box) costs nothing.
    explicit THosted(QWidget* parent, bool madeWhenNeeded = false) : TWinControl(parent) {
        setFocusPolicy(Qt::StrongFocus);
        if (!madeWhenNeeded)
            make();
    }
    W* Widget() const {
        const_cast<THosted*>(this)->make();
        return m_widget;
    }

protected:
    // Runs once, when the widget has been made.
    virtual void WidgetMade() {}
    bool WidgetExists() const { return m_widget != nullptr; }
    void resizeEvent(QResizeEvent* e) override {
        TWinControl::resizeEvent(e);
        if (m_widget)
            m_widget->setGeometry(rect());
    }
    void showEvent(QShowEvent* e) override {
        make();
        TWinControl::showEvent(e);
    }
    W* m_widget = nullptr;

private:
    void make() {
        if (m_widget)
            return;
        m_widget = new W(this);
        // Next in the focus chain, as a widget made with the control is.
        QWidget::setTabOrder(this, m_widget);
        setFocusProxy(m_widget);
        m_widget->setGeometry(rect());
        if (isVisible())
            m_widget->show();
        WidgetMade();
    }
};

class TEdit : public THosted<QLineEdit> {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
public:
    explicit TEdit(QWidget* parent = nullptr);
    TNotifyEvent OnChange;
    QString Text() const { return WidgetExists() ? m_widget->text() : m_text; }
    void SetText(const QString& t);
    void SetFontColor(TColor c) override;

protected:
    void WidgetMade() override;

private:
    QString m_text; // until the widget is made
    bool m_ownPalette = false;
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
