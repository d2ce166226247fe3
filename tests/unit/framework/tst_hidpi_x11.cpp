// On a real X server (a private Xvfb) at a scaled ratio: a keyed form with
// windowless controls shows without a crash (its first render for the shape
// comes before its backing store has a device), and the window's SHAPE, read
// back from the server, is exactly the drawn device pixels, for sight and for
// input, again after a hide and a show.
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include "controls/MyImage.h"
#include "controls/Register.h"
#include "framework/Application.h"
#include "framework/Forms.h"
#include "support/TestApp.h"

using namespace kestrune;
using namespace kestrune::vcl;

namespace {

pid_t g_server = -1;

// Starts Xvfb on a display it picks itself; returns its number or -1.
int startServer() {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    g_server = fork();
    if (g_server == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (g_server < 0) {
        close(fds[0]);
        return -1;
    }
    char buf[16] = {};
    ssize_t n = 0;
    for (ssize_t got; n < ssize_t(sizeof buf) - 1 && (got = read(fds[0], buf + n, sizeof buf - 1 - n)) > 0;) {
        n += got;
        if (buf[n - 1] == '\n')
            break;
    }
    close(fds[0]);
    return n > 0 ? atoi(buf) : -1;
}

void stopServer() {
    if (g_server > 0) {
        kill(g_server, SIGTERM);
        waitpid(g_server, nullptr, 0);
    }
}

QRegion serverShape(QWindow* window, xcb_shape_kind_t kind) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    const auto cookie = xcb_shape_get_rectangles(c, static_cast<xcb_window_t>(window->winId()), kind);
    xcb_shape_get_rectangles_reply_t* reply = xcb_shape_get_rectangles_reply(c, cookie, nullptr);
    QRegion r;
    if (!reply)
        return r;
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply);
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
        r += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    free(reply);
    return r;
}

// Where `region` and the non-aqua pixels of `image` differ, or empty.
QString keyDifference(const QRegion& region, const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool kept = (image.pixel(x, y) & 0xFFFFFFu) != 0x00FFFFu;
            if (region.contains(QPoint(x, y)) != kept)
                return QStringLiteral("device pixel (%1, %2)").arg(x).arg(y);
        }
    return QString();
}

QImage shown(QWidget* w) {
    QPixmap pm(w->size() * w->devicePixelRatio());
    pm.setDevicePixelRatio(w->devicePixelRatio());
    w->render(&pm, QPoint(), QRegion(),
              QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
    return pm.toImage().convertToFormat(QImage::Format_RGB32);
}

// WM_NORMAL_HINTS as the server holds them: flags, then min, max, increment
// and base sizes in the ICCCM order (nothing when the window has none).
struct SizeHints {
    quint32 flags = 0;
    qint32 incWidth = 0, incHeight = 0, baseWidth = 0, baseHeight = 0;
};
std::optional<SizeHints> serverSizeHints(QWindow* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    const auto cookie = xcb_get_property(c, 0, static_cast<xcb_window_t>(window->winId()),
                                         XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    std::optional<SizeHints> hints;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 17 * 4) {
        const auto* v = static_cast<const qint32*>(xcb_get_property_value(reply));
        hints = SizeHints{quint32(v[0]), v[9], v[10], v[15], v[16]};
    }
    std::free(reply);
    return hints;
}

class THiDpiForm : public TForm {
    Q_OBJECT
public:
    THiDpiForm() : TForm(nullptr, QStringLiteral("HiDpiForm")) {}
};

} // namespace

class HiDpiX11Test : public QObject {
    Q_OBJECT
private slots:
    void theServerHoldsTheShapeInDevicePixels() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("no X server (Xvfb) to run on");
        THiDpiForm form;
        form.AfterConstruction();
        form.Show();
        // Grabbed before the window has painted once: its backing store has
        // no device yet.
        auto* checker = form.findChild<TGraphicControl1*>(QStringLiteral("Checker"));
        QVERIFY(checker);
        QCOMPARE(checker->grab().size(), QSize(4, 3) * form.devicePixelRatio());
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.devicePixelRatio() > 1.0);
        // The size hints a window manager applies: an increment with a
        // negative base makes some managers grow the window to the largest
        // size X allows.
        const std::optional<SizeHints> hints = serverSizeHints(form.windowHandle());
        QVERIFY(hints);
        constexpr quint32 baseSizeFlag = 1u << 8, incrementFlag = 1u << 6;
        if (hints->flags & incrementFlag) {
            QVERIFY(hints->flags & baseSizeFlag);
            QVERIFY2(hints->baseWidth >= 0 && hints->baseHeight >= 0,
                     qPrintable(QStringLiteral("base size %1 x %2 with an increment of %3 x %4")
                                    .arg(hints->baseWidth)
                                    .arg(hints->baseHeight)
                                    .arg(hints->incWidth)
                                    .arg(hints->incHeight)));
        }
        for (int round = 0; round < 2; ++round) {
            const QRegion expected = form.ColorKeyDeviceRegion();
            QVERIFY(!expected.isEmpty());
            const QString diff = keyDifference(expected, shown(&form));
            QVERIFY2(diff.isEmpty(), qPrintable(diff));
            // Qt's logical mask is not used: it could not say this.
            QVERIFY(form.mask().isEmpty());
            QTRY_VERIFY((serverShape(form.windowHandle(), XCB_SHAPE_SK_BOUNDING) ^ expected).isEmpty());
            QVERIFY((serverShape(form.windowHandle(), XCB_SHAPE_SK_INPUT) ^ expected).isEmpty());
            form.Hide();
            QTRY_VERIFY(!form.isVisible());
            form.Show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
        }
    }
};

int main(int argc, char** argv) {
    const int display = startServer();
    if (display >= 0) {
        qputenv("DISPLAY", QByteArray(":") + QByteArray::number(display));
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    int rc;
    {
        TApplication app(argc, argv);
        test::CaptureErrorBox();
        controls::Register();
        HiDpiX11Test t;
        rc = QTest::qExec(&t, argc, argv);
    }
    stopServer();
    return rc;
}

#include "tst_hidpi_x11.moc"
