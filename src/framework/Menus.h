// Pop-up menus and their items.
//
// A menu item shows its shortcut beside its caption but does not act on it:
// the key reaches whatever has the focus, and a form that wants the key acts
// on it itself. Layouts place menus and tray icons as children of a form:
//   {"class": "TPopupMenu", "name": "PopupMenu1", "children": [
//      {"class": "TMenuItem", "name": "N1", "Caption": "...", "ShortCut": 116, "OnClick": "N1Click"}]}
#pragma once

#include <QList>
#include <QObject>
#include <memory>

#include "framework/Events.h"
#include "framework/Types.h"

class QAction;
class QMenu;

namespace kestrune::vcl {

// The class library's menu shortcut encoding: the virtual key in the low
// byte, modifiers above it.
using TShortCut = int;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;
inline constexpr TShortCut ShortCut(unsigned virtualKey, TShortCut modifiers = 0) {
    return TShortCut(virtualKey & 0xFF) | modifiers;
}
// The text a menu shows for a shortcut ("F5", "Ctrl+S"); empty for none or
// for a key without a name.
QString ShortCutToText(TShortCut shortCut);

class TPopupMenu;

class TMenuItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ShortCut READ ShortCut WRITE SetShortCut)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)

public:
    explicit TMenuItem(QObject* owner = nullptr);
    ~TMenuItem() override;

    TNotifyEvent OnClick;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& c);
    TShortCut ShortCut() const { return m_shortCut; }
    void SetShortCut(TShortCut s);
    bool Enabled() const;
    void SetEnabled(bool b);
    bool Visible() const;
    void SetVisible(bool b);
    int Tag() const { return m_tag; }
    void SetTag(int t) { m_tag = t; }

    // Chooses the item as a click in its menu does: raises OnClick when the
    // item is enabled and visible.
    void Click();

    // The action that stands for the item in its menu; its text is the
    // caption, then a tab and the shortcut's text.
    QAction* Action() const { return m_action; }

private:
    void updateText();
    QAction* m_action;
    QString m_caption;
    TShortCut m_shortCut = 0;
    int m_tag = 0;
};

class TPopupMenu : public QObject {
    Q_OBJECT
public:
    explicit TPopupMenu(QObject* owner = nullptr);
    ~TPopupMenu() override;

    // The items in menu order.
    QList<TMenuItem*> Items() const { return m_items; }
    void Add(TMenuItem* item);
    // Layouts hand the menu its nested items here.
    Q_INVOKABLE void AddChild(QObject* child);

    // Opens the menu with its top-left corner at a screen position and
    // returns once it has closed, after a chosen item's OnClick has run.
    void Popup(int x, int y);
    // Raised just before the menu opens.
    TNotifyEvent OnPopup;

    QMenu* Menu() const { return m_menu.get(); }

private:
    QList<TMenuItem*> m_items;
    std::unique_ptr<QMenu> m_menu;
};

} // namespace kestrune::vcl
