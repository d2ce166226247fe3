// What every end-to-end road needs: the real client started with a throw-away
// HOME and a stub default browser, the demo operator served in-process on
// 127.0.0.1, a private X desktop, and the helpers that find the client's
// windows, look at their pixels and drive them with real input.
//
// Positions inside a window are given in layout pixels (the window's design);
// on a screen with a device pixel ratio above 1 they are multiplied by it.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "Procfs.h"
#include "XSession.h"
#include "server/LoopbackHttpServer.h"

namespace kestrune::e2e {

inline const QSize LauncherSize(1134, 691);
inline const QSize CleanerClientSize(330, 337);
// The desktop's background: what shows through the launcher's transparent parts.
inline const QColor DesktopColour(0x34, 0x65, 0xa4);
inline const QColor KeyColour(0x00, 0xff, 0xff); // the launcher's colour key, aqua

// Where things are in the launcher's layout (window coordinates).
inline const QRect LauncherPage(367, 193, 681, 366); // the login page's viewport
inline const QPoint AccountField(880, 327);          // the demo login page's account box
// Where things are in the game window's layout (window coordinates): the title
// bar is 30 pixels high inside a 2-pixel frame; the logo panel is 273 wide,
// the button panel 124 wide, 5 pixels from the right; its buttons are 30
// wide, 31 apart: menu, minimise, maximise or restore, close.
constexpr int Frame = 2;
constexpr int TitleHeight = 30;
constexpr int LogoPanelWidth = 273;
constexpr int ButtonPanelRightEdge = 5 + 124; // from the title bar's right edge
inline const QRect TitleLabelArea(Frame + 152, Frame + 6, LogoPanelWidth - 152, 18);
enum class TitleButton { Menu = 0, Minimise = 1, MaximiseOrRestore = 2, Close = 3 };

bool Near(QRgb a, QRgb b, int tolerance);
int CountPixels(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& test);
int DifferingPixels(const QImage& a, const QImage& b, const QRect& area);
QString RectText(const QRect& r);

// The restored size mode's size: four fifths of the work area (the
// single-precision factor, truncated), at least 800 x 600.
QSize RestoredSize(const QSize& work);

class ClientDriver : public QObject {
    Q_OBJECT

public:
    // The defaults name the build's own client, a test build that is told
    // the operator's port when it starts, which the driver takes free at run
    // time. KESTRUNE_E2E_CLIENT and KESTRUNE_E2E_ARTIFACTS replace them;
    // KESTRUNE_E2E_PORT serves the operator on that port instead, for a
    // client built for it (./scripts/demo).
    ClientDriver(const QString& defaultClient, const QString& defaultArtifacts);
    ~ClientDriver() override;

protected:
    // Checks the tools, takes the operator port, serves the demo operator and
    // prepares the client's home. Fails the current test function on error.
    void setUpFixture(const QStringList& programs);
    // Writes what the operator received; keeps the temporary folder after a failure.
    void tearDownFixture();
    void noteFailure() { m_failed = true; }
    // The end of a successful initTestCase (QtTest runs no cleanup() after it):
    // until then the temporary folder is kept for a look.
    void setUpSucceeded() { m_setUp = true; }

    // What the client runs with: the desktop's display, the throw-away HOME.
    QProcessEnvironment clientEnvironment() const;
    // `desktop` (the environment that reaches a display) with the client's
    // own part added: no desktop session of the test's, the throw-away HOME
    // and its folders, the stub browser first on PATH, the engine's sandbox
    // off only as root, the operator's port for the test builds.
    QProcessEnvironment clientEnvironmentOn(QProcessEnvironment desktop) const;
    // `adjust`, when given, changes that environment for this run (a road's
    // own session bus, say).
    bool startClient(QString* error, const std::function<void(QProcessEnvironment&)>& adjust = {});
    // The client with exactly `environment`, for a desktop other than m_x.
    bool startClientWith(const QProcessEnvironment& environment, QString* error);
    bool clientRunning() const { return m_client && m_client->state() == QProcess::Running; }
    void stopClient();
    // Ends the client by a terminate signal, as a session's logout does; empty
    // when it ended within 30 s with exit code 0, otherwise what happened.
    QString terminateClient();
    // A client process of its own, beside m_client (the copies road runs
    // several): its output to `log`, started in the HOME; null with `error`
    // set when it did not start.
    std::unique_ptr<QProcess> launchClient(const QProcessEnvironment& environment, const QString& log,
                                           QString* error);
    // Terminates a client process, and kills it after 30 s.
    static void endClientProcess(QProcess& process);
    QString clientLog() const { return m_artifacts + QStringLiteral("/client-%1.log").arg(m_run); }
    // Empty while the client runs; otherwise how it ended ("client crashed:
    // signal 11" with the tail of its log, or its exit code).
    QString clientGone() const;
    // message, with how the client ended when it is no longer running.
    QString why(const QString& message) const;

    // Of `processes`, the ones still running once they have all ended or
    // `timeoutMs` has passed, each as "pid name".
    static QStringList stillRunning(const QList<procfs::ProcessEntry>& processes, int timeoutMs);

    QImage shot(const QString& step, const QRect& window = {});
    int requests(const QByteArray& method, const QByteArray& path) const;
    QList<demo::HttpRequest> requestsFor(const QByteArray& path) const;

    // Viewable client windows, with their geometry.
    QList<QPair<quint32, QRect>> clientWindows() const;
    // The same as text for a failure message: "0x1a00005 1134x691+393+194, ...".
    QString clientWindowList() const;
    // A new client window (neither the launcher nor the game window) whose
    // geometry matches; 0 after timeoutMs or as soon as the client is gone.
    quint32 waitForWindow(const std::function<bool(const QRect&)>& matches, int timeoutMs,
                          QRect* geometry = nullptr);
    quint32 trayIconWindow(QRect* geometry = nullptr) const;
    bool waitForLoginPage(const QRect& launcher);
    bool waitForGamePage(const QRect& game);
    // The game page changes on screen within `withinMs`.
    bool pageIsLive(const QRect& game, int withinMs = 15000);
    bool logIn(const QRect& launcher, const QString& account);
    // Opens the title bar's menu; its window, 0 when none opened.
    quint32 openMenu(QRect* menu = nullptr);
    bool openMenuAndChoose(int item);
    QPoint bareTitleBarPoint() const;
    QPoint titleButtonCentre(TitleButton button) const;

    // Layout pixels to device pixels on the current screen.
    int dp(int layout) const { return qRound(layout * m_scale); }
    QPoint dp(const QPoint& layout) const { return QPoint(dp(layout.x()), dp(layout.y())); }
    QSize dp(const QSize& layout) const { return QSize(dp(layout.width()), dp(layout.height())); }
    QRect dp(const QRect& layout) const { return QRect(dp(layout.topLeft()), dp(layout.size())); }

    QString m_clientPath;
    QString m_instance; // WM_CLASS instance of the client's windows: its file name
    quint16 m_port = 0; // the operator's, once the fixture is set up
    QString m_base;     // http://127.0.0.1:PORT, likewise
    QString m_artifacts;
    QString m_sourceDir;
    double m_scale = 1.0;

    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QTemporaryDir> m_temp;
    QString m_home;
    QString m_browserRecord;
    std::unique_ptr<demo::LoopbackHttpServer> m_server;
    std::unique_ptr<XSession> m_x;
    std::unique_ptr<QProcess> m_client;
    int m_run = 0;
    int m_shot = 0;
    bool m_failed = false;
    bool m_setUp = false;
    mutable int m_goneReported = 0; // the run whose end was last told with its log

    // A client whose memory runs away fails its own allocation at this size
    // of data, before the machine's out-of-memory killer picks something
    // else (the tests share the machine).
    static constexpr quint64 DataLimitBytes = 6ull << 30;

    quint32 m_launcher = 0;
    QRect m_launcherRect;
    quint32 m_game = 0;
    QRect m_gameRect;
};

} // namespace kestrune::e2e
