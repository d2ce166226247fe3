// The launcher window through its real form, offscreen, with the scripted
// browser engine: layout, creation per channel, hit test, page handlers, the
// link, test and close buttons.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "channel/ChannelTable.h"
#include "framework/Application.h"
#include "framework/SystemMoveLoop.h"
#include "launcher/EnterForm.h"
#include "support/ScriptedEngine.h"
#include "support/TestApp.h"

using namespace kestrune;
using namespace kestrune::vcl;
using kestrune::test::ScriptedEngine;

namespace {

// The one statement a completed page is expected to get, compared character by character with what
// the engine recorded.
const QString Background = QStringLiteral("document.body.style.backgroundColor='#0e0905';");

// The launcher as start-up builds it, for any channel: the constructor sets
// the build's channel, the test puts its own in before the creation handler.
std::unique_ptr<TForm1> MakeLauncher(int channel) {
    // The channel must be set between these two steps: earlier, the constructor would overwrite
    // it; later, the creation handler would already have used the build's channel. The channel is
    // a global and keeps its value after the form is gone, so a test that depends on it should
    // build its form through this helper.
    auto form = std::make_unique<TForm1>(nullptr);
    ChannelId = channel;
    form->AfterConstruction();
    return form;
}

// Gives the addresses in the order asked, beginning with those of the creation handler. A test
// that counts its own navigations has to allow for these.
QStringList Navigated(TWebBrowser* browser) {
    QStringList urls;
    for (const auto& n : ScriptedEngine::Of(browser)->navigations)
        urls << n.url;
    return urls;
}

QString DesktopFolder() {
    // The home path follows the HOME variable, which main points at a temporary folder. That is
    // what keeps ClearDesktop away from the user's own files.
    return QDir::homePath() + QStringLiteral("/Desktop");
}

QStringList DesktopFiles() {
    // Hidden files are listed too, so a stray dot file written next to the shortcut would also be
    // noticed.
    return QDir(DesktopFolder()).entryList(QDir::Files | QDir::Hidden);
}

void ClearDesktop() {
    for (const QString& f : DesktopFiles())
        QFile::remove(DesktopFolder() + u'/' + f);
}

} // namespace

// Tests build a fresh form, most through MakeLauncher, then drive it with scripted engine events,
// window messages or mouse input and compare what the form and the engine recorded. Qt Test runs
// the slots in the order declared, which matters for the last one.
class LauncherTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        test::ShownErrors().clear();
        // Each form creation writes a shortcut, and formCreate requires an empty desktop at its
        // start, so the files of the row before have to go.
        ClearDesktop();
    }

    void windowProperties() {
        auto form = MakeLauncher(5);
        QCOMPARE(form->objectName(), QStringLiteral("Form1"));
        QCOMPARE(form->Caption(), QStringLiteral("Kestrune"));
        QCOMPARE(form->BorderStyle(), bsNone);
        QVERIFY(form->windowFlags() & Qt::FramelessWindowHint);
        // The same size as Image1. The hit test and drag tests rely on it: the last column is 1133
        // and the last row 690.
        QCOMPARE(form->ClientWidth(), 1134);
        QCOMPARE(form->ClientHeight(), 691);
        QCOMPARE(form->Position(), poScreenCenter);
        QCOMPARE(form->Color(), clAqua);
        QVERIFY(form->TransparentColor());
        QCOMPARE(form->TransparentColorValue(), clAqua);
        // Without scaling the fixed pixel positions in the tables below hold whatever the screen's
        // resolution setting.
        QVERIFY(!form->Scaled());
        QCOMPARE(form->FontName(), QStringLiteral("Tahoma"));
        // In this convention a negative height gives the character height in pixels, without the
        // extra leading of the line.
        QCOMPARE(form->FontHeight(), -11);
        QCOMPARE(form->FontColor(), clWindowText);
        QVERIFY(form->property("_layoutVisible").toBool());
    }

    // Every control in creation order: class, parent, bounds, visibility.
    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("bounds");
        QTest::newRow("Image1") << "Image1"
                                << "TImage"
                                << "Form1" << QRect(0, 0, 1134, 691);
        QTest::newRow("Label1") << "Label1"
                                << "TLabel"
                                << "Form1" << QRect(971, 582, 80, 13);
        QTest::newRow("Panel1") << "Panel1"
                                << "TPanel"
                                << "Form1" << QRect(370, 195, 675, 360);
        // Larger than its panel on all sides: from -3 to 678 across a panel of 675, and from -2 to
        // 364 down a panel of 360. The panel clips the browser's outermost pixels.
        QTest::newRow("WebBrowser1") << "WebBrowser1"
                                     << "TWebBrowser"
                                     << "Panel1" << QRect(-3, -2, 681, 366);
        QTest::newRow("Panel_CloseBtn") << "Panel_CloseBtn"
                                        << "TPanel"
                                        << "Form1" << QRect(1050, 60, 36, 36);
        QTest::newRow("GraphicControl11") << "GraphicControl11"
                                          << "TGraphicControl1"
                                          << "Panel_CloseBtn" << QRect(0, 0, 36, 36);
        // The link panels meet without gaps in pairs: 370 + 130 = 500 here, and 785 + 130 = 915
        // for the second pair. That pair ends at 1045, the right edge of Panel1 (370 + 675).
        QTest::newRow("Btn_YXGW_Panel") << "Btn_YXGW_Panel"
                                        << "TPanel"
                                        << "Form1" << QRect(370, 104, 130, 60);
        QTest::newRow("GraphicControl12") << "GraphicControl12"
                                          << "TGraphicControl1"
                                          << "Btn_YXGW_Panel" << QRect(0, 0, 130, 60);
        QTest::newRow("Btn_KSCZ_Panel") << "Btn_KSCZ_Panel"
                                        << "TPanel"
                                        << "Form1" << QRect(500, 104, 130, 60);
        QTest::newRow("GraphicControl13") << "GraphicControl13"
                                          << "TGraphicControl1"
                                          << "Btn_KSCZ_Panel" << QRect(0, 0, 130, 60);
        QTest::newRow("Panel2") << "Panel2"
                                << "TPanel"
                                << "Form1" << QRect(785, 104, 130, 60);
        QTest::newRow("GraphicControl14") << "GraphicControl14"
                                          << "TGraphicControl1"
                                          << "Panel2" << QRect(0, 0, 130, 60);
        QTest::newRow("Panel3") << "Panel3"
                                << "TPanel"
                                << "Form1" << QRect(915, 104, 130, 60);
        QTest::newRow("GraphicControl15") << "GraphicControl15"
                                          << "TGraphicControl1"
                                          << "Panel3" << QRect(0, 0, 130, 60);
        // Listed like the others although channel 5 hides it; position and size are set regardless
        // of visibility. It ends at 486, six pixels before the button.
        QTest::newRow("Edit1") << "Edit1"
                               << "TEdit"
                               << "Form1" << QRect(120, 584, 366, 21);
        QTest::newRow("Button1") << "Button1"
                                 << "TButton"
                                 << "Form1" << QRect(492, 582, 75, 25);
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, cls);
        QFETCH(QString, parent);
        QFETCH(QRect, bounds);
        auto form = MakeLauncher(5);
        form->Show();
        // The search goes down through the panels, so controls nested in them are found by name
        // alone; the parent is then checked separately.
        auto* c = form->findChild<TControl*>(name);
        QVERIFY(c);
        // The class name may carry its namespaces, as in "a::b::TImage". The part after the last
        // colon is what the table holds.
        QCOMPARE(QString::fromLatin1(c->metaObject()->className()).section(u':', -1), cls);
        QCOMPARE(c->parentWidget()->objectName(), parent);
        QCOMPARE(QRect(c->Left(), c->Top(), c->Width(), c->Height()), bounds);
        const bool testControl = name == QLatin1String("Edit1") || name == QLatin1String("Button1");
        QCOMPARE(c->Visible(), !testControl);
    }

    void creationOrder() {
        auto form = MakeLauncher(5);
        QStringList top;
        // Only direct children are seen, so the browser and the buttons inside panels do not
        // appear. Qt appends children as they are created but moves them in this list when they
        // are raised or lowered, so the check also catches a changed stacking order.
        for (QObject* o : form->children())
            if (qobject_cast<TControl*>(o))
                top << o->objectName();
        QCOMPARE(top, (QStringList{"Image1", "Label1", "Panel1", "Panel_CloseBtn", "Btn_YXGW_Panel",
                                   "Btn_KSCZ_Panel", "Panel2", "Panel3", "Edit1", "Button1"}));
    }

    void settings() {
        auto form = MakeLauncher(5);
        QVERIFY(form->Image1->Stretch());
        // The picture is 1115 wide and the window 1134, so the stretch set above is what makes it
        // reach the right edge. The alpha channel is needed for the window's shape, which follows
        // the transparent parts.
        QCOMPARE(form->Image1->Picture()->Width(), 1115);
        QCOMPARE(form->Image1->Picture()->Height(), 691);
        QVERIFY(form->Image1->Picture()->Graphic()->Image().hasAlphaChannel());
        QVERIFY(form->Image1->OnClick.Assigned());

        QCOMPARE(form->Label1->Caption(), QStringLiteral("version 1.1.4.12"));
        QVERIFY(form->Label1->Transparent());
        QCOMPARE(form->Label1->FontName(), QStringLiteral("Tahoma"));
        QCOMPARE(form->Label1->FontHeight(), -11);
        QCOMPARE(form->Label1->FontColor(), clCream);

        QCOMPARE(form->Panel1->BevelOuter(), bvNone);
        QCOMPARE(form->Panel1->Color(), clBlack);
        QVERIFY(!form->Panel1->Ctl3D());
        struct PanelRow {
            TPanel* panel;
            TColor color;
            int tabOrder;
        };
        // Tab order runs from 0 to 5 over the panels and goes on with 6 and 7 for the edit field
        // and the button, so inserting a control shifts the numbers after it.
        const PanelRow panels[] = {
            {form->Panel1, clBlack, 0},           {form->Panel_CloseBtn, clActiveCaption, 1},
            {form->Btn_YXGW_Panel, clBtnText, 2}, {form->Btn_KSCZ_Panel, clBtnText, 3},
            {form->Panel2, clBtnText, 4},         {form->Panel3, clBtnText, 5}};
        for (const PanelRow& p : panels) {
            QCOMPARE(p.panel->Color(), p.color);
            QCOMPARE(p.panel->BevelOuter(), bvNone);
            QCOMPARE(p.panel->TabOrder(), p.tabOrder);
            // Panel1 is left out because this test makes no claim about its parent background.
            if (p.panel != form->Panel1)
                QVERIFY(!p.panel->ParentBackground());
        }

        QCOMPARE(form->Edit1->Text(), Channel10LoginAddress());
        QVERIFY(form->Edit1->Text().endsWith(QLatin1String("/clientindex.do?gid=212")));
        QCOMPARE(form->Edit1->TabOrder(), 6);
        QCOMPARE(form->Button1->Caption(), QStringLiteral("测试走起"));
        QCOMPARE(form->Button1->TabOrder(), 7);
        QVERIFY(form->Button1->OnClick.Assigned());

        // Only the presence of the five handlers is checked here; the tests further down raise the
        // events and check what they do.
        TWebBrowser* b = form->WebBrowser1;
        QVERIFY(b->OnDownloadComplete.Assigned());
        QVERIFY(b->OnTitleChange.Assigned());
        QVERIFY(b->OnBeforeNavigate2.Assigned());
        QVERIFY(b->OnNavigateComplete2.Assigned());
        QVERIFY(b->OnDocumentComplete.Assigned());
    }

    // Normal and pressed skins are one picture, the pointer-over one another,
    // all of the button's size.
    void skins_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QSize>("size");
        QTest::newRow("close") << "GraphicControl11" << QSize(36, 36);
        // Numbers 12 to 15 are the four link buttons; number 11, the close button, has its own
        // size and row.
        for (int i = 12; i <= 15; ++i)
            QTest::addRow("link %d", i) << QStringLiteral("GraphicControl%1").arg(i) << QSize(130, 60);
    }
    void skins() {
        QFETCH(QString, button);
        QFETCH(QSize, size);
        auto form = MakeLauncher(5);
        auto* b = form->findChild<TGraphicControl1*>(button);
        QVERIFY(b);
        QCOMPARE(b->SkinNormal()->Image().size(), size);
        QCOMPARE(b->SkinOver()->Image().size(), size);
        // Compares the pixels, so two separately loaded copies of one picture are equal. The next
        // check makes sure the pointer-over picture really differs, or the button would give no
        // sign of the pointer.
        QCOMPARE(b->SkinDown()->Image(), b->SkinNormal()->Image());
        QVERIFY(b->SkinOver()->Image() != b->SkinNormal()->Image());
        QVERIFY(b->OnClick.Assigned());
    }

    // The window's shape is the opaque part of the picture: where the picture
    // is transparent the aqua key shows and is cut out of the window.
    void shapeFromTheColourKey_data() {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("opaque");
        QTest::newRow("top-left corner") << QPoint(10, 10) << false;
        QTest::newRow("left of the emblem") << QPoint(5, 345) << false;
        QTest::newRow("top-right corner") << QPoint(1130, 5) << false;
        // The frame reaches the right and bottom edges, so the resize bands stay.
        QTest::newRow("bottom-right corner") << QPoint(1133, 690) << true;
        QTest::newRow("right edge at the fin") << QPoint(1133, 380) << true;
        QTest::newRow("bottom edge at the pendant") << QPoint(700, 690) << true;
        QTest::newRow("frame") << QPoint(200, 120) << true;
        QTest::newRow("emblem") << QPoint(100, 345) << true;
        QTest::newRow("page panel") << QPoint(700, 400) << true;
    }
    void shapeFromTheColourKey() {
        QFETCH(QPoint, point);
        QFETCH(bool, opaque);
        auto form = MakeLauncher(5);
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // A window without a mask returns an empty region that contains no point, so the opaque
        // rows fail if the shape was not applied at all.
        QCOMPARE(form->mask().contains(point), opaque);
        // Grabbing paints the form's content regardless of the mask, so the key colour can be read
        // even where the window is cut out. It shows the point was cut because of the key.
        if (!opaque)
            QCOMPARE(form->grab().toImage().pixelColor(point), ColorToQColor(clAqua));
    }

    void constructorSetsTheBuildChannel() {
        // A value no channel table row in these tests uses, so an equal result can only come from
        // the constructor. The creation handler is not run here, and nothing is navigated or
        // written.
        ChannelId = -12345;
        TForm1 form(nullptr);
        QCOMPARE(ChannelId, KESTRUNE_TEST_CHANNEL);
    }

    // FormCreate per channel: what is opened, in order, where the browser
    // sits, whether the test controls show, and the shortcut written.
    void formCreate_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QStringList>("navigations");
        QTest::addColumn<int>("browserLeft");
        QTest::addColumn<bool>("testControls");
        const QString blank = QStringLiteral("about:blank");
        // Channel 0 opens the blank page twice and is the only one of these rows that shows the
        // test controls.
        QTest::newRow("0") << 0 << QStringList{blank, blank} << -3 << true;
        // The login page follows the blank page. The browser starts at -1000, outside its panel,
        // so the player does not see the page before it is ready. The dereference needs the
        // channel to have a login page.
        QTest::newRow("1") << 1 << QStringList{blank, *LoginPage(1)} << -1000 << false;
        QTest::newRow("2") << 2 << QStringList{blank, *LoginPage(2)} << -3 << false;
        QTest::newRow("5") << 5 << QStringList{blank, *LoginPage(5)} << -3 << false;
        QTest::newRow("16") << 16 << QStringList{blank, *LoginPage(16)} << -3 << false;
        // Just past the highest channel with a login page in this table. Like -1, it stops after
        // the blank page and reports no error.
        QTest::newRow("17") << 17 << QStringList{blank} << -3 << false;
        QTest::newRow("-1") << -1 << QStringList{blank} << -3 << false;
    }
    void formCreate() {
        QFETCH(int, channel);
        QFETCH(QStringList, navigations);
        QFETCH(int, browserLeft);
        QFETCH(bool, testControls);
        // A precondition, not a result: with a file left over, the later check for the shortcut
        // could pass without the form writing one.
        QCOMPARE(DesktopFiles(), QStringList());
        auto form = MakeLauncher(channel);
        QCOMPARE(Navigated(form->WebBrowser1), navigations);
        for (const auto& n : ScriptedEngine::Of(form->WebBrowser1)->navigations) {
            QVERIFY(n.postData.isEmpty());
            QVERIFY(n.headers.isEmpty());
        }
        QCOMPARE(form->WebBrowser1->Left(), browserLeft);
        QCOMPARE(form->Edit1->Visible(), testControls);
        QCOMPARE(form->Button1->Visible(), testControls);
        // Exactly one file is allowed, and its name is derived from the path of the running
        // program, so the test does not depend on what its own binary is called.
        QCOMPARE(DesktopFiles(),
                 QStringList{ShortcutName(QCoreApplication::applicationFilePath()) + ".desktop"});
        QCOMPARE(test::ShownErrors(), QStringList());
    }

    // Channel 1's page stays out of view until a completion finds the browser
    // not busy.
    void channel1ComesIntoView() {
        auto form = MakeLauncher(1);
        ScriptedEngine* e = ScriptedEngine::Of(form->WebBrowser1);
        e->document = ScriptedEngine::StandardsPage();
        // While the browser is busy a completion changes nothing: no background statement is run
        // and the browser stays at -1000. A frame finishing early therefore cannot reveal a
        // half-loaded page.
        e->busy = true;
        e->RaiseDocumentComplete(*LoginPage(1), QStringLiteral("frame-1"));
        QCOMPARE(form->WebBrowser1->Left(), -1000);
        QCOMPARE(e->scripts, QStringList());
        e->busy = false;
        e->RaiseDocumentComplete(*LoginPage(1));
        QCOMPARE(form->WebBrowser1->Left(), -3);
        // Only the left position was moved away, so the top must still be the one from the layout.
        QCOMPARE(form->WebBrowser1->Top(), -2);
        QCOMPARE(e->scripts, QStringList{Background});
    }

    void documentComplete_data() {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("page"); // 0 standards, 1 quirks, 2 mode differing in case, 3 no body
        QTest::addColumn<QStringList>("scripts");
        QTest::addColumn<QString>("hidden");
        QTest::addColumn<int>("browserLeft");
        // Channel 1 is used for these rows because its browser starts at -1000, which makes the
        // move into view visible as a change to -3.
        QTest::newRow("busy standards") << true << 0 << QStringList() << QString() << -1000;
        QTest::newRow("busy quirks") << true << 1 << QStringList() << QString() << -1000;
        // The element whose overflow is set to hidden depends on the page's mode: the document
        // element in standards mode, the body in quirks mode. Setting it on the other one would
        // leave the scroll bars.
        QTest::newRow("standards") << false << 0 << QStringList{Background} << "documentElement" << -3;
        QTest::newRow("quirks") << false << 1 << QStringList{Background} << "body" << -3;
        // The mode is compared without regard to case, so "css1compat" counts as standards mode.
        QTest::newRow("mode in other case")
            << false << 2 << QStringList{Background} << "documentElement" << -3;
        // A page without a body is no failure here: the background statement is still handed over
        // and the browser still moves, but there is no element to write the overflow to.
        QTest::newRow("no body") << false << 3 << QStringList{Background} << QString() << -3;
    }
    void documentComplete() {
        QFETCH(bool, busy);
        QFETCH(int, page);
        QFETCH(QStringList, scripts);
        QFETCH(QString, hidden);
        QFETCH(int, browserLeft);
        auto form = MakeLauncher(1);
        ScriptedEngine* e = ScriptedEngine::Of(form->WebBrowser1);
        e->document = page == 1 ? ScriptedEngine::QuirksPage() : ScriptedEngine::StandardsPage();
        if (page == 2)
            e->document.compatMode = QStringLiteral("css1compat");
        // The comma joins the assignments into one statement, so all of them belong to the
        // condition. The quirks mode is set to lead the handler to the body that is absent.
        if (page == 3)
            e->document.hasBody = e->document.hasBodyStyle = false, e->document.compatMode = "BackCompat";
        e->busy = busy;
        e->RaiseDocumentComplete(QStringLiteral("http://127.0.0.1/p.html"));
        QCOMPARE(e->scripts, scripts);
        QList<QPair<QString, QString>> writes;
        if (!hidden.isEmpty())
            writes << qMakePair(hidden + ".overflow", QStringLiteral("hidden"));
        // The list holds pairs of target and value, for example "body.overflow" with "hidden".
        // Comparing it whole rules out a second write to the other element.
        QCOMPARE(e->styleWrites, writes);
        QCOMPARE(form->WebBrowser1->Left(), browserLeft);
        QCOMPARE(test::ShownErrors(), QStringList());
    }

    // A late-bound read that fails ends the handler there: one error box, no
    // overflow, and channel 1's page stays out of view.
    void documentCompleteFailingRead_data() {
        // Both rows lack compatMode; they differ in whether the document is HTML at all, and the
        // outcome is the same.
        QTest::addColumn<bool>("html");
        QTest::newRow("HTML without compatMode") << true;
        QTest::newRow("not an HTML document") << false;
    }
    void documentCompleteFailingRead() {
        QFETCH(bool, html);
        auto form = MakeLauncher(1);
        ScriptedEngine* e = ScriptedEngine::Of(form->WebBrowser1);
        e->document = ScriptedEngine::StandardsPage();
        e->document.hasCompatMode = false;
        e->document.html = html;
        e->RaiseDocumentComplete(QStringLiteral("http://127.0.0.1/p.xml"));
        QCOMPARE(test::ShownErrors().size(), 1);
        QVERIFY(e->styleWrites.isEmpty());
        // Moving the browser comes after the read that failed, so it is skipped and the page stays
        // hidden.
        QCOMPARE(form->WebBrowser1->Left(), -1000);
        // A later document that reads cleanly brings it into view.
        e->document = ScriptedEngine::StandardsPage();
        // The failure leaves no lasting state: the next good document completes the handler, and
        // the error count stays at one.
        e->RaiseDocumentComplete(QStringLiteral("http://127.0.0.1/p.html"));
        QCOMPARE(form->WebBrowser1->Left(), -3);
        QCOMPARE(test::ShownErrors().size(), 1);
    }

    void downloadComplete_data() {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("page"); // 0 standards, 1 quirks, 2 no compatMode, 3 no body, 4 body without
                                       // style, 5 no document, 6 not HTML
        QTest::addColumn<QString>("hidden");
        QTest::newRow("busy") << true << 0 << QString();
        QTest::newRow("standards") << false << 0 << "documentElement";
        QTest::newRow("quirks") << false << 1 << "body";
        QTest::newRow("no compatMode") << false << 2 << QString();
        QTest::newRow("no body") << false << 3 << QString();
        QTest::newRow("body without style") << false << 4 << QString();
        QTest::newRow("no document") << false << 5 << QString();
        QTest::newRow("not HTML") << false << 6 << QString();
    }
    // The same overflow write as after a completed document, but failures are silent here. The
    // rows take the page apart piece by piece, and each gap must end without a write and without
    // an error box.
    void downloadComplete() {
        QFETCH(bool, busy);
        QFETCH(int, page);
        QFETCH(QString, hidden);
        auto form = MakeLauncher(1);
        ScriptedEngine* e = ScriptedEngine::Of(form->WebBrowser1);
        // All damaged pages start as quirks pages, so the handler would go for the body. Rows 3
        // and 4 then remove the body, or only its style, from under that path.
        e->document = page == 0 ? ScriptedEngine::StandardsPage() : ScriptedEngine::QuirksPage();
        switch (page) {
        case 2:
            e->document.hasCompatMode = false;
            break;
        case 3:
            e->document.hasBody = e->document.hasBodyStyle = false;
            break;
        case 4:
            e->document.hasBodyStyle = false;
            break;
        case 5:
            // A default state stands for a browser that has not loaded any document.
            e->document = DocumentState{};
            break;
        case 6:
            e->document.html = false;
            break;
        default:
            break;
        }
        e->busy = busy;
        e->RaiseDownloadComplete();
        QList<QPair<QString, QString>> writes;
        if (!hidden.isEmpty())
            writes << qMakePair(hidden + ".overflow", QStringLiteral("hidden"));
        QCOMPARE(e->styleWrites, writes);
        QCOMPARE(e->scripts, QStringList());          // never the background
        QCOMPARE(form->WebBrowser1->Left(), -1000);   // never moves the browser
        QCOMPARE(test::ShownErrors(), QStringList()); // every failure ignored
    }

    void titleChangeKeepsCaption() {
        auto form = MakeLauncher(5);
        // A page could otherwise rename the window: both the form's caption and the title known to
        // the window system must keep their text.
        ScriptedEngine::Of(form->WebBrowser1)->RaiseTitleChange(QStringLiteral("Operator login"));
        QCOMPARE(form->Caption(), QStringLiteral("Kestrune"));
        QCOMPARE(form->windowTitle(), QStringLiteral("Kestrune"));
    }

    // Which part of the window a screen point is, as one table; the window
    // sits at `origin`, 1134 x 691.
    void hitTest_data() {
        QTest::addColumn<QPoint>("origin");
        QTest::addColumn<QPoint>("offset"); // from the window's top-left corner
        QTest::addColumn<int>("result");
        // The second origin makes the screen coordinates negative. The message packs each
        // coordinate into 16 bits, so the handler has to read them back as signed: an offset of
        // (1133, 0) gives x = -367, which read unsigned would be 65169.
        const QPoint origins[] = {QPoint(100, 50), QPoint(-1500, -300)};
        for (const QPoint o : origins) {
            const QString at = QStringLiteral(" at %1,%2").arg(o.x()).arg(o.y());
            // Adds one row with the origin in its name, since the same descriptions occur for both
            // origins.
            auto row = [&](const char* what, QPoint offset, LRESULT r) {
                QTest::newRow(qPrintable(what + at)) << o << offset << int(r);
            };
            // The bands are two pixels wide: columns 1132 and 1133, rows 689 and 690. The corner
            // is where both hold, and one step back in either direction leaves a single band, as
            // the rows at 688 and 1131 show.
            row("corner, inner pixel", {1132, 689}, HTBOTTOMRIGHT);
            row("corner, outer pixel", {1133, 690}, HTBOTTOMRIGHT);
            row("corner, mixed", {1133, 689}, HTBOTTOMRIGHT);
            row("right band, top", {1132, 0}, HTRIGHT);
            row("right band, middle", {1133, 300}, HTRIGHT);
            row("right band ends above the corner", {1132, 688}, HTRIGHT);
            row("bottom band, left", {0, 689}, HTBOTTOM);
            row("bottom band, middle", {600, 690}, HTBOTTOM);
            row("bottom band ends left of the corner", {1131, 689}, HTBOTTOM);
            row("left of the right band", {1131, 300}, HTCAPTION);
            row("above the bottom band", {600, 688}, HTCAPTION);
            row("top-left corner", {0, 0}, HTCAPTION);
            row("interior", {500, 300}, HTCAPTION);
            row("no band on the left edge", {0, 300}, HTCAPTION);
            row("no band on the top edge", {600, 0}, HTCAPTION);
            row("outside, left", {-1, 300}, HTCLIENT);
            row("outside, above", {600, -1}, HTCLIENT);
            // The bands have no outer limit: a point past the right or bottom edge still counts as
            // that band, while one left of or above the window is plain client area.
            row("beyond the right edge", {1140, 300}, HTRIGHT);
            row("beyond the bottom edge", {600, 700}, HTBOTTOM);
        }
    }
    void hitTest() {
        QFETCH(QPoint, origin);
        QFETCH(QPoint, offset);
        QFETCH(int, result);
        auto form = MakeLauncher(5);
        form->Show();
        form->move(origin);
        // Without a border the frame and the content coincide, so an offset from the origin is
        // also an offset into the picture. Were a frame added, the expected results would shift.
        QCOMPARE(form->frameGeometry(), QRect(origin, QSize(1134, 691)));
        const QPoint p = origin + offset;
        QCOMPARE(int(form->Perform(WM_NCHITTEST, 0, MakeLParam(p.x(), p.y()))), result);
    }

    // Other messages reach the inherited window procedure.
    void otherMessagesInherited() {
        auto form = MakeLauncher(5);
        // A message the form has no handling for must come back as zero and not be swallowed by
        // the hit test.
        QCOMPARE(form->Perform(WM_USER + 7, 1, 2), LRESULT(0));
        QCOMPARE(form->Perform(WM_SYSCOMMAND, SC_MINIMIZE, 0), LRESULT(0));
    }

    // Pressing on the picture drags the window; on the right band it resizes.
    void dragAndResizeByThePicture_data() {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QRect>("after"); // relative to the start geometry, moved by (30, 20)
        // The rectangle's corner is the shift from the start and its size is absolute. A drag
        // shifts by (30, 20) and keeps the size.
        QTest::newRow("drag") << QPoint(500, 300) << QRect(30, 20, 1134, 691);
        // Only the width grows, 1134 + 30 = 1164; the 20 pixels of vertical movement have no
        // effect on this band. The corner row takes both.
        QTest::newRow("right band") << QPoint(1133, 300) << QRect(0, 0, 1164, 691);
        QTest::newRow("bottom band") << QPoint(600, 690) << QRect(0, 0, 1134, 711);
        QTest::newRow("corner") << QPoint(1133, 690) << QRect(0, 0, 1164, 711);
    }
    void dragAndResizeByThePicture() {
        QFETCH(QPoint, press);
        QFETCH(QRect, after);
        auto form = MakeLauncher(5);
        // Switched on before the press starts a move and off again after the release, because the
        // setting is static and would carry over to later tests.
        SystemMoveLoop::setForceTracking(true);
        form->Show();
        form->move(-1500, -300);
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const QRect start = form->frameGeometry();
        TImage* image = form->Image1;
        // Image1 sits at (0, 0) of the form, so positions in the picture are the same as offsets
        // in the window and the hit-test table applies to them directly.
        QTest::mousePress(image, Qt::LeftButton, {}, press);
        QVERIFY(SystemMoveLoop::active());
        QTest::mouseMove(image, press + QPoint(30, 20));
        QTest::mouseRelease(image, Qt::LeftButton, {}, press + QPoint(30, 20));
        SystemMoveLoop::setForceTracking(false);
        QCOMPARE(form->frameGeometry(), QRect(start.topLeft() + after.topLeft(), after.size()));
    }

    // The pointer over the picture shows what a press there would do.
    void cursors_data() {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("shape");
        // Points on the opaque parts of the bands: elsewhere the window has no
        // surface to point at.
        QTest::newRow("right band") << QPoint(1133, 380) << int(Qt::SizeHorCursor);
        QTest::newRow("bottom band") << QPoint(700, 690) << int(Qt::SizeVerCursor);
        QTest::newRow("corner") << QPoint(1133, 690) << int(Qt::SizeFDiagCursor);
        QTest::newRow("picture") << QPoint(500, 300) << int(Qt::ArrowCursor);
    }
    void cursors() {
        QFETCH(QPoint, point);
        QFETCH(int, shape);
        auto form = MakeLauncher(5);
        form->Show();
        form->move(-1500, -300);
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The pointer goes to the corner first, which changes the cursor. The picture row then
        // proves that the arrow is restored, not merely that it was there from the start.
        QTest::mouseMove(form->Image1, QPoint(1133, 690));
        QTest::mouseMove(form->Image1, point);
        QCOMPARE(int(form->Image1->cursor().shape()), shape);
    }

    // The link buttons, clicked with the mouse, run their channel's statement.
    void linkButtons_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("button"); // 12..15
        QTest::addColumn<int>("column");
        // Channels 1, 5 and 16 lie within the range that has link statements; 0, 17 and -1 lie
        // outside it, where a click must do nothing. With four buttons each this gives 24 rows.
        for (int channel : {0, 1, 5, 16, 17, -1}) {
            // The order ties button to column: index 0 is GraphicControl12 and index 3 is
            // GraphicControl15.
            const LinkColumn columns[] = {LinkColumn::OfficialSite, LinkColumn::Payment,
                                          LinkColumn::CustomerService, LinkColumn::Forum};
            for (int i = 0; i < 4; ++i)
                QTest::addRow("channel %d, GraphicControl%d", channel, 12 + i)
                    << channel << 12 + i << int(columns[i]);
        }
    }
    void linkButtons() {
        QFETCH(int, channel);
        QFETCH(int, button);
        QFETCH(int, column);
        auto form = MakeLauncher(channel);
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        auto* b = form->findChild<QWidget*>(QStringLiteral("GraphicControl%1").arg(button));
        QVERIFY(b);
        ScriptedEngine* e = ScriptedEngine::Of(form->WebBrowser1);
        // Before any page has loaded there is nowhere to run it.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(65, 30));
        QCOMPARE(e->scripts, QStringList());
        // From now on the statement has a page to run in, so the second click is the one that adds
        // to the scripts.
        e->document = ScriptedEngine::StandardsPage();
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(65, 30));
        const std::optional<QString> statement = LinkStatement(channel, LinkColumn(column));
        QCOMPARE(e->scripts, statement ? QStringList{*statement} : QStringList());
        // Keeps the table honest: without it, a table that lost its entries would make the
        // comparison above pass with empty lists on both sides.
        QCOMPARE(bool(statement), channel >= 1 && channel <= 16);
        // The engine is told which window the statement opens for the player,
        // each time the button is pressed.
        const std::optional<QString> address = LinkAddress(channel, LinkColumn(column));
        QCOMPARE(bool(address), bool(statement));
        // Two entries for two clicks: the first click announces its window as well, even though no
        // statement could run then.
        QCOMPARE(e->expectedWindows, address ? QStringList(2, *address) : QStringList());
    }

    void testButtonOpensTheTypedText() {
        // Channel 0, because the edit field and the button are visible there and can take real
        // keys and clicks.
        auto form = MakeLauncher(0);
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QLineEdit* edit = form->Edit1->Widget();
        edit->clear();
        // The text ends in a space and has a second bar in it. Both must reach the browser, so the
        // handler may neither trim nor split what was typed.
        const QString typed = QStringLiteral("client://loadgame|http://127.0.0.1:8/g.html?a=1|b ");
        QTest::keyClicks(edit, typed);
        QTest::mouseClick(form->Button1->Widget(), Qt::LeftButton);
        QCOMPARE(Navigated(form->WebBrowser1).last(), typed);
        // Two blank pages from the creation of channel 0 and the typed address.
        QCOMPARE(Navigated(form->WebBrowser1).size(), 3);
    }

    void imageClickDoesNothing() {
        auto form = MakeLauncher(5);
        ScriptedEngine* e = ScriptedEngine::Of(form->WebBrowser1);
        // Taken after creation, so the navigations made at start-up do not count against the
        // click.
        const int navigations = e->navigations.size();
        form->Image1Click(form->Image1);
        QCOMPARE(e->navigations.size(), navigations);
        QCOMPARE(e->scripts, QStringList());
    }

    // Last: the close button marks the whole application as being destroyed.
    void closeButtonEndsTheApplication() {
        TForm1* form = nullptr;
        ChannelId = 5;
        // Made through the application this time, because the close button acts on it: this form
        // becomes the main form, which the test checks before clicking.
        Application->CreateForm(form);
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QCOMPARE(Application->MainForm(), form);
        ScriptedEngine* e = ScriptedEngine::Of(form->WebBrowser1);
        // The middle of the 36 by 36 button. The form and its engine are still read after this
        // click, so closing may hide the form but not delete it at once.
        QTest::mouseClick(form->GraphicControl11, Qt::LeftButton, {}, QPoint(18, 18));
        QCOMPARE(e->stops, 1);
        QVERIFY(form->isHidden());
        QVERIFY(Application->Terminated());
        // These flags belong to the one application object and are not reset, so a test placed
        // after this one would run in an application that is already ending.
        QVERIFY(Application->IsDestroying());
    }
};

int main(int argc, char** argv) {
    // A home of the test's own, with a desktop folder: the shortcut written by
    // every start lands there.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
    // The folder has to exist before the first form is created, since the tests expect to find the
    // shortcut in it.
    QDir(home.path()).mkpath(QStringLiteral("Desktop"));
    // No desktop trust tool: nothing of the test reaches the real desktop.
    qputenv("PATH", "/nonexistent");
    // Created after the environment is set and before the engine and the error capture are
    // installed. All of them must be in place before the first form, which starts navigating
    // during its creation.
    TApplication app(argc, argv);
    ScriptedEngine::Install();
    test::CaptureErrorBox();
    LauncherTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_launcher.moc"
