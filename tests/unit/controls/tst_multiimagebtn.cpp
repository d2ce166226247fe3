// The multi-image button: its picture as the current state, painted over the
// button face with the skin's transparent colour shown as face, its debugger
// text, and its handlers on the image control's replaceable events.
#include <QLoggingCategory>
#include <QTest>

#include "SkinTestSupport.h"
#include "controls/Register.h"
#include "controls/XMultiImageBtn.h"
#include "framework/Application.h"
#include "framework/Forms.h"

using namespace kestrune;
using namespace kestrune::vcl;
using namespace skintest;

namespace {

// qRgb sets alpha to 255, so comparisons with this value go through rgb(), which keeps only the 24
// colour bits.
const QRgb kKey = qRgb(255, 0, 255);

// A skin whose bottom-left pixel, and a stripe through it, have the key colour.
QImage keyedSkin(QColor base) {
    QImage img = makeSkin(30, 30, base);
    // Row 29 is the bottom row, so pixel (0, 29) has the key; the tests that set no transparent
    // colour rely on that corner to supply it.
    for (int x = 0; x < 30; ++x)
        img.setPixel(x, 29, kKey);
    // The column runs the full height, so some key pixels stay in view when a small control cuts
    // off the bottom row, as at 18 by 12.
    for (int y = 0; y < 30; ++y)
        img.setPixel(7, y, kKey);
    return img;
}

// Built before main creates the application, which QImage allows and QPixmap would not. The base
// colours differ so that a picture for the wrong state fails the comparison.
const QImage kNormal = keyedSkin(QColor(200, 40, 40));
const QImage kOver = keyedSkin(QColor(40, 200, 40));
const QImage kDown = keyedSkin(QColor(40, 40, 200));

// The face shows for the skin's transparent colour and around the skin.
QImage faced(QSize control, const QImage& skin, QRgb key = kKey) {
    // A null skin has height 0, so composed() copies nothing and the whole control is expected as
    // plain face.
    if (skin.isNull())
        return composed(control, QImage(), rgbOf(clBtnFace));
    // Face fills both the key pixels and the rim: for a 40 by 36 control and a 30 by 30 skin, that
    // adds columns 30 to 39 and rows 30 to 35.
    return composed(control, skin, rgbOf(clBtnFace), &key, rgbOf(clBtnFace));
}

QStringList& debuggerLines() {
    static QStringList lines;
    return lines;
}

QtMessageHandler g_previous = nullptr;
// Lines of the debugger category are kept for the tests and go no further; the rest pass to the
// handler that was installed before, so ordinary test output still appears.
void recordDebugger(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
    if (ctx.category && QLatin1String(ctx.category) == QLatin1String("kestrune.debugger"))
        debuggerLines() << msg;
    else if (g_previous)
        g_previous(type, ctx, msg);
}

// Member order matters: the stage must exist before the control's initialiser takes its panel. The
// click handler captures this, so a Button must stay where it was built.
struct Button {
    Stage stage;
    XMultiImageBtn* control = new XMultiImageBtn(&stage.panel);
    int clicks = 0;
    QString shownAtClick;
    explicit Button(QSize size = QSize(40, 36)) {
        // One local bitmap serves all three setters. That works only because each setter copies
        // the image: the bitmap is overwritten between calls and gone when the constructor ends.
        TBitmap b;
        b.SetImage(kNormal);
        control->SetNormalPic(&b);
        b.SetImage(kOver);
        control->SetOverPic(&b);
        b.SetImage(kDown);
        control->SetDownPic(&b);
        control->SetBounds(20, 20, size.width(), size.height());
        // The picture is grabbed inside the handler, since the control may already show another
        // skin once the click has returned. grab() renders at once, without waiting for a paint
        // event.
        control->OnClick = [this](QObject*) {
            ++clicks;
            shownAtClick = difference(shown(control), faced(control->size(), kDown));
        };
        stage.show();
    }
    QString showing(const QImage& skin) const {
        return difference(shown(control), faced(control->size(), skin));
    }
};

} // namespace

class MultiImageButtonTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs before each test function and each data row, so a test can count debugger lines from
    // zero.
    void init() { debuggerLines().clear(); }
    void constructedEmpty();
    void pictureFollowsPointer_data();
    void pictureFollowsPointer();
    void setterShowsSkinUntilPointer_data();
    void setterShowsSkinUntilPointer();
    void setterIgnoresNull();
    void transparentColour_data();
    void transparentColour();
    void sizes_data();
    void sizes();
    void clickRunsWhileDownShows();
    void debuggerTextOnEveryEntry();
    void fromLayout();
};

void MultiImageButtonTest::initTestCase() {
    // A category whose debug level is off sends nothing to the message handler, so the rule must
    // be set before a test expects lines.
    QLoggingCategory::setFilterRules(QStringLiteral("kestrune.debugger.debug=true"));
    g_previous = qInstallMessageHandler(recordDebugger);
}

void MultiImageButtonTest::constructedEmpty() {
    XMultiImageBtn c;
    QCOMPARE(c.Width(), 105);
    QCOMPARE(c.Height(), 105);
    QVERIFY(c.SkinNormal()->Empty() && c.SkinOver()->Empty() && c.SkinDown2()->Empty());
    QVERIFY(c.Picture()->Empty());
    // The glyph rectangle stays 10 by 10 although the control is 105 by 105.
    QCOMPARE(c.CalcGlyphLayout(), (TRect{0, 0, 10, 10}));
    // The property hands out the same bitmap pointer as the getter, not a copy.
    QCOMPARE(c.property("SkinDown2").value<TBitmap*>(), c.SkinDown2());
}

// Each row gives the space-separated steps to play, the skin expected afterwards and the clicks
// counted by then.
void MultiImageButtonTest::pictureFollowsPointer_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("skin");
    QTest::addColumn<int>("clicks");
    // The setters ran normal, over, down: the down skin shows at first.
    QTest::newRow("at rest, last skin written") << ""
                                                << "down" << 0;
    QTest::newRow("pointer enters") << "in"
                                    << "over" << 0;
    QTest::newRow("pointer leaves") << "in out"
                                    << "normal" << 0;
    QTest::newRow("left press") << "in pressL"
                                << "down" << 0;
    QTest::newRow("left release") << "in pressL releaseL"
                                  << "over" << 1;
    // The right button changes the picture like the left one, but the rows expect no click from
    // it.
    QTest::newRow("right press") << "in pressR"
                                 << "down" << 0;
    QTest::newRow("right release over it") << "in pressR releaseR"
                                           << "over" << 0;
    QTest::newRow("repaint shows the picture") << "in invalidate"
                                               << "over" << 0;
    QTest::newRow("repaint after leaving") << "in out invalidate"
                                           << "normal" << 0;
    // While a button is held the control keeps the mouse, so leaving its area is not reported and
    // the down skin stays.
    QTest::newRow("left press, dragged away") << "in pressL drag"
                                              << "down" << 0;
    // The release still reaches the control and switches to the over skin even though the pointer
    // is outside, but it counts as no click.
    QTest::newRow("left press, release away") << "in pressL drag releaseL"
                                              << "over" << 0;
    QTest::newRow("release away, next move reports leaving") << "in pressL drag releaseL move"
                                                             << "normal" << 0;
}

void MultiImageButtonTest::pictureFollowsPointer() {
    QFETCH(QString, steps);
    QFETCH(QString, skin);
    QFETCH(int, clicks);
    Button b;
    QVERIFY(b.stage.exposed);
    XMultiImageBtn* c = b.control;
    // Points are relative to the control. With a width of 40, x = 70 for "drag" and x = 80 for
    // "move" both lie outside it.
    PointerScript script(
        b.stage.pointer, c,
        {{"in", QPoint(5, 5)}, {"out", QPoint(150, 100)}, {"drag", QPoint(70, 8)}, {"move", QPoint(80, 12)}},
        QPoint(5, 5), [&](const QString& step) {
            if (step != QLatin1String("invalidate"))
                return false;
            c->Invalidate();
            // Lets the requested repaint happen before the next step or the final grab.
            QCoreApplication::processEvents();
            return true;
        });
    const QString failed = script.run(steps);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QCoreApplication::processEvents(); // repaints the picture changes requested
    // A skin name other than "normal" or "over" selects the down skin, so a misspelt row would
    // silently expect that.
    const QImage& expected = skin == QLatin1String("normal") ? kNormal
                             : skin == QLatin1String("over") ? kOver
                                                             : kDown;
    const QString diff = b.showing(expected);
    // The held picture is checked apart from the painted one: it must keep its key pixels, while
    // the screen shows face in their place.
    const QImage picture = c->Picture()->Bitmap()->Image();
    const int clicked = b.clicks;
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    QCOMPARE(picture, expected);
    QCOMPARE(clicked, clicks);
}

void MultiImageButtonTest::setterShowsSkinUntilPointer_data() {
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("skin");
    QTest::newRow("SkinNormal") << "SkinNormal"
                                << "normal";
    QTest::newRow("SkinOver") << "SkinOver"
                              << "over";
    QTest::newRow("SkinDown2") << "SkinDown2"
                               << "down";
}

void MultiImageButtonTest::setterShowsSkinUntilPointer() {
    QFETCH(QString, property);
    QFETCH(QString, skin);
    Stage stage;
    auto* c = new XMultiImageBtn(&stage.panel);
    c->SetBounds(20, 20, 40, 36);
    stage.show();
    QVERIFY(stage.exposed);
    QString diff = difference(shown(c), faced(c->size(), QImage()));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));

    const QImage& image = skin == QLatin1String("normal") ? kNormal
                          : skin == QLatin1String("over") ? kOver
                                                          : kDown;
    TBitmap value;
    value.SetImage(image);
    // setProperty() returns false for a name the class does not declare, so this also proves that
    // the property exists and is writable.
    QVERIFY(c->setProperty(property.toLatin1().constData(), QVariant::fromValue(&value)));
    QCoreApplication::processEvents();
    diff = difference(shown(c), faced(c->size(), image));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // The control must hold its own bitmap, because the caller's is a local that dies with this
    // function.
    QVERIFY(c->Picture()->Bitmap() != &value);
}

void MultiImageButtonTest::setterIgnoresNull() {
    Button b;
    b.control->SetNormalPic(nullptr);
    b.control->SetOverPic(nullptr);
    b.control->SetDownPic(nullptr);
    QCOMPARE(b.control->SkinNormal()->Image(), kNormal);
    QCOMPARE(b.control->SkinOver()->Image(), kOver);
    // The picture is still the down skin, the last one really set: a null neither clears a skin
    // nor switches the picture.
    QCOMPARE(b.control->Picture()->Bitmap()->Image(), kDown);
}

void MultiImageButtonTest::transparentColour_data() {
    QTest::addColumn<bool>("fixed");
    QTest::newRow("bottom-left pixel") << false;
    QTest::newRow("colour set on the skin") << true;
}

void MultiImageButtonTest::transparentColour() {
    QFETCH(bool, fixed);
    Button b;
    QVERIFY(b.stage.exposed);
    // The over skin's own key: a colour that only its top-left quadrant has.
    const QRgb quadrant = rgb(kOver.pixel(0, 0));
    TBitmap over;
    over.SetImage(kOver);
    // With this colour set, the top-left 15 by 15 quadrant turns to face, except for the stripe at
    // column 7, which now shows as magenta. The other quadrants are darker and do not match.
    if (fixed)
        over.SetTransparentColor(ColorFromQColor(QColor(quadrant)));
    b.control->SetOverPic(&over);
    b.stage.pointer.moveTo(b.control, QPoint(5, 5));
    const QString diff =
        difference(shown(b.control), faced(b.control->size(), kOver, fixed ? quadrant : kKey));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void MultiImageButtonTest::sizes_data() {
    QTest::addColumn<QSize>("size");
    // The skin is not stretched: at 60 by 45 it fills the top-left 30 by 30 and face fills the
    // rest.
    QTest::newRow("larger than the skin") << QSize(60, 45);
    // Here the skin is cut off. Its shade changes at column 15, so columns 15 to 17 would reveal
    // scaling or shifting.
    QTest::newRow("smaller than the skin") << QSize(18, 12);
}

void MultiImageButtonTest::sizes() {
    QFETCH(QSize, size);
    Button b(size);
    QVERIFY(b.stage.exposed);
    b.stage.pointer.moveTo(b.control, QPoint(2, 2));
    const QString diff = b.showing(kOver);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void MultiImageButtonTest::clickRunsWhileDownShows() {
    Button b;
    QVERIFY(b.stage.exposed);
    Pointer& p = b.stage.pointer;
    p.moveTo(b.control, QPoint(5, 5));
    p.press(b.control, Qt::LeftButton, QPoint(5, 5));
    p.release(b.control, Qt::LeftButton, QPoint(6, 6));
    // The count is checked first because shownAtClick starts out empty: had the handler never run,
    // the next check would pass.
    QCOMPARE(b.clicks, 1);
    QVERIFY2(b.shownAtClick.isEmpty(), qPrintable(b.shownAtClick));
    const QString diff = b.showing(kOver);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));

    // The image control's click: a double click is one click.
    p.doubleClick(b.control, QPoint(5, 5));
    QCOMPARE(b.clicks, 2);
}

void MultiImageButtonTest::debuggerTextOnEveryEntry() {
    Button b;
    QVERIFY(b.stage.exposed);
    Pointer& p = b.stage.pointer;
    p.moveTo(b.control, QPoint(5, 5));
    QCOMPARE(debuggerLines(), QStringList{"dodoodododod"});
    p.moveTo(b.control, QPoint(9, 9));
    p.press(b.control, Qt::LeftButton, QPoint(9, 9));
    p.release(b.control, Qt::LeftButton, QPoint(9, 9));
    // Moving within the control, pressing and releasing add no line; only the entry did.
    QCOMPARE(debuggerLines().size(), 1);
    p.moveTo(b.control, QPoint(150, 100));
    p.moveTo(b.control, QPoint(5, 5));
    // Leaving adds nothing and coming back adds the second line.
    QCOMPARE(debuggerLines(), (QStringList{"dodoodododod", "dodoodododod"}));
}

class TMultiImageForm : public TForm {
    Q_OBJECT
public:
    TMultiImageForm() : TForm(nullptr, QStringLiteral("MultiImageForm")) {}
    // The names passed here tie the members to the components in the form's layout, so they must
    // match it.
    XMultiImageBtn* XMultiImageBtn1 = Published<XMultiImageBtn>("XMultiImageBtn1");
    XMultiImageBtn* XMultiImageBtn2 = Published<XMultiImageBtn>("XMultiImageBtn2");
    int clicks = 0;
    int enters = 0;
public slots:
    void XMultiImageBtn1Click(QObject*) { ++clicks; }
    // A wrong sender adds 100, so a total of 1 proves both a single call and the right sender.
    void XMultiImageBtn2MouseEnter(QObject* sender) { enters += sender == XMultiImageBtn2 ? 1 : 100; }
};

void MultiImageButtonTest::fromLayout() {
    controls::Register();
    TMultiImageForm form;
    form.AfterConstruction();
    TBitmap normal, over;
    normal.LoadFromResourceName(QStringLiteral("game_btn_close_normal"));
    over.LoadFromResourceName(QStringLiteral("game_btn_close_over"));
    // Each image supplies its own key from its bottom-left pixel. Row 29 is the bottom row only
    // while these images are 30 pixels high.
    const QRgb normalKey = rgb(normal.Image().pixel(0, 29));
    const QRgb overKey = rgb(over.Image().pixel(0, 29));
    XMultiImageBtn* one = form.XMultiImageBtn1;
    XMultiImageBtn* two = form.XMultiImageBtn2;
    QCOMPARE(one->SkinNormal()->Image(), normal.Image());
    QCOMPARE(one->SkinOver()->Image(), over.Image());
    QVERIFY(!one->SkinDown2()->Empty());

    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents();
    Pointer p(&form);
    p.moveTo(&form, QPoint(190, 140));
    // Loaded straight into the skins: a plain face until the pointer comes.
    QString diff = difference(shown(one), faced(one->size(), QImage()));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));

    p.moveTo(one, QPoint(5, 5));
    diff = difference(shown(one), faced(one->size(), over.Image(), overKey));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    p.press(one, Qt::LeftButton, QPoint(5, 5));
    p.release(one, Qt::LeftButton, QPoint(5, 5));
    QCOMPARE(form.clicks, 1);
    p.moveTo(&form, QPoint(190, 140));
    diff = difference(shown(one), faced(one->size(), normal.Image(), normalKey));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // The entry, the click and the leaving together produced a single line.
    QCOMPARE(debuggerLines().size(), 1);

    // The layout's pointer-enter handler replaces the switch to the over skin
    // and the debugger text.
    p.moveTo(two, QPoint(5, 5));
    QCOMPARE(form.enters, 1);
    QCOMPARE(debuggerLines().size(), 1);
    diff = difference(shown(two), faced(two->size(), QImage()));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    p.moveTo(&form, QPoint(190, 140));
    // Only the enter event was replaced: the control's own leave handling still runs and brings up
    // the normal skin.
    diff = difference(shown(two), faced(two->size(), normal.Image(), normalKey));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

int main(int argc, char** argv) {
    // The application object must exist before a test creates a widget. The value returned from
    // qExec is nonzero when a test fails, and becomes the exit code.
    TApplication app(argc, argv);
    MultiImageButtonTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_multiimagebtn.moc"
