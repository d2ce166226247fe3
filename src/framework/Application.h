// The application object: creates the forms, runs the message loop, shows
// errors, and feeds the one application-wide message filter.
#pragma once

#include <QApplication>
#include <QList>
#include <QPointer>
#include <functional>

#include "framework/Events.h"
#include "framework/Exception.h"
#include "framework/Forms.h"

namespace kestrune::vcl {

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    void Initialize();
    bool MainFormOnTaskBar = false;

    // Creates a form owned by the application. The reference is assigned
    // before the form's creation handler runs; the first form created becomes
    // the main form; a form whose layout marks it visible is shown after its
    // creation handler.
    template <class T> void CreateForm(T*& reference) {
        T* form = new T(this);
        adopt(form);
        reference = form;
        form->AfterConstruction();
        if (!m_mainForm)
            m_mainForm = form;
        if (form->property("_layoutVisible").toBool())
            form->Show();
    }

    TForm* MainForm() const { return m_mainForm; }
    // Shows the main form if needed and processes messages until Terminate.
    void Run();
    void Terminate();
    bool Terminated() const { return m_terminated; }
    // Marks the application and everything it owns as being destroyed: from
    // now on no input reaches any handler.
    void Destroying();
    bool IsDestroying() const { return m_destroying; }
    // Ends every message loop at once; Run returns and start-up finishes.
    void ExitProcess();

    // The application's title (error box, default tray tip). Kept apart from
    // Qt's display name, which Qt would append to every window's caption.
    QString Title() const { return m_title.isEmpty() ? applicationName() : m_title; }
    void SetTitle(const QString& t) { m_title = t; }

    // The error box. Tests replace the presenter so that no modal box blocks.
    void ShowException(const Exception& e);
    using ExceptionPresenter = std::function<void(const QString& title, const QString& message)>;
    void SetExceptionPresenter(ExceptionPresenter presenter) { m_presenter = std::move(presenter); }

    // The application-wide message filter: one handler, called for every
    // input message before it is delivered. Handled = true keeps it from its
    // target.
    TMessageEvent OnMessage;
    // Delivers a message now, as dialog processing does; a later normal
    // delivery of the same message is skipped.
    bool DeliverNow(MSG& msg);

    const QList<QPointer<TForm>>& Forms() const { return m_forms; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void adopt(TForm* form) { m_forms.append(form); }
    bool deliver(QObject* receiver, QEvent* event);
    QPointer<TForm> m_mainForm;
    QList<QPointer<TForm>> m_forms;
    ExceptionPresenter m_presenter;
    QString m_title;
    bool m_terminated = false;
    bool m_destroying = false;
    bool m_running = false;
    QEvent* m_inFlight = nullptr;
    MSG* m_currentMsg = nullptr;
    bool m_currentDelivered = false;
    bool m_currentResult = false;
};

extern TApplication* Application;

// Maps a Qt key to its virtual-key code (0 when it has none).
unsigned VirtualKeyFromQt(int qtKey);
// Builds the filter's message for a Qt event; false for events that are not
// messages the filter sees.
bool MessageFromEvent(QObject* receiver, QEvent* event, MSG& msg);

} // namespace kestrune::vcl
