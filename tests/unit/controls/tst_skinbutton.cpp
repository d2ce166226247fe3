// The skin button: what it shows after each pointer event, its repaints, and
// the click rule, driven by real mouse input on the offscreen platform.
#include <QTest>

#include "SkinTestSupport.h"
#include "controls/MyImage.h"
#include "controls/Register.h"
#include "framework/Application.h"
#include "framework/Forms.h"

using namespace kestrune;
using namespace kestrune::vcl;
using namespace skintest;

namespace {

// The three skins have distinct colours, so comparing pixels tells which one is on screen. They
// are built before main() creates the application, which QImage allows and QPixmap would not.
const QImage kNormal = makeSkin(30, 30, QColor(200, 40, 40));
const QImage kOver = makeSkin(30, 30, QColor(40, 200, 40));
const QImage kDown = makeSkin(30, 30, QColor(40, 40, 200));

void fill(TBitmap& b, const QImage& img) {
    b.SetImage(img);
}

// Member order matters: stage is initialised before control, whose initialiser takes the address
// of stage.panel as its parent. The click handler captures this, so a Button must stay where it
// was constructed and not be copied or moved.
struct Button {
    Stage stage;
    TGraphicControl1* control = new TGraphicControl1(&stage.panel);
    int clicks = 0;
    QObject* sender = nullptr;
    explicit Button(QSize size = QSize(30, 30)) {
        // One bitmap serves all three setters in turn. That works only because each setter copies
        // the image; if one kept the pointer, every skin would end up as kDown, or dangle once the
        // constructor returns.
        TBitmap b;
        fill(b, kNormal);
        control->SetSkinNormal(&b);
        fill(b, kOver);
        control->SetSkinOver(&b);
        fill(b, kDown);
        control->SetSkinDown(&b);
        control->SetBounds(20, 20, size.width(), size.height());
        control->OnClick = [this](QObject* s) {
            ++clicks;
            sender = s;
        };
        // Shown last, so that the first paint already has the skins, the bounds and the handler in
        // place.
        stage.show();
    }
    // Returns an empty text when the control's pixels match, otherwise a description of the
    // difference. The expected picture is composed at the control's current size with navy as the
    // ground, so the same check serves controls larger and smaller than the skin.
    QString showing(const QImage& skin) const {
        return difference(shown(control), composed(control->size(), skin, rgbOf(clNavy)));
    }
};

} // namespace

class SkinButtonTest : public QObject {
    Q_OBJECT
private slots:
    void constructedEmpty();
    void skinFollowsPointer_data();
    void skinFollowsPointer();
    void skinWritesAndRepaints_data();
    void skinWritesAndRepaints();
    void skinSetterIgnoresNull();
    void sizeAgainstSkin_data();
    void sizeAgainstSkin();
    void clickRule_data();
    void clickRule();
    void unsetHandlerClicksWithoutEffect();
    void centredGlyphPlace_data();
    void centredGlyphPlace();
    void fromLayout();
};

void SkinButtonTest::constructedEmpty() {
    TGraphicControl1 c;
    QCOMPARE(c.Left(), 0);
    QCOMPARE(c.Top(), 0);
    QCOMPARE(c.Width(), 50);
    QCOMPARE(c.Height(), 50);
    QVERIFY(c.SkinNormal()->Empty() && c.SkinOver()->Empty() && c.SkinDown()->Empty());
    // The properties a layout fills read the control's own bitmaps.
    QCOMPARE(c.property("SkinNormal").value<TBitmap*>(), c.SkinNormal());
    QCOMPARE(c.property("SkinOver").value<TBitmap*>(), c.SkinOver());
    QCOMPARE(c.property("SkinDown").value<TBitmap*>(), c.SkinDown());
}

// Each row is a script of steps separated by spaces, the skin on screen after the last step, and
// the number of clicks counted over the whole script.
void SkinButtonTest::skinFollowsPointer_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("skin");
    QTest::addColumn<int>("clicks");
    QTest::newRow("at rest") << ""
                             << "normal" << 0;
    QTest::newRow("pointer enters") << "in"
                                    << "over" << 0;
    QTest::newRow("pointer leaves") << "in out"
                                    << "normal" << 0;
    QTest::newRow("left press") << "in pressL"
                                << "down" << 0;
    QTest::newRow("left release") << "in pressL releaseL"
                                  << "over" << 1;
    QTest::newRow("right press changes nothing") << "in pressR"
                                                 << "over" << 0;
    QTest::newRow("right release over it") << "in pressR releaseR"
                                           << "over" << 0;
    QTest::newRow("middle press changes nothing") << "in pressM"
                                                  << "over" << 0;
    // A repaint from outside draws the normal skin even with the pointer still over the button.
    // The over skin comes back only with a later pointer event, as the row that leaves and enters
    // again shows.
    QTest::newRow("repaint while over") << "in invalidate"
                                        << "normal" << 0;
    QTest::newRow("parent repaints while over") << "in parent"
                                                << "normal" << 0;
    QTest::newRow("over again after leaving and entering") << "in invalidate out in"
                                                           << "over" << 0;
    // While the left button is held, dragging off the control does not bring the normal skin back:
    // the down skin stays until the release.
    QTest::newRow("left press, pointer dragged away") << "in pressL drag"
                                                      << "down" << 0;
    // The release at (60, 8) is past the 30-pixel skin, so it does not click, yet it still
    // switches the down skin to the over skin. The normal skin returns only when the next move
    // reports that the pointer has left.
    QTest::newRow("left press, release away") << "in pressL drag releaseL"
                                              << "over" << 0;
    QTest::newRow("release away, next move reports leaving") << "in pressL drag releaseL move"
                                                             << "normal" << 0;
    QTest::newRow("release away, pointer back over it") << "in pressL drag releaseL in"
                                                        << "over" << 0;
    QTest::newRow("release away, back over it, then away") << "in pressL drag releaseL in out"
                                                           << "normal" << 0;
    // Only the place of the release decides: leaving the control in between does not cancel the
    // click.
    QTest::newRow("dragged away and back, released over it") << "in pressL drag back releaseL"
                                                             << "over" << 1;
    // A held right button does not keep the skin as a held left one does, so dragging away shows
    // the normal skin at once.
    QTest::newRow("right press, pointer dragged away") << "in pressR drag"
                                                       << "normal" << 0;
    QTest::newRow("right press, dragged away and back") << "in pressR drag back"
                                                        << "over" << 0;
}

void SkinButtonTest::skinFollowsPointer() {
    QFETCH(QString, steps);
    QFETCH(QString, skin);
    QFETCH(int, clicks);
    Button b;
    QVERIFY(b.stage.exposed);
    TGraphicControl1* c = b.control;
    // The points are relative to the control, which is 30 by 30 here: "in" and "back" lie inside
    // it, the other three outside. "move" differs from "drag" so that the pointer really changes
    // place and a new move event is sent after a release outside.
    PointerScript script(b.stage.pointer, c,
                         {{"in", QPoint(5, 5)},
                          {"out", QPoint(150, 100)},
                          {"drag", QPoint(60, 8)},
                          {"back", QPoint(6, 6)},
                          {"move", QPoint(70, 12)}},
                         QPoint(5, 5), [&](const QString& step) {
                             // Handles the two repaint steps, one asked of the control itself and
                             // one of its parent. Returning false leaves a step to the script.
                             if (step == QLatin1String("invalidate"))
                                 c->Invalidate();
                             else if (step == QLatin1String("parent"))
                                 b.stage.panel.update();
                             else
                                 return false;
                             // An update is only queued, so the paint has to be delivered here;
                             // otherwise the next step would run before the repaint under test.
                             QCoreApplication::processEvents();
                             return true;
                         });
    const QString failed = script.run(steps);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    // A skin name other than "normal" or "over" selects kDown, so a misspelt name in a row would
    // be compared with the down skin.
    const QImage& expected = skin == QLatin1String("normal") ? kNormal
                             : skin == QLatin1String("over") ? kOver
                                                             : kDown;
    const QString diff = b.showing(expected);
    const int clicked = b.clicks;
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    QCOMPARE(clicked, clicks);
}

// The flag says whether writing the property changes the screen at once while the pointer is over
// the button.
void SkinButtonTest::skinWritesAndRepaints_data() {
    QTest::addColumn<QString>("property");
    QTest::addColumn<bool>("showsNewImage");
    QTest::newRow("SkinNormal repaints") << "SkinNormal" << true;
    QTest::newRow("SkinOver waits for the pointer") << "SkinOver" << false;
    QTest::newRow("SkinDown waits for the pointer") << "SkinDown" << false;
}

void SkinButtonTest::skinWritesAndRepaints() {
    QFETCH(QString, property);
    QFETCH(bool, showsNewImage);
    Button b;
    QVERIFY(b.stage.exposed);
    // Starting from the over skin makes both outcomes visible: a write to SkinNormal repaints and
    // so replaces it with the new normal image, while a write to SkinOver or SkinDown leaves the
    // old over pixels standing.
    b.stage.pointer.moveTo(b.control, QPoint(5, 5)); // the over skin shows
    const QImage fresh = makeSkin(30, 30, QColor(220, 200, 30));
    TBitmap value;
    value.SetImage(fresh);
    // setProperty() returns true only for a declared property that accepts the value, so this also
    // proves that the name exists and takes a TBitmap pointer, which is the way a layout writes
    // it.
    QVERIFY(b.control->setProperty(property.toLatin1().constData(), QVariant::fromValue(&value)));
    QCoreApplication::processEvents();
    QString diff = b.showing(showsNewImage ? fresh : kOver);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // The control copied the image: the caller's bitmap stays the caller's.
    value.SetImage(kDown);
    QCoreApplication::processEvents();
    diff = b.showing(showsNewImage ? fresh : kOver);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// A null bitmap must leave the earlier image in place rather than clear it, so each skin is
// compared with the one the Button constructor set.
void SkinButtonTest::skinSetterIgnoresNull() {
    Button b;
    b.control->SetSkinNormal(nullptr);
    b.control->SetSkinOver(nullptr);
    b.control->SetSkinDown(nullptr);
    QCOMPARE(b.control->SkinNormal()->Image(), kNormal);
    QCOMPARE(b.control->SkinOver()->Image(), kOver);
    QCOMPARE(b.control->SkinDown()->Image(), kDown);
}

// The skin stays 30 by 30 throughout and is never scaled: a 50 by 40 control leaves 20 columns and
// 10 rows uncovered, and a 20 by 12 control cuts the skin off.
void SkinButtonTest::sizeAgainstSkin_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("over");
    QTest::newRow("larger, at rest") << QSize(50, 40) << false;
    QTest::newRow("larger, pointer over") << QSize(50, 40) << true;
    QTest::newRow("smaller, at rest") << QSize(20, 12) << false;
    QTest::newRow("smaller, pointer over") << QSize(20, 12) << true;
}

void SkinButtonTest::sizeAgainstSkin() {
    QFETCH(QSize, size);
    QFETCH(bool, over);
    Button b(size);
    QVERIFY(b.stage.exposed);
    if (over)
        b.stage.pointer.moveTo(b.control, QPoint(3, 3));
    // Larger: the skin in the top-left corner and the parent around it.
    // Smaller: the skin's top-left part.
    const QString diff = b.showing(over ? kOver : kNormal);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// The release point is relative to the control. A left release clicks when 0 <= x <= skin width
// and 0 <= y <= skin height, both limits included, so (30, 30) clicks although the last pixel of
// the skin is (29, 29).
void SkinButtonTest::clickRule_data() {
    QTest::addColumn<QSize>("skin");
    QTest::addColumn<QSize>("control");
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<int>("clicks");
    const QSize s30(30, 30), none(0, 0);
    const int L = Qt::LeftButton, R = Qt::RightButton, M = Qt::MiddleButton;
    QTest::newRow("inside") << s30 << s30 << L << QPoint(12, 20) << false << 1;
    QTest::newRow("top-left corner") << s30 << s30 << L << QPoint(0, 0) << false << 1;
    QTest::newRow("(30, 30): the limits are included") << s30 << s30 << L << QPoint(30, 30) << false << 1;
    QTest::newRow("(31, 0)") << s30 << s30 << L << QPoint(31, 0) << false << 0;
    QTest::newRow("(0, -1)") << s30 << s30 << L << QPoint(0, -1) << false << 0;
    QTest::newRow("(-1, 0)") << s30 << s30 << L << QPoint(-1, 0) << false << 0;
    QTest::newRow("(0, 31)") << s30 << s30 << L << QPoint(0, 31) << false << 0;
    QTest::newRow("far outside") << s30 << s30 << L << QPoint(90, 70) << false << 0;
    // With a width and height of 0 the inclusive limits leave exactly one point, (0, 0), that
    // still clicks.
    QTest::newRow("empty skin at (0, 0)") << none << s30 << L << QPoint(0, 0) << false << 1;
    QTest::newRow("empty skin at (1, 0)") << none << s30 << L << QPoint(1, 0) << false << 0;
    QTest::newRow("empty skin at (0, 1)") << none << s30 << L << QPoint(0, 1) << false << 0;
    QTest::newRow("right button") << s30 << s30 << R << QPoint(12, 12) << false << 0;
    QTest::newRow("middle button") << s30 << s30 << M << QPoint(12, 12) << false << 0;
    // The skin sets the limits, not the control: x = 40 is inside the 50-wide control but past the
    // 30-wide skin. In the next row x = 25 is outside the 20-wide control but within the skin, and
    // clicks.
    QTest::newRow("larger control, past the skin")
        << s30 << QSize(50, 50) << L << QPoint(40, 5) << false << 0;
    QTest::newRow("smaller control, past the control")
        << s30 << QSize(20, 20) << L << QPoint(25, 5) << false << 1;
    // Every left press and release over it clicks: a double click is two.
    QTest::newRow("double click") << s30 << s30 << L << QPoint(5, 5) << true << 2;
}

void SkinButtonTest::clickRule() {
    QFETCH(QSize, skin);
    QFETCH(QSize, control);
    QFETCH(int, button);
    QFETCH(QPoint, release);
    QFETCH(bool, doubleClick);
    QFETCH(int, clicks);
    Button b(control);
    QVERIFY(b.stage.exposed);
    TBitmap normal;
    // Only the normal skin is replaced; the over and down skins keep their 30 by 30 images. The
    // rows with an empty skin therefore show that the normal skin alone sets the click limits.
    normal.SetImage(skin.isEmpty() ? QImage() : makeSkin(skin.width(), skin.height(), Qt::red));
    b.control->SetSkinNormal(&normal);
    QCOMPARE(b.control->SkinNormal()->Width(), skin.width());
    Pointer& p = b.stage.pointer;
    const auto mb = Qt::MouseButton(button);
    p.moveTo(b.control, QPoint(5, 5));
    if (doubleClick) {
        p.doubleClick(b.control, release);
    } else {
        p.press(b.control, mb, QPoint(5, 5));
        // QRect::contains() stops at width - 1, so (30, 30) counts as outside a 30 by 30 control.
        // For such points the pointer is first dragged there with the button held, as a real mouse
        // would be.
        if (!QRect(QPoint(0, 0), control).contains(release))
            p.moveTo(b.control, release);
        p.release(b.control, mb, release);
    }
    QCOMPARE(b.clicks, clicks);
    // The sender stays null until a click arrives, so it is compared only in rows that expect one.
    if (clicks)
        QCOMPARE(b.sender, b.control);
}

void SkinButtonTest::unsetHandlerClicksWithoutEffect() {
    Stage stage;
    auto* c = new TGraphicControl1(&stage.panel);
    TBitmap b;
    b.SetImage(kOver);
    c->SetSkinOver(&b);
    c->SetBounds(20, 20, 30, 30);
    // No owner set a handler: the initial one does nothing.
    QVERIFY(c->OnClick.Assigned());
    stage.show();
    QVERIFY(stage.exposed);
    stage.pointer.moveTo(c, QPoint(5, 5));
    stage.pointer.press(c, Qt::LeftButton, QPoint(5, 5));
    stage.pointer.release(c, Qt::LeftButton, QPoint(5, 5));
    const QString diff = difference(shown(c), composed(c->size(), kOver, rgbOf(clNavy)));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// The glyph is centred across and sits slightly above the middle. For a 36 by 36 skin in a 100 by
// 60 client, Left is (100 - 36) / 2 = 32 and Top is (60 - 36) / 2 - 2 = 10.
void SkinButtonTest::centredGlyphPlace_data() {
    QTest::addColumn<QSize>("skin");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QRect>("expected"); // Left, Top, Right, Bottom as a QRect(l, t, w, h)
    QTest::newRow("same size") << QSize(30, 30) << QSize(30, 30) << QRect(0, -2, 30, 30);
    QTest::newRow("larger client") << QSize(36, 36) << QSize(100, 60) << QRect(32, 10, 36, 36);
    // Half the spare height is (41 - 21) / 2 = 10, yet Top is 7, not 8. This row pins down how odd
    // heights are rounded, which the even sizes cannot show.
    QTest::newRow("odd sizes") << QSize(31, 21) << QSize(51, 41) << QRect(10, 7, 31, 21);
    // A skin larger than the client gets negative offsets, Left being (20 - 130) / 2 = -55; the
    // place is not clamped to the client.
    QTest::newRow("smaller client") << QSize(130, 60) << QSize(20, 7) << QRect(-55, -29, 130, 60);
    QTest::newRow("empty skin") << QSize(0, 0) << QSize(50, 50) << QRect(25, 23, 0, 0);
}

void SkinButtonTest::centredGlyphPlace() {
    QFETCH(QSize, skin);
    QFETCH(QSize, client);
    QFETCH(QRect, expected);
    TGraphicControl1 c;
    c.SkinNormal()->SetSize(skin.width(), skin.height());
    c.SetBounds(0, 0, client.width(), client.height());
    // Filled with values that no row expects, so a field the call fails to write shows up in the
    // comparison.
    TRect r{1, 2, 3, 4};
    c.CalcGlyphLayout(r);
    // Right and Bottom are Left plus width and Top plus height. QRect::right() and bottom() would
    // each be one less, so the sums are written out.
    QCOMPARE(r, (TRect{expected.x(), expected.y(), expected.x() + expected.width(),
                       expected.y() + expected.height()}));
}

// A window whose layout places a skin button and names its click handler.
class TSkinForm : public TForm {
    Q_OBJECT
public:
    TSkinForm() : TForm(nullptr, QStringLiteral("SkinButtonForm")) {}
    TGraphicControl1* GraphicControl11 = Published<TGraphicControl1>("GraphicControl11");
    int clicks = 0;
public slots:
    // A wrong sender adds 100 instead of 1, so a total of exactly 1 proves both a single click and
    // the right sender.
    void GraphicControl11Click(QObject* sender) { clicks += sender == GraphicControl11 ? 1 : 100; }
};

void SkinButtonTest::fromLayout() {
    // The control classes are registered before the form is built, and the layout's values are
    // read only after AfterConstruction().
    controls::Register();
    controls::Register(); // a second call changes nothing
    TSkinForm form;
    form.AfterConstruction();
    TGraphicControl1* c = form.GraphicControl11;
    // A new control is 50 by 50 at (0, 0), so these bounds can only have come from the layout.
    QCOMPARE(c->geometry(), QRect(40, 30, 30, 30));
    TBitmap normal, over;
    normal.LoadFromResourceName(QStringLiteral("game_btn_close_normal"));
    over.LoadFromResourceName(QStringLiteral("game_btn_close_over"));
    QCOMPARE(c->SkinNormal()->Image(), normal.Image());
    QCOMPARE(c->SkinOver()->Image(), over.Image());
    // This layout gives the down skin the same picture as the normal one.
    QCOMPARE(c->SkinDown()->Image(), normal.Image());

    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents();
    Pointer p(&form);
    // Parks the pointer away from the button, which covers x 40 to 69 and y 30 to 59 of the form,
    // so that the first comparison sees it at rest.
    p.moveTo(&form, QPoint(190, 140));
    QString diff = difference(shown(c), composed(c->size(), normal.Image(), 0));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    p.moveTo(c, QPoint(10, 10));
    diff = difference(shown(c), composed(c->size(), over.Image(), 0));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    p.press(c, Qt::LeftButton, QPoint(10, 10));
    p.release(c, Qt::LeftButton, QPoint(10, 10));
    QCOMPARE(form.clicks, 1);
}

int main(int argc, char** argv) {
    // The application object must exist before any widget is made, hence a handwritten main() that
    // uses TApplication. The result of qExec() becomes the exit code, which is zero when every
    // test passes.
    TApplication app(argc, argv);
    SkinButtonTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_skinbutton.moc"
