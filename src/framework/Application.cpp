#include "framework/Application.h"

#include "framework/SystemMoveLoop.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QWheelEvent>

namespace kestrune::vcl {

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    Application = this;
    // The forms decide when the program ends, not the last visible window.
    setQuitOnLastWindowClosed(false);
}

// A form destroyed earlier has left a null QPointer in the list, and deleting null does nothing.
TApplication::~TApplication() {
    // Forms go first, newest first, so that browser views die before the
    // engine's profile.
    for (auto it = m_forms.rbegin(); it != m_forms.rend(); ++it)
        delete it->data();
    m_forms.clear();
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize() {}

void TApplication::Run() {
    // A form's creation handler may have called Terminate already. Qt's quit has no effect before
    // exec starts, so this flag is what keeps the loop from starting.
    if (m_terminated)
        return;
    if (m_mainForm && !m_mainForm->isVisible())
        m_mainForm->Show();
    m_running = true;
    exec();
    m_running = false;
}

// Qt 6's quit first asks the windows to close, and one of them may refuse; ExitProcess uses exit,
// which cannot be refused.
void TApplication::Terminate() {
    m_terminated = true;
    quit();
}

void TApplication::Destroying() {
    m_destroying = true;
}

void TApplication::ExitProcess() {
    m_terminated = true;
    // Leaves every running loop, nested modal ones included.
    exit(0);
}

// Without a presenter this blocks in the box's own event loop, so notify is entered again for
// other events before the call returns.
void TApplication::ShowException(const Exception& e) {
    const QString title = Title();
    if (m_presenter) {
        m_presenter(title, e.Message());
        return;
    }
    // Messages can carry page text (a refused address): never read as markup.
    QMessageBox box(QMessageBox::Critical, title, e.Message(), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool TApplication::DeliverNow(MSG& msg) {
    if (msg.Delivered)
        return msg.DeliveredResult;
    // Set before delivering, so that a handler which comes back here with the same message does
    // not deliver it a second time. Going to deliver rather than notify also keeps the message
    // from meeting the filter again.
    msg.Delivered = true;
    msg.DeliveredResult = deliver(msg.Hwnd, msg.Event);
    return msg.DeliveredResult;
}

bool TApplication::deliver(QObject* receiver, QEvent* event) {
    // Handlers stop their own errors where they are called (HandlerGuard.h);
    // this only keeps one that code outside a handler raised from leaving
    // the event loop.
    bool result = true;
    Guarded([&] { result = QApplication::notify(receiver, event); });
    return result;
}

namespace {
bool isInput(QEvent::Type t) {
    switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::Shortcut:
    // Timers count as input here, so that no timer handler runs against half-destroyed forms once
    // Destroying has been called.
    case QEvent::Timer:
        return true;
    default:
        return false;
    }
}
// A key event sent by code is no new keystroke: the page engine hands the keys
// its page did not use back to the browser control this way, after the filter
// has seen them once on their way in.
bool isResentKey(const QEvent* e) {
    return (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && !e->spontaneous();
}
// An open pop-up menu tracks the input itself, in a loop of its own: the
// message filter is not called there, and every key goes to the menu.
bool inMenuLoop() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr;
}
} // namespace

bool TApplication::notify(QObject* receiver, QEvent* event) {
    if (m_destroying && isInput(event->type()))
        return true;
    if (event->type() == QEvent::MouseButtonPress)
        SystemMoveLoop::notePress(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    if (OnMessage && event != m_inFlight && receiver->isWidgetType() && !isResentKey(event) &&
        !inMenuLoop()) {
        MSG msg;
        if (MessageFromEvent(receiver, event, msg)) {
            QEvent* outer = m_inFlight;
            m_inFlight = event;
            bool handled = false;
            OnMessage(msg, handled);
            bool result = true;
            if (msg.Delivered)
                result = msg.DeliveredResult;
            else if (!handled)
                result = deliver(receiver, event);
            m_inFlight = outer;
            return handled ? true : result;
        }
    }
    return deliver(receiver, event);
}

unsigned VirtualKeyFromQt(int key) {
    // F keys, digits and letters are consecutive runs in both numberings, so an offset is enough:
    // F5 gives VK_F1 + 4, the 7 key gives 0x37 and C gives 0x43.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + unsigned(key - Qt::Key_F1);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return 0x30 + unsigned(key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 0x41 + unsigned(key - Qt::Key_A);
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own; both become VK_TAB, and Shift has to be read from
    // the event's modifiers.
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        return 0;
    }
}

// Hwnd and Event are filled in even when the result is false, so callers must go by the result. A
// key without a virtual-key code still makes a message, with WParam 0.
bool MessageFromEvent(QObject* receiver, QEvent* event, MSG& msg) {
    msg.Hwnd = receiver;
    msg.Event = event;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(event);
        const bool down = event->type() == QEvent::KeyPress;
        // Alt held turns a key message into its system form: Alt+F4 pressed gives WM_SYSKEYDOWN
        // with VK_F1 + 3.
        const bool sys = k->modifiers() & Qt::AltModifier;
        msg.Message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
        msg.WParam = VirtualKeyFromQt(k->key());
        msg.Time = k->timestamp();
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* m = static_cast<QMouseEvent*>(event);
        // Index into the three tables below: a right double click has kind 2 and gives
        // WM_RBUTTONDBLCLK.
        const int kind = event->type() == QEvent::MouseButtonPress     ? 0
                         : event->type() == QEvent::MouseButtonRelease ? 1
                                                                       : 2;
        static constexpr unsigned left[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK};
        static constexpr unsigned right[] = {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK};
        static constexpr unsigned middle[] = {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK};
        msg.Message = m->button() == Qt::RightButton    ? right[kind]
                      : m->button() == Qt::MiddleButton ? middle[kind]
                                                        : left[kind];
        // Relative to the receiving widget, unlike the context menu's position below, which is in
        // screen coordinates.
        const QPoint p = m->position().toPoint();
        msg.LParam = MakeLParam(p.x(), p.y());
        msg.Time = m->timestamp();
        return true;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        msg.Message = WM_MOUSEMOVE;
        const QPoint p = m->position().toPoint();
        msg.LParam = MakeLParam(p.x(), p.y());
        msg.Time = m->timestamp();
        return true;
    }
    case QEvent::Wheel:
        // Only the type and time are copied; a filter that needs the wheel's distance reads it
        // from msg.Event.
        msg.Message = WM_MOUSEWHEEL;
        msg.Time = static_cast<QWheelEvent*>(event)->timestamp();
        return true;
    case QEvent::ContextMenu: {
        auto* c = static_cast<QContextMenuEvent*>(event);
        msg.Message = WM_CONTEXTMENU;
        msg.LParam = MakeLParam(c->globalPos().x(), c->globalPos().y());
        return true;
    }
    default:
        return false;
    }
}

} // namespace kestrune::vcl
