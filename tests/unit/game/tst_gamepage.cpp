// The game page with the scripted engine: the hand-over of the game address,
// what the window does when a document completes and after downloads, and
// the reload.
#include <QTest>
#include <memory>

#include "framework/Application.h"
#include "game/GameForm.h"
#include "platform/AnsiCodePage.h"
#include "support/FormsFixture.h"
#include "support/ScriptedEngine.h"
#include "support/TestApp.h"

using namespace kestrune;
using namespace kestrune::vcl;
using test::ScriptedEngine;

namespace {

// A plain http address with a host, so the game browser's address rule lets it through and a
// navigation is recorded instead of an exception thrown.
const QString GameAddress = QStringLiteral("http://127.0.0.1:8080/game/index.html");
const QRect Work(0, 0, 1920, 1040);
// The restored window that follows from Work: four fifths of each side, 1536 by 832, centred by
// (1920 - 1536) / 2 = 192 and (1040 - 832) / 2 = 104. It must change together with Work.
const QRect Restored(192, 104, 1536, 832);

// One shown game window per test, with the engine that stands behind its browser. The order of the
// members matters: they are initialised as declared, and form is taken from forms. The engine can
// only be looked up once the form and its WebBrowser1 exist, so the constructor does that.
struct GameWindow {
    test::FormsFixture forms{Work};
    TForm2* form = forms.Game();
    ScriptedEngine* engine = nullptr;

    GameWindow() {
        engine = ScriptedEngine::Of(form->WebBrowser1);
        // The launcher shows the window before it hands the address over.
        form->Show();
        // Gives each test the same known geometry, Restored, so that a later switch to the
        // maximised size can be seen.
        form->SetSizeMode(game::SizeMode::Restored);
        // Drops whatever was recorded while the window was set up. The tests count navigations
        // from zero and read the first one at index 0.
        engine->navigations.clear();
    }

    // Calls OpenGame the way the launcher's event does, with variants for every argument after the
    // channel. The post variant stays invalid, which stands for no posted data. The default
    // channel 5 leaves size and title alone; pass 6 for the maximised case.
    void HandOver(const QString& address = GameAddress, int channel = 5) {
        QVariant url = address, flags = 0, target = QString(), post, headers = QString();
        form->OpenGame(channel, url, flags, target, post, headers);
    }
    // Asks the form for its own focus widget, which Qt keeps per window, so the answer does not
    // depend on the test window being the active one. The focus may sit on a widget inside the
    // browser, hence the containment check.
    bool BrowserFocused() const { return form->WebBrowser1->ContainsWidget(form->focusWidget()); }
    // The browser moved away from where RelayoutBrowser puts it.
    void DisplaceBrowser() { form->WebBrowser1->SetBounds(10, 10, 50, 50); }
    // The browser overlaps its panel by 3 pixels on every side: a panel 1000 wide gives a left of
    // -3 and a width of 1006. DisplaceBrowser picks a rectangle that cannot be mistaken for this
    // one.
    bool BrowserLaidOut() const {
        return form->WebBrowser1->geometry() ==
               QRect(-3, -3, form->Panel2->Width() + 6, form->Panel2->Height() + 6);
    }
};

} // namespace

class GamePageTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and every data row, so errors of an earlier row are not
    // counted again.
    void init() { test::ShownErrors().clear(); }
    // Makes an unexpected error box fail any test. A test that provokes one on purpose has to
    // clear the list itself before it returns.
    void cleanup() { QVERIFY2(test::ShownErrors().isEmpty(), qPrintable(test::ShownErrors().join('\n'))); }

    // Both completion events arrive while GameStarted is still unset. The title "Start" and the
    // displaced browser are there to give a handler that ran too early something visible to
    // change: the caption would lose its three blanks and the geometry would move.
    void nothingHappensBeforeTheHandOff() {
        GameWindow w;
        w.engine->document = ScriptedEngine::StandardsPage(QStringLiteral("Start"));
        w.DisplaceBrowser();
        w.engine->RaiseDocumentComplete(QStringLiteral("about:blank"));
        w.engine->RaiseDownloadComplete();
        QVERIFY(!w.form->PageShown);
        QVERIFY(!w.engine->pageVisible);
        QVERIFY(w.engine->styleWrites.isEmpty());
        QCOMPARE(w.form->Label1->Caption(), QStringLiteral("   "));
        QCOMPARE(w.form->WebBrowser1->geometry(), QRect(10, 10, 50, 50));
        QVERIFY(!w.BrowserFocused());
    }

    // Each argument gets a distinct value, so swapped or dropped ones show up. The address, the
    // posted data and the headers are checked in the recorded navigation; the flags and the target
    // are passed but not compared.
    void openGameNavigatesWithTheEventsArguments() {
        GameWindow w;
        QVariant url = GameAddress, flags = 4, target = QStringLiteral("_self"),
                 post = QByteArrayLiteral("user=p&pass=q"), headers = QStringLiteral("Content-Type: x\r\n");
        w.form->OpenGame(5, url, flags, target, post, headers);
        QCOMPARE(w.form->Channel, 5);
        QVERIFY(w.form->GameStarted);
        QCOMPARE(w.engine->navigations.size(), 1);
        QCOMPARE(w.engine->navigations[0].url, GameAddress);
        QCOMPARE(w.engine->navigations[0].postData, QByteArrayLiteral("user=p&pass=q"));
        QCOMPARE(w.engine->navigations[0].headers, QStringLiteral("Content-Type: x\r\n"));
        // Any channel but 6 keeps the window's size and its title.
        QCOMPARE(w.form->geometry(), Restored);
        QVERIFY(w.form->Label1->Visible());
    }

    // The entry point that takes a bare address: the navigation must carry neither posted data nor
    // headers. Channel 12 again differs from 6, so the window keeps its restored geometry.
    void openGameUrlNavigatesToTheAddressAlone() {
        GameWindow w;
        w.form->OpenGameUrl(12, GameAddress);
        QCOMPARE(w.form->Channel, 12);
        QVERIFY(w.form->GameStarted);
        QCOMPARE(w.engine->navigations.size(), 1);
        QCOMPARE(w.engine->navigations[0].url, GameAddress);
        QVERIFY(w.engine->navigations[0].postData.isEmpty());
        QVERIFY(w.engine->navigations[0].headers.isEmpty());
        QCOMPARE(w.form->geometry(), Restored);
    }

    void channel6HidesTheTitleAndMaximises_data() {
        QTest::addColumn<bool>("byUrl");
        QTest::newRow("OpenGame") << false;
        QTest::newRow("OpenGameUrl") << true;
    }
    // Both entry points must treat channel 6 alike, so one body serves them. The window starts at
    // Restored, which makes the move to the full work area a real change.
    void channel6HidesTheTitleAndMaximises() {
        QFETCH(bool, byUrl);
        GameWindow w;
        if (byUrl)
            w.form->OpenGameUrl(6, GameAddress);
        else
            w.HandOver(GameAddress, 6);
        QCOMPARE(w.engine->navigations.size(), 1);
        QVERIFY(!w.form->Label1->Visible());
        QVERIFY(w.form->Maximized);
        QCOMPARE(w.form->geometry(), Work);
        // Of these two controls just one shows at a time: GraphicControl15 while the window is
        // maximised.
        QVERIFY(w.form->GraphicControl15->Visible());
        QVERIFY(!w.form->GraphicControl12->Visible());
        // Later documents still set the caption, which stays hidden.
        w.engine->LoadDocument(GameAddress, ScriptedEngine::StandardsPage(QStringLiteral("Game")));
        QCOMPARE(w.form->Label1->Caption(), QStringLiteral("Game"));
        QVERIFY(!w.form->Label1->Visible());
    }

    // The overflow is hidden on one element at most: the root element in standards mode, the body
    // in quirks mode, and neither while the engine is busy. The remaining steps must come out the
    // same in all four rows.
    void theDocumentCompleteSteps_data() {
        QTest::addColumn<bool>("quirks");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("overflowOn"); // the element whose overflow is hidden, or empty
        QTest::newRow("standards, not busy") << false << false << QStringLiteral("documentElement");
        QTest::newRow("quirks, not busy") << true << false << QStringLiteral("body");
        QTest::newRow("standards, busy") << false << true << QString();
        QTest::newRow("quirks, busy") << true << true << QString();
    }
    void theDocumentCompleteSteps() {
        QFETCH(bool, quirks);
        QFETCH(bool, busy);
        QFETCH(QString, overflowOn);
        GameWindow w;
        w.HandOver();
        // Holds characters that many ANSI code pages lack, because the caption passes through the
        // system's code page on its way to the label.
        const QString title = QStringLiteral("Kestrune \u738B\u56FD \u2014 Realm");
        w.engine->document =
            quirks ? ScriptedEngine::QuirksPage(title) : ScriptedEngine::StandardsPage(title);
        // Set before the event is raised, since the handler asks for it while it runs.
        w.engine->busy = busy;
        w.engine->RaiseDocumentComplete(GameAddress);
        QVERIFY(w.form->PageShown);
        QVERIFY(w.engine->pageVisible);
        QVERIFY(w.BrowserFocused());
        // Looks at both elements each time, so hiding the overflow on the wrong one, or on both,
        // fails as well.
        for (const QString& element : {QStringLiteral("documentElement"), QStringLiteral("body")})
            QCOMPARE(w.engine->Style(element, QStringLiteral("overflow")),
                     element == overflowOn ? QStringLiteral("hidden") : QString());
        // The body's border goes, then its width is emptied.
        QList<QPair<QString, QString>> bodyWrites;
        // The prefix keeps body.border and body.borderWidth and leaves out body.overflow, which
        // the quirks rows write to the same element.
        for (const auto& write : std::as_const(w.engine->styleWrites))
            if (write.first.startsWith(QLatin1String("body.b")))
                bodyWrites << write;
        // Comparing lists checks the order too, and that neither property is written twice.
        QCOMPARE(bodyWrites,
                 (QList<QPair<QString, QString>>{{"body.border", "none"}, {"body.borderWidth", ""}}));
        // On a code page without these characters the caption holds their replacements, so the
        // expected text takes the same round trip. With UTF-8 nothing is lost and the title must
        // arrive unchanged.
        QCOMPARE(w.form->Label1->Caption(), AnsiCodePage::system().roundTrip(title));
        if (AnsiCodePage::system().isUtf8())
            QCOMPARE(w.form->Label1->Caption(), title);
    }

    // Each row takes away one more or one less part of the page. The title needs an HTML document
    // but no body, so the last two rows still expect a caption.
    void theStepsStopQuietlyAtAMissingElement_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("html");
        QTest::addColumn<bool>("body");
        QTest::addColumn<bool>("bodyStyle");
        QTest::addColumn<bool>("titled");
        QTest::newRow("no document") << false << false << false << false << false;
        QTest::newRow("not an HTML document") << true << false << false << false << false;
        QTest::newRow("no body") << true << true << false << false << true;
        QTest::newRow("body without a style") << true << true << true << false << true;
    }
    // Quietly means without an error box, which cleanup checks. Showing the page and focusing the
    // browser do not depend on the document's parts and happen in every row.
    void theStepsStopQuietlyAtAMissingElement() {
        QFETCH(bool, present);
        QFETCH(bool, html);
        QFETCH(bool, body);
        QFETCH(bool, bodyStyle);
        QFETCH(bool, titled);
        GameWindow w;
        w.HandOver();
        // Starts from a complete page and then switches parts off, so nothing but the flags of the
        // row differs from the normal case.
        DocumentState d = ScriptedEngine::StandardsPage(QStringLiteral("T"));
        d.present = present;
        d.html = html;
        d.hasBody = body;
        d.hasBodyStyle = bodyStyle;
        w.engine->document = d;
        // Busy keeps the overflow step, which needs an HTML document, out of it.
        w.engine->busy = true;
        w.engine->RaiseDocumentComplete(GameAddress);
        QVERIFY(w.form->PageShown);
        QVERIFY(w.engine->pageVisible);
        QVERIFY(w.BrowserFocused());
        QVERIFY(w.engine->styleWrites.isEmpty());
        QCOMPARE(w.form->Label1->Caption(), titled ? QStringLiteral("T") : QStringLiteral("   "));
    }

    // The engine is not busy here, so the overflow step runs and fails. The checks pin the order
    // of the steps: the page is shown and made visible before it, while the focus comes after it
    // and is never given.
    void aFailedOverflowStepEndsTheHandlerWithAnErrorBox() {
        GameWindow w;
        w.HandOver();
        // Not an HTML page: it has no compatMode to read.
        DocumentState d;
        d.present = true;
        w.engine->document = d;
        w.engine->RaiseDocumentComplete(GameAddress);
        QCOMPARE(test::ShownErrors().size(), 1);
        // The expected error has been counted; left in the list it would fail the test in cleanup.
        test::ShownErrors().clear();
        QVERIFY(w.form->PageShown);
        QVERIFY(w.engine->pageVisible);
        QVERIFY(!w.BrowserFocused());
    }

    // A first title is set so that an empty one has something to replace; the old caption must not
    // stay.
    void anEmptyTitleEmptiesTheCaption() {
        GameWindow w;
        w.HandOver();
        w.engine->LoadDocument(GameAddress, ScriptedEngine::StandardsPage(QStringLiteral("First")));
        QCOMPARE(w.form->Label1->Caption(), QStringLiteral("First"));
        w.engine->LoadDocument(GameAddress, ScriptedEngine::StandardsPage(QString()));
        QCOMPARE(w.form->Label1->Caption(), QString());
    }

    // The event names about:blank rather than the game's address, and the page still counts as
    // shown. The handler goes by GameStarted, not by which address completed.
    void aHandOffWhileTheStartPageLoadsCountsItsCompletion() {
        GameWindow w;
        w.HandOver();
        w.engine->document = ScriptedEngine::StandardsPage(QString());
        w.engine->RaiseDocumentComplete(QStringLiteral("about:blank"));
        QVERIFY(w.form->PageShown);
        QVERIFY(w.engine->pageVisible);
    }

    void downloadsRelayOutTheBrowserAndKeepTheOverflowHidden() {
        GameWindow w;
        w.HandOver();
        // Started but not yet shown: only the browser's place is restored.
        w.engine->document = ScriptedEngine::StandardsPage(QStringLiteral("T"));
        w.DisplaceBrowser();
        w.engine->RaiseDownloadComplete();
        QVERIFY(w.BrowserLaidOut());
        QVERIFY(w.engine->styleWrites.isEmpty());
        w.engine->RaiseDocumentComplete(GameAddress);
        QCOMPARE(w.engine->Style("documentElement", "overflow"), QStringLiteral("hidden"));
        // The page shows its scroll bars again: the next quiet download hides them.
        w.engine->styles.insert(QStringLiteral("documentElement.overflow"), QStringLiteral("auto"));
        // A busy engine holds back the overflow step but not the layout, so the browser returns to
        // its place while the overflow stays "auto".
        w.engine->busy = true;
        w.DisplaceBrowser();
        w.engine->RaiseDownloadComplete();
        QVERIFY(w.BrowserLaidOut());
        QCOMPARE(w.engine->Style("documentElement", "overflow"), QStringLiteral("auto"));
        w.engine->busy = false;
        w.engine->RaiseDownloadComplete();
        QCOMPARE(w.engine->Style("documentElement", "overflow"), QStringLiteral("hidden"));
    }

    // The loaded address differs from the one handed over by "?s=1". The reload has to follow the
    // engine's current location, and must not send the form data a second time.
    void refreshReloadsTheCurrentAddressWithoutPostedData() {
        GameWindow w;
        QVariant url = GameAddress, flags = 0, target = QString(), post = QByteArrayLiteral("user=p"),
                 headers = QStringLiteral("Content-Type: application/x-www-form-urlencoded\r\n");
        w.form->OpenGame(5, url, flags, target, post, headers);
        w.engine->LoadDocument(GameAddress + QStringLiteral("?s=1"), ScriptedEngine::StandardsPage());
        w.form->RefreshPage();
        QCOMPARE(w.engine->navigations.size(), 2);
        QCOMPARE(w.engine->navigations[1].url, GameAddress + QStringLiteral("?s=1"));
        QVERIFY(w.engine->navigations[1].postData.isEmpty());
        QVERIFY(w.engine->navigations[1].headers.isEmpty());
    }

    // Reloading does not need a started game. It navigates to whatever location the engine
    // reports, and an empty location adds no navigation, so the count stays at 1.
    void refreshBeforeTheGameReloadsTheStartPage() {
        GameWindow w;
        w.engine->location = QStringLiteral("about:blank");
        w.form->RefreshPage();
        QCOMPARE(w.engine->navigations.size(), 1);
        QCOMPARE(w.engine->navigations[0].url, QStringLiteral("about:blank"));
        // Nothing loaded yet: nothing to reload.
        w.engine->location.clear();
        w.form->RefreshPage();
        QCOMPARE(w.engine->navigations.size(), 1);
    }

    // A navigation that fails ends the operation at that step; the two entry
    // points set GameStarted on different sides of it. The game browser opens
    // only web addresses and the blank page: anything else fails that step.
    void aFailedNavigationLeavesTheStateOfTheStepsBefore_data() {
        // Three refused addresses times two entry points give six rows. OpenGame sets GameStarted
        // before it navigates and so leaves it true; OpenGameUrl sets it afterwards and leaves it
        // false.
        QTest::addColumn<bool>("byUrl");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("started");
        for (const QString& address :
             {QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)"), QString()}) {
            QTest::addRow("OpenGame, %s", qPrintable(address)) << false << address << true;
            QTest::addRow("OpenGameUrl, %s", qPrintable(address)) << true << address << false;
        }
    }
    void aFailedNavigationLeavesTheStateOfTheStepsBefore() {
        QFETCH(bool, byUrl);
        QFETCH(QString, address);
        QFETCH(bool, started);
        GameWindow w;
        try {
            if (byUrl)
                w.form->OpenGameUrl(6, address);
            else
                w.HandOver(address, 6);
            // Reached only when no exception came; the macro records the failure and returns from
            // the test.
            QFAIL("the address was opened");
        } catch (const Exception& e) {
            // The message must quote the refused address between typographic quotation marks. For
            // the empty address that is the two marks side by side.
            QVERIFY(e.Message().contains(QStringLiteral("\u201C%1\u201D").arg(address)));
        }
        // Both entry points store the channel before they navigate, so it is kept even though the
        // navigation failed.
        QCOMPARE(w.form->Channel, 6);
        QCOMPARE(w.form->GameStarted, started);
        QVERIFY(w.engine->navigations.isEmpty());
        // The channel's own steps come after the navigation and are not done.
        QVERIFY(!w.form->Maximized);
        QVERIFY(w.form->Label1->Visible());
    }

    // The reload goes through the same address rule as the hand-over. Here the exception reaches
    // the caller and no navigation is recorded.
    void refreshRefusesALocationThatIsNoWebAddress() {
        GameWindow w;
        w.engine->location = QStringLiteral("file:///etc/passwd");
        QVERIFY_THROWS_EXCEPTION(Exception, w.form->RefreshPage());
        QVERIFY(w.engine->navigations.isEmpty());
    }
};

// Replaces the usual test main because the forms need a TApplication. The scripted engine and the
// error capture are installed before the first test creates a window, so that every browser gets a
// ScriptedEngine and errors land in ShownErrors. The result of qExec is the number of failures, 0
// for success.
int main(int argc, char** argv) {
    TApplication app(argc, argv);
    ScriptedEngine::Install();
    test::CaptureErrorBox();
    GamePageTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_gamepage.moc"
