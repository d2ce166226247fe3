// Pop-up menus, menu items and the tray icon, placed by a layout on a form
// and driven through their Qt objects on the offscreen platform.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include "framework/Application.h"
#include "framework/Menus.h"
#include "framework/TrayIcon.h"
#include "framework/StdCtrls.h"
#include "support/TestApp.h"

using namespace kestrune;
using namespace kestrune::vcl;

// A form whose slots write down the clicks they get, so a test can trigger a menu item or tray
// icon and then compare a list. An entry joins a prefix fixed in the slot with the sender's object
// name: "N2:N2" means the N2 handler ran for the object N2. A handler wired to the wrong item
// would give two halves that differ.
class TMenuForm : public TForm {
    Q_OBJECT
public:
    // The layout is loaded during construction, so a bad one throws from here; layoutErrors relies
    // on that by passing other layout names.
    explicit TMenuForm(const QString& layout = QStringLiteral("MenuForm")) : TForm(nullptr, layout) {}

    // Kept in click order and compared as a whole list, so a repeated or extra click fails a test
    // just as a missing one does.
    QStringList clicks;

public slots:
    void N1Click(QObject* s) { clicks << "N1:" + s->objectName(); }
    void N2Click(QObject* s) { clicks << "N2:" + s->objectName(); }
    void N3Click(QObject* s) { clicks << "N3:" + s->objectName(); }
    void N6Click(QObject* s) { clicks << "N6:" + s->objectName(); }
    void TrayIcon1Click(QObject* s) { clicks << "Tray:" + s->objectName(); }
};

// QTest calls init and cleanup around each test function, and around each row of those with a
// _data partner. Every row therefore starts with a new form and an empty click list.
class MenusTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void shortCutText_data();
    void shortCutText();

    void itemsFromTheLayout_data();
    void itemsFromTheLayout();
    void itemActions_data();
    void itemActions();
    void disabledAndHiddenItems();
    void shortcutIsShownNotActive();
    void popupOpensAtThePointAndBlocks();
    void popupClosedWithoutChoice();

    void trayIconFromTheLayout();
    void iconSizesBesideTheNamedPicture_data();
    void iconSizesBesideTheNamedPicture();
    void trayVisibility();
    void trayClicks_data();
    void trayClicks();
    void trayAvailability();

    void layoutErrors_data();
    void layoutErrors();

private:
    // Owns the form for one test or row. Pointers obtained through Published belong to this form's
    // objects and must not be kept past cleanup.
    std::unique_ptr<TMenuForm> m_form;
};

// AfterConstruction is a separate step that the constructor does not stand in for, so it is called
// here once the object is complete.
void MenusTest::init() {
    m_form = std::make_unique<TMenuForm>();
    m_form->AfterConstruction();
}

// Runs after a failed check too, since a failing QVERIFY or QCOMPARE only returns from the test
// function. State that outlives a form is therefore put back here and not just at the end of a
// test.
void MenusTest::cleanup() {
    if (m_form)
        m_form->hide();
    m_form.reset();
    // The override is static and shared by the whole process. If trayAvailability stopped halfway,
    // its forced answer would otherwise carry over into later tests.
    TTrayIcon::SetSystemTrayAvailableForTesting(std::nullopt);
}

void MenusTest::shortCutText_data() {
    QTest::addColumn<int>("shortCut");
    QTest::addColumn<QString>("text");
    // Function keys count up from VK_F1, which is 112: 116 is 112 + 4, hence F5, and 120 is 112 +
    // 8, hence F9.
    QTest::newRow("F5") << 116 << "F5";
    QTest::newRow("F9") << 120 << "F9";
    QTest::newRow("F1") << int(VK_F1) << "F1";
    QTest::newRow("F24") << int(VK_F1 + 23) << "F24";
    QTest::newRow("none") << 0 << "";
    QTest::newRow("Ctrl+S") << ShortCut('S', scCtrl) << "Ctrl+S";
    // The modifiers come out in a fixed order, Shift, Ctrl, Alt, ahead of the key, however the
    // flags are combined.
    QTest::newRow("Shift+Ctrl+Alt+Del")
        << ShortCut(VK_DELETE, scShift | scCtrl | scAlt) << "Shift+Ctrl+Alt+Del";
    QTest::newRow("Enter") << int(VK_RETURN) << "Enter";
    QTest::newRow("digit") << ShortCut('7', scAlt) << "Alt+7";
    // A code with no key name gives an empty text, not a placeholder.
    QTest::newRow("key without a name") << 0xFF << "";
    // The flag is passed without a key code, and the result must be empty rather than a dangling
    // "Ctrl+".
    QTest::newRow("modifier alone") << scCtrl << "";
}

void MenusTest::shortCutText() {
    QFETCH(int, shortCut);
    QFETCH(QString, text);
    QCOMPARE(ShortCutToText(shortCut), text);
}

void MenusTest::itemsFromTheLayout_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("texts");
    // The tab splits an item's caption from its shortcut text; QMenu draws what follows it in the
    // shortcut column. An item without a shortcut has no tab.
    QTest::newRow("PopupMenu1") << "PopupMenu1" << QStringList{"N1", "N2", "N3"}
                                << QStringList{"刷新\tF5", "隐藏/显示\tF9", "清理缓存"};
    QTest::newRow("PopupMenu2") << "PopupMenu2" << QStringList{"N6", "N7"} << QStringList{"退出", "打开"};
}

void MenusTest::itemsFromTheLayout() {
    QFETCH(QString, menu);
    QFETCH(QStringList, names);
    QFETCH(QStringList, texts);
    auto* m = m_form->Published<TPopupMenu>(menu.toLatin1().constData());
    QStringList gotNames, gotTexts, menuTexts;
    // The menu is read in two ways, through its own item list and through the actions of its
    // QMenu. Comparing both with the same texts shows that the two hold the same items in the same
    // order.
    for (TMenuItem* i : m->Items()) {
        gotNames << i->objectName();
        gotTexts << i->Action()->text();
        QCOMPARE(i->parent(), m);
    }
    for (QAction* a : m->Menu()->actions())
        menuTexts << a->text();
    QCOMPARE(gotNames, names);
    QCOMPARE(gotTexts, texts);
    QCOMPARE(menuTexts, texts);
}

void MenusTest::itemActions_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("clicks");
    QTest::newRow("N1") << "N1" << QStringList{"N1:N1"};
    QTest::newRow("N2") << "N2" << QStringList{"N2:N2"};
    QTest::newRow("N3") << "N3" << QStringList{"N3:N3"};
    QTest::newRow("N6") << "N6" << QStringList{"N6:N6"};
    QTest::newRow("N7 has no handler") << "N7" << QStringList{};
}

void MenusTest::itemActions() {
    QFETCH(QString, item);
    QFETCH(QStringList, clicks);
    auto* i = m_form->Published<TMenuItem>(item.toLatin1().constData());
    // Triggers the QAction, as a choice in the open menu does, instead of calling Click, so the
    // link from the action to the form's handler is tested too.
    i->Action()->trigger();
    QCOMPARE(m_form->clicks, clicks);
}

// Click must do nothing while the item is disabled or hidden. The click list is not cleared in
// between, so the single entry at the end comes from the last call alone.
void MenusTest::disabledAndHiddenItems() {
    auto* n1 = m_form->Published<TMenuItem>("N1");
    QVERIFY(n1->Enabled());
    QVERIFY(n1->Visible());
    n1->SetEnabled(false);
    n1->Click();
    QVERIFY(m_form->clicks.isEmpty());
    n1->SetEnabled(true);
    n1->SetVisible(false);
    QVERIFY(!n1->Action()->isVisible());
    n1->Click();
    QVERIFY(m_form->clicks.isEmpty());
    n1->SetVisible(true);
    n1->Click();
    QCOMPARE(m_form->clicks, QStringList{"N1:N1"});
}

void MenusTest::shortcutIsShownNotActive() {
    m_form->Show();
    m_form->activateWindow();
    // Keyboard focus takes effect only in the active window, so without this wait the focus check
    // below could fail for lack of activation.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    auto* edit = m_form->Published<TEdit>("Edit1");
    m_form->SetFocusedControl(edit);
    QTRY_VERIFY(edit->Widget()->hasFocus());
    QTest::keyClick(edit->Widget(), Qt::Key_F5);
    QTest::keyClick(edit->Widget(), Qt::Key_F9);
    QVERIFY(m_form->clicks.isEmpty());
    // The key appears only as text after the tab. The action itself has no shortcut, which is why
    // F5 and F9 typed into the edit leave the click list empty.
    QVERIFY(m_form->Published<TMenuItem>("N1")->Action()->shortcut().isEmpty());
}

void MenusTest::popupOpensAtThePointAndBlocks() {
    auto* menu = m_form->Published<TPopupMenu>("PopupMenu1");
    int popups = 0;
    menu->OnPopup = [&](QObject*) { ++popups; };
    QPoint shownAt;
    bool wasOpen = false;
    // Popup does not return until the menu closes, so the key presses have to be queued first. The
    // timer fires inside the event loop that Popup runs, when the menu is already open.
    QTimer::singleShot(0, this, [&] {
        QMenu* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        wasOpen = open == menu->Menu();
        if (!open)
            return;
        shownAt = open->pos();
        // Choose the second item with the keyboard.
        QTest::keyClick(open, Qt::Key_Down);
        // Nothing is highlighted when the menu opens: the first Down goes to N1 and this one to
        // N2, so Return gives "N2:N2".
        QTest::keyClick(open, Qt::Key_Down);
        QTest::keyClick(open, Qt::Key_Return);
    });
    menu->Popup(120, 90);
    // The choice has acted by the time Popup returns.
    QVERIFY(wasOpen);
    QCOMPARE(shownAt, QPoint(120, 90));
    QCOMPARE(m_form->clicks, QStringList{"N2:N2"});
    QCOMPARE(popups, 1);
    QVERIFY(!menu->Menu()->isVisible());
}

void MenusTest::popupClosedWithoutChoice() {
    auto* menu = m_form->Published<TPopupMenu>("PopupMenu2");
    // Without this queued Escape, Popup would wait for input that never comes. The menu's N6 has a
    // handler, so choosing it by mistake would show up in the click list.
    QTimer::singleShot(0, this, [] {
        if (QWidget* open = QApplication::activePopupWidget())
            QTest::keyClick(open, Qt::Key_Escape);
    });
    menu->Popup(10, 10);
    QVERIFY(m_form->clicks.isEmpty());
    QVERIFY(!menu->Menu()->isVisible());
}

void MenusTest::trayIconFromTheLayout() {
    auto* tray = m_form->Published<TTrayIcon>("TrayIcon1");
    QVERIFY(!tray->Icon()->Empty());
    QCOMPARE(tray->Icon()->Icon().pixmap(16, 16).size(), QSize(16, 16));
    QVERIFY(!tray->SystemTrayIcon()->icon().isNull());
    // Every size drawn beside the named picture reaches the notification area,
    // so a panel asking for a bigger icon gets one drawn at that size.
    QList<QSize> sizes = tray->SystemTrayIcon()->icon().availableSizes();
    // QIcon promises no order for its sizes, so they are sorted by width before the comparison.
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    QCOMPARE(sizes, (QList<QSize>{{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}}));
    // The default tip is the application's title.
    QCOMPARE(tray->Hint(), QStringLiteral("Kestrune"));
    QCOMPARE(tray->SystemTrayIcon()->toolTip(), QStringLiteral("Kestrune"));
    // The menu comes later in the layout than the icon.
    QCOMPARE(tray->PopupMenu(), m_form->Published<TPopupMenu>("PopupMenu2"));
    tray->SetHint(QStringLiteral("tip"));
    QCOMPARE(tray->SystemTrayIcon()->toolTip(), QStringLiteral("tip"));
}

namespace {
// A picture file for the icon tests: "name WxH" is a picture of that size in a
// colour of its own (from its name), "name garbage" a file that holds no picture.
QColor colourOf(const QString& name) {
    // The low three bytes of the hash become red, green and blue: 0x123456 gives red 0x56, green
    // 0x34, blue 0x12. The same name gives the same colour again, so a test can work out the
    // expected colour from the file name alone.
    const size_t h = qHash(name);
    return QColor(int(h & 0xFF), int((h >> 8) & 0xFF), int((h >> 16) & 0xFF));
}
// The spec must have a second word, either a size or "garbage". Returns false when the file could
// not be written.
bool writeFile(const QDir& dir, const QString& spec) {
    const QStringList parts = spec.split(' ');
    const QString name = parts.at(0);
    if (parts.at(1) == QLatin1String("garbage")) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write("not a picture") > 0;
    }
    const QStringList wh = parts.at(1).split('x');
    QImage img(wh.at(0).toInt(), wh.at(1).toInt(), QImage::Format_ARGB32);
    img.fill(colourOf(name));
    // The image format follows from the file's suffix, so a .bmp name yields a real BMP file.
    return img.save(dir.filePath(name));
}
} // namespace

void MenusTest::iconSizesBesideTheNamedPicture_data() {
    QTest::addColumn<QStringList>("files");
    // "size file": the icon offers that size, drawn from that file.
    QTest::addColumn<QStringList>("offered");
    // An error ("%1" is the folder); the icon then keeps what it had.
    QTest::addColumn<QString>("error");
    QTest::newRow("named picture alone")
        << QStringList{"icon.png 16x16", "other-22.png 22x22"} << QStringList{"16 icon.png"} << QString();
    QTest::newRow("sizes beside it") << QStringList{"icon.png 16x16", "icon-22.png 22x22",
                                                    "icon-48.png 48x48", "icon-32.png 32x32"}
                                     << QStringList{"16 icon.png", "22 icon-22.png", "32 icon-32.png",
                                                    "48 icon-48.png"}
                                     << QString();
    // Both files are 16 x 16, so only their colours tell which one was used.
    QTest::newRow("its own size stays the named picture")
        << QStringList{"icon.png 16x16", "icon-16.png 16x16", "icon-24.png 24x24"}
        << QStringList{"16 icon.png", "24 icon-24.png"} << QString();
    // Each extra file breaks the name pattern in one way: a word for the number, a leading zero,
    // another suffix, another base name, text after the number, no number, and a number of five
    // digits.
    QTest::newRow("other names are no sizes")
        << QStringList{"icon.png 16x16",    "icon-big.png 32x32", "icon-022.png 22x22",
                       "icon-24.bmp 24x24", "icons-24.png 24x24", "icon-24-dark.png 24x24",
                       "icon-.png 8x8",     "icon-10000.png 8x8"}
        << QStringList{"16 icon.png"} << QString();
    QTest::newRow("a size that holds no picture")
        << QStringList{"icon.png 16x16", "icon-22.png 22x22", "icon-24.png garbage"} << QStringList{}
        << "Icon %1/icon-24.png not found";
    // The width fits the name but the height does not, so both sides have to be checked.
    QTest::newRow("a size its picture does not have")
        << QStringList{"icon.png 16x16", "icon-24.png 24x20"} << QStringList{}
        << "Icon %1/icon-24.png is 24 x 20, not 24 x 24";
    QTest::newRow("named picture is none") << QStringList{"icon.png garbage", "icon-24.png 24x24"}
                                           << QStringList{} << "Icon %1/icon.png not found";
}

void MenusTest::iconSizesBesideTheNamedPicture() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, offered);
    QFETCH(QString, error);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QDir dir(tmp.path());
    for (const QString& spec : files)
        QVERIFY2(writeFile(dir, spec), qPrintable(spec));

    TIcon icon;
    // A good icon is loaded first so that a failed load has something to preserve; its sizes must
    // be unchanged afterwards.
    icon.LoadFromFile(QStringLiteral(":/icons/tray.png"));
    const QList<QSize> before = icon.Icon().availableSizes();
    try {
        icon.LoadFromFile(dir.filePath(QStringLiteral("icon.png")));
        // Reaching this line means the load succeeded, which is a failure for rows that expect an
        // error.
        QVERIFY2(error.isEmpty(), "the icon was accepted");
    } catch (const Exception& e) {
        QCOMPARE(e.Message(), error.arg(dir.path()));
        QCOMPARE(icon.Icon().availableSizes(), before);
        return;
    }
    QList<QSize> sizes = icon.Icon().availableSizes();
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    // Checked before the loop, which indexes both lists with the same counter. The offered entries
    // must be listed by rising size to match the sorted sizes.
    QCOMPARE(sizes.size(), offered.size());
    for (int i = 0; i < offered.size(); ++i) {
        // An entry such as "22 icon-22.png" splits at the first space into the side 22 and the
        // file name.
        const int side = offered.at(i).section(' ', 0, 0).toInt();
        const QString file = offered.at(i).section(' ', 1);
        QCOMPARE(sizes.at(i), QSize(side, side));
        const QImage drawn = icon.Icon().pixmap(QSize(side, side)).toImage();
        QCOMPARE(drawn.size(), QSize(side, side));
        // Each file is filled with one colour, so the middle pixel names its source. A 22 pixel
        // icon scaled up from icon.png would have the right size but the wrong colour.
        QCOMPARE(drawn.pixelColor(side / 2, side / 2), colourOf(file));
    }
}

void MenusTest::trayVisibility() {
    auto* tray = m_form->Published<TTrayIcon>("TrayIcon1");
    QVERIFY(!tray->Visible());
    QVERIFY(!tray->SystemTrayIcon()->isVisible());
    tray->SetVisible(true);
    QVERIFY(tray->Visible());
    QVERIFY(tray->SystemTrayIcon()->isVisible());
    // Right clicks open the icon's own menu.
    QCOMPARE(tray->SystemTrayIcon()->contextMenu(), m_form->Published<TPopupMenu>("PopupMenu2")->Menu());
    tray->SetVisible(false);
    QVERIFY(!tray->Visible());
    QVERIFY(!tray->SystemTrayIcon()->isVisible());
    // Taking the menu away must also clear it from the Qt icon, which would otherwise go on
    // pointing to it.
    tray->SetPopupMenu(nullptr);
    QCOMPARE(tray->SystemTrayIcon()->contextMenu(), nullptr);
}

void MenusTest::trayClicks_data() {
    QTest::addColumn<int>("reason");
    QTest::addColumn<QStringList>("clicks");
    QTest::newRow("left click") << int(QSystemTrayIcon::Trigger) << QStringList{"Tray:TrayIcon1"};
    QTest::newRow("double click: the second click")
        << int(QSystemTrayIcon::DoubleClick) << QStringList{"Tray:TrayIcon1"};
    QTest::newRow("right click opens the menu only") << int(QSystemTrayIcon::Context) << QStringList{};
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << QStringList{};
}

void MenusTest::trayClicks() {
    QFETCH(int, reason);
    QFETCH(QStringList, clicks);
    auto* tray = m_form->Published<TTrayIcon>("TrayIcon1");
    tray->SetVisible(true);
    // The signal is emitted by hand, so the test needs no real notification area. The reason
    // travels as an int in the data table and is cast back here.
    emit tray->SystemTrayIcon()->activated(QSystemTrayIcon::ActivationReason(reason));
    QCOMPARE(m_form->clicks, clicks);
}

void MenusTest::trayAvailability() {
    TTrayIcon::SetSystemTrayAvailableForTesting(true);
    QVERIFY(TTrayIcon::IsSystemTrayAvailable());
    TTrayIcon::SetSystemTrayAvailableForTesting(false);
    QVERIFY(!TTrayIcon::IsSystemTrayAvailable());
    TTrayIcon::SetSystemTrayAvailableForTesting(std::nullopt);
    // With no override the answer depends on the platform, so it is compared with Qt's own and not
    // with a fixed value.
    QCOMPARE(TTrayIcon::IsSystemTrayAvailable(), QSystemTrayIcon::isSystemTrayAvailable());
}

void MenusTest::layoutErrors_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("message");
    QTest::newRow("item inside a tray icon") << "MenuInTray"
                                             << "TrayIcon1 cannot hold N1";
    QTest::newRow("missing icon") << "MissingIcon"
                                  << "Icon :/icons/no-such-icon.png not found";
}

void MenusTest::layoutErrors() {
    QFETCH(QString, layout);
    QFETCH(QString, message);
    try {
        // The exception has to come from the constructor itself; AfterConstruction is not called
        // here. QFAIL returns from the function and does not throw, so the catch below cannot
        // swallow it.
        TMenuForm f(layout);
        QFAIL("the layout was accepted");
    } catch (const Exception& e) {
        QCOMPARE(e.Message(), message);
    }
}

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    // Set before any form exists, because trayIconFromTheLayout expects this title as the tray
    // icon's default hint.
    app.SetTitle(QStringLiteral("Kestrune"));
    test::CaptureErrorBox();
    MenusTest t;
    // Returns the number of failed tests, so the process exits with zero only when none failed.
    // The application object is declared first and so outlives the test object.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_menus.moc"
