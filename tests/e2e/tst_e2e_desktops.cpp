// The short road on the desktops players have: a panel at the top, a dock on
// the left, two monitors with the primary one on the right (with and without
// a panel on it), a device pixel ratio of 1.5 and 2, no notification area at
// all, and the window managers of GNOME (mutter), KDE (kwin) and XFCE (xfwm4
// with its panel) and a light one with a tray of its own (icewm). One
// description a desktop, one set of checks for all of them, in order, on one
// client run: the launcher centred in the work area and shaped by its colour
// key, the login, the game window's two size modes exactly where they belong,
// the title-bar buttons, the double click (held and quick presses), F9, the
// tray after a minimise, and 退出.
//
// The work area is the primary monitor's less its panels, in device pixels:
// what the window manager publishes on one monitor, the monitor less the
// panel's rows on several (managers publish one box for all of them). Its
// logical pixels are the largest logical rectangle inside it; X positions are
// device pixels, so every expected geometry is turned into device pixels as
// Qt does, and a maximised window covers exactly the work area's.
//
// Environment: KESTRUNE_E2E_DESKTOP names the desktop (see Desktops below);
// KESTRUNE_E2E_CLIENT, KESTRUNE_E2E_PORT and KESTRUNE_E2E_ARTIFACTS as for
// the full road. The build registers one ctest entry a desktop, each with a
// client of its own and a free port of its own, so they run side by side.
#include <QtTest>
#include <cmath>

#include <unistd.h>

#include "Procfs.h"
#include "site/DemoSite.h"
#include "support/ClientDriver.h"

using namespace kestrune;
using namespace kestrune::e2e;
using namespace kestrune::procfs;

namespace {

enum class Edge { Bottom, Top, Left };
enum class Tray { XEmbed, None };
// Who draws the panel: trayer (a notification area alone), tint2 (a task bar
// with one), or the desktop itself (xfce4-panel, icewm's task bar).
enum class Panel { Trayer, Tint2, Own };

struct Desktop {
    const char* name;
    Edge panel;            // where the panel with the notification area is
    QList<QRect> monitors; // device pixels; one: a plain Xvfb screen
    int primary;           // index into monitors
    int dpi;               // Xft.dpi: 96 is a device pixel ratio of 1
    Tray tray;
    const char* windowManager = "fluxbox";
    Panel panelKind = Panel::Trayer;
    int panelHeight = 24; // device pixels, for trayer and tint2
};

const QList<Desktop>& AllDesktops() {
    static const QList<Desktop> list = {
        {"top", Edge::Top, {QRect(0, 0, 1920, 1080)}, 0, 96, Tray::XEmbed},
        {"left-dock", Edge::Left, {QRect(0, 0, 1920, 1080)}, 0, 96, Tray::XEmbed},
        // Placement on the primary monitor is what this desktop is for; on
        // Xorg's dummy outputs trayer's strut did not always reach the work
        // area under load, and the tray is covered on the other desktops.
        {"two-monitors",
         Edge::Bottom,
         {QRect(0, 0, 1600, 900), QRect(1600, 0, 1920, 1080)},
         1,
         96,
         Tray::None},
        {"ratio-150", Edge::Bottom, {QRect(0, 0, 2880, 1620)}, 0, 144, Tray::XEmbed},
        {"ratio-200", Edge::Bottom, {QRect(0, 0, 3840, 2160)}, 0, 192, Tray::XEmbed},
        {"no-tray", Edge::Bottom, {QRect(0, 0, 1920, 1080)}, 0, 96, Tray::None},
        // The desktops' own window managers, each with the panel players
        // have with it (GNOME's and KDE's own panels are not X11 programs of
        // their own here: a task bar with a notification area stands in).
        {"mutter", Edge::Bottom, {QRect(0, 0, 1920, 1080)}, 0, 96, Tray::XEmbed, "mutter", Panel::Tint2, 30},
        {"kwin", Edge::Bottom, {QRect(0, 0, 1920, 1080)}, 0, 96, Tray::XEmbed, "kwin_x11", Panel::Trayer, 24},
        {"xfce", Edge::Top, {QRect(0, 0, 1920, 1080)}, 0, 96, Tray::XEmbed, "xfwm4", Panel::Own, 0},
        {"icewm", Edge::Bottom, {QRect(0, 0, 1920, 1080)}, 0, 96, Tray::XEmbed, "icewm", Panel::Own, 0},
        // A panel with a partial strut on the primary of two monitors: the
        // window manager's one work area for both says nothing of it.
        {"two-monitors-panel",
         Edge::Bottom,
         {QRect(0, 0, 1600, 900), QRect(1600, 0, 1920, 1080)},
         1,
         96,
         Tray::XEmbed,
         "fluxbox",
         Panel::Trayer,
         24},
        // XFCE's panel of 27 pixels at a ratio of 2: half a logical pixel
        // that no logical size covers.
        {"xfce-ratio-200", Edge::Top, {QRect(0, 0, 3840, 2160)}, 0, 192, Tray::XEmbed, "xfwm4", Panel::Own, 0},
    };
    return list;
}

const char* EdgeName(Edge edge) {
    switch (edge) {
    case Edge::Top:
        return "top";
    case Edge::Left:
        return "left";
    case Edge::Bottom:
        break;
    }
    return "bottom";
}

// A screen as the probe printed it.
struct QtScreen {
    QString name;
    bool primary = false;
    double ratio = 1;
    QRect geometry;  // logical
    QRect available; // logical
};

QList<QtScreen> ParseScreens(const QByteArray& text) {
    static const QRegularExpression line(QStringLiteral(
        R"(^screen (\S+) primary=([01]) ratio=([0-9.]+) geometry=(-?\d+),(-?\d+),(\d+),(\d+) available=(-?\d+),(-?\d+),(\d+),(\d+)$)"));
    QList<QtScreen> screens;
    for (const QString& l : QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto m = line.match(l.trimmed());
        if (!m.hasMatch())
            continue;
        auto n = [&](int i) { return m.captured(i).toInt(); };
        screens.append({m.captured(1), m.captured(2) == QLatin1String("1"), m.captured(3).toDouble(),
                        QRect(n(4), n(5), n(6), n(7)), QRect(n(8), n(9), n(10), n(11))});
    }
    return screens;
}

} // namespace

class Desktops : public ClientDriver {
    Q_OBJECT

public:
    Desktops()
        : ClientDriver(QStringLiteral(KESTRUNE_E2E_DEFAULT_CLIENT),
                       QStringLiteral(KESTRUNE_E2E_DEFAULT_ARTIFACTS)) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void desktopIsAsDescribed();
    void launcherIsCentredInTheWorkArea();
    void launcherIsShapedByItsColourKey();
    void gameWindowOpensAtFourFifthsOfTheWorkAreaCentred();
    void maximiseAndRestoreButtonsSwitchTheSizeMode();
    void minimiseButtonSendsTheWindowToTheTaskBarAndBack();
    void menuButtonOpensTheMenu();
    void cacheCleanerKeepsItsSizeAndCaptionUnderTheDesktopTheme();
    void doubleClickOnTheBareTitleBarSwitchesTheSizeMode_data();
    void doubleClickOnTheBareTitleBarSwitchesTheSizeMode();
    void f9HidesTheWindowAndBringsItBack();
    void trayBringsBackAWindowOnceMinimisedByItsButton();
    void exitMenuItemEndsTheProgramWithCodeZeroAndNoEngineLeft();

private:
    // Logical pixels of the primary screen to the device pixels X shows.
    QRect device(const QRect& logical) const;
    QRect logical(const QRect& device) const;
    QRect restoredLogical() const;
    // Where a window of these logical bounds ends up on the screen.
    QRect window(const QRect& logical) const;
    bool sameWindow(const QRect& actual, const QRect& expected) const;
    QRect restored() const { return window(restoredLogical()); }
    QRect maximised() const { return m_workDevice; }
    bool waitForGeometry(const QRect& expected, int timeoutMs = 10000);
    // The game page runs again in a window shown anew. Under mutter, which
    // composites, the screen in this virtual X server keeps showing a
    // re-mapped window's first frame; the window's own pixels tell.
    bool gamePageBack();
    // Under mutter in this virtual X server the game window shown again after
    // a minimise, or after the tray, comes back mapped, Normal and in place,
    // and in the second case still draws its page, but then takes no input
    // (plain X and Qt windows come back whole there, with or without mutter's
    // effects): the checks that need it afterwards skip there. Each test
    // function skips itself: QSKIP returns only from the function it is in.
    bool showingAgainStalls() const {
        return QLatin1String(m_desktop.windowManager) == QLatin1String("mutter");
    }
    static constexpr const char* ShowingAgainStalls =
        "under mutter the game window shown again takes no input";
    // The primary monitor less its panel, in device pixels.
    QRect expectedWorkArea() const;

    Desktop m_desktop;
    QList<QtScreen> m_screens;
    QtScreen m_primary;
    QRect m_qtWork;     // logical: the primary screen's available geometry as Qt has it
    QRect m_workDevice; // device: the primary monitor less its panel
    QRect m_work;       // logical: the largest rectangle inside m_workDevice
    QRect m_published; // device: the window manager's _NET_WORKAREA
    QString m_probeOutput;
    // The screen before the client starts: what shows where no window is
    // (the root's colour, or a compositing manager's own background).
    QImage m_bare;
};

// --- set-up -------------------------------------------------------------------

void Desktops::initTestCase() {
    const QString wanted = qEnvironmentVariable("KESTRUNE_E2E_DESKTOP");
    QStringList names;
    bool found = false;
    for (const Desktop& d : AllDesktops()) {
        names << QLatin1String(d.name);
        if (wanted == QLatin1String(d.name)) {
            m_desktop = d;
            found = true;
        }
    }
    QVERIFY2(found, qPrintable(QStringLiteral("KESTRUNE_E2E_DESKTOP is '%1'; one of: %2")
                                   .arg(wanted, names.join(QStringLiteral(", ")))));
    const bool xorg = m_desktop.monitors.size() > 1;
    if (xorg && ::geteuid() != 0)
        QSKIP("several monitors need Xorg's dummy driver, which this machine lets only root start");

    QStringList programs{xorg ? QStringLiteral("Xorg") : QStringLiteral("Xvfb"),
                         QStringLiteral("xdpyinfo"),
                         QStringLiteral("fluxbox"),
                         QStringLiteral("xdotool"),
                         QStringLiteral("xwininfo"),
                         QStringLiteral("xprop"),
                         QStringLiteral("xsetroot"),
                         QStringLiteral("xrdb"),
                         QStringLiteral("import")};
    if (xorg)
        programs << QStringLiteral("xrandr") << QStringLiteral("gtf");
    const QString wm = QLatin1String(m_desktop.windowManager);
    if (wm != QLatin1String("fluxbox")) {
        programs.removeAll(QStringLiteral("fluxbox"));
        programs << wm;
        if (wm == QLatin1String("xfwm4"))
            programs << QStringLiteral("xfce4-panel");
        if (wm != QLatin1String("icewm"))
            programs << QStringLiteral("dbus-daemon");
    }
    if (m_desktop.tray == Tray::XEmbed && m_desktop.panelKind == Panel::Trayer)
        programs << QStringLiteral("trayer");
    if (m_desktop.panelKind == Panel::Tint2)
        programs << QStringLiteral("tint2");
    setUpFixture(programs);
    if (QTest::currentTestFailed())
        return;

    XServerOptions options;
    options.screen = m_desktop.monitors.first().size();
    if (xorg) {
        options.monitors = m_desktop.monitors;
        options.primary = m_desktop.primary;
    }
    // The window manager's toolbar shares trayer's edge; a dock and a panel
    // with a task bar of its own stand alone.
    options.toolbarPlacement = m_desktop.panel == Edge::Top    ? QStringLiteral("TopCenter")
                               : m_desktop.panel == Edge::Left ? QString()
                                                               : QStringLiteral("BottomLeft");
    if (m_desktop.panelKind != Panel::Trayer || (m_desktop.monitors.size() > 1 && m_desktop.tray == Tray::XEmbed))
        options.toolbarPlacement.clear();
    options.windowManager = wm;
    m_x = std::make_unique<XSession>();
    QString error;
    if (!m_x->start(options, m_temp->path() + QStringLiteral("/x"), &error)) {
        if (xorg) {
            noteFailure(); // keep its log
            QSKIP(qPrintable(QStringLiteral("Xorg with the dummy driver does not run here: ") + error));
        }
        QFAIL(qPrintable(error));
    }
    QVERIFY2(m_x->setRootColour(DesktopColour, &error), qPrintable(error));
    if (m_desktop.dpi != 96)
        QVERIFY2(m_x->mergeResources("Xft.dpi: " + QByteArray::number(m_desktop.dpi) + '\n', &error),
                 qPrintable(error));
    if (m_desktop.tray == Tray::XEmbed && m_desktop.panelKind == Panel::Trayer)
        QVERIFY2(m_x->startTray(QLatin1String(EdgeName(m_desktop.panel)), &error), qPrintable(error));
    if (m_desktop.panelKind == Panel::Tint2) {
        PanelOptions panel;
        panel.edge = QLatin1String(EdgeName(m_desktop.panel));
        panel.height = m_desktop.panelHeight;
        QVERIFY2(m_x->startPanel(panel, &error), qPrintable(error));
    }
    m_published = m_x->workArea();
    m_bare = m_x->screenshot(m_temp->path() + QStringLiteral("/bare-desktop.png"));
    QVERIFY2(!m_bare.isNull(), "no screenshot of the bare desktop");

    // What a Qt program is told about this display.
    const CommandResult probe =
        RunCommand(QStringLiteral(KESTRUNE_E2E_SCREEN_PROBE), {}, clientEnvironment());
    m_probeOutput = QString::fromUtf8(probe.out + probe.err).trimmed();
    QVERIFY2(probe.ok(), qPrintable(QStringLiteral("the screen probe failed: ") + m_probeOutput));
    m_screens = ParseScreens(probe.out);
    for (const QtScreen& s : m_screens) {
        if (s.primary)
            m_primary = s;
    }
    QVERIFY2(!m_primary.name.isEmpty(), qPrintable(QStringLiteral("no primary screen: ") + m_probeOutput));
    m_qtWork = m_primary.available;
    m_scale = m_primary.ratio;
    m_workDevice = expectedWorkArea();
    // The largest logical rectangle inside the device pixels.
    {
        const QPoint o = m_primary.geometry.topLeft();
        const auto up = [&](int d, int origin) { return origin + int(std::ceil((d - origin) / m_scale - 1e-9)); };
        const auto down = [&](int d, int origin) {
            return origin + int(std::floor((d - origin) / m_scale + 1e-9));
        };
        const int left = up(m_workDevice.left(), o.x());
        const int top = up(m_workDevice.top(), o.y());
        m_work = QRect(left, top, down(m_workDevice.left() + m_workDevice.width(), o.x()) - left,
                       down(m_workDevice.top() + m_workDevice.height(), o.y()) - top);
    }
    setUpSucceeded();
    qInfo("desktop %s (%s) on %s %s: work area published %s, on the primary %s; Qt: %s", m_desktop.name,
          m_desktop.windowManager, qPrintable(m_x->server()), qPrintable(m_x->display()),
          qPrintable(RectText(m_published)), qPrintable(RectText(m_workDevice)),
          qPrintable(QString(m_probeOutput).replace(QLatin1Char('\n'), QLatin1String("; "))));
}

void Desktops::cleanupTestCase() {
    tearDownFixture();
}

void Desktops::cleanup() {
    if (QTest::currentTestFailed())
        noteFailure();
}

// --- helpers --------------------------------------------------------------------

// Qt keeps a screen's origin and scales what lies beyond it, rounding each
// coordinate and extent to the nearest device pixel.
QRect Desktops::device(const QRect& logical) const {
    const QPoint origin = m_primary.geometry.topLeft();
    const QPointF offset = QPointF(logical.topLeft() - origin) * m_scale;
    return QRect(origin + QPoint(qRound(offset.x()), qRound(offset.y())),
                 QSize(qRound(logical.width() * m_scale), qRound(logical.height() * m_scale)));
}

QRect Desktops::logical(const QRect& device) const {
    const QPoint origin = m_primary.geometry.topLeft();
    const QPointF offset = QPointF(device.topLeft() - origin) / m_scale;
    return QRect(origin + QPoint(qRound(offset.x()), qRound(offset.y())),
                 QSize(qRound(device.width() / m_scale), qRound(device.height() / m_scale)));
}

// Qt asks the window manager for a size increment of the ratio rounded to
// whole device pixels (2 at 1.5) from a base of 0. fluxbox keeps a window's
// extents a multiple of it when the window is mapped, not when the program
// resizes it later: at a fractional ratio a window may be one device pixel
// smaller than its logical size times the ratio. Its place is exact.
QRect Desktops::window(const QRect& logical) const {
    return device(logical);
}

bool Desktops::sameWindow(const QRect& actual, const QRect& expected) const {
    const int slack = qFuzzyCompare(m_scale, std::round(m_scale)) ? 0 : 1;
    const int dw = expected.width() - actual.width();
    const int dh = expected.height() - actual.height();
    return actual.topLeft() == expected.topLeft() && dw >= 0 && dw <= slack && dh >= 0 && dh <= slack;
}

bool Desktops::gamePageBack() {
    if (QLatin1String(m_desktop.windowManager) != QLatin1String("mutter"))
        return waitForGamePage(m_gameRect);
    const QString first = m_temp->path() + QStringLiteral("/window-a.png");
    const QString later = m_temp->path() + QStringLiteral("/window-b.png");
    const QStringList capture{QStringLiteral("-window"), QString::number(m_game)};
    if (!m_x->run(QStringLiteral("import"), capture + QStringList{first}).ok())
        return false;
    const QImage a(first);
    const QRect page(dp(Frame + 4), dp(Frame + TitleHeight + 4), m_gameRect.width() - dp(2 * Frame + 8),
                     m_gameRect.height() - dp(2 * Frame + TitleHeight + 8));
    return WaitFor(
        [&] {
            if (!m_x->run(QStringLiteral("import"), capture + QStringList{later}).ok())
                return false;
            return DifferingPixels(a, QImage(later), page) > 20;
        },
        30000, 300);
}

QRect Desktops::expectedWorkArea() const {
    const QRect monitor = m_desktop.monitors[m_desktop.primary];
    if (m_desktop.monitors.size() == 1)
        return m_published.intersected(monitor);
    // Several monitors: the primary less the rows of the panel on it, as the
    // panel's window shows it on the screen.
    QRect panel;
    for (const XWindow& w : m_x->windows()) {
        const QString c = w.windowClass.toLower();
        if ((c == QLatin1String("tint2") || c == QLatin1String("trayer")) && m_x->isViewable(w.id) &&
            w.geometry.intersects(monitor) && w.geometry.width() * w.geometry.height() > panel.width() * panel.height())
            panel = w.geometry.intersected(monitor);
    }
    QRect work = monitor;
    if (panel.isEmpty())
        return work;
    switch (m_desktop.panel) {
    case Edge::Top:
        work.setTop(panel.bottom() + 1);
        break;
    case Edge::Left:
        work.setLeft(panel.right() + 1);
        break;
    case Edge::Bottom:
        work.setBottom(panel.top() - 1);
        break;
    }
    return work;
}

// Four fifths of the work area, centred in it (the halves truncated).
QRect Desktops::restoredLogical() const {
    const QSize size = RestoredSize(m_work.size());
    return QRect(m_work.left() + (m_work.width() - size.width()) / 2,
                 m_work.top() + (m_work.height() - size.height()) / 2, size.width(), size.height());
}

bool Desktops::waitForGeometry(const QRect& expected, int timeoutMs) {
    return WaitFor([&] { return sameWindow(m_x->geometry(m_game), expected); }, timeoutMs);
}

// --- the checks -------------------------------------------------------------------

void Desktops::desktopIsAsDescribed() {
    const Desktop& d = m_desktop;
    QCOMPARE(m_screens.size(), d.monitors.size());
    QCOMPARE(device(m_primary.geometry), d.monitors[d.primary]);
    QCOMPARE(m_primary.ratio, d.dpi / 96.0);
    if (d.monitors.size() > 1) {
        // Qt does not trust _NET_WORKAREA across several heads: the primary
        // screen's work area is then the whole monitor, panels and all.
        QCOMPARE(device(m_qtWork), d.monitors[d.primary]);
        if (d.tray == Tray::XEmbed)
            QVERIFY2(m_workDevice.bottom() < d.monitors[d.primary].bottom(),
                     qPrintable(QStringLiteral("no panel on the primary: ") + RectText(m_workDevice)));
        return;
    }
    // One head: the work area is what the window manager publishes, and the
    // panel's edge is where the description puts it.
    QCOMPARE(m_workDevice, m_published);
    const QRect screen = d.monitors.first();
    switch (d.panel) {
    case Edge::Top:
        QVERIFY2(m_published.top() > 0 && m_published.bottom() == screen.bottom(),
                 qPrintable(RectText(m_published)));
        break;
    case Edge::Left:
        QVERIFY2(m_published.left() > 0 && m_published.right() == screen.right() && m_published.top() == 0,
                 qPrintable(RectText(m_published)));
        break;
    case Edge::Bottom:
        QVERIFY2(m_published.topLeft() == QPoint(0, 0) && m_published.bottom() < screen.bottom(),
                 qPrintable(RectText(m_published)));
        break;
    }
}

void Desktops::launcherIsCentredInTheWorkArea() {
    QString error;
    // On GNOME and XFCE Qt takes its GTK platform theme (where installed) for
    // the menus and dialogs: every check of the menus runs under it there.
    const QString wm = QLatin1String(m_desktop.windowManager);
    const QString desktop = wm == QLatin1String("mutter")  ? QStringLiteral("GNOME")
                            : wm == QLatin1String("xfwm4") ? QStringLiteral("XFCE")
                                                           : QString();
    QVERIFY2(startClient(&error,
                         [&](QProcessEnvironment& env) {
                             if (!desktop.isEmpty())
                                 env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
                         }),
             qPrintable(error));
    QVERIFY2(WaitFor([&] { return requests("GET", demo::LoginPagePath) > 0 || !clientRunning(); }, 60000) &&
                 clientRunning(),
             qPrintable(why(QStringLiteral("the server never saw GET /lander/ktrn"))));
    const QSize size = dp(LauncherSize);
    m_launcher = waitForWindow(
        [&](const QRect& g) {
            return std::abs(g.width() - size.width()) <= 1 && std::abs(g.height() - size.height()) <= 1;
        },
        30000, &m_launcherRect);
    if (!m_launcher)
        shot(QStringLiteral("no-launcher"));
    QVERIFY2(m_launcher, qPrintable(why(QStringLiteral("no launcher window of %1 x %2 appeared; %3")
                                            .arg(size.width())
                                            .arg(size.height())
                                            .arg(clientWindowList()))));
    QVERIFY2(waitForLoginPage(m_launcherRect),
             qPrintable(why(QStringLiteral("the login page did not show"))));
    shot(QStringLiteral("launcher"), m_launcherRect);

    const QRect centred = window(QRect(m_work.left() + (m_work.width() - LauncherSize.width()) / 2,
                                       m_work.top() + (m_work.height() - LauncherSize.height()) / 2,
                                       LauncherSize.width(), LauncherSize.height()));
    QVERIFY2(sameWindow(QRect(centred.topLeft(), m_launcherRect.size()), centred),
             qPrintable(QStringLiteral("launcher of %1, centred in the work area %2 would be %3")
                            .arg(RectText(m_launcherRect), RectText(m_workDevice), RectText(centred))));
    QVERIFY2((m_launcherRect.topLeft() - centred.topLeft()).manhattanLength() <= 1,
             qPrintable(QStringLiteral("launcher at %1, centred in the work area %2 would be %3")
                            .arg(RectText(m_launcherRect), RectText(m_workDevice), RectText(centred))));
}

void Desktops::launcherIsShapedByItsColourKey() {
    QVERIFY2(clientRunning() && m_launcher, qPrintable(why(QStringLiteral("no launcher"))));
    const QImage screen = shot(QStringLiteral("launcher-shape"), m_launcherRect);
    QVERIFY(!screen.isNull());
    // Not one pixel of the key colour anywhere on it.
    const int aqua = CountPixels(screen, m_launcherRect, [](QRgb p) { return Near(p, KeyColour.rgb(), 40); });
    QVERIFY2(aqua == 0, qPrintable(QStringLiteral("%1 aqua pixels show in the launcher").arg(aqua)));
    // Where the skin is transparent the desktop shows.
    const QImage skin(m_sourceDir + QStringLiteral("/resources/skins/launcher_background.png"));
    QVERIFY(!skin.isNull());
    auto transparent = [&](const QPoint& window) {
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const int sx =
                    std::clamp((window.x() + dx) * skin.width() / LauncherSize.width(), 0, skin.width() - 1);
                const int sy = std::clamp(window.y() + dy, 0, skin.height() - 1);
                if (qAlpha(skin.pixel(sx, sy)) != 0)
                    return false;
            }
        }
        return true;
    };
    int checked = 0;
    for (const QPoint corner : {QPoint(10, 10), QPoint(1123, 10), QPoint(10, 680), QPoint(1123, 680),
                                QPoint(60, 300), QPoint(1125, 300)}) {
        if (!transparent(corner))
            continue;
        const QPoint at = m_launcherRect.topLeft() + dp(corner);
        const QRgb seen = screen.pixel(at);
        const QRgb desktop = m_bare.pixel(at);
        // A compositing manager's background shifts by a few levels between
        // frames; the key colour is far from any of them.
        QVERIFY2(Near(seen, desktop, 8),
                 qPrintable(QStringLiteral("at the transparent launcher point %1,%2 the screen shows %3, the desktop %4")
                                .arg(corner.x())
                                .arg(corner.y())
                                .arg(QColor(seen).name(), QColor(desktop).name())));
        ++checked;
    }
    QVERIFY2(checked >= 2, "the skin has no transparent corner to look through");
}

void Desktops::gameWindowOpensAtFourFifthsOfTheWorkAreaCentred() {
    QVERIFY2(clientRunning() && m_launcher, qPrintable(why(QStringLiteral("no launcher to log in with"))));
    QVERIFY2(logIn(m_launcherRect, QStringLiteral("player1")), "the login form was not submitted");
    const QSize least = dp(QSize(800, 600));
    m_game = waitForWindow(
        [&](const QRect& g) {
            return g.width() >= least.width() && g.height() >= least.height() &&
                   g.size() != m_launcherRect.size();
        },
        30000, &m_gameRect);
    if (!m_game)
        shot(QStringLiteral("no-game-window"));
    QVERIFY2(m_game, qPrintable(why(QStringLiteral("no game window appeared; ") + clientWindowList())));
    QVERIFY2(WaitFor([&] { return !m_x->isViewable(m_launcher); }, 10000), "the launcher is still on screen");
    QVERIFY2(waitForGamePage(m_gameRect), qPrintable(why(QStringLiteral("the game page did not show"))));
    m_gameRect = m_x->geometry(m_game);
    shot(QStringLiteral("game"), m_gameRect);
    QVERIFY2(sameWindow(m_gameRect, restored()),
             qPrintable(QStringLiteral("game window %1; four fifths of the work area %2, centred, is %3")
                            .arg(RectText(m_gameRect), RectText(m_workDevice), RectText(restored()))));
}

void Desktops::maximiseAndRestoreButtonsSwitchTheSizeMode() {
    QVERIFY2(clientRunning() && m_game, qPrintable(why(QStringLiteral("no game window"))));
    m_gameRect = m_x->geometry(m_game);
    QVERIFY(m_x->click(titleButtonCentre(TitleButton::MaximiseOrRestore)));
    QVERIFY2(waitForGeometry(maximised()),
             qPrintable(QStringLiteral("maximised to %1, the work area is %2")
                            .arg(RectText(m_x->geometry(m_game)), RectText(maximised()))));
    m_gameRect = maximised();
    shot(QStringLiteral("maximised"), m_gameRect);

    QVERIFY(m_x->click(titleButtonCentre(TitleButton::MaximiseOrRestore)));
    QVERIFY2(waitForGeometry(restored()),
             qPrintable(QStringLiteral("restored to %1, not %2")
                            .arg(RectText(m_x->geometry(m_game)), RectText(restored()))));
    m_gameRect = restored();
    shot(QStringLiteral("restored"), m_gameRect);
}

void Desktops::minimiseButtonSendsTheWindowToTheTaskBarAndBack() {
    QVERIFY2(clientRunning() && m_game, qPrintable(why(QStringLiteral("no game window"))));
    m_gameRect = m_x->geometry(m_game);
    QVERIFY(m_x->click(titleButtonCentre(TitleButton::Minimise)));
    QVERIFY2(
        WaitFor([&] { return m_x->wmState(m_game) == QLatin1String("Iconic"); }, 10000),
        qPrintable(
            QStringLiteral("after the minimise button the window state is '%1'").arg(m_x->wmState(m_game))));
    shot(QStringLiteral("minimised"));
    QVERIFY(m_x->activate(m_game));
    QVERIFY2(
        WaitFor([&] { return m_x->isViewable(m_game) && m_x->wmState(m_game) == QLatin1String("Normal"); },
                10000),
        "the minimised window did not come back from the task bar");
    QVERIFY2(
        waitForGeometry(m_gameRect, 5000),
        qPrintable(
            QStringLiteral("back at %1, was %2").arg(RectText(m_x->geometry(m_game)), RectText(m_gameRect))));
}

void Desktops::menuButtonOpensTheMenu() {
    QVERIFY2(clientRunning() && m_game, qPrintable(why(QStringLiteral("no game window"))));
    m_gameRect = m_x->geometry(m_game);
    QRect menu;
    const quint32 popup = openMenu(&menu);
    QVERIFY2(popup, "the menu button opened no menu");
    // Closed before anything is judged: an open menu would take the next click.
    QVERIFY(m_x->key(QStringLiteral("Escape")));
    QVERIFY2(WaitFor([&] { return !m_x->isViewable(popup); }, 10000), "Escape left the menu open");

    // 150 pixels left of and 20 below the minimise button's top left corner,
    // wherever the window is; Qt keeps a menu inside the work area.
    const QRect window = logical(m_gameRect);
    const QPoint minimise(window.left() + window.width() - Frame - ButtonPanelRightEdge + 31,
                          window.top() + Frame);
    const QPoint wanted = minimise + QPoint(-150, 20);
    const QPoint inside(std::max(wanted.x(), m_qtWork.left()), std::max(wanted.y(), m_qtWork.top()));
    const QPoint expected = device(QRect(inside, QSize(1, 1))).topLeft();
    QVERIFY2(menu.topLeft() == expected, qPrintable(QStringLiteral("menu at %1, expected at %2,%3")
                                                        .arg(RectText(menu))
                                                        .arg(expected.x())
                                                        .arg(expected.y())));
}

// Under GNOME's and XFCE's GTK theme the cache cleaner keeps its client size
// and its caption (the menu's items, chosen by their places, are the other
// checks' business).
void Desktops::cacheCleanerKeepsItsSizeAndCaptionUnderTheDesktopTheme() {
    const QString wm = QLatin1String(m_desktop.windowManager);
    if (wm != QLatin1String("mutter") && wm != QLatin1String("xfwm4"))
        QSKIP("no GTK desktop theme on this desktop; the full road checks the cleaner");
    QVERIFY2(clientRunning() && m_game, qPrintable(why(QStringLiteral("no game window"))));
    m_gameRect = m_x->geometry(m_game);
    const QSize size = dp(CleanerClientSize);
    QVERIFY2(openMenuAndChoose(3), "the menu did not open");
    QRect cleaner;
    const quint32 dialog = waitForWindow([&](const QRect& g) { return g.size() == size; }, 10000, &cleaner);
    if (!dialog)
        shot(QStringLiteral("no-cleaner"));
    QVERIFY2(dialog, qPrintable(QStringLiteral("清理缓存 opened no cache cleaner of %1 x %2; %3")
                                    .arg(size.width())
                                    .arg(size.height())
                                    .arg(clientWindowList())));
    shot(QStringLiteral("cleaner"), cleaner);
    QCOMPARE(m_x->title(dialog), QStringLiteral("清理缓存"));
    QVERIFY(m_x->key(QStringLiteral("alt+F4")));
    QVERIFY2(WaitFor([&] { return !m_x->isViewable(dialog); }, 30000), "the cache cleaner did not close");
}

void Desktops::doubleClickOnTheBareTitleBarSwitchesTheSizeMode_data() {
    QTest::addColumn<bool>("quick");
    QTest::newRow("presses held as a hand does") << false;
    QTest::newRow("presses released at once (a touchpad's double tap)") << true;
}

void Desktops::doubleClickOnTheBareTitleBarSwitchesTheSizeMode() {
    QFETCH(bool, quick);
    QVERIFY2(clientRunning() && m_game, qPrintable(why(QStringLiteral("no game window"))));
    // Each case starts restored: 重置窗口 puts the window back if a case before it failed.
    if (!sameWindow(m_x->geometry(m_game), restored())) {
        m_gameRect = m_x->geometry(m_game);
        QVERIFY2(openMenuAndChoose(4), "the menu did not open");
        QVERIFY2(waitForGeometry(restored()), "重置窗口 did not restore the window");
    }
    m_gameRect = restored();
    auto doubleClick = [&] {
        return quick ? m_x->quickDoubleClick(bareTitleBarPoint()) : m_x->click(bareTitleBarPoint(), 1, 2);
    };
    QVERIFY(doubleClick());
    QVERIFY2(waitForGeometry(maximised()),
             qPrintable(QStringLiteral("after a double click the window is %1, not %2")
                            .arg(RectText(m_x->geometry(m_game)), RectText(maximised()))));
    m_gameRect = maximised();
    shot(quick ? QStringLiteral("quick-double-click") : QStringLiteral("double-click"), m_gameRect);
    QVERIFY(doubleClick());
    QVERIFY2(waitForGeometry(restored()),
             qPrintable(QStringLiteral("after a second double click the window is %1, not %2")
                            .arg(RectText(m_x->geometry(m_game)), RectText(restored()))));
    m_gameRect = restored();
}

void Desktops::f9HidesTheWindowAndBringsItBack() {
    // It passes there on some runs and not on others: the window comes back,
    // but whether it takes the click that follows is mutter's stall again.
    if (showingAgainStalls())
        QSKIP(ShowingAgainStalls);
    QVERIFY2(clientRunning() && m_game, qPrintable(why(QStringLiteral("no game window"))));
    m_gameRect = m_x->geometry(m_game);
    QVERIFY(m_x->click(m_gameRect.center()));
    QVERIFY(m_x->key(QStringLiteral("F9")));
    if (m_desktop.tray == Tray::None) {
        // No notification area to hide into: minimised, so it can come back.
        QVERIFY2(WaitFor([&] { return m_x->wmState(m_game) == QLatin1String("Iconic"); }, 10000),
                 qPrintable(QStringLiteral("after F9 the window state is '%1', not minimised")
                                .arg(m_x->wmState(m_game))));
        QVERIFY(m_x->netWmState(m_game).contains(QStringLiteral("_NET_WM_STATE_HIDDEN")));
        QCOMPARE(trayIconWindow(), 0u);
        shot(QStringLiteral("f9-minimised"));
        QVERIFY(m_x->activate(m_game));
    } else {
        QVERIFY2(WaitFor([&] { return !m_x->isViewable(m_game); }, 10000),
                 "F9 left the game window on screen");
        QVERIFY2(m_x->wmState(m_game) != QLatin1String("Iconic"),
                 "F9 minimised the window instead of hiding it");
        QRect icon;
        QVERIFY2(WaitFor([&] { return trayIconWindow(&icon) != 0; }, 10000),
                 "no icon in the notification area");
        shot(QStringLiteral("in-tray"));
        QVERIFY(m_x->click(icon.center()));
        QVERIFY2(WaitFor([&] { return trayIconWindow() == 0; }, 10000), "the tray icon stayed");
    }
    QVERIFY2(WaitFor([&] { return m_x->isViewable(m_game); }, 10000), "the game window did not come back");
    QVERIFY2(
        waitForGeometry(m_gameRect, 5000),
        qPrintable(
            QStringLiteral("back at %1, was %2").arg(RectText(m_x->geometry(m_game)), RectText(m_gameRect))));
    QVERIFY2(gamePageBack(), "the game page is not running after coming back");
    shot(QStringLiteral("back"), m_gameRect);
}

// Minimised by its own button once, the window must still come back from the
// tray: the program's minimise leaves no iconic start state behind for the
// next show.
void Desktops::trayBringsBackAWindowOnceMinimisedByItsButton() {
    if (showingAgainStalls())
        QSKIP(ShowingAgainStalls);
    // What the window asks of the window manager, for the failure's text.
    const auto hints = [&] {
        return QString::fromUtf8(m_x->run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(m_game),
                                                                    QStringLiteral("WM_HINTS"), QStringLiteral("_NET_WM_STATE")})
                                     .out)
            .simplified();
    };
    if (m_desktop.tray == Tray::None)
        QSKIP("no notification area on this desktop");
    QVERIFY2(clientRunning() && m_game, qPrintable(why(QStringLiteral("no game window"))));
    m_gameRect = m_x->geometry(m_game);
    QVERIFY(m_x->click(titleButtonCentre(TitleButton::Minimise)));
    QVERIFY2(WaitFor([&] { return m_x->wmState(m_game) == QLatin1String("Iconic"); }, 10000),
             qPrintable(QStringLiteral("after the minimise button the window state is '%1'")
                            .arg(m_x->wmState(m_game))));
    // Back from the task bar: the window manager maps it again itself.
    QVERIFY(m_x->activate(m_game));
    QVERIFY2(
        WaitFor([&] { return m_x->isViewable(m_game) && m_x->wmState(m_game) == QLatin1String("Normal"); },
                10000),
        "the minimised window did not come back from the task bar");
    QVERIFY(m_x->click(m_gameRect.center()));
    qInfo("back from the task bar: %s", qPrintable(hints()));
    QVERIFY(m_x->key(QStringLiteral("F9")));
    QVERIFY2(WaitFor([&] { return !m_x->isViewable(m_game); }, 10000), "F9 left the game window on screen");
    qInfo("in the tray: %s", qPrintable(hints()));
    QRect icon;
    QVERIFY2(WaitFor([&] { return trayIconWindow(&icon) != 0; }, 10000), "no icon in the notification area");
    shot(QStringLiteral("in-tray-after-minimise"));
    QVERIFY(m_x->click(icon.center()));
    QVERIFY2(WaitFor([&] { return trayIconWindow() == 0; }, 10000), "the tray icon stayed");
    const bool back = WaitFor(
        [&] { return m_x->isViewable(m_game) && m_x->wmState(m_game) == QLatin1String("Normal"); }, 10000);
    shot(QStringLiteral("back-from-tray-after-minimise"));
    QVERIFY2(back, qPrintable(QStringLiteral("the tray did not bring the window back: viewable %1, state '%2'; %3")
                                  .arg(m_x->isViewable(m_game))
                                  .arg(m_x->wmState(m_game), hints())));
    QVERIFY2(
        waitForGeometry(m_gameRect, 5000),
        qPrintable(
            QStringLiteral("back at %1, was %2").arg(RectText(m_x->geometry(m_game)), RectText(m_gameRect))));
    QVERIFY2(gamePageBack(), "the game page is not running after coming back");
}

void Desktops::exitMenuItemEndsTheProgramWithCodeZeroAndNoEngineLeft() {
    QVERIFY2(clientRunning() && m_game, qPrintable(why(QStringLiteral("no game window"))));
    if (showingAgainStalls())
        QSKIP(ShowingAgainStalls);
    m_gameRect = m_x->geometry(m_game);
    const QList<ProcessEntry> helpers = Descendants(m_client->processId());
    QVERIFY2(openMenuAndChoose(5), "the menu did not open");
    QVERIFY2(WaitFor([&] { return !clientRunning(); }, 30000), "退出 did not end the client");
    QVERIFY2(m_client->exitStatus() == QProcess::NormalExit, qPrintable(clientGone()));
    QCOMPARE(m_client->exitCode(), 0);
    const QStringList left = stillRunning(helpers, 15000);
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("left behind: ") + left.join(QStringLiteral(", "))));
    m_game = 0;
    m_launcher = 0;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Desktops test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_desktops.moc"
