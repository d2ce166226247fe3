/*
 * Wraps Qt's menu objects: an item holds a QAction and a popup menu a QMenu, and their signals are
 * passed on as OnClick and OnPopup with the sender as argument. Enabled and Visible live in the
 * QAction alone, while the caption and shortcut are kept here and joined into its text. An item
 * enters a menu through Add, which also makes the menu its parent.
 */
#include "framework/Menus.h"

#include <QAction>
#include <QMenu>

#include "framework/Exception.h"
#include "framework/Layout.h"
#include "framework/Messages.h"

namespace kestrune::vcl {

// ---------------------------------------------------------------- shortcuts

namespace {
// An empty result means that the key has no name here, and ShortCutToText then returns no text at
// all, modifiers included.
QString keyName(unsigned vk) {
    // Covers F1 to F24: for VK_F1 + 4 the number is 4 + 1, giving "F5".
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
    // The low byte is the key and the modifiers are flags outside it, so scShift, scCtrl and 'A'
    // together give "Shift+Ctrl+A".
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
    // For the caption "Open" with Ctrl and O the action's text is "Open", a tab and "Ctrl+O";
    // without a nameable key it is the caption alone, with no trailing tab.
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
    // Runs through the action, so that a click from code reaches OnClick the same way as a choice
    // in the menu; a disabled or hidden item does nothing.
    if (m_action->isEnabled() && m_action->isVisible())
        m_action->trigger();
}

// ---------------------------------------------------------------- TPopupMenu

TPopupMenu::TPopupMenu(QObject* owner) : QObject(owner), m_menu(std::make_unique<QMenu>()) {
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] { OnPopup(this); });
}

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::Add(TMenuItem* item) {
    // A repeated item would otherwise be listed and connected twice.
    if (!item || m_items.contains(item))
        return;
    item->setParent(this);
    m_items.append(item);
    m_menu->addAction(item->Action());
    // The list holds bare pointers, so an item deleted elsewhere has to leave it, or a stale
    // pointer would remain.
    connect(item, &QObject::destroyed, this, [this, item] { m_items.removeAll(item); });
}

void TPopupMenu::AddChild(QObject* child) {
    auto* item = qobject_cast<TMenuItem*>(child);
    // The cast also gives null for a null child, so that case raises too, with an empty name in
    // the message.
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

// ---------------------------------------------------------------- registration

void RegisterMenuClasses() {
    static const RegisterClass<TMenuItem> item{KESTRUNE_EVENT(TMenuItem, OnClick)};
    static const RegisterClass<TPopupMenu> popup{KESTRUNE_EVENT(TPopupMenu, OnPopup)};
}

} // namespace kestrune::vcl
