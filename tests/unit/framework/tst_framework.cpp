// The form framework: layouts, creation, the message filter, hit tests and
// the error box, through real widgets on the offscreen platform.
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "framework/Application.h"
#include "framework/Dispatch.h"
#include "framework/Panel.h"
#include "framework/StdCtrls.h"
#include "framework/SystemMoveLoop.h"
#include "framework/WebBrowser.h"
#include "framework/WinApi.h"
#include "platform/WorkArea.h"
#include "support/ScriptedEngine.h"
#include "support/TestApp.h"

using namespace kestrune;
using namespace kestrune::vcl;

class TTestForm;
static TTestForm* TestForm = nullptr;

class TTestForm : public TForm {
    Q_OBJECT
public:
    explicit TTestForm(TComponent* owner, const QString& layout = QStringLiteral("TestForm"))
        : TForm(owner, layout) {}

    // Each name has to be that of a control in the layout. These initialisers run after the TForm
    // constructor, which has read the layout by then.
    TPanel* Top = Published<TPanel>("Top");
    TPanel* Body = Published<TPanel>("Body");
    TPanel* Buttons = Published<TPanel>("Buttons");
    TEdit* Edit1 = Published<TEdit>("Edit1");
    TWebBrowser* WebBrowser1 = Published<TWebBrowser>("WebBrowser1");

    // Both records start as the opposite of what is expected, so a creation handler that does not
    // run fails the test as well.
    bool globalSetInCreate = false;
    bool visibleInCreate = true;
    bool throwInCreate = false;
    int dblClicks = 0;
    int changes = 0;
    int documents = 0;
    bool throwInDocument = false;
    std::function<void(TMessage&)> hitTest;
    QList<WPARAM> sysCommands;

public slots:
    // The layout names its handlers as text, so they have to be slots, which Qt can look up by
    // name at run time.
    void FormCreate(QObject*) {
        globalSetInCreate = TestForm == this;
        visibleInCreate = isVisible();
        if (throwInCreate)
            throw Exception(QStringLiteral("create failed"));
    }
    void TopDblClick(QObject*) { ++dblClicks; }
    void Edit1Change(QObject*) { ++changes; }
    void WebBrowser1DocumentComplete(QObject*, kestrune::vcl::DispatchPtr, QVariant&) {
        ++documents;
        if (throwInDocument)
            throw EOleException(QStringLiteral("late-bound read failed"));
    }
    void TwoArgs(QObject*, int) {}

protected:
    void WndProc(TMessage& m) override {
        // With a hitTest set, its result is the answer and the form's own hit test is skipped.
        // Without one the message goes on as usual.
        if (m.Msg == WM_NCHITTEST && hitTest) {
            hitTest(m);
            return;
        }
        // Only noted here: the message still has to reach TForm::WndProc, or the window would not
        // move or resize.
        if (m.Msg == WM_SYSCOMMAND)
            sysCommands << m.WParam;
        TForm::WndProc(m);
    }
};

// A bare form over one of the bad layouts.
class TTestFormless : public TForm {
    Q_OBJECT
public:
    explicit TTestFormless(const QString& layout) : TForm(nullptr, layout) {}
public slots:
    // Exists so that the name is found and only its parameters are wrong; without it the layout
    // would give the "not found" message.
    void TwoArgs(QObject*, int) {}
};

// The cursor a window shows when none is set on it.
constexpr int OwnCursor = -1;

class FrameworkTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests. The scripted engine has to be in place before the first form,
    // since a TTestForm holds a browser.
    void initTestCase() {
        test::ScriptedEngine::Install();
        test::CaptureErrorBox();
    }
    void init() { test::ShownErrors().clear(); }

    void layoutBuildsControlsWithTheirProperties() {
        TTestForm form(nullptr);
        // Called by hand since the form is not made by CreateForm; this step binds the layout's
        // handlers and runs FormCreate.
        form.AfterConstruction();
        QCOMPARE(form.windowTitle(), QStringLiteral("Test"));
        QCOMPARE(form.size(), QSize(400, 300));
        QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
        // Alignment inside the 2-pixel padding, in VCL order.
        QCOMPARE(form.Top->geometry(), QRect(2, 2, 396, 30));
        // Top and Body share 400 - 2 * 2 = 396 in width. Top ends at 2 + 30 = 32, which leaves
        // Body 300 - 32 - 2 = 266 in height. Buttons sits at the right end of Top, at 396 - 100 =
        // 296.
        QCOMPARE(form.Body->geometry(), QRect(2, 32, 396, 266));
        QCOMPARE(form.Buttons->geometry(), QRect(296, 0, 100, 30));
        QCOMPARE(form.Top->Color(), clMaroon);
        QCOMPARE(form.Buttons->Color(), TColor(0x302010));
        QCOMPARE(form.Top->FontColor(), clCream);
        QCOMPARE(form.Top->font().pixelSize(), 11);
        QCOMPARE(form.Edit1->Text(), QStringLiteral("abc"));
        QCOMPARE(form.WebBrowser1->geometry(), QRect(-3, -3, 200, 100));
        QCOMPARE(form.WebBrowser1->parentWidget(), form.Body);
    }

    void badLayoutsRaiseClearErrors_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing layout") << "NoSuchLayout"
                                        << "Layout NoSuchLayout not found";
        QTest::newRow("unknown class") << "BadClass"
                                       << "Class TNoSuchClass not found";
        QTest::newRow("unknown property") << "BadProperty"
                                          << "P has no property NoSuchProperty";
    }
    void badLayoutsRaiseClearErrors() {
        QFETCH(QString, layout);
        QFETCH(QString, message);
        try {
            // The constructor itself reads the layout, so the error comes from this line and no
            // form is left behind.
            TForm form(nullptr, layout);
            QFAIL("no error raised");
        } catch (const Exception& e) {
            QCOMPARE(e.Message(), message);
        }
    }

    void handlersThatDoNotFitAreRefused_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing handler") << "BadHandler"
                                         << "Handler NoSuchHandler for P.OnClick not found";
        QTest::newRow("wrong arity") << "BadArity"
                                     << "Handler TwoArgs does not fit P.OnClick";
    }
    void handlersThatDoNotFitAreRefused() {
        QFETCH(QString, layout);
        QFETCH(QString, message);
        // Outside the try: the layout must load although its handler is bad. The error comes only
        // from AfterConstruction, where the handlers are bound.
        TTestFormless form(layout);
        try {
            form.AfterConstruction();
            QFAIL("no error raised");
        } catch (const Exception& e) {
            QCOMPARE(e.Message(), message);
        }
    }

    void createFormAssignsTheGlobalBeforeTheCreationHandler() {
        auto* app = Application;
        const int before = app->Forms().size();
        // Takes the global by reference, so it can be assigned before FormCreate runs; assigning a
        // returned pointer would come too late for a handler that uses TestForm.
        app->CreateForm(TestForm);
        QVERIFY(TestForm);
        QVERIFY(TestForm->globalSetInCreate);
        // Shown by its creation, after the creation handler.
        QVERIFY(!TestForm->visibleInCreate);
        QVERIFY(TestForm->isVisible());
        QCOMPARE(app->Forms().size(), before + 1);
        QCOMPARE(app->MainForm(), TestForm);
        // Handlers named by the layout are bound.
        QTest::mouseDClick(TestForm->Top, Qt::LeftButton, {}, QPoint(50, 10));
        QCOMPARE(TestForm->dblClicks, 1);
        TestForm->Edit1->SetText(QStringLiteral("x"));
        // One change, although the layout had already given the box the text abc: that first text
        // is not reported to the handler.
        QCOMPARE(TestForm->changes, 1);
        TestForm->Hide();
    }

    // An edit box makes its line edit when it first shows or is asked for
    // it; until then it keeps its text and reports changes as one would.
    void anEditBoxMakesItsLineEditWhenNeeded() {
        QWidget window;
        window.resize(300, 100);
        new TButton(&window); // first in the focus chain
        auto* first = new TEdit(&window);
        first->SetBounds(10, 10, 100, 21);
        auto* edit = new TEdit(&window);
        edit->SetBounds(10, 40, 100, 21);
        auto* button = new TButton(&window); // made with its push button
        button->SetBounds(120, 40, 60, 21);
        int changes = 0;
        edit->OnChange = [&](QObject*) { ++changes; };
        edit->SetText(QStringLiteral("abc"));
        edit->SetText(QStringLiteral("abc"));
        QCOMPARE(changes, 1);
        QCOMPARE(edit->Text(), QStringLiteral("abc"));
        QVERIFY(edit->findChild<QLineEdit*>() == nullptr);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* line = edit->findChild<QLineEdit*>();
        QVERIFY(line != nullptr);
        QVERIFY(line->isVisible());
        QCOMPARE(line->text(), QStringLiteral("abc"));
        QCOMPARE(line->geometry(), edit->rect());
        QCOMPARE(line->font(), edit->font());
        // Still 1: giving the new line edit the text abc is not reported as a change.
        QCOMPARE(changes, 1);
        // Tab goes from the first box's line edit to this one's, and on to the
        // button made after it.
        first->Widget()->setFocus();
        // Focus can arrive later than the call, so these checks retry while the event loop runs.
        QTRY_VERIFY(first->Widget()->hasFocus());
        QTest::keyClick(first->Widget(), Qt::Key_Tab);
        QTRY_VERIFY(line->hasFocus());
        // Without End the d would replace the selected abc; with it the text becomes abcd and the
        // change count 2.
        QTest::keyClick(line, Qt::Key_End); // tabbed to, its text is selected
        QTest::keyClicks(line, QStringLiteral("d"));
        QCOMPARE(changes, 2);
        QCOMPARE(edit->Text(), QStringLiteral("abcd"));
        QTest::keyClick(line, Qt::Key_Tab);
        QTRY_VERIFY(button->Widget()->hasFocus());

        // A hidden one asked for its line edit gets it, hidden, in its colours.
        auto* hidden = new TEdit(&window);
        hidden->SetVisible(false);
        hidden->SetFontColor(clRed);
        // The colour was set while there was no line edit, so it has to be carried over when
        // Widget() makes one.
        QLineEdit* box = hidden->Widget();
        QVERIFY(!box->isVisible());
        QCOMPARE(box->palette().color(QPalette::Text), QColor(Qt::red));
        hidden->SetVisible(true);
        QVERIFY(box->isVisible());
    }

    void anErrorInTheCreationHandlerIsShownAndCreationGoesOn() {
        TTestForm form(nullptr);
        form.throwInCreate = true;
        form.AfterConstruction();
        QCOMPARE(test::ShownErrors(), QStringList{QStringLiteral("create failed")});
        QVERIFY(form.IsConstructed());
    }

    void anErrorInABrowserEventHandlerIsShownAndTheEventReturns() {
        TTestForm form(nullptr);
        form.AfterConstruction();
        form.throwInDocument = true;
        auto* engine = test::ScriptedEngine::Of(form.WebBrowser1);
        engine->RaiseDocumentComplete(QStringLiteral("http://127.0.0.1/"));
        // Raised a second time to show that a handler that has thrown is still connected and the
        // engine side carries on.
        engine->RaiseDocumentComplete(QStringLiteral("http://127.0.0.1/"));
        QCOMPARE(form.documents, 2);
        QCOMPARE(test::ShownErrors().size(), 2);
        QCOMPARE(test::ShownErrors().first(), QStringLiteral("late-bound read failed"));
    }

    void anErrorInAnInputHandlerIsShownAndTheLoopGoesOn() {
        TTestForm form(nullptr);
        form.AfterConstruction();
        form.show();
        // The exception starts inside Qt's event delivery, so it has to be caught around the
        // delivery of the event; the second click shows that input still works.
        form.Top->OnClick = [](QObject*) { throw Exception(QStringLiteral("click failed")); };
        QTest::mouseClick(form.Top, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseClick(form.Top, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(test::ShownErrors(), (QStringList{"click failed", "click failed"}));
    }

    void theFilterSeesEachKeyOnceAndCanKeepItFromItsTarget() {
        TTestForm form(nullptr);
        form.AfterConstruction();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QList<unsigned> downs;
        bool swallow = false;
        // The handler belongs to the one Application but refers to locals of this test, so it is
        // cleared before they go out of scope.
        Application->OnMessage = [&](MSG& msg, bool& handled) {
            if (msg.Message == WM_KEYDOWN) {
                downs << unsigned(msg.WParam);
                handled = swallow;
            }
        };
        form.Edit1->Widget()->clear();
        form.Edit1->SetFocus();
        QTest::keyClicks(form.Edit1->Widget(), "ab");
        // Key messages carry virtual key codes, which for letters are the capitals: a and b arrive
        // as 0x41 and 0x42, once each.
        QCOMPARE(downs, (QList<unsigned>{0x41, 0x42}));
        QCOMPARE(form.Edit1->Text(), QStringLiteral("ab"));
        swallow = true;
        QTest::keyClick(form.Edit1->Widget(), Qt::Key_C);
        QCOMPARE(form.Edit1->Text(), QStringLiteral("ab"));
        QCOMPARE(downs.size(), 3);
        Application->OnMessage = nullptr;
    }

    void dialogProcessingDeliversTheKeyExactlyOnce_data() {
        QTest::addColumn<bool>("handledAfter");
        QTest::newRow("handled") << true;
        QTest::newRow("normal processing after it") << false;
    }
    void dialogProcessingDeliversTheKeyExactlyOnce() {
        QFETCH(bool, handledAfter);
        TTestForm form(nullptr);
        form.AfterConstruction();
        form.show();
        form.Edit1->Widget()->clear();
        bool inside = false, outside = true;
        Application->OnMessage = [&](MSG& msg, bool& handled) {
            if (msg.Message != WM_KEYDOWN)
                return;
            // IsDialogMessage itself delivers the key when the target lies inside the given
            // control. The edit box is inside Body, so this is true, and the same call with Top is
            // false.
            handled = IsDialogMessage(form.Body, msg);
            inside = handled;
            outside = IsDialogMessage(form.Top, msg);
            // Replaces the answer by the row's. With false the key goes on to normal processing
            // after it has been delivered, and a second delivery would give zz.
            handled = handledAfter;
        };
        QTest::keyClick(form.Edit1->Widget(), Qt::Key_Z);
        Application->OnMessage = nullptr;
        QVERIFY(inside);
        QVERIFY(!outside);
        QCOMPARE(form.Edit1->Text(), QStringLiteral("z"));
    }

    void theFilterSeesRightPressesAndContextMenus() {
        TTestForm form(nullptr);
        form.AfterConstruction();
        form.show();
        QList<unsigned> seen;
        Application->OnMessage = [&](MSG& msg, bool&) {
            if (msg.Message != WM_MOUSEMOVE)
                seen << msg.Message;
        };
        QTest::mousePress(form.Body, Qt::RightButton, {}, QPoint(5, 5));
        QTest::mouseRelease(form.Body, Qt::RightButton, {}, QPoint(5, 5));
        QContextMenuEvent cm(QContextMenuEvent::Mouse, QPoint(5, 5), form.Body->mapToGlobal(QPoint(5, 5)));
        QSpontaneKeyEvent::setSpontaneous(&cm);
        QApplication::sendEvent(form.Body, &cm);
        Application->OnMessage = nullptr;
        QCOMPARE(seen, (QList<unsigned>{WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU}));
    }

    // Every hit code as the player meets it on the window's own surface: the
    // cursor while the pointer rests there, the system command a left press
    // sends, and where a drag of (30, 15) leaves a 400 x 300 window at
    // (100, 100).
    void theHitTestMovesAndResizesTheWindow_data() {
        QTest::addColumn<qint64>("hit");
        QTest::addColumn<int>("cursor"); // OwnCursor: the window's own
        QTest::addColumn<qulonglong>("command");
        QTest::addColumn<QRect>("expected");
        const QRect still(100, 100, 400, 300);
        // A resize command is SC_SIZE plus the number of the edge, 1 to 8 in the order of the rows
        // below.
        const auto size = [](int edge) { return qulonglong(SC_SIZE + edge); };
        QTest::newRow("nowhere does nothing") << qint64(HTNOWHERE) << OwnCursor << 0ull << still;
        QTest::newRow("client does nothing") << qint64(HTCLIENT) << OwnCursor << 0ull << still;
        QTest::newRow("caption moves")
            << qint64(HTCAPTION) << OwnCursor << qulonglong(SC_MOVE | HTCAPTION) << QRect(130, 115, 400, 300);
        // The right edge stays at 100 + 400 = 500: x moves to 130 and the width falls to 370. The
        // 15 down counts for nothing on a side edge.
        QTest::newRow("left resizes")
            << qint64(HTLEFT) << int(Qt::SizeHorCursor) << size(1) << QRect(130, 100, 370, 300);
        QTest::newRow("right resizes")
            << qint64(HTRIGHT) << int(Qt::SizeHorCursor) << size(2) << QRect(100, 100, 430, 300);
        QTest::newRow("top resizes") << qint64(HTTOP) << int(Qt::SizeVerCursor) << size(3)
                                     << QRect(100, 115, 400, 285);
        // A corner takes both parts of the drag: the left side moves by 30 and the top by 15, so
        // 400 x 300 becomes 370 x 285 and the bottom right corner stays.
        QTest::newRow("top-left resizes")
            << qint64(HTTOPLEFT) << int(Qt::SizeFDiagCursor) << size(4) << QRect(130, 115, 370, 285);
        QTest::newRow("top-right resizes")
            << qint64(HTTOPRIGHT) << int(Qt::SizeBDiagCursor) << size(5) << QRect(100, 115, 430, 285);
        QTest::newRow("bottom resizes")
            << qint64(HTBOTTOM) << int(Qt::SizeVerCursor) << size(6) << QRect(100, 100, 400, 315);
        QTest::newRow("bottom-left resizes")
            << qint64(HTBOTTOMLEFT) << int(Qt::SizeBDiagCursor) << size(7) << QRect(130, 100, 370, 315);
        QTest::newRow("bottom-right resizes")
            << qint64(HTBOTTOMRIGHT) << int(Qt::SizeFDiagCursor) << size(8) << QRect(100, 100, 430, 315);
        // Codes the frame does not act on show the arrow and leave the
        // press to the surface.
        QTest::newRow("error shows the arrow") << qint64(HTERROR) << int(Qt::ArrowCursor) << 0ull << still;
        QTest::newRow("transparent shows the arrow")
            << qint64(HTTRANSPARENT) << int(Qt::ArrowCursor) << 0ull << still;
        QTest::newRow("a border code shows the arrow") << qint64(18) << int(Qt::ArrowCursor) << 0ull << still;
    }
    void theHitTestMovesAndResizesTheWindow() {
        QFETCH(qint64, hit);
        QFETCH(int, cursor);
        QFETCH(qulonglong, command);
        QFETCH(QRect, expected);
        // Switched on for the drag and off again after the release, since the setting is static
        // and would reach the other tests.
        SystemMoveLoop::setForceTracking(true);
        TTestForm form(nullptr);
        form.AfterConstruction();
        form.setGeometry(100, 100, 400, 300);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QPoint seenAt;
        form.hitTest = [&](TMessage& m) {
            seenAt = QPoint(GetXLParam(m.LParam), GetYLParam(m.LParam));
            m.Result = hit;
        };
        // The form's own surface is the padding frame.
        const QPoint local(1, 150);
        QMouseEvent hover(QEvent::MouseMove, QPointF(local), QPointF(form.mapToGlobal(local)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &hover);
        QCOMPARE(seenAt, form.mapToGlobal(local));
        // cursor() gives an arrow even when none is set, so the attribute tells the two apart.
        // OwnCursor is -1, which is no cursor shape, as the shapes start at ArrowCursor, 0.
        QCOMPARE(form.testAttribute(Qt::WA_SetCursor) ? int(form.cursor().shape()) : OwnCursor, cursor);
        // Cleared so that the next check proves the press asks for a hit test of its own and does
        // not lean on the hover.
        seenAt = QPoint();
        QTest::mousePress(&form, Qt::LeftButton, {}, local);
        QCOMPARE(seenAt, form.mapToGlobal(local));
        QCOMPARE(form.sysCommands, command ? QList<WPARAM>{WPARAM(command)} : QList<WPARAM>{});
        QMouseEvent move(QEvent::MouseMove, QPointF(local + QPoint(30, 15)),
                         QPointF(form.mapToGlobal(local) + QPoint(30, 15)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&form, &move);
        QTest::mouseRelease(&form, Qt::LeftButton, {}, local + QPoint(30, 15));
        SystemMoveLoop::setForceTracking(false);
        QCOMPARE(form.geometry(), expected);
    }

    // A form placed at the screen's centre goes to the middle of the work
    // area, wherever the panels and the primary monitor are, and never left
    // of or above the desktop.
    void screenCentreOriginUsesTheWorkArea_data() {
        QTest::addColumn<QRect>("work");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("desktop");
        QTest::addColumn<QPoint>("expected");
        const QRect one(0, 0, 1920, 1080);
        // Centred by half the space left over: (1920 - 1134) / 2 = 393 and (1050 - 691) / 2 =
        // 179.5, which becomes 179.
        QTest::newRow("panel at the bottom")
            << QRect(0, 0, 1920, 1050) << QSize(1134, 691) << one << QPoint(393, 179);
        QTest::newRow("panel at the top")
            << QRect(0, 20, 1920, 1060) << QSize(1134, 691) << one << QPoint(393, 204);
        QTest::newRow("dock at the left")
            << QRect(64, 0, 1856, 1080) << QSize(1134, 691) << one << QPoint(425, 194);
        QTest::newRow("primary monitor right of another")
            << QRect(1920, 0, 1920, 1080) << QSize(1134, 691) << QRect(0, 0, 3840, 1080) << QPoint(2313, 194);
        // (1024 - 1134) / 2 = -55 and half of 600 - 691 is below 0 too, so both are raised to the
        // desktop's corner at 0.
        QTest::newRow("larger than the work area")
            << QRect(0, 0, 1024, 600) << QSize(1134, 691) << QRect(0, 0, 1024, 600) << QPoint(0, 0);
        // The limit is the desktop, not the work area: 100 - 55 = 45 is allowed although it is
        // left of 100, while 40 less about 45 falls below 0 and is raised to it.
        QTest::newRow("larger, work area off the origin")
            << QRect(100, 40, 1024, 600) << QSize(1134, 691) << QRect(0, 0, 1124, 640) << QPoint(45, 0);
        // -1280 - 60 = -1340 is raised to the desktop's left edge, -1280, and not to 0; y is (1024
        // - 700) / 2 = 162.
        QTest::newRow("desktop left of the origin") << QRect(-1280, 0, 1280, 1024) << QSize(1400, 700)
                                                    << QRect(-1280, 0, 3200, 1080) << QPoint(-1280, 162);
    }
    void screenCentreOriginUsesTheWorkArea() {
        QFETCH(QRect, work);
        QFETCH(QSize, size);
        QFETCH(QRect, desktop);
        QFETCH(QPoint, expected);
        QCOMPARE(ScreenCentreOrigin(work, size, desktop), expected);
    }

    void positionsKeepTheirSignThroughTheMessage_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::newRow("primary") << 1500 << 800;
        // Each coordinate has 16 bits in the message: -1500 is stored as 64036, and reading it
        // back has to restore the sign.
        QTest::newRow("left of primary") << -1500 << 20;
        QTest::newRow("above primary") << 30 << -700;
        QTest::newRow("both negative") << -1 << -1;
    }
    void positionsKeepTheirSignThroughTheMessage() {
        QFETCH(int, x);
        QFETCH(int, y);
        const LPARAM l = MakeLParam(x, y);
        QCOMPARE(GetXLParam(l), x);
        QCOMPARE(GetYLParam(l), y);
    }

    void lateBoundPageObjects() {
        TTestForm form(nullptr);
        form.AfterConstruction();
        auto* engine = test::ScriptedEngine::Of(form.WebBrowser1);
        QVERIFY(!form.WebBrowser1->Document());
        const QVariant ole = form.WebBrowser1->OleObject();
        // Before a page there is no document, and reading it late-bound gives an empty value
        // instead of an exception.
        QVERIFY(VarIsEmptyOrNull(OleGet(ole, QStringLiteral("document"))));
        engine->document = test::ScriptedEngine::StandardsPage(QStringLiteral("T"));
        // Member names are matched without regard to case: document, Document and COMPATMODE all
        // work.
        const QVariant doc = OleGet(ole, QStringLiteral("Document"));
        QCOMPARE(OleGet(doc, QStringLiteral("COMPATMODE")).toString(), QStringLiteral("CSS1Compat"));
        OlePut(OleGet(OleGet(doc, QStringLiteral("body")), QStringLiteral("style")),
               QStringLiteral("overflow"), QStringLiteral("hidden"));
        QCOMPARE(engine->Style(QStringLiteral("body"), QStringLiteral("overflow")), QStringLiteral("hidden"));
        // doc was fetched earlier and still reads the engine's present state, so the missing
        // member shows at the next read.
        engine->document.hasCompatMode = false;
        QVERIFY_THROWS_EXCEPTION(EOleException, OleGet(doc, QStringLiteral("compatMode")));
        QVERIFY_THROWS_EXCEPTION(EOleException, OleGet(QVariant(), QStringLiteral("body")));
        OlePut(ole, QStringLiteral("Visible"), false);
        QVERIFY(!engine->pageVisible);
        QVERIFY(!form.WebBrowser1->PageVisible());
    }

    void aBrowserThatCannotBeCreatedFailsTheWindow() {
        // The one failure is used up by the form on the next line, whose constructor makes the
        // browser and passes the error on.
        test::ScriptedEngine::FailNextCreations(1);
        QVERIFY_THROWS_EXCEPTION(Exception, TTestForm(nullptr));
    }
};

// A main of its own, because the controls need a TApplication. It is made before the tests and
// outlives them, and the result of qExec, 0 when all tests pass, becomes the exit code.
int main(int argc, char** argv) {
    TApplication app(argc, argv);
    FrameworkTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_framework.moc"
