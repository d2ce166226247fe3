// The notification-area (tray) icon. Layouts place it as a child of a form:
//   {"class": "TTrayIcon", "name": "TrayIcon1", "Icon": ":/icons/tray.png",
//    "PopupMenu": "PopupMenu2", "OnClick": "TrayIcon1Click"}
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "framework/Events.h"
#include "framework/Icon.h"
#include "framework/Menus.h"

class QSystemTrayIcon;

namespace kestrune::vcl {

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
