#include "framework/Menus.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QRegularExpression>
#include <QSystemTrayIcon>

#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/Layout.h"
#include "framework/Messages.h"

namespace kestrune::vcl {

// ---------------------------------------------------------------- shortcuts

namespace {
QString keyName(unsigned vk) {
    if (vk >= VK_F1 && vk <= VK_F1 + 23)
        return QStringLiteral("F%1").arg(vk - VK_F1 + 1);
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return QString(QChar(char16_t(vk)));
    switch (vk) {
    case VK_BACK:
        return QStringLiteral("BkSp");
    case VK_TAB:
        return QStringLiteral("Tab");
    case VK_RETURN:
        return QStringLiteral("Enter");
    case VK_ESCAPE:
        return QStringLiteral("Esc");
    case VK_SPACE:
        return QStringLiteral("Space");
    case VK_PRIOR:
        return QStringLiteral("PgUp");
    case VK_NEXT:
        return QStringLiteral("PgDn");
    case VK_END:
        return QStringLiteral("End");
    case VK_HOME:
        return QStringLiteral("Home");
    case VK_LEFT:
        return QStringLiteral("Left");
    case VK_UP:
        return QStringLiteral("Up");
    case VK_RIGHT:
        return QStringLiteral("Right");
    case VK_DOWN:
        return QStringLiteral("Down");
    case VK_INSERT:
        return QStringLiteral("Ins");
    case VK_DELETE:
        return QStringLiteral("Del");
    default:
        return QString();
    }
}
} // namespace

QString ShortCutToText(TShortCut shortCut) {
    const QString key = keyName(unsigned(shortCut) & 0xFF);
    if (key.isEmpty())
        return QString();
    QString text;
    if (shortCut & scShift)
        text += QStringLiteral("Shift+");
    if (shortCut & scCtrl)
        text += QStringLiteral("Ctrl+");
    if (shortCut & scAlt)
        text += QStringLiteral("Alt+");
    return text + key;
}

// ---------------------------------------------------------------- TMenuItem

TMenuItem::TMenuItem(QObject* owner) : QObject(owner), m_action(new QAction(this)) {
    // No QAction shortcut: the text after the tab only shows the key.
    connect(m_action, &QAction::triggered, this, [this] { OnClick(this); });
}

TMenuItem::~TMenuItem() = default;

void TMenuItem::SetCaption(const QString& c) {
    m_caption = c;
    updateText();
}

void TMenuItem::SetShortCut(TShortCut s) {
    m_shortCut = s;
    updateText();
}

void TMenuItem::updateText() {
    const QString key = ShortCutToText(m_shortCut);
    m_action->setText(key.isEmpty() ? m_caption : m_caption + QLatin1Char('\t') + key);
}

bool TMenuItem::Enabled() const {
    return m_action->isEnabled();
}
void TMenuItem::SetEnabled(bool b) {
    m_action->setEnabled(b);
}
bool TMenuItem::Visible() const {
    return m_action->isVisible();
}
void TMenuItem::SetVisible(bool b) {
    m_action->setVisible(b);
}

void TMenuItem::Click() {
    if (m_action->isEnabled() && m_action->isVisible())
        m_action->trigger();
}

// ---------------------------------------------------------------- TPopupMenu

TPopupMenu::TPopupMenu(QObject* owner) : QObject(owner), m_menu(std::make_unique<QMenu>()) {
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] { OnPopup(this); });
}

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::Add(TMenuItem* item) {
    if (!item || m_items.contains(item))
        return;
    item->setParent(this);
    m_items.append(item);
    m_menu->addAction(item->Action());
    connect(item, &QObject::destroyed, this, [this, item] { m_items.removeAll(item); });
}

void TPopupMenu::AddChild(QObject* child) {
    auto* item = qobject_cast<TMenuItem*>(child);
    if (!item)
        throw Exception(
            QStringLiteral("%1 cannot hold %2").arg(objectName(), child ? child->objectName() : QString()));
    Add(item);
}

void TPopupMenu::Popup(int x, int y) {
    // Blocking, as the platform's menu tracking is: the caller goes on once
    // the menu has closed and the chosen item has acted.
    m_menu->exec(QPoint(x, y));
    // A closed menu keeps no focus (with no other active window the
    // application would leave it there).
    if (m_menu->hasFocus())
        m_menu->clearFocus();
}

// ---------------------------------------------------------------- TIcon

void TIcon::LoadFromFile(const QString& path) {
    const QPixmap picture(path);
    if (picture.isNull())
        throw EResNotFound(QStringLiteral("Icon %1 not found").arg(path));
    QIcon icon(picture);
    // The named picture is the icon's own; NAME-N.EXT beside it adds the design
    // drawn at N x N. A size the named picture already has stays the named one.
    const QFileInfo info(path);
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix();
    if (!suffix.isEmpty()) {
        const QRegularExpression sized(
            QStringLiteral("^%1-([1-9][0-9]{0,3})\\.%2$")
                .arg(QRegularExpression::escape(stem), QRegularExpression::escape(suffix)));
        const QDir dir = info.dir();
        const QStringList names =
            dir.entryList({QStringLiteral("%1-*.%2").arg(stem, suffix)}, QDir::Files, QDir::Name);
        for (const QString& name : names) {
            const QRegularExpressionMatch match = sized.match(name);
            if (!match.hasMatch())
                continue;
            const int side = match.captured(1).toInt();
            const QString file = dir.filePath(name);
            const QPixmap extra(file);
            if (extra.isNull())
                throw EResNotFound(QStringLiteral("Icon %1 not found").arg(file));
            if (extra.size() != QSize(side, side))
                throw EResNotFound(QStringLiteral("Icon %1 is %2 x %3, not %4 x %4")
                                       .arg(file)
                                       .arg(extra.width())
                                       .arg(extra.height())
                                       .arg(side));
            if (extra.size() != picture.size())
                icon.addPixmap(extra);
        }
    }
    m_icon = icon;
    emit Changed();
}

// ---------------------------------------------------------------- TTrayIcon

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

// ---------------------------------------------------------------- registration

void RegisterMenuClasses() {
    static const RegisterClass<TMenuItem> item{KESTRUNE_EVENT(TMenuItem, OnClick)};
    static const RegisterClass<TPopupMenu> popup{KESTRUNE_EVENT(TPopupMenu, OnPopup)};
    static const RegisterClass<TTrayIcon> tray{KESTRUNE_EVENT(TTrayIcon, OnClick)};
}

} // namespace kestrune::vcl
