// The artwork generator and the launcher's layout: what it reads from a layout, the
// clear refusal of a layout it cannot draw for, a picture that follows the controls
// when they move, and a run that fails without touching what is already written.
#include "LauncherButtons.h"
#include "LauncherLayout.h"
#include "LauncherPicture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace artgen;

namespace {

// The order matters: parseLauncherLayout gets this list as the links to look for, and
// readsPlacesInWindowCoordinates compares the links it returns with it index by index.
QStringList linkNames() {
    QStringList names;
    for (const LinkSkin& link : linkSkins()) {
        names << link.name;
    }
    return names;
}

// A launcher of the right size with every piece the picture places, nested as in the
// program's layout: the browser and the skins sit in panels, one link two levels down.
const char* const kSmallLayout = R"({
  "class": "TForm1", "name": "Form1", "ClientWidth": 1134, "ClientHeight": 691,
  "children": [
    {"class": "TImage", "name": "Image1", "Left": 0, "Top": 0, "Width": 1134, "Height": 691},
    {"class": "TLabel", "name": "Label1", "Left": 900, "Top": 580, "Width": 80, "Height": 13},
    {"class": "TPanel", "name": "Browser", "Left": 400, "Top": 200, "Width": 600, "Height": 300,
     "children": [{"class": "TWebBrowser", "name": "WebBrowser1", "Left": -3, "Top": -2, "Width": 606, "Height": 304}]},
    {"class": "TPanel", "name": "Close", "Left": 1040, "Top": 50, "Width": 40, "Height": 40,
     "children": [{"class": "TGraphicControl1", "name": "CloseSkin", "Left": 2, "Top": 3, "Width": 30, "Height": 31,
                   "SkinNormal": ":/skins/launcher_close_normal.bmp"}]},
    {"class": "TPanel", "name": "Links", "Left": 380, "Top": 100, "Width": 600, "Height": 70,
     "children": [
       {"class": "TGraphicControl1", "name": "Site", "Left": 0, "Top": 5, "Width": 130, "Height": 60,
        "SkinNormal": ":/skins/launcher_link_site_normal.bmp"},
       {"class": "TGraphicControl1", "name": "Pay", "Left": 130, "Top": 5, "Width": 130, "Height": 60,
        "SkinNormal": ":/skins/launcher_link_pay_normal.bmp"},
       {"class": "TPanel", "name": "Inner", "Left": 300, "Top": 0, "Width": 300, "Height": 70,
        "children": [
          {"class": "TGraphicControl1", "name": "Service", "Left": 10, "Top": 5, "Width": 120, "Height": 60,
           "SkinNormal": ":/skins/launcher_link_service_normal.bmp"},
          {"class": "TGraphicControl1", "name": "Forum", "Left": 130, "Top": 5, "Width": 120, "Height": 60,
           "SkinNormal": ":/skins/launcher_link_forum_normal.bmp"}]}]}
  ]
})";

// The parse error is not looked at. A slip in the literal gives an empty object, and the first
// edited() call on it then stops the program.
QJsonObject smallLayout() {
    return QJsonDocument::fromJson(kSmallLayout).object();
}

// Gives an empty object when the file cannot be opened or holds no JSON object.
// pictureFollowsTheControls checks for that itself; in failedRunLeavesFilesAlone_data, edited()
// stops on it because Label1 is not found.
QJsonObject committedLayout() {
    QFile file(QStringLiteral(KESTRUNE_ENTERFORM));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

QByteArray bytes(const QJsonObject& form) {
    return QJsonDocument(form).toJson();
}

// Applies change to the control called name, wherever it is nested; false when
// there is none.
bool edit(QJsonObject& parent, const QString& name, const std::function<void(QJsonObject&)>& change) {
    // QJsonObject and QJsonArray are values, so children and each child below are copies. A change
    // reaches the caller's object only when it is written back at every level on the way out: for
    // Forum that is first into Inner, then Links, then the form.
    QJsonArray children = parent.value(QLatin1String("children")).toArray();
    for (qsizetype i = 0; i < children.size(); ++i) {
        QJsonObject child = children.at(i).toObject();
        const bool found = child.value(QLatin1String("name")).toString() == name;
        if (found) {
            change(child);
        }
        // The search goes depth first and stops at the first match. A found control is not
        // searched further, and a branch without the name is not written back.
        if (found || edit(child, name, change)) {
            children.replace(i, child);
            parent.insert(QLatin1String("children"), children);
            return true;
        }
    }
    return false;
}

// The form is taken by value, so one base object can serve many rows without their edits adding
// up. A name that is not found ends the whole program, since the row would otherwise test an
// unchanged layout under the wrong title.
QJsonObject edited(QJsonObject form, const QString& name, const std::function<void(QJsonObject&)>& change) {
    if (!edit(form, name, change)) {
        qFatal("no control %s in the layout", qPrintable(name));
    }
    return form;
}

// Adds the key or replaces its value. Only the pointer to key is captured, so it must outlive the
// returned function; string literals do.
std::function<void(QJsonObject&)> set(const char* key, const QJsonValue& value) {
    return [key, value](QJsonObject& control) { control.insert(QLatin1String(key), value); };
}

// The values are read with toInt(), which gives 0 for a missing or non-whole number, so such a key
// ends up holding just the offset. Negative offsets move left or up, or shrink the control.
std::function<void(QJsonObject&)> moveBy(int dx, int dy, int dw = 0, int dh = 0) {
    return [=](QJsonObject& control) {
        auto add = [&](const char* key, int by) {
            control.insert(QLatin1String(key), control.value(QLatin1String(key)).toInt() + by);
        };
        add("Left", dx);
        add("Top", dy);
        add("Width", dw);
        add("Height", dh);
    };
}

// The bounding box of the pixels in which two pictures of one size differ.
QRect differences(const QImage& a, const QImage& b) {
    // Starts as a null rectangle, which the first differing pixel replaces and later ones enlarge.
    // Equal pictures leave it null, so isEmpty() on the result means no difference. Picture b is
    // read at a's size and must not be smaller.
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// A window rectangle in the picture's columns (the window stretches the picture).
QRect inPicture(const QRect& window) {
    // Only columns are scaled; rows are taken over as they are.
    const double sx = double(kLauncherPictureWidth) / kLauncherWidth;
    // QRect::right() is the last column inside the rectangle, so 1 is added to scale the true
    // right edge. A rectangle at 100 with width 50 has right() 149, and its edge is 150.
    return QRect(QPoint(int(window.left() * sx), window.top()),
                 QPoint(int((window.right() + 1) * sx), window.bottom()));
}

// What the tool's run found in OUTDIR: every file below it with its bytes.
QMap<QString, QByteArray> filesBelow(const QString& dir) {
    // Keys are the folder and the file name, such as skins/launcher_background.png. A folder that
    // does not exist adds nothing, so the maps from before and after a run can be compared
    // directly: an added, removed or rewritten file in these folders makes them differ.
    QMap<QString, QByteArray> files;
    const QDir root(dir);
    for (const QString& sub : {QStringLiteral("skins"), QStringLiteral("icons"), QStringLiteral("layouts")}) {
        const QDir folder(root.filePath(sub));
        for (const QString& name : folder.entryList(QDir::Files)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly)) {
                files.insert(sub + '/' + name, file.readAll());
            }
        }
    }
    return files;
}

} // namespace

// Qt Test calls a slot ending in _data first, to fill a table, and then runs the slot of the same
// name once per row. Parsing is tested on the small layout, while the picture tests start from the
// committed one.
class ArtgenTest : public QObject {
    Q_OBJECT
private slots:
    void readsPlacesInWindowCoordinates();
    void refusesLayout_data();
    void refusesLayout();
    void pictureFollowsTheControls_data();
    void pictureFollowsTheControls();
    void failedRunLeavesFilesAlone_data();
    void failedRunLeavesFilesAlone();
};

// Places are sums of offsets along the chain of parents. The browser alone would span 397 to 1003
// across (400 - 3, width 606), and cutting it to its panel gives 400 to 1000.
void ArtgenTest::readsPlacesInWindowCoordinates() {
    QString error;
    const std::optional<LauncherLayout> layout = parseLauncherLayout(kSmallLayout, linkNames(), &error);
    // A failed check returns from the slot, so the layout is only dereferenced below when there is
    // one.
    QVERIFY2(layout, qPrintable(error));
    // The picture lies under every control of the window but itself; nested controls
    // are inside their panels and are not listed on their own.
    QStringList names;
    for (const Control& control : layout->controls) {
        names << control.name;
    }
    QCOMPARE(names, (QStringList{"Label1", "Browser", "Close", "Links"}));
    QCOMPARE(layout->controls.at(1).rect, QRect(400, 200, 600, 300));
    // The browser's place is its panel's: the browser itself overhangs it and is clipped.
    QCOMPARE(layout->browser, QRect(400, 200, 600, 300));
    // CloseSkin's own offset is added to its panel's: 1040 + 2 and 50 + 3. The size is the skin's,
    // not the panel's 40 x 40.
    QCOMPARE(layout->closeButton, QRect(1042, 53, 30, 31));
    QCOMPARE(layout->links.size(), std::size_t(4));
    // Service lies two panels deep: 380 + 300 + 10 = 690 across and 100 + 0 + 5 = 105 down. The
    // rectangles are listed in the order of linkNames().
    const QRect expected[] = {
        {380, 105, 130, 60}, {510, 105, 130, 60}, {690, 105, 120, 60}, {810, 105, 120, 60}};
    for (std::size_t i = 0; i < 4; ++i) {
        QCOMPARE(layout->links.at(i).skin, linkNames().at(qsizetype(i)));
        QCOMPARE(layout->links.at(i).rect, expected[i]);
    }
}

// The error column holds only a part of the message, as refusesLayout looks for it with
// contains(). Rows start from the valid small layout where they can, so that the refusal comes
// from the change the row makes.
void ArtgenTest::refusesLayout_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");
    const QJsonObject base = smallLayout();
    auto withChildren = [&](const QJsonValue& children) {
        QJsonObject form = base;
        form.insert(QLatin1String("children"), children);
        return bytes(form);
    };
    QJsonObject noHeight = base;
    noHeight.remove(QLatin1String("ClientHeight"));
    QJsonObject narrower = base;
    narrower.insert(QLatin1String("ClientWidth"), 1000);
    // The picture control, kept in the rows that replace the list of children so that the list
    // still has its picture.
    const QJsonValue image = base.value(QLatin1String("children")).toArray().at(0);

    QTest::newRow("broken JSON") << QByteArray("{\n  \"ClientWidth\": 1134,\n  ClientHeight: 691\n}")
                                 << "not valid JSON: ";
    // The same text as in the row before: one row checks how the message starts, this one that it
    // counts lines. The key without quotes stands on the third.
    QTest::newRow("broken JSON names its line")
        << QByteArray("{\n  \"ClientWidth\": 1134,\n  ClientHeight: 691\n}") << " at line 3, ";
    QTest::newRow("a list, not a form") << QByteArray("[1, 2]") << "not a layout";
    QTest::newRow("empty file") << QByteArray() << "not valid JSON";
    QTest::newRow("no window height") << bytes(noHeight) << "no window size";
    QTest::newRow("another window size")
        << bytes(narrower) << "the launcher is 1000 x 691; the picture is drawn for 1134 x 691";
    QTest::newRow("children not a list") << withChildren("Label1") << "no list of controls";
    QTest::newRow("a child that is a number") << withChildren(QJsonArray{image, 5}) << "is not a control";
    // The picture is not counted among the controls it lies under, so a list with nothing else is
    // as good as empty.
    QTest::newRow("only the picture") << withChildren(QJsonArray{image}) << "no controls placed";
    QTest::newRow("Left as text") << bytes(edited(base, "Label1", set("Left", "900")))
                                  << "control \"Label1\" has no whole Left";
    QTest::newRow("Top with a fraction")
        << bytes(edited(base, "Browser", set("Top", 200.5))) << "control \"Browser\" has no whole Top";
    // 1e12 has no fraction but does not fit an int, whose largest value is about 2.1e9. It must be
    // refused like a fraction, not cut down to some other place.
    QTest::newRow("Left far outside")
        << bytes(edited(base, "Label1", set("Left", 1e12))) << "control \"Label1\" has no whole Left";
    // Pay sits inside the Links panel, so this row shows that nested controls are checked too,
    // although they are not listed in layout->controls.
    QTest::newRow("nested control without a height")
        << bytes(edited(base, "Pay", [](QJsonObject& c) { c.remove(QLatin1String("Height")); }))
        << "control \"Pay\" has no whole Height";
    QTest::newRow("negative width") << bytes(edited(base, "Label1", set("Width", -5)))
                                    << "control \"Label1\" has a negative size";
    QTest::newRow("skin of no size") << bytes(edited(base, "CloseSkin", set("Width", 0)))
                                     << "control \"CloseSkin\" shows a skin but has no size";
    QTest::newRow("panel children not a list") << bytes(edited(base, "Inner", set("children", QJsonObject{})))
                                               << "control \"Inner\" has children that are not a list";
    QTest::newRow("panel child not a control")
        << bytes(edited(base, "Close", set("children", QJsonArray{true})))
        << "a child of control \"Close\" is not a control";
    QTest::newRow("no browser") << bytes(edited(base, "Browser", set("children", QJsonArray{})))
                                << "0 browsers on the launcher";
    // Browsers are counted by class, not by name: the label becomes the second one next to
    // WebBrowser1.
    QTest::newRow("two browsers") << bytes(edited(base, "Label1", set("class", "TWebBrowser")))
                                  << "2 browsers on the launcher";
    // The close button is known by the skin it shows. The control is still called CloseSkin here
    // and yet no longer counts.
    QTest::newRow("no close button") << bytes(
                                            edited(base, "CloseSkin", set("SkinNormal", ":/skins/other.bmp")))
                                     << "0 controls show launcher_close_normal";
    // Site also stops showing its own link, so two things are wrong at once; the expected message
    // is the one about the close button.
    QTest::newRow("two close buttons")
        << bytes(edited(base, "Site", set("SkinNormal", ":/skins/launcher_close_normal.bmp")))
        << "2 controls show launcher_close_normal";
    QTest::newRow("a link missing") << bytes(edited(base, "Forum", set("SkinNormal", QJsonValue())))
                                    << "no control shows launcher_link_forum";
    // Service now shows Pay's skin, which also leaves its own link without a control. The message
    // has to name the doubled link.
    QTest::newRow("a link twice") << bytes(edited(base, "Service",
                                                  set("SkinNormal", ":/skins/launcher_link_pay_normal.bmp")))
                                  << "two controls show launcher_link_pay";
    QTest::newRow("a link that is not drawn")
        << bytes(edited(base, "Label1", set("SkinNormal", ":/skins/launcher_link_shop_normal.bmp")))
        << "control \"Label1\" shows launcher_link_shop, which is not drawn";
}

void ArtgenTest::refusesLayout() {
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    QString said;
    const std::optional<LauncherLayout> layout = parseLauncherLayout(json, linkNames(), &said);
    QVERIFY(!layout);
    QVERIFY2(said.contains(error), qPrintable(said));
}

// Names are those of the committed layout; each row moves its controls together by one offset.
void ArtgenTest::pictureFollowsTheControls_data() {
    QTest::addColumn<QStringList>("controls");
    QTest::addColumn<QPoint>("by");
    QTest::addColumn<QSize>("grown");
    // The close button's boss, the browser's frame and the links' recesses are drawn
    // where the layout puts those controls.
    QTest::newRow("close button") << QStringList{"Panel_CloseBtn"} << QPoint(-8, 6) << QSize();
    // An even inset: the left edge moves in by 10, and with 20 less width the right edge does too;
    // top and bottom move in by 8 each.
    QTest::newRow("browser") << QStringList{"Panel1"} << QPoint(10, 8) << QSize(-20, -16);
    QTest::newRow("links") << QStringList{"Btn_YXGW_Panel", "Btn_KSCZ_Panel", "Panel2", "Panel3"}
                           << QPoint(0, 5) << QSize();
}

void ArtgenTest::pictureFollowsTheControls() {
    QFETCH(QStringList, controls);
    QFETCH(QPoint, by);
    QFETCH(QSize, grown);
    const QJsonObject committed = committedLayout();
    QVERIFY(!committed.isEmpty());
    QJsonObject moved = committed;
    for (const QString& name : controls) {
        // A name that the committed layout no longer has fails here, before anything is drawn.
        QVERIFY(edit(moved, name, moveBy(by.x(), by.y(), grown.width(), grown.height())));
    }
    QString error;
    const std::optional<LauncherLayout> before = parseLauncherLayout(bytes(committed), linkNames(), &error);
    QVERIFY2(before, qPrintable(error));
    const std::optional<LauncherLayout> after = parseLauncherLayout(bytes(moved), linkNames(), &error);
    QVERIFY2(after, qPrintable(error));

    // Both pictures are drawn with the same first argument, so the layout is the only thing that
    // can make them differ.
    const QImage original = launcherBackground(1, *before);
    const QImage picture = launcherBackground(1, *after);
    QVERIFY(checkLauncherCoverage(picture, 1, after->controls));
    // Something changed, and only around where the controls were and are now.
    QRect around;
    // Joins the old and new places, since a moved control changes the picture at both. Only
    // layout->controls is searched, which holds the window's direct children; a nested control
    // named in a row would be moved but add nothing to the allowed area.
    for (const std::optional<LauncherLayout>* layout : {&before, &after}) {
        for (const Control& control : (*layout)->controls) {
            if (controls.contains(control.name)) {
                around |= control.rect;
            }
        }
    }
    // The 40 pixels leave room for what is drawn around a control. They are added in window
    // coordinates, before the columns are scaled.
    around = inPicture(around.adjusted(-40, -40, 40, 40));
    const QRect changed = differences(original, picture);
    QVERIFY(!changed.isEmpty());
    QVERIFY2(around.contains(changed), qPrintable(QStringLiteral("changed %1,%2 %3x%4 outside %5,%6 %7x%8")
                                                      .arg(changed.x())
                                                      .arg(changed.y())
                                                      .arg(changed.width())
                                                      .arg(changed.height())
                                                      .arg(around.x())
                                                      .arg(around.y())
                                                      .arg(around.width())
                                                      .arg(around.height())));
}

void ArtgenTest::failedRunLeavesFilesAlone_data() {
    QTest::addColumn<QByteArray>("layout"); // empty: no layout file at all
    QTest::addColumn<QString>("error");
    QTest::newRow("no layout") << QByteArray() << "cannot read the launcher layout";
    QTest::newRow("broken layout") << QByteArray("{\"ClientWidth\": 1134,")
                                   << "EnterForm.json: not valid JSON";
    // The label moved off the plate, over the transparent corner.
    QTest::newRow("control over a hole") << bytes(edited(committedLayout(), "Label1", moveBy(-960, -570)))
                                         << "transparent pixels under Label1";
}

void ArtgenTest::failedRunLeavesFilesAlone() {
    QFETCH(QByteArray, layout);
    QFETCH(QString, error);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QDir root(out.path());
    // The layouts folder is made even when no layout is written, so that row is about a missing
    // file, not a missing folder.
    QVERIFY(root.mkpath("skins") && root.mkpath("layouts"));
    {
        // Stands for the result of an earlier run. The block closes the file, which puts its bytes
        // on disk before the snapshot is taken and the tool starts.
        QFile earlier(root.filePath("skins/launcher_background.png"));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("drawn before");
    }
    if (!layout.isEmpty()) {
        QFile file(root.filePath("layouts/EnterForm.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(layout);
    }
    const QMap<QString, QByteArray> before = filesBelow(out.path());

    QProcess tool;
    tool.start(QStringLiteral(KESTRUNE_ARTGEN), {out.path()});
    // Waits up to five minutes, and also fails when the tool could not be started.
    QVERIFY(tool.waitForFinished(300000));
    const QString said = QString::fromLocal8Bit(tool.readAllStandardError());
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 1);
    QVERIFY2(said.contains(error), qPrintable(said));
    QCOMPARE(filesBelow(out.path()), before);
}

QTEST_MAIN(ArtgenTest)
#include "tst_artgen.moc"
