// Mouse input as the window system delivers it (so the toolkit's mouse grab
// and enter/leave apply), and the little step language the pointer-driven
// control tests write their table rows in.
#pragma once

#include <QHash>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <utility>

namespace kestrune::test {

// Pointer input at points given relative to a widget of one window.
class Pointer {
public:
    explicit Pointer(QWidget* top) : m_top(top) {}
    void moveTo(QWidget* w, QPoint local) { QTest::mouseMove(window(), at(w, local)); }
    void press(QWidget* w, Qt::MouseButton b, QPoint local) {
        QTest::mousePress(window(), b, {}, at(w, local));
    }
    void release(QWidget* w, Qt::MouseButton b, QPoint local) {
        QTest::mouseRelease(window(), b, {}, at(w, local));
    }
    void doubleClick(QWidget* w, QPoint local) {
        QTest::mouseDClick(window(), Qt::LeftButton, {}, at(w, local));
    }

private:
    QWindow* window() const { return m_top->windowHandle(); }
    QPoint at(QWidget* w, QPoint local) const { return w->mapTo(m_top, local); }
    QWidget* m_top;
};

// Plays a row's steps, separated by spaces, on one control:
//   <place>            moves the pointer there (a point of the control's own)
//   pressL/R/M         presses that button where the pointer is
//   releaseL/R/M       releases the button held
// and hands any other step to the test's own handler, which returns false
// for a step it does not know. The pointer starts at `start`, unmoved.
class PointerScript {
public:
    using Places = QHash<QString, QPoint>;
    using Other = std::function<bool(const QString& step)>;

    PointerScript(Pointer& pointer, QWidget* control, Places places, QPoint start, Other other = {})
        : m_pointer(pointer), m_control(control), m_places(std::move(places)), m_at(start),
          m_other(std::move(other)) {}
    PointerScript(const PointerScript&) = delete;
    PointerScript& operator=(const PointerScript&) = delete;
    // A row must not leave a button held for the next one.
    ~PointerScript() { releaseHeld(); }

    // Empty when every step ran, else the step that could not.
    QString run(const QString& steps) {
        for (const QString& step : steps.split(' ', Qt::SkipEmptyParts)) {
            if (m_places.contains(step)) {
                m_at = m_places.value(step);
                m_pointer.moveTo(m_control, m_at);
            } else if (step.startsWith(QLatin1String("press")) && button(step.mid(5)) != Qt::NoButton) {
                m_held = button(step.mid(5));
                m_pointer.press(m_control, m_held, m_at);
            } else if (step.startsWith(QLatin1String("release")) && button(step.mid(7)) != Qt::NoButton) {
                if (button(step.mid(7)) != m_held)
                    return QStringLiteral("%1 while %2 is held").arg(step, name(m_held));
                m_pointer.release(m_control, m_held, m_at);
                m_held = Qt::NoButton;
            } else if (!m_other || !m_other(step)) {
                return QStringLiteral("unknown step ") + step;
            }
        }
        return QString();
    }

    void releaseHeld() {
        if (m_held != Qt::NoButton)
            m_pointer.release(m_control, std::exchange(m_held, Qt::NoButton), m_at);
    }

private:
    static Qt::MouseButton button(const QString& which) {
        return which == QLatin1String("L")   ? Qt::LeftButton
               : which == QLatin1String("R") ? Qt::RightButton
               : which == QLatin1String("M") ? Qt::MiddleButton
                                             : Qt::NoButton;
    }
    static QString name(Qt::MouseButton b) {
        return b == Qt::LeftButton     ? QStringLiteral("L")
               : b == Qt::RightButton  ? QStringLiteral("R")
               : b == Qt::MiddleButton ? QStringLiteral("M")
                                       : QStringLiteral("no button");
    }

    Pointer& m_pointer;
    QWidget* m_control;
    Places m_places;
    QPoint m_at;
    Other m_other;
    Qt::MouseButton m_held = Qt::NoButton;
};

} // namespace kestrune::test
