#include "framework/TrayIcon.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

#include "framework/Application.h"
#include "framework/Layout.h"

namespace kestrune::vcl {

namespace {
std::optional<bool>& trayOverride() {
    static std::optional<bool> value;
    return value;
}
} // namespace

TTrayIcon::TTrayIcon(QObject* owner)
    : QObject(owner), m_icon(new TIcon(this)), m_tray(std::make_unique<QSystemTrayIcon>()) {
    // The class library's default tip: the application's title right now.
    SetHint(Application ? Application->Title() : QGuiApplication::applicationName());
    connect(m_icon, &TIcon::Changed, this, [this] { m_tray->setIcon(m_icon->Icon()); });
    connect(m_tray.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) { activated(int(r)); });
}

TTrayIcon::~TTrayIcon() {
    // Leave no icon behind in the notification area.
    m_tray->hide();
}

void TTrayIcon::activated(int reason) {
    // A double click is two clicks, as press and release come twice.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        OnClick(this);
    // The context menu (right click) is opened by the tray itself at the
    // cursor, from the menu applyMenu() gave it.
}

void TTrayIcon::SetVisible(bool v) {
    m_visible = v;
    if (v)
        applyMenu();
    m_tray->setVisible(v);
}

void TTrayIcon::SetHint(const QString& h) {
    m_hint = h;
    m_tray->setToolTip(h);
}

TPopupMenu* TTrayIcon::PopupMenu() const {
    if (!m_popupMenu && !m_popupMenuName.isEmpty()) {
        QObject* root = const_cast<TTrayIcon*>(this);
        while (root->parent())
            root = root->parent();
        m_popupMenu = root->findChild<TPopupMenu*>(m_popupMenuName);
    }
    return m_popupMenu;
}

void TTrayIcon::SetPopupMenu(TPopupMenu* menu) {
    m_popupMenu = menu;
    m_popupMenuName = menu ? menu->objectName() : QString();
    applyMenu();
}

void TTrayIcon::SetPopupMenuName(const QString& name) {
    m_popupMenuName = name;
    m_popupMenu = nullptr;
    applyMenu();
}

void TTrayIcon::applyMenu() {
    TPopupMenu* menu = PopupMenu();
    m_tray->setContextMenu(menu ? menu->Menu() : nullptr);
}

bool TTrayIcon::IsSystemTrayAvailable() {
    if (trayOverride())
        return *trayOverride();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::SetSystemTrayAvailableForTesting(std::optional<bool> available) {
    trayOverride() = available;
}

void RegisterTrayIconClass() {
    static const RegisterClass<TTrayIcon> tray{KESTRUNE_EVENT(TTrayIcon, OnClick)};
}

} // namespace kestrune::vcl
