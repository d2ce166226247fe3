// An error a handler raises stops where the framework called the handler:
// for each kind of handler (a slot the layout binds, a menu action, a timer,
// a browser event, the window procedure, a control's painting, the creation
// handler) and each kind of error, the error box shows once (the framework's
// message, or an empty one for any other error), the toolkit's own code
// after the handler still runs (a later connection to the same signal, the
// engine's caller), and the program goes on: the next event reaches its
// handler as before.
#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <stdexcept>

#include "framework/Application.h"
#include "framework/GraphicControl.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "framework/WebBrowser.h"
#include "support/ScriptedEngine.h"
#include "support/TestApp.h"

using namespace kestrune;
using namespace kestrune::vcl;
using test::ScriptedEngine;

namespace {

enum class Error { None, Framework, Standard, Other };

const QString FrameworkMessage = QStringLiteral("刷新失败：页面没有响应");

void RaiseIf(Error e) {
    switch (e) {
    case Error::None:
        return;
    case Error::Framework:
        throw Exception(FrameworkMessage);
    case Error::Standard:
        throw std::runtime_error("not the framework's");
    case Error::Other:
        throw 42;
    }
}

// What the box shows for an error: the framework's message, or nothing.
QStringList BoxFor(Error e) {
    return e == Error::Framework ? QStringList{FrameworkMessage} : QStringList{QString()};
}

Error g_raise = Error::None; // what every handler below raises

} // namespace

class THandlerForm : public TForm {
    Q_OBJECT
public:
    THandlerForm() : TForm(nullptr, QStringLiteral("HandlerForm")) {}

    TButton* Button1 = Published<TButton>("Button1");
    TWebBrowser* WebBrowser1 = Published<TWebBrowser>("WebBrowser1");
    TMenuItem* N1 = Published<TMenuItem>("N1");

    int handled = 0; // handlers that ran to their end
    bool createdToo = false;
    bool raiseOnHitTest = false;

public slots:
    void FormCreate(QObject*) {
        RaiseIf(g_raise);
        createdToo = true;
    }
    void Button1Click(QObject*) {
        RaiseIf(g_raise);
        ++handled;
    }
    void N1Click(QObject*) {
        RaiseIf(g_raise);
        ++handled;
    }
    void Tick(QObject*) {
        RaiseIf(g_raise);
        ++handled;
    }
    void WebBrowser1BeforeNavigate2(QObject*, kestrune::vcl::DispatchPtr, QVariant&, QVariant&, QVariant&,
                                    QVariant&, QVariant&, bool& Cancel) {
        Cancel = true;
        RaiseIf(g_raise);
        ++handled;
    }

protected:
    void WndProc(TMessage& Message) override {
        if (Message.Msg == WM_NCHITTEST && raiseOnHitTest) {
            RaiseIf(g_raise);
            ++handled;
        }
        TForm::WndProc(Message);
    }
};

// A windowless control whose painting raises.
class TRaisingControl : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    int painted = 0;

protected:
    void Paint() override {
        RaiseIf(g_raise);
        ++painted;
    }
};

class HandlerErrorsTest : public QObject {
    Q_OBJECT

    // Raises the handler of `kind` once; `after` counts the toolkit's own
    // work after the handler (a later connection to the same signal, the
    // caller going on).
    static void trigger(const QString& kind, THandlerForm& form, TRaisingControl& control, int& after) {
        if (kind == QLatin1String("layout slot")) {
            QTest::mouseClick(form.Button1->Widget(), Qt::LeftButton);
        } else if (kind == QLatin1String("menu action")) {
            form.N1->Click();
        } else if (kind == QLatin1String("timer")) {
            auto* timer = form.findChild<QTimer*>(QStringLiteral("Tick"));
            const int before = after;
            timer->start(0);
            QTRY_VERIFY_WITH_TIMEOUT(after > before, 10000);
            return; // its later connection counted already
        } else if (kind == QLatin1String("browser event")) {
            // The engine's call returns normally, with what the handler set
            // before it raised.
            if (ScriptedEngine::Of(form.WebBrowser1)
                    ->RaiseBeforeNavigate(QStringLiteral("http://127.0.0.1/x")))
                ++after;
            return;
        } else if (kind == QLatin1String("window procedure")) {
            form.raiseOnHitTest = true;
            QTest::mousePress(&form, Qt::LeftButton, {}, QPoint(280, 180));
            QTest::mouseRelease(&form, Qt::LeftButton, {}, QPoint(280, 180));
            form.raiseOnHitTest = false;
            ++after; // the press and release were delivered and returned
            return;
        } else if (kind == QLatin1String("painting")) {
            control.Invalidate();
            if (!control.grab().isNull())
                ++after;
            return;
        }
    }

private slots:
    void init() {
        test::ShownErrors().clear();
        g_raise = Error::None;
    }

    void aHandlersErrorIsShownOnceAndTheProgramGoesOn_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        for (const char* kind :
             {"layout slot", "menu action", "timer", "browser event", "window procedure", "painting"}) {
            QTest::addRow("%s, the framework's error", kind) << kind << int(Error::Framework);
            QTest::addRow("%s, a standard error", kind) << kind << int(Error::Standard);
            QTest::addRow("%s, something else", kind) << kind << int(Error::Other);
        }
    }
    void aHandlersErrorIsShownOnceAndTheProgramGoesOn() {
        QFETCH(QString, kind);
        QFETCH(int, error);
        THandlerForm form;
        form.AfterConstruction();
        form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Never shown: it paints when it is grabbed, and only then.
        TRaisingControl control;
        control.resize(40, 40);

        // Later connections to the signals the handlers hang on.
        int after = 0;
        connect(form.Button1->Widget(), &QPushButton::clicked, &form, [&] { ++after; });
        connect(form.N1->Action(), &QAction::triggered, &form, [&] { ++after; });
        auto* timer = new QTimer(&form);
        timer->setObjectName(QStringLiteral("Tick"));
        timer->setSingleShot(true);
        auto tick = std::make_shared<TNotifyEvent>();
        tick->BindSlot(&form, form.metaObject()->method(form.metaObject()->indexOfSlot("Tick(QObject*)")));
        connect(timer, &QTimer::timeout, &form, [&form, tick] { (*tick)(&form); });
        connect(timer, &QTimer::timeout, &form, [&] { ++after; });

        g_raise = Error(error);
        test::ShownErrors().clear();
        trigger(kind, form, control, after);
        QCOMPARE(test::ShownErrors(), BoxFor(Error(error)));
        QCOMPARE(after, 1);
        QCOMPARE(form.handled + control.painted, 0);

        // Again: one more box, and everything still runs.
        trigger(kind, form, control, after);
        QCOMPARE(test::ShownErrors().size(), 2);
        QCOMPARE(after, 2);

        // Once nothing is raised, the handler runs to its end.
        g_raise = Error::None;
        trigger(kind, form, control, after);
        QCOMPARE(test::ShownErrors().size(), 2);
        QCOMPARE(after, 3);
        QCOMPARE(form.handled + control.painted > 0, true);
    }

    // The creation handler's error is shown, and the form is made all the same.
    void aCreationHandlersErrorLeavesTheFormMade_data() {
        QTest::addColumn<int>("error");
        QTest::newRow("the framework's error") << int(Error::Framework);
        QTest::newRow("a standard error") << int(Error::Standard);
        QTest::newRow("something else") << int(Error::Other);
    }
    void aCreationHandlersErrorLeavesTheFormMade() {
        QFETCH(int, error);
        g_raise = Error(error);
        THandlerForm form;
        form.AfterConstruction();
        QCOMPARE(test::ShownErrors(), BoxFor(Error(error)));
        QVERIFY(!form.createdToo);
        // Its events are bound: the next click reaches its handler.
        g_raise = Error::None;
        form.Show();
        QTest::mouseClick(form.Button1->Widget(), Qt::LeftButton);
        QCOMPARE(form.handled, 1);
    }
};

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    app.SetTitle(QStringLiteral("Kestrune"));
    ScriptedEngine::Install();
    test::CaptureErrorBox();
    HandlerErrorsTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_handler_errors.moc"
