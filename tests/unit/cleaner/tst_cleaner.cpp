// The cache cleaner dialog through its real widgets on the offscreen
// platform: its layout, the confirmation word typed with key events, the
// clean click, and DeleteUrlCache over the in-memory URL cache.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "cleaner/CleanCache.h"
#include "framework/Application.h"
#include "support/MemoryUrlCache.h"
#include "support/TestApp.h"

using namespace kestrune;
using namespace kestrune::platform;
using namespace kestrune::vcl;

namespace {

QTemporaryDir* g_home = nullptr;

// The home path follows HOME, which main points at a temporary folder, so tests using this path
// work on that folder and not on the user's real Flash data.
QString flashFolder() {
    return FlashDataFolder(QDir::homePath());
}

// Leaves one small file three folders deep, so a removal has to descend the tree to succeed. A
// failed check here records the failure and returns from this helper, not from the test that
// called it.
void makeFlashData() {
    QVERIFY(QDir().mkpath(flashFolder() + "/#SharedObjects/ABCD/game.example"));
    QFile f(flashFolder() + "/#SharedObjects/ABCD/game.example/settings.sol");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("sol");
}

// Types text as key events; characters outside Latin-1 arrive as the text of
// a key event, as an input method delivers them.
void typeText(QWidget* w, const QString& text) {
    // The split is at 0x80: 'y' (0x79) goes through keyClick as a char, while U+FF59 takes the
    // other branch. The loop steps over UTF-16 units, so a character outside the basic plane would
    // arrive as two halves.
    for (QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(w, char(c.unicode()));
        else {
            // There is no key code for such a character, so the event carries it as text, and
            // press and release are sent as a pair to leave no key held down.
            QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

// Events go to the real Qt line edit inside the wrapper, the widget a user's keys would reach. The
// pointer stays owned by the form.
QLineEdit* editOf(TForm3* f) {
    return f->Edit1->Widget();
}
QPushButton* buttonOf(TForm3* f) {
    return f->Button1->Widget();
}

// A cache that keeps asking for the buffer it was given.
class StallingCache : public MemoryUrlCache {
public:
    // The requested size is left as it came in, so a caller that grows its buffer to that size and
    // tries again makes no progress. Code that retried without noticing this would loop for ever.
    bool FindNextUrlCacheEntry(UrlCacheHandle, void*, std::uint32_t&) override {
        ++calls;
        return false;
    }
    // The answer is fixed, whatever call came before it.
    std::uint32_t GetLastError() const override { return ERROR_INSUFFICIENT_BUFFER; }
    // Counted here because the override does not call the base class.
    int calls = 0;
};

} // namespace

// Qt Test runs init and cleanup around every test function and around every data row, so a row
// starts with a fresh cache, no open dialog and no Flash folder. A slot ending in _data supplies
// the rows for the slot of the same name.
class CleanerTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void formLayout();
    void controlsLayout_data();
    void controlsLayout();
    void captionsAreExact();
    void tabOrder();

    void confirmationWord_data();
    void confirmationWord();
    void wrongWordClickDoesNothing();

    void cleanClick_data();
    void cleanClick();
    void hourglassDuringTheWork();

    void honestBrowserLine_data();
    void honestBrowserLine();
    void largeEntryReadAgain();
    void stallingCacheEndsTheRun();

    void flashData_data();
    void flashData();
    void flashFailureLine();

private:
    // Returns a pointer that m_form owns, or null when the window was not exposed in time; tests
    // check it before use.
    TForm3* openDialog();
    std::unique_ptr<TForm3> m_form;
    // UrlCache holds this object by plain pointer, so it has to stay alive for as long as it is
    // the current cache.
    std::unique_ptr<MemoryUrlCache> m_cache;
};

TForm3* CleanerTest::openDialog() {
    if (m_form)
        m_form->hide();
    // The new form is complete before the assignment destroys an earlier one, so both exist for a
    // moment; the earlier one was hidden above for that reason.
    m_form = std::make_unique<TForm3>(nullptr);
    // make_unique runs just the constructor, so this second construction step has to be called by
    // hand, before the form is shown.
    m_form->AfterConstruction();
    m_form->Show();
    // Mouse and key events need a window that is really on the platform's screen, so the dialog is
    // not handed out before that.
    if (!QTest::qWaitForWindowExposed(m_form.get()))
        return nullptr;
    return m_form.get();
}

// The cache is installed before a test can open the dialog. Replacing the old one is possible
// because cleanup has already withdrawn its pointer.
void CleanerTest::init() {
    m_cache = std::make_unique<MemoryUrlCache>();
    UrlCache::SetCurrent(m_cache.get());
    // An earlier row may have left a folder or a link here. This deletes for real, so it depends
    // on main having redirected HOME first.
    QDir(QDir::homePath() + "/.macromedia").removeRecursively();
}

void CleanerTest::cleanup() {
    // Hidden first: a form destroyed while it is the active window gets the
    // focus change of its own closing.
    if (m_form)
        m_form->hide();
    // The form goes while the cache is still installed, and the pointer is withdrawn afterwards.
    // The cache object itself lives on until the next init replaces it, which is why it must not
    // stay current.
    m_form.reset();
    UrlCache::SetCurrent(nullptr);
}

void CleanerTest::formLayout() {
    TForm3* f = openDialog();
    QVERIFY(f);
    QCOMPARE(f->Caption(), QStringLiteral("清理缓存"));
    QCOMPARE(f->size(), QSize(330, 337));
    QCOMPARE(f->BorderStyle(), bsDialog);
    const Qt::WindowFlags flags = f->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // Equal limits mean the user cannot resize the dialog.
    QCOMPARE(f->minimumSize(), f->maximumSize());
    QCOMPARE(f->Color(), clBtnFace);
    QCOMPARE(f->FontName(), QStringLiteral("Tahoma"));
    // In the VCL a negative height gives the character height in pixels without the leading, so
    // -16 agrees with the pixel size of 16 checked in controlsLayout.
    QCOMPARE(f->FontHeight(), -16);
    QCOMPARE(f->FontColor(), clWindowText);
    QCOMPARE(f->PopupMode(), pmExplicit);
    QCOMPARE(f->layoutDirection(), Qt::LeftToRight);
    QCOMPARE(f->Scaled(), false);
    // The popup parent is the game window, set by the opener.
    QCOMPARE(f->PopupParent(), nullptr);
    // Flash is chosen and the browser is not. The first row of cleanClick relies on these starting
    // states.
    QVERIFY(f->CheckBox2->Checked());
    QVERIFY(!f->CheckBox1->Checked());
    // The button starts disabled because the confirmation field is empty. Being neither default
    // nor cancel button, it is not pressed by Enter or Escape from another control.
    QVERIFY(!f->Button1->Enabled());
    QVERIFY(!f->Button1->Default());
    QVERIFY(!f->Button1->Cancel());
    QVERIFY(f->Edit1->Text().isEmpty());
    QCOMPARE(f->ListBox1->Count(), 0);
    QCOMPARE(f->ListBox1->ItemHeight(), 19);
    QVERIFY(f->Label1->WordWrap());
    QVERIFY(f->Label2->WordWrap());
}

// Labels have -1 because they are no tab stops. The order does not follow the positions: CheckBox2
// comes first although it stands to the right, at x 184 against 23.
void CleanerTest::controlsLayout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("tabOrder");
    QTest::newRow("CheckBox2") << "CheckBox2" << QRect(184, 32, 137, 17) << 0;
    QTest::newRow("CheckBox1") << "CheckBox1" << QRect(23, 32, 145, 17) << 1;
    QTest::newRow("Label1") << "Label1" << QRect(23, 76, 288, 38) << -1;
    QTest::newRow("Label2") << "Label2" << QRect(23, 120, 222, 19) << -1;
    QTest::newRow("Edit1") << "Edit1" << QRect(24, 160, 161, 27) << 2;
    QTest::newRow("Button1") << "Button1" << QRect(191, 156, 120, 35) << 3;
    QTest::newRow("ListBox1") << "ListBox1" << QRect(24, 203, 287, 106) << 4;
}

void CleanerTest::controlsLayout() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(int, tabOrder);
    TForm3* f = openDialog();
    QVERIFY(f);
    // Found by object name, so the row also fails if the control is not named as expected or is
    // not inside the form.
    auto* c = f->findChild<TControl*>(name);
    QVERIFY(c);
    QCOMPARE(c->geometry(), geometry);
    QCOMPARE(c->TabOrder(), tabOrder);
    QCOMPARE(c->FontName(), QStringLiteral("Tahoma"));
    QCOMPARE(c->font().pixelSize(), 16);
}

void CleanerTest::captionsAreExact() {
    TForm3* f = openDialog();
    QVERIFY(f);
    QCOMPARE(f->CheckBox2->Caption(), QStringLiteral("清理Flash缓存"));
    QCOMPARE(f->CheckBox1->Caption(), QStringLiteral("清理浏览器缓存"));
    QCOMPARE(f->Label1->Caption(), QStringLiteral("该操作会删除缓存中所有的文件和状态，是否继续清理缓存？"));
    QCOMPARE(f->Button1->Caption(), QStringLiteral("清理缓存"));
    // Full-width comma, ASCII quotation marks and colon.
    const QString label2 =
        QString::fromUtf16(u"\u82e5\u7ee7\u7eed\uff0c\u5728\u8f93\u5165\u6846\u4e2d\u8f93\u5165"
                           u"\u0022YES\u0022\u003a");
    QCOMPARE(f->Label2->Caption(), label2);
    // The click tests compare the list with these same constants, so a wrong character in one of
    // them would pass there and is caught only by spelling out the code points here.
    QCOMPARE(TForm3::BrowserCleaned,
             QString::fromUtf16(u"\u6d4f\u89c8\u5668\u7f13\u5b58\u6e05\u7406\u6210\u529f\uff01"));
    QCOMPARE(TForm3::FlashCleaned, QString::fromUtf16(u"Flash\u7f13\u5b58\u6e05\u7406\u6210\u529f\uff01"));
    QCOMPARE(TForm3::BrowserNotCleaned,
             QString::fromUtf16(u"\u6d4f\u89c8\u5668\u7f13\u5b58\u6e05\u7406\u5931\u8d25\uff01"));
    QCOMPARE(TForm3::FlashNotCleaned, QString::fromUtf16(u"Flash\u7f13\u5b58\u6e05\u7406\u5931\u8d25\uff01"));
}

void CleanerTest::tabOrder() {
    TForm3* f = openDialog();
    QVERIFY(f);
    f->activateWindow();
    // A widget reports focus only while its window is active, so every hasFocus check below
    // depends on this wait.
    QVERIFY(QTest::qWaitForWindowActive(f));
    f->SetFocusedControl(f->CheckBox2);
    // Retried, since the focus may arrive through the event loop a little after the request.
    QTRY_VERIFY(f->CheckBox2->Widget()->hasFocus());
    auto tab = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); };
    tab();
    QVERIFY(f->CheckBox1->Widget()->hasFocus());
    tab();
    QVERIFY(editOf(f)->hasFocus());
    // The disabled button is passed over.
    tab();
    QVERIFY(f->ListBox1->Widget()->hasFocus());
    // The events are sent straight to the edit, so this works while the list has the focus. The
    // word enables the button, and the second pass must therefore stop at it.
    typeText(editOf(f), QStringLiteral("yes"));
    f->SetFocusedControl(f->Edit1);
    tab();
    QVERIFY(buttonOf(f)->hasFocus());
    tab();
    QVERIFY(f->ListBox1->Widget()->hasFocus());
}

// The rule the rows pin down: the whole text must equal "yes" in any mix of capitals and small
// letters, with nothing trimmed.
void CleanerTest::confirmationWord_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("backspaces");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("small letters") << "yes" << 0 << true;
    QTest::newRow("capitals") << "YES" << 0 << true;
    QTest::newRow("mixed") << "yEs" << 0 << true;
    QTest::newRow("leading blank") << " yes" << 0 << false;
    QTest::newRow("trailing blank") << "yes " << 0 << false;
    QTest::newRow("letter missing") << "ye" << 0 << false;
    QTest::newRow("letter added") << "yess" << 0 << false;
    // The full-width forms of y, e and s look alike but are different characters; ignoring case
    // must not make them match.
    QTest::newRow("full-width") << QString::fromUtf16(u"\uff59\uff45\uff53") << 0 << false;
    QTest::newRow("other word") << "yas" << 0 << false;
    QTest::newRow("deleting a character") << "yes" << 1 << false;
    // "YESS" less one character is "YES", so the button must come back on. The word is judged
    // again after each edit and not just once.
    QTest::newRow("deleting back to the word") << "YESS" << 1 << true;
}

void CleanerTest::confirmationWord() {
    QFETCH(QString, typed);
    QFETCH(int, backspaces);
    QFETCH(bool, enabled);
    TForm3* f = openDialog();
    QVERIFY(f);
    typeText(editOf(f), typed);
    // Checked first, so that a row expecting a disabled button cannot pass merely because the keys
    // never arrived.
    QCOMPARE(f->Edit1->Text(), typed);
    for (int i = 0; i < backspaces; ++i)
        QTest::keyClick(editOf(f), Qt::Key_Backspace);
    // The wrapper's state and the Qt widget's state are compared separately, because the two could
    // drift apart.
    QCOMPARE(f->Button1->Enabled(), enabled);
    QCOMPARE(buttonOf(f)->isEnabled(), enabled);
}

void CleanerTest::wrongWordClickDoesNothing() {
    TForm3* f = openDialog();
    QVERIFY(f);
    m_cache->Add("http://a.example/");
    f->CheckBox1->SetChecked(true);
    f->Edit1->SetText(QStringLiteral("no"));
    // The handler is called directly because a disabled button ignores mouse clicks. This shows
    // that the handler checks the word itself and does not lean on the button's state.
    f->Button1Click(f->Button1);
    QCOMPARE(f->ListBox1->Count(), 0);
    // Zero calls means the cache was not even opened, which is stronger than finding the entry
    // still there.
    QCOMPARE(m_cache->Calls().findFirst, 0);
    QVERIFY(m_cache->Contains("http://a.example/"));
}

void CleanerTest::cleanClick_data() {
    QTest::addColumn<bool>("browser");
    QTest::addColumn<bool>("flash");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("reopen");
    QTest::addColumn<QStringList>("lines");
    const QString b = TForm3::BrowserCleaned;
    const QString fl = TForm3::FlashCleaned;
    QTest::newRow("initial: only the Flash line") << false << true << 1 << false << QStringList{fl};
    QTest::newRow("both unchecked: nothing") << false << false << 1 << false << QStringList{};
    QTest::newRow("both: browser then Flash") << true << true << 1 << false << QStringList{b, fl};
    // The second click finds just the cookie and no Flash folder, yet both success lines are
    // expected again: having nothing to clean counts as success, and the list is appended to, not
    // cleared.
    QTest::newRow("again: appended again") << true << true << 2 << false << QStringList{b, fl, b, fl};
    QTest::newRow("browser only") << true << false << 1 << false << QStringList{b};
    QTest::newRow("reopened: everything kept") << true << false << 1 << true << QStringList{b};
}

void CleanerTest::cleanClick() {
    QFETCH(bool, browser);
    QFETCH(bool, flash);
    QFETCH(int, clicks);
    QFETCH(bool, reopen);
    QFETCH(QStringList, lines);
    TForm3* f = openDialog();
    QVERIFY(f);
    m_cache->Add("http://a.example/page.html");
    m_cache->Add("http://a.example/a.js");
    // A cookie among the pages, which cleaning the browser cache has to leave alone.
    m_cache->Add("Cookie:player@a.example/", COOKIE_CACHE_ENTRY);
    makeFlashData();
    // The initial row keeps the dialog's own check-box states.
    if (f->CheckBox1->Checked() != browser)
        QTest::mouseClick(f->CheckBox1->Widget(), Qt::LeftButton);
    // A click toggles the box, so it is sent only when the state differs from the row's.
    if (f->CheckBox2->Checked() != flash)
        QTest::mouseClick(f->CheckBox2->Widget(), Qt::LeftButton);
    QCOMPARE(f->CheckBox1->Checked(), browser);
    QCOMPARE(f->CheckBox2->Checked(), flash);
    typeText(editOf(f), QStringLiteral("YES"));
    for (int i = 0; i < clicks; ++i)
        QTest::mouseClick(buttonOf(f), Qt::LeftButton);

    if (reopen) {
        f->Close();
        QVERIFY(!f->isVisible());
        // ShowModal blocks in an event loop of its own, so the closing call has to be queued
        // beforehand; it runs once that loop turns and lets ShowModal return.
        QTimer::singleShot(0, f, [f] {
            QVERIFY(f->isVisible());
            f->Close();
        });
        f->ShowModal();
    }
    QCOMPARE(f->ListBox1->Items(), lines);
    // One enumeration is begun per click, and none when the browser box is off.
    QCOMPARE(m_cache->Calls().findFirst, browser ? clicks : 0);
    // Three entries were added; cleaning removes the two pages and leaves the cookie, so one
    // remains.
    QCOMPARE(m_cache->Count(), browser ? std::size_t(1) : std::size_t(3));
    QVERIFY(m_cache->Contains("Cookie:player@a.example/"));
    QCOMPARE(QFileInfo::exists(flashFolder()), !flash);
    // Nothing but the list changes.
    QCOMPARE(f->Edit1->Text(), QStringLiteral("YES"));
    QVERIFY(f->Button1->Enabled());
    QCOMPARE(f->CheckBox1->Checked(), browser);
    QCOMPARE(f->CheckBox2->Checked(), flash);
}

void CleanerTest::hourglassDuringTheWork() {
    TForm3* f = openDialog();
    QVERIFY(f);
    m_cache->Add("http://a.example/");
    QList<Qt::CursorShape> during;
    // The cache calls this while the cleaning works on it, which is the one chance to see the
    // cursor in the middle of a click handler.
    m_cache->Observer = [&](const char*) { during << f->cursor().shape(); };
    f->CheckBox1->SetChecked(true);
    typeText(editOf(f), QStringLiteral("yes"));
    QTest::mouseClick(buttonOf(f), Qt::LeftButton);
    // Needed because all_of is true for an empty list, so the next check would pass even if the
    // observer had never run.
    QVERIFY(!during.isEmpty());
    QVERIFY(std::all_of(during.begin(), during.end(), [](Qt::CursorShape s) { return s == Qt::WaitCursor; }));
    QCOMPARE(f->cursor().shape(), Qt::ArrowCursor);
}

// The reported line has to match what happened. An empty cache is a success with no handle to
// close, while a run that reaches the end normally still counts as failed if an entry stayed or a
// deletion could not be confirmed.
void CleanerTest::honestBrowserLine_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("success");
    QTest::addColumn<int>("findFirst");
    QTest::addColumn<int>("closes");
    QTest::addColumn<int>("left");
    QTest::addColumn<std::uint32_t>("endStatus");
    // setup, success line, FindFirst calls, closes, entries left, status that ended the run
    QTest::newRow("empty cache") << "empty" << true << 1 << 0 << 0 << ERROR_NO_MORE_ITEMS;
    QTest::newRow("cookies kept") << "cookies" << true << 1 << 1 << 2 << ERROR_NO_MORE_ITEMS;
    // FindFirst delivers the first entry, which is deleted; the second enumeration call fails. Two
    // of three entries are left, and the handle that was opened still has to be closed.
    QTest::newRow("failure mid-way") << "fail-mid" << false << 1 << 1 << 2 << ERROR_ACCESS_DENIED;
    // No handle was obtained, so there is nothing to close and all three entries stay.
    QTest::newRow("first call fails") << "fail-first" << false << 1 << 0 << 3 << ERROR_ACCESS_DENIED;
    QTest::newRow("an entry refuses deletion")
        << "undeletable" << false << 1 << 1 << 1 << ERROR_NO_MORE_ITEMS;
    // The entry does leave the cache, hence 0 left, but the dialog must not claim success without
    // confirmation.
    QTest::newRow("deletions unconfirmed") << "unconfirmed" << false << 1 << 1 << 0 << ERROR_NO_MORE_ITEMS;
    QTest::newRow("no cache installed") << "none" << false << 0 << 0 << 0 << ERROR_NOT_SUPPORTED;
    QTest::newRow("10,000 entries") << "many" << true << 1 << 1 << 0 << ERROR_NO_MORE_ITEMS;
}

void CleanerTest::honestBrowserLine() {
    QFETCH(QString, setup);
    QFETCH(bool, success);
    QFETCH(int, findFirst);
    QFETCH(int, closes);
    QFETCH(int, left);
    QFETCH(std::uint32_t, endStatus);
    TForm3* f = openDialog();
    QVERIFY(f);
    if (setup == "cookies") {
        m_cache->Add("Cookie:a@a.example/", COOKIE_CACHE_ENTRY);
        m_cache->Add("http://a.example/");
        // Two type bits are set at once, so a cookie has to be recognised by testing its bit, not
        // by comparing the whole value.
        m_cache->Add("Cookie:b@b.example/", COOKIE_CACHE_ENTRY | NORMAL_CACHE_ENTRY);
    } else if (setup == "fail-mid" || setup == "fail-first") {
        for (int i = 1; i <= 3; ++i)
            m_cache->Add("http://a.example/" + std::to_string(i));
        // Enumeration calls count from 1, with FindFirst as the first and FindNext as the second.
        m_cache->FailEnumerationCall(setup == "fail-mid" ? 2 : 1, ERROR_ACCESS_DENIED);
    } else if (setup == "undeletable") {
        for (int i = 1; i <= 3; ++i)
            m_cache->Add("http://a.example/" + std::to_string(i));
        m_cache->FailDeletionOf("http://a.example/2");
    } else if (setup == "unconfirmed") {
        m_cache->Add("http://a.example/");
        m_cache->SetDeletionsConfirmed(false);
    } else if (setup == "none") {
        // Withdrawn after the dialog was opened, so the dialog has to look up the current cache
        // when the button is clicked. The object still exists, and its counters can be read below.
        UrlCache::SetCurrent(nullptr);
    } else if (setup == "many") {
        for (int i = 0; i < 10000; ++i)
            m_cache->Add("http://a.example/resource/" + std::to_string(i) + ".png");
    }
    f->CheckBox1->SetChecked(true);
    // Flash is on by default; switched off, it adds no line, and the list holds the browser's
    // result alone.
    f->CheckBox2->SetChecked(false);
    typeText(editOf(f), QStringLiteral("yes"));
    QTest::mouseClick(buttonOf(f), Qt::LeftButton);

    QCOMPARE(f->ListBox1->Items(), QStringList{success ? TForm3::BrowserCleaned : TForm3::BrowserNotCleaned});
    const UrlCacheRun& run = f->LastCacheRun();
    QCOMPARE(run.endStatus, endStatus);
    QCOMPARE(run.Succeeded(), success);
    QCOMPARE(m_cache->Calls().findFirst, findFirst);
    QCOMPARE(m_cache->Calls().closes, closes);
    // Holds for the failing rows too: however a run ends, it leaves no enumeration open.
    QCOMPARE(m_cache->OpenEnumerations(), std::size_t(0));
    QCOMPARE(int(m_cache->Count()), left);
    if (setup == "undeletable") {
        // The run went on past the entry that stayed.
        QCOMPARE(m_cache->Urls(), std::vector<std::string>{"http://a.example/2"});
        QCOMPARE(run.notDeleted, 1);
    }
    if (setup == "many") {
        QCOMPARE(run.deleted, 10000);
        // FindFirst yields entry 1, FindNext the other 9,999, and one more FindNext reports the
        // end: 10,000 calls.
        QCOMPARE(m_cache->Calls().findNext, 10000);
        QCOMPARE(m_cache->Calls().deletions, 10000);
        // Small entries must not make the buffer grow beyond 4096 bytes, however many there are.
        QCOMPARE(m_cache->Calls().largestBufferOffered, 4096u);
    }
}

void CleanerTest::largeEntryReadAgain() {
    m_cache->Add("http://a.example/first-is-large", NORMAL_CACHE_ENTRY, 6000);
    m_cache->Add("http://a.example/small");
    // The large sizes rise from 6000 to 9000 to 20000, so each exceeds any buffer used before it
    // and is refused once. In another order a later one might fit straight away, and the counts
    // below would change.
    m_cache->Add("http://a.example/larger-still", NORMAL_CACHE_ENTRY, 9000);
    m_cache->Add("http://a.example/last");
    m_cache->Add("Cookie:x@a.example/", COOKIE_CACHE_ENTRY, 20000);
    const UrlCacheRun run = DeleteUrlCache(*m_cache);
    QVERIFY(run.Succeeded());
    // Four deleted and one cookie make five, so an entry that had to be read twice is still
    // counted once.
    QCOMPARE(run.entries, 5);
    QCOMPARE(run.deleted, 4);
    QCOMPARE(run.cookies, 1);
    QCOMPARE(m_cache->Urls(), std::vector<std::string>{"Cookie:x@a.example/"});
    // Each larger entry costs one refused read and one repeated read: FindFirst
    // twice for the first; for the others FindNext once per entry, once more
    // for each of the two that grew the buffer, and once for the end.
    QCOMPARE(m_cache->Calls().findFirst, 2);
    QCOMPARE(m_cache->Calls().insufficientBuffer, 3);
    QCOMPARE(m_cache->Calls().findNext, 4 + 2 + 1);
    QCOMPARE(m_cache->Calls().closes, 1);
    // The largest record is the cookie's, and the buffer grows to exactly the size asked for,
    // without rounding up.
    QCOMPARE(run.largestBuffer, UrlCache::RecordSize(std::strlen("Cookie:x@a.example/"), 0, 20000));
}

void CleanerTest::stallingCacheEndsTheRun() {
    StallingCache cache;
    cache.Add("http://a.example/1");
    cache.Add("http://a.example/2");
    // FindFirst is the base class's and delivers the first entry normally; the trouble starts with
    // the first FindNext.
    const UrlCacheRun run = DeleteUrlCache(cache);
    QVERIFY(run.stalled);
    QVERIFY(!run.Succeeded());
    // A single call is enough to give up, since the size asked for is no larger than the buffer
    // just offered.
    QCOMPARE(cache.calls, 1);
    QCOMPARE(cache.Calls().closes, 1);
}

// folderGone says that nothing is at the path afterwards, so it is also true where nothing was
// there to begin with.
void CleanerTest::flashData_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("folderGone");
    QTest::newRow("no .macromedia") << "none" << int(FlashCleanResult::NothingThere) << true;
    QTest::newRow("no Flash_Player") << "parent-only" << int(FlashCleanResult::NothingThere) << true;
    QTest::newRow("folder with data") << "data" << int(FlashCleanResult::Removed) << true;
    // A link within the folder is removed as a link, without being followed, and the result is
    // still a success.
    QTest::newRow("link inside to elsewhere") << "inner-link" << int(FlashCleanResult::Removed) << true;
    QTest::newRow("folder is a link") << "folder-link" << int(FlashCleanResult::Failed) << false;
    QTest::newRow(".macromedia is a link") << "parent-link" << int(FlashCleanResult::Failed) << false;
    QTest::newRow("a file in its place") << "file" << int(FlashCleanResult::Failed) << false;
}

void CleanerTest::flashData() {
    QFETCH(QString, setup);
    QFETCH(int, result);
    QFETCH(bool, folderGone);
    QTemporaryDir home;
    QTemporaryDir outside;
    const QString parent = home.filePath(".macromedia");
    const QString folder = FlashDataFolder(home.path());
    // A file outside the home folder that the link rows point at, to show afterwards whether a
    // removal followed a link.
    QFile keep(outside.filePath("keep.sol"));
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.write("keep");
    keep.close();
    if (setup == "parent-only") {
        QVERIFY(QDir().mkpath(parent));
    } else if (setup == "data" || setup == "inner-link") {
        QVERIFY(QDir().mkpath(folder + "/#SharedObjects/X"));
        QFile f(folder + "/#SharedObjects/X/a.sol");
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (setup == "inner-link") {
            // One link to a folder and one to a file, as a recursive removal may treat the two
            // differently.
            QVERIFY(QFile::link(outside.path(), folder + "/#SharedObjects/linked-dir"));
            QVERIFY(QFile::link(outside.filePath("keep.sol"), folder + "/linked-file.sol"));
        }
    } else if (setup == "folder-link") {
        QVERIFY(QDir().mkpath(parent));
        QVERIFY(QFile::link(outside.path(), folder));
    } else if (setup == "parent-link") {
        // With this folder in the target, the Flash path resolves to a real folder through the
        // linked parent. Looking at the last path component alone would miss the link.
        QVERIFY(QDir().mkpath(outside.filePath("Flash_Player")));
        QVERIFY(QFile::link(outside.path(), parent));
    } else if (setup == "file") {
        QVERIFY(QDir().mkpath(parent));
        QFile f(folder);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QCOMPARE(int(DeleteFlashPlayerData(home.path())), result);
    // exists() follows links and says false for one whose target is missing, so the link itself is
    // asked for as well.
    QCOMPARE(!QFileInfo(folder).exists() && !QFileInfo(folder).isSymLink(), folderGone);
    // Nothing a link points to is ever touched.
    QVERIFY(QFile::exists(outside.filePath("keep.sol")));
    if (setup == "parent-link")
        QVERIFY(QFileInfo::exists(outside.filePath("Flash_Player")));
    // Only the Flash folder goes; the folder above it stays.
    if (setup == "data")
        QVERIFY(QFileInfo::exists(parent));
}

void CleanerTest::flashFailureLine() {
    TForm3* f = openDialog();
    QVERIFY(f);
    QTemporaryDir outside;
    // Only the parent is created, because the link has to take the Flash folder's own place.
    QVERIFY(QDir().mkpath(QDir::homePath() + "/.macromedia"));
    QVERIFY(QFile::link(outside.path(), flashFolder()));
    typeText(editOf(f), QStringLiteral("yes"));
    QTest::mouseClick(buttonOf(f), Qt::LeftButton);
    QCOMPARE(f->ListBox1->Items(), QStringList{TForm3::FlashNotCleaned});
    // The refused link is left as it was, neither removed nor replaced.
    QVERIFY(QFileInfo(flashFolder()).isSymLink());
}

int main(int argc, char** argv) {
    // The Flash folder is looked for in the home folder: give the test its own.
    QTemporaryDir home;
    g_home = &home;
    // Set before the application and the tests exist, so that every later look-up of the home
    // folder finds the temporary one.
    qputenv("HOME", home.path().toLocal8Bit());
    TApplication app(argc, argv);
    test::CaptureErrorBox();
    // Declared after the application and so destroyed before it, because widgets must not outlive
    // the application object.
    CleanerTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_cleaner.moc"
