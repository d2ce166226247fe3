// Faults the windows meet on the player's desktop, with the scripted engine:
// no notification area when F9 hides the game window, the work area changing
// after the game window was created, and the browser cache changing while the
// cleaner runs over it.
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cleaner/CleanCache.h"
#include "framework/Application.h"
#include "framework/Menus.h"
#include "framework/TrayIcon.h"
#include "game/GameForm.h"
#include "game/GameRules.h"
#include "platform/UrlCache.h"
#include "support/FormsFixture.h"
#include "support/MemoryUrlCache.h"
#include "support/ScriptedEngine.h"
#include "support/TestApp.h"

using namespace kestrune;
using namespace kestrune::platform;
using namespace kestrune::vcl;

namespace {

const QRect CreationArea(0, 0, 1920, 1040);

QString StateOf(TForm2* f) {
    if (!f->Visible())
        return QStringLiteral("hidden");
    return f->WindowState() == wsMinimized ? QStringLiteral("minimised") : QStringLiteral("shown");
}

// What a change to the cache does, and when: before the call of that name
// (its n-th, 1-based) reaches the cache.
struct CacheChange {
    const char* call;
    int nth;
    std::function<void(MemoryUrlCache&)> change;
};

std::string Url(int i) {
    return "http://127.0.0.1:8080/r/" + std::to_string(i);
}

} // namespace

class FaultsFormsTest : public QObject {
    Q_OBJECT

    std::optional<test::FormsFixture> m_forms;

    TForm2* MakeGameWindow() {
        m_forms.emplace(CreationArea);
        return m_forms->Game();
    }

private slots:
    void init() { test::ShownErrors().clear(); }
    void cleanup() {
        m_forms.reset();
        TTrayIcon::SetSystemTrayAvailableForTesting(std::nullopt);
    }

    // A desktop without a notification area: F9 on the running game
    // minimises the window instead of hiding it, so the task bar still has
    // it; the icon never shows.
    void withoutANotificationAreaF9Minimises() {
        TTrayIcon::SetSystemTrayAvailableForTesting(false);
        auto game = MakeGameWindow();
        game->OpenGameUrl(5, QStringLiteral("http://127.0.0.1:8080/game/index.html"));
        game->Show();
        QVERIFY(QTest::qWaitForWindowExposed(game));
        QVERIFY(game->GameStarted);

        QTest::keyClick(game->windowHandle(), Qt::Key_F9);
        QCOMPARE(StateOf(game), QStringLiteral("minimised"));
        QVERIFY(!game->TrayIcon1->Visible());
        // Pressed again on the minimised window it keeps it where the
        // player can find it.
        QTest::keyClick(game->windowHandle(), Qt::Key_F9);
        QCOMPARE(StateOf(game), QStringLiteral("minimised"));
        QVERIFY(!game->TrayIcon1->Visible());
        QCOMPARE(test::ShownErrors(), QStringList());

        // Where a notification area appears later, F9 uses it.
        TTrayIcon::SetSystemTrayAvailableForTesting(true);
        game->ShowFromTray();
        QCOMPARE(StateOf(game), QStringLiteral("shown"));
        QTest::keyClick(game->windowHandle(), Qt::Key_F9);
        QCOMPARE(StateOf(game), QStringLiteral("hidden"));
        QVERIFY(game->TrayIcon1->Visible());
    }

    // The work area read at creation is the one the size modes use, even
    // when the desktop's changes afterwards.
    void theSizeModesUseTheWorkAreaReadAtCreation_data() {
        QTest::addColumn<QList<int>>("modes");
        QTest::addColumn<QRect>("later");
        QTest::addColumn<QRect>("expected");
        QTest::addColumn<bool>("maximized");
        // Four fifths of 1920 x 1040, centred in it.
        const QRect restored(192, 104, 1536, 832);
        const QRect maximised(0, 0, 1920, 1040);
        for (const QRect& later : {QRect(0, 0, 1280, 720), QRect(100, 50, 3840, 2100), QRect()}) {
            const QByteArray area =
                QByteArray::number(later.width()) + 'x' + QByteArray::number(later.height());
            QTest::newRow("restore, now " + area) << QList<int>{0} << later << restored << false;
            QTest::newRow("maximise, now " + area) << QList<int>{1} << later << maximised << true;
            QTest::newRow("toggle from restored, now " + area) << QList<int>{2} << later << maximised << true;
            QTest::newRow("toggle twice, now " + area) << QList<int>{2, 2} << later << restored << false;
            QTest::newRow("maximise then restore, now " + area)
                << QList<int>{1, 0} << later << restored << false;
        }
    }
    void theSizeModesUseTheWorkAreaReadAtCreation() {
        QFETCH(QList<int>, modes);
        QFETCH(QRect, later);
        QFETCH(QRect, expected);
        QFETCH(bool, maximized);
        auto game = MakeGameWindow();
        QCOMPARE(game->WorkWidth, CreationArea.width());
        QCOMPARE(game->WorkHeight, CreationArea.height());
        m_forms->SetWorkArea(later);
        for (int mode : modes)
            game->SetSizeMode(kestrune::game::SizeModeFromNumber(mode));
        QCOMPARE(game->WorkWidth, CreationArea.width());
        QCOMPARE(game->WorkHeight, CreationArea.height());
        QCOMPARE(QRect(game->Left(), game->Top(), game->Width(), game->Height()), expected);
        QCOMPARE(game->Maximized, maximized);
        QCOMPARE(game->GraphicControl12->Visible(), !maximized);
        QCOMPARE(game->GraphicControl15->Visible(), maximized);
        // The browser follows the size it was given.
        QCOMPARE(game->WebBrowser1->Width(), game->Panel2->Width() + 6);
        QCOMPARE(game->WebBrowser1->Height(), game->Panel2->Height() + 6);
    }

    // Another party changes the cache while the cleaner runs over it. The
    // run never fails for it, and the browser line is honest: it says
    // cleaned exactly when every entry the run met went and the run reached
    // the end.
    void theCacheChangesDuringAClean_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("cleaned");
        QTest::addColumn<QStringList>("left"); // what the cache holds afterwards
        QTest::newRow("entries added ahead") << 0 << true << QStringList{"cookie:k"};
        QTest::newRow("entries ahead removed") << 1 << true << QStringList{"cookie:k"};
        QTest::newRow("the cache emptied") << 2 << true << QStringList();
        QTest::newRow("a large entry added ahead") << 3 << true << QStringList{"cookie:k"};
        QTest::newRow("a cookie added ahead") << 4 << true << QStringList{"cookie:k", "cookie:new"};
        // The run met it and could not delete it: someone else did.
        QTest::newRow("the entry in hand removed first") << 5 << false << QStringList{"cookie:k"};
        // After the run had reached the end: nothing it could have met.
        QTest::newRow("entries added as the run closes")
            << 6 << true << QStringList{"cookie:k", QString::fromStdString(Url(900))};
        QTest::newRow("every call adds one, for a while") << 7 << true << QStringList{"cookie:k"};
    }
    void theCacheChangesDuringAClean() {
        QFETCH(int, change);
        QFETCH(bool, cleaned);
        QFETCH(QStringList, left);

        MemoryUrlCache cache;
        for (int i = 0; i < 10; ++i)
            cache.Add(Url(i));
        cache.Add("cookie:k", COOKIE_CACHE_ENTRY);
        for (int i = 10; i < 20; ++i)
            cache.Add(Url(i));
        const std::vector<CacheChange> changes{
            {"FindNextUrlCacheEntry", 3,
             [](MemoryUrlCache& c) {
                 for (int i = 100; i < 105; ++i)
                     c.Add(Url(i));
             }},
            {"FindNextUrlCacheEntry", 3,
             [](MemoryUrlCache& c) {
                 for (int i = 12; i < 20; ++i)
                     c.DeleteUrlCacheEntry(Url(i).c_str());
             }},
            {"FindNextUrlCacheEntry", 5, [](MemoryUrlCache& c) { c.Clear(); }},
            {"FindNextUrlCacheEntry", 2,
             [](MemoryUrlCache& c) { c.Add(Url(200), NORMAL_CACHE_ENTRY, 300000); }},
            {"FindNextUrlCacheEntry", 4, [](MemoryUrlCache& c) { c.Add("cookie:new", COOKIE_CACHE_ENTRY); }},
            {"DeleteUrlCacheEntry", 4,
             [](MemoryUrlCache& c) {
                 // The fourth entry is the one being deleted now.
                 c.DeleteUrlCacheEntry(Url(3).c_str());
             }},
            {"FindCloseUrlCache", 1, [](MemoryUrlCache& c) { c.Add(Url(900)); }},
            {"*", 50, {}},
        };
        const CacheChange& what = changes[size_t(change)];
        std::map<std::string, int> seen;
        int added = 0;
        bool inChange = false;
        cache.Observer = [&](const char* call) {
            if (inChange)
                return;
            inChange = true;
            if (what.call == std::string("*")) {
                // A busy page keeps storing while the run goes on.
                if (added < what.nth)
                    cache.Add(Url(1000 + added++));
            } else if (what.call == std::string(call) && ++seen[call] == what.nth) {
                what.change(cache);
            }
            inChange = false;
        };
        UrlCache* previous = UrlCache::SetCurrent(&cache);

        TForm3 cleaner(nullptr);
        Form3 = &cleaner;
        cleaner.AfterConstruction();
        cleaner.CheckBox1->SetChecked(true);
        cleaner.CheckBox2->SetChecked(false);
        cleaner.Edit1->SetText(QStringLiteral("yes"));
        cleaner.Button1Click(cleaner.Button1);
        cache.Observer = nullptr;
        UrlCache::SetCurrent(previous);
        Form3 = nullptr;

        QCOMPARE(cleaner.ListBox1->Items(),
                 QStringList{cleaned ? TForm3::BrowserCleaned : TForm3::BrowserNotCleaned});
        QStringList urls;
        for (const std::string& url : cache.Urls())
            urls << QString::fromStdString(url);
        QCOMPARE(urls, left);
        QCOMPARE(cache.OpenEnumerations(), std::size_t(0));
        QCOMPARE(test::ShownErrors(), QStringList());
    }
};

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
    TApplication app(argc, argv);
    test::ScriptedEngine::Install();
    test::CaptureErrorBox();
    FaultsFormsTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_faults_forms.moc"
