/*
 * Provides a few desktop system calls on top of Qt: object parentage serves as the window tree,
 * Qt's modifier state as the key state and one process-wide timer as the tick count.
 */
#include "framework/WinApi.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include "framework/Application.h"

namespace kestrune::vcl {

bool IsChild(const QObject* parent, const QObject* child) {
    if (!parent || !child || parent == child)
        return false;
    for (const QObject* o = child->parent(); o; o = o->parent())
        if (o == parent)
            return true;
    return false;
}

bool IsDialogMessage(TWinControl* dialog, MSG& msg) {
    if (!dialog || !msg.Hwnd || !(msg.Hwnd == dialog || IsChild(dialog, msg.Hwnd)))
        return false;
    // A message without an event is not delivered, yet still counts as handled.
    if (Application && msg.Event)
        Application->DeliverNow(msg);
    return true;
}

short GetKeyState(unsigned vk) {
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    bool down = false;
    switch (vk) {
    case VK_SHIFT:
        down = m & Qt::ShiftModifier;
        break;
    case VK_CONTROL:
        down = m & Qt::ControlModifier;
        break;
    case VK_MENU:
        down = m & Qt::AltModifier;
        break;
    default:
        break;
    }
    // As 16 bits, -128 is 0xFF80, so a test for the top bit works as well as one for a negative
    // value.
    return down ? short(-128) : short(0);
}

std::uint32_t GetTickCount() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // The cast keeps the low 32 bits.
    return std::uint32_t(timer.elapsed());
}

LRESULT SendMessage(TWinControl* control, unsigned msg, WPARAM wParam, LPARAM lParam) {
    return control ? control->Perform(msg, wParam, lParam) : 0;
}

} // namespace kestrune::vcl
