// Pop-up menus, their items and the notification-area (tray) icon.
//
// A menu item shows its shortcut beside its caption but does not act on it:
// the key reaches whatever has the focus, and a form that wants the key acts
// on it itself. Layouts place menus and tray icons as children of a form:
//   {"class": "TPopupMenu", "name": "PopupMenu1", "children": [
//      {"class": "TMenuItem", "name": "N1", "Caption": "...", "ShortCut": 116, "OnClick": "N1Click"}]}
//   {"class": "TTrayIcon", "name": "TrayIcon1", "Icon": ":/icons/tray.png",
//    "PopupMenu": "PopupMenu2", "OnClick": "TrayIcon1Click"}
#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>

#include "framework/Events.h"
#include "framework/Types.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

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

// An icon picture loaded from a resource path, with the same design drawn at
// other sizes beside it: loading "tray.png" also takes "tray-22.png",
// "tray-32.png" and so on, so a panel that asks for a bigger icon gets one
// drawn at that size instead of the named picture scaled up.
class TIcon : public QObject {
    Q_OBJECT
public:
    explicit TIcon(QObject* parent = nullptr) : QObject(parent) {}
    // Raises EResNotFound when the file holds no picture, or a sized picture
    // beside it is none or not the size its name gives; the icon is then
    // left as it was.
    Q_INVOKABLE void LoadFromFile(const QString& path);
    QIcon Icon() const { return m_icon; }
    bool Empty() const { return m_icon.isNull(); }
signals:
    void Changed();

private:
    QIcon m_icon;
};

class TTrayIcon : public QObject {
    Q_OBJECT
    Q_PROPERTY(kestrune::vcl::TIcon* Icon READ Icon)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(QString PopupMenu READ PopupMenuName WRITE SetPopupMenuName)

public:
    explicit TTrayIcon(QObject* owner = nullptr);
    ~TTrayIcon() override;

    // A left click (press and release) on the icon.
    TNotifyEvent OnClick;

    TIcon* Icon() const { return m_icon; }
    // Hidden at creation.
    bool Visible() const { return m_visible; }
    void SetVisible(bool v);
    // The tip; by default the application's title when the icon was created.
    QString Hint() const { return m_hint; }
    void SetHint(const QString& h);
    // The menu a right click opens at the cursor.
    vcl::TPopupMenu* PopupMenu() const;
    void SetPopupMenu(vcl::TPopupMenu* menu);
    // Layouts name the menu; it is found among the owner's objects when first
    // needed, so it may come later in the layout.
    QString PopupMenuName() const { return m_popupMenuName; }
    void SetPopupMenuName(const QString& name);

    // Whether the desktop has a notification area to show the icon in.
    static bool IsSystemTrayAvailable();
    // Tests pretend a desktop with or without one; nullopt asks the desktop.
    static void SetSystemTrayAvailableForTesting(std::optional<bool> available);

    QSystemTrayIcon* SystemTrayIcon() const { return m_tray.get(); }

private:
    void activated(int reason);
    void applyMenu();
    TIcon* m_icon;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    bool m_visible = false;
    QString m_hint;
    QString m_popupMenuName;
    mutable QPointer<vcl::TPopupMenu> m_popupMenu;
};

} // namespace kestrune::vcl
