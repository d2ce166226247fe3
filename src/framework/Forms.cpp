#include "framework/Forms.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHideEvent>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtMath>

#include "framework/Application.h"
#include "framework/GraphicControl.h"
#include "framework/Layout.h"
#include "platform/NativeWindow.h"
#include "platform/ResidentPages.h"
#include "platform/WindowShape.h"
#include "platform/WorkArea.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrune::vcl {

TForm::TForm(TComponent* owner, const QString& layoutName) : TWinControl(nullptr) {
    Q_UNUSED(owner);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // PaintWindow fills every pixel in the form's colour: Qt need not fill
    // the window's buffer with the palette first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Hidden until its creation has finished; the layout says whether it shows.
    setWindowFlag(Qt::Window, true);
    LayoutLoader::Load(this, LayoutLoader::Read(layoutName));
}

TForm::~TForm() {
    if (m_modalLoop)
        m_modalLoop->quit();
}

void TForm::AfterConstruction() {
    if (m_constructed)
        return;
    m_constructed = true;
    for (const auto& b : std::as_const(m_pendingBindings))
        if (b.control)
            ClassRegistry::BindEvent(b.control, b.event, this, b.handler);
    m_pendingBindings.clear();
    applyWindowFlags();
    // An error of the creation handler is shown, and the form is made all
    // the same (the event's own guard).
    OnCreate(this);
}

void TForm::CreateParams(TCreateParams&) {}

void TForm::applyWindowFlags() {
    TCreateParams params;
    if (m_borderStyle == bsToolWindow || m_borderStyle == bsSizeToolWin)
        params.ExStyle |= WS_EX_TOOLWINDOW;
    CreateParams(params);
    Qt::WindowFlags f = Qt::Window;
    switch (m_borderStyle) {
    case bsNone:
        f |= Qt::FramelessWindowHint;
        break;
    case bsDialog:
        f = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        break;
    case bsToolWindow:
    case bsSizeToolWin:
        f = Qt::Tool;
        break;
    default:
        break;
    }
    if (params.ExStyle & WS_EX_APPWINDOW)
        f = (f & ~Qt::WindowType_Mask) | Qt::Window;
    const bool wasVisible = isVisible();
    setWindowFlags(f);
    if (m_borderStyle == bsDialog)
        setFixedSize(size());
    if (wasVisible)
        show();
}

void TForm::SetBorderStyle(TBorderStyle b) {
    m_borderStyle = b;
    if (m_constructed)
        applyWindowFlags();
}

void TForm::SetBounds(int left, int top, int width, int height) {
    if (m_borderStyle == bsDialog && m_constructed)
        setFixedSize(std::max(0, width), std::max(0, height));
    else
        resize(std::max(0, width), std::max(0, height));
    move(left, top);
}

void TForm::SetTransparentColor(bool b) {
    m_transparentColor = b;
    UpdateColorKeyMask();
}

void TForm::SetTransparentColorValue(TColor c) {
    m_keyColor = c;
    UpdateColorKeyMask();
}

void TForm::SetPopupParent(TForm* parent) {
    m_popupParent = parent;
}

QPoint ScreenCentreOrigin(const QRect& work, QSize size, const QRect& desktop) {
    // Centred in the work area, origin included: a panel at the top or left
    // must not cover the window. A window larger than the work area keeps
    // its top-left corner on the desktop.
    const int left = work.left() + (work.width() - size.width()) / 2;
    const int top = work.top() + (work.height() - size.height()) / 2;
    return QPoint(std::max(left, desktop.left()), std::max(top, desktop.top()));
}

void TForm::placeForFirstShow() {
    if (m_placed)
        return;
    m_placed = true;
    if (m_position != poScreenCenter && m_position != poDesktopCenter)
        return;
    move(ScreenCentreOrigin(platform::WorkArea(), size(), platform::DesktopRect()));
}

void TForm::SetVisible(bool v) {
    if (v) {
        placeForFirstShow();
        if (m_popupParent && m_popupMode == pmExplicit) {
            // Both native windows are made now if they do not exist yet, so
            // the very first opening is already a pop-up of the parent.
            (void)winId();
            (void)m_popupParent->winId();
            windowHandle()->setTransientParent(m_popupParent->windowHandle());
        }
        // Mapped as the player asked, whatever the program asked before: a
        // window minimised once by the program would otherwise come back
        // minimised on window managers that follow the start state.
        platform::SetNormalStartState(windowHandle());
        if (windowState() & Qt::WindowMinimized)
            setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        OnShow(this);
    } else {
        hide();
    }
}

void TForm::Close() {
    OnClose(this);
    hide();
    if (m_modalLoop)
        m_modalLoop->quit();
    if (Application && Application->MainForm() == this)
        Application->Terminate();
}

int TForm::ShowModal() {
    if (m_modalLoop)
        return 0;
    setWindowModality(Qt::ApplicationModal);
    Show();
    QEventLoop loop;
    m_modalLoop = &loop;
    loop.exec(QEventLoop::DialogExec);
    m_modalLoop = nullptr;
    setWindowModality(Qt::NonModal);
    if (isVisible())
        hide();
    return 2; // mrCancel: the dialogs close only through their close box
}

TWindowState TForm::WindowState() const {
    if (windowState() & Qt::WindowMinimized)
        return wsMinimized;
    if (windowState() & Qt::WindowMaximized)
        return wsMaximized;
    return wsNormal;
}

void TForm::SetWindowState(TWindowState s) {
    switch (s) {
    case wsMinimized:
        showMinimized();
        break;
    case wsMaximized:
        platform::SetNormalStartState(windowHandle());
        showMaximized();
        break;
    default:
        platform::SetNormalStartState(windowHandle());
        setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        break;
    }
}

void TForm::SetFocusedControl(QWidget* control) {
    if (!control)
        return;
    if (QWidget* proxy = control->focusProxy())
        control = proxy;
    control->setFocus(Qt::OtherFocusReason);
}

void TForm::SystemCloseRequest() {
    Close();
}

void TForm::closeEvent(QCloseEvent* e) {
    e->ignore();
    if (e->spontaneous())
        SystemCloseRequest();
    else
        Close();
}

void TForm::PaintWindow(QPainter& painter) {
    bringInNewBuffer();
    painter.fillRect(rect(), ColorToQColor(Color()));
}

void TForm::bringInNewBuffer() {
    // A buffer Qt has just made for the window is fresh memory, and the first
    // frame's writes would fault its pages in one at a time. Asked for all at
    // once, the kernel brings them in for about half the cost (the launcher's
    // 3 MB: about 1 ms less).
    QBackingStore* store = isWindow() ? backingStore() : nullptr;
    const QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return;
    const auto* image = static_cast<const QImage*>(device);
    const std::pair<const void*, qsizetype> buffer{image->constBits(), image->sizeInBytes()};
    if (buffer == m_broughtIn)
        return;
    m_broughtIn = buffer;
    platform::BringInPages(buffer.first, std::size_t(buffer.second));
}

bool TForm::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::WinIdChange:
        // At ratios above 1 Qt gives the window manager a size increment of
        // the ratio with a base size of -1 times the ratio; a manager that
        // applies both (fluxbox) grows the window to the largest size X
        // allows on its next move. A base of 0 keeps the increment harmless.
        if (QWindow* w = windowHandle(); w && w->baseSize() != QSize(0, 0))
            w->setBaseSize(QSize(0, 0));
        // A new native window has no shape of its own yet.
        if (m_shapedNatively && !m_keyRegion.isEmpty())
            m_shapedNatively = platform::SetWindowShape(windowHandle(), m_keyRegion);
        break;
    case QEvent::ScreenChangeInternal:
        // Another screen may have another ratio: the shape is in its pixels.
        if (isVisible())
            QTimer::singleShot(0, this, &TForm::UpdateColorKeyMask);
        break;
    default:
        break;
    }
    return TWinControl::event(e);
}

void TForm::resizeEvent(QResizeEvent* e) {
    TWinControl::resizeEvent(e);
    UpdateColorKeyMask();
    OnResize(this);
}

void TForm::showEvent(QShowEvent* e) {
    TWinControl::showEvent(e);
    UpdateColorKeyMask();
}

void TForm::hideEvent(QHideEvent* e) {
    TWinControl::hideEvent(e);
    // A window hidden by the program keeps no window-sized buffer: the next
    // show paints it all anew (a backing store of another size is resized
    // and repainted whole). Not at once: on X the resize costs a round trip
    // to the server, which would hold up what the hiding is part of (the
    // hand-off to the game window).
    if (!e->spontaneous() && isWindow()) {
        QTimer::singleShot(ReleaseHiddenBuffersMs, this, [this] {
            if (isVisible())
                return;
            if (QBackingStore* store = backingStore())
                store->resize(QSize(1, 1));
        });
    }
}

void TForm::UpdateColorKeyMask() {
    // A hidden window gets its mask when it is shown: while the layout builds
    // it, each property would compute one over half-made controls.
    if (!isVisible())
        return;
    if (!m_transparentColor) {
        if (!m_keyRegion.isEmpty() || !mask().isEmpty())
            applyShape(QRegion(), [] { return QRegion(); });
        return;
    }
    if (width() <= 0 || height() <= 0)
        return;
    // The key colour is taken out of what the window's own surface shows, in
    // its device pixels: its colour and its windowless controls, drawn from
    // their surfaces exactly as the window paints them, each clipped to the
    // device pixels Qt gives it. Windowed children are opaque.
    const qreal dpr = devicePixelRatio();
    const QSize device = size() * dpr;
    const QColor key = ColorToQColor(m_keyColor);
    // Rows y0 .. y0 + the image's height of that surface, into `band`.
    const auto compose = [&](QImage& band, int y0) {
        band.fill(ColorToQColor(Color()));
        QPainter p(&band);
        const QTransform shift = QTransform::fromTranslate(0, -y0);
        const QTransform scale = QTransform::fromScale(dpr, dpr) * shift;
        for (QObject* o : children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || w->isWindow() || w->isHidden())
                continue;
            auto* c = qobject_cast<TControl*>(w);
            const QRect area = shift.mapRect(DevicePixels(w->geometry(), dpr));
            if (!area.intersects(band.rect()))
                continue;
            p.resetTransform();
            p.setClipRect(area);
            p.setTransform(scale);
            if (auto* g = qobject_cast<TGraphicControl*>(w)) {
                g->DrawSurface(p, w->pos());
            } else if (c && c->IsWindowless()) {
                w->render(&p, w->pos(), QRegion(), QWidget::DrawChildren);
            } else {
                const QColor fill = c ? ColorToQColor(c->Color()) : QColor(Qt::black);
                p.resetTransform();
                p.fillRect(area, fill == key ? QColor(Qt::black) : fill);
            }
        }
    };
    const auto wholeSurface = [&] {
        QImage surface(device, QImage::Format_RGB32);
        compose(surface, 0);
        return surface;
    };
    // Where the platform takes no device-pixel shape, Qt's mask is logical,
    // decided from the whole surface.
    if (device != size() && !platform::CanShapeInDevicePixels()) {
        const QImage surface = wholeSurface();
        applyShape(ColorKeyRegion(surface, key.rgb()),
                   [&] { return LogicalColorKeyRegion(surface, key.rgb(), size()); });
        return;
    }
    // Otherwise the surface is composed and scanned a band of rows at a
    // time: one small buffer, reused while it is in the cache, instead of a
    // window-sized one of fresh pages. A control whose surface is not yet
    // painted paints it in the first band it reaches.
    constexpr int kBandRows = 32;
    QImage band(device.width(), std::min(kBandRows, device.height()), QImage::Format_RGB32);
    ColorKeyScanner scanner(key.rgb());
    for (int y0 = 0; y0 < device.height() && !band.isNull(); y0 += band.height()) {
        compose(band, y0);
        scanner.addRows(band, std::min(band.height(), device.height() - y0), y0);
    }
    const QRegion region = scanner.region();
    if (device == size())
        applyShape(region, [&] { return region; });
    else
        applyShape(region, [&] { return LogicalColorKeyRegion(wholeSurface(), key.rgb(), size()); });
}

void TForm::applyShape(const QRegion& deviceRegion, const std::function<QRegion()>& logical) {
    m_keyRegion = deviceRegion;
    // On X the shape is set in device pixels, which a logical mask cannot
    // express at fractional ratios; Qt's own mask then stays empty.
    if (platform::CanShapeInDevicePixels()) {
        if (!mask().isEmpty())
            clearMask();
        m_shapedNatively = platform::SetWindowShape(windowHandle(), deviceRegion);
        if (m_shapedNatively)
            return;
    }
    const QRegion logicalRegion = logical();
    if (logicalRegion.isEmpty())
        clearMask();
    else
        setMask(logicalRegion);
}

ColorKeyScanner::ColorKeyScanner(QRgb key) : m_key(key & 0xFFFFFFu) {}

namespace {
// The first column from `x` on whose pixel is the key when `keyed` is false,
// or is not the key when it is true; `width` when there is none. Colours
// alone are compared. Four pixels at a time where the processor can.
int runEnd(const QRgb* line, int x, int width, QRgb key, bool keyed) {
#if defined(__SSE2__)
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i wanted = _mm_set1_epi32(int(key));
    for (; x + 4 <= width; x += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
        const int isKey = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(px, colour), wanted));
        const int ends = keyed ? ~isKey & 0xFFFF : isKey;
        if (ends != 0)
            return x + __builtin_ctz(unsigned(ends)) / 4;
    }
#endif
    while (x < width && ((line[x] & 0xFFFFFFu) == key) == keyed)
        ++x;
    return x;
}
} // namespace

void ColorKeyScanner::addRows(const QImage& image, int rows, int top) {
    const QImage img = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    const int width = img.width();
    // Rows of runs; a run of rows with the same runs is one band of
    // rectangles, so the region is built y-x banded in one pass.
    for (int r = 0; r < rows && r < img.height(); ++r) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(r));
        m_row.clear();
        for (int x = runEnd(line, 0, width, m_key, true); x < width; x = runEnd(line, x, width, m_key, true)) {
            const int start = x;
            x = runEnd(line, x, width, m_key, false);
            m_row.emplace_back(start, x);
        }
        const int y = top + r;
        if (m_bottom == 0 || m_row != m_band) {
            if (m_bottom > 0)
                flush(y);
            m_band.swap(m_row);
            m_bandTop = y;
        }
        m_bottom = y + 1;
    }
}

void ColorKeyScanner::flush(int bottom) {
    for (const auto& [x0, x1] : m_band)
        m_rects.emplace_back(QPoint(x0, m_bandTop), QPoint(x1 - 1, bottom - 1));
}

QRegion ColorKeyScanner::region() {
    if (m_bottom > 0) {
        flush(m_bottom);
        m_band.clear();
        m_bottom = 0;
    }
    QRegion region;
    if (!m_rects.empty())
        region.setRects(m_rects.data(), static_cast<int>(m_rects.size()));
    return region;
}

QRegion ColorKeyRegion(const QImage& deviceImage, QRgb key) {
    ColorKeyScanner scanner(key);
    scanner.addRows(deviceImage, deviceImage.height(), 0);
    return scanner.region();
}

QRect DevicePixels(const QRect& logical, qreal ratio) {
    // Each edge at the nearest device pixel, as Qt clips widgets at
    // fractional ratios.
    const auto edge = [ratio](int v) { return qRound(v * ratio); };
    return QRect(
        QPoint(edge(logical.left()), edge(logical.top())),
        QPoint(edge(logical.left() + logical.width()) - 1, edge(logical.top() + logical.height()) - 1));
}

QRegion LogicalColorKeyRegion(const QImage& deviceImage, QRgb key, const QSize& logicalSize) {
    if (deviceImage.size() == logicalSize)
        return ColorKeyRegion(deviceImage, key);
    // Nearest-pixel scaling samples each logical pixel's centre.
    return ColorKeyRegion(deviceImage.scaled(logicalSize, Qt::IgnoreAspectRatio, Qt::FastTransformation),
                          key);
}

void RegisterFormClass() {
    ClassRegistry::RegisterEvents(&TForm::staticMetaObject,
                                  {KESTRUNE_EVENT(TForm, OnCreate), KESTRUNE_EVENT(TForm, OnResize),
                                   KESTRUNE_EVENT(TForm, OnShow), KESTRUNE_EVENT(TForm, OnClose)});
}

} // namespace kestrune::vcl
