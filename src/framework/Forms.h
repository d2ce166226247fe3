// Forms: top-level windows built from a layout resource.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QPointer>

class QEventLoop;

#include "framework/Controls.h"
#include "framework/Exception.h"

namespace kestrune::vcl {

class TApplication;

// The pixels of `deviceImage` whose colour (RGB, alpha ignored) is not `key`,
// as rectangles of the image's own pixels.
QRegion ColorKeyRegion(const QImage& deviceImage, QRgb key);
// The same, for an image given a band of rows at a time, top to bottom:
// addRows(band, rows, top) takes the first `rows` rows of `band` as the
// image's rows top, top + 1, ...
class ColorKeyScanner {
public:
    explicit ColorKeyScanner(QRgb key);
    void addRows(const QImage& band, int rows, int top);
    QRegion region();

private:
    void flush(int bottom);
    QRgb m_key;
    std::vector<QRect> m_rects;
    std::vector<std::pair<int, int>> m_band, m_row;
    int m_bandTop = 0;
    int m_bottom = 0; // one past the last row taken; 0 before the first
};
// The device pixels a widget of `logical` geometry covers at `ratio`.
QRect DevicePixels(const QRect& logical, qreal ratio);
// The same as ColorKeyRegion for a logical mask of `logicalSize`: each logical pixel is decided
// by the device pixel nearest to its centre (exact at whole ratios when the
// image was drawn in logical pixels).
QRegion LogicalColorKeyRegion(const QImage& deviceImage, QRgb key, const QSize& logicalSize);

// The window-creation parameters a form may adjust before its window exists.
struct TCreateParams {
    unsigned ExStyle = 0;
    QWidget* WndParent = nullptr;
};
inline constexpr unsigned WS_EX_APPWINDOW = 0x00040000;
inline constexpr unsigned WS_EX_TOOLWINDOW = 0x00000080;

// Where a form placed at the screen's centre goes when first shown: centred
// in the work area (its origin and size), never left of or above the desktop.
QPoint ScreenCentreOrigin(const QRect& work, QSize size, const QRect& desktop);

class TForm : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(kestrune::vcl::TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(int ClientWidth READ ClientWidth WRITE SetClientWidth)
    Q_PROPERTY(int ClientHeight READ ClientHeight WRITE SetClientHeight)
    Q_PROPERTY(kestrune::vcl::TPosition Position READ Position WRITE SetPosition)
    Q_PROPERTY(bool TransparentColor READ TransparentColor WRITE SetTransparentColor)
    Q_PROPERTY(int TransparentColorValue READ TransparentColorValue WRITE SetTransparentColorValue)
    Q_PROPERTY(bool Scaled READ Scaled WRITE SetScaled)
    Q_PROPERTY(int ConstraintsMinWidth READ ConstraintsMinWidth WRITE SetConstraintsMinWidth)
    Q_PROPERTY(int ConstraintsMinHeight READ ConstraintsMinHeight WRITE SetConstraintsMinHeight)
    Q_PROPERTY(kestrune::vcl::TPopupMode PopupMode READ PopupMode WRITE SetPopupMode)
    Q_PROPERTY(bool KeyPreview READ KeyPreview WRITE SetKeyPreview)

public:
    // Builds the form and its controls from the layout resource
    // ":/layouts/<layoutName>.json". Handlers named by the layout are bound by
    // AfterConstruction, once the derived form's handlers exist.
    TForm(TComponent* owner, const QString& layoutName);
    ~TForm() override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnResize;
    TNotifyEvent OnShow;
    TNotifyEvent OnClose;

    // Binds the layout's handlers, applies the creation parameters, then runs
    // OnCreate; an error there is shown and creation goes on.
    void AfterConstruction();
    bool IsConstructed() const { return m_constructed; }

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& c) { setWindowTitle(c); }
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle b);
    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }
    void SetClientWidth(int w) { SetBounds(Left(), Top(), w, Height()); }
    void SetClientHeight(int h) { SetBounds(Left(), Top(), Width(), h); }
    void SetBounds(int left, int top, int width, int height) override;
    TPosition Position() const { return m_position; }
    void SetPosition(TPosition p) { m_position = p; }
    bool TransparentColor() const { return m_transparentColor; }
    void SetTransparentColor(bool b);
    TColor TransparentColorValue() const { return m_keyColor; }
    void SetTransparentColorValue(TColor c);
    bool Scaled() const { return m_scaled; }
    void SetScaled(bool b) { m_scaled = b; }
    int ConstraintsMinWidth() const { return minimumWidth(); }
    void SetConstraintsMinWidth(int w) { setMinimumWidth(w); }
    int ConstraintsMinHeight() const { return minimumHeight(); }
    void SetConstraintsMinHeight(int h) { setMinimumHeight(h); }
    TPopupMode PopupMode() const { return m_popupMode; }
    void SetPopupMode(TPopupMode m) { m_popupMode = m; }
    void SetPopupParent(TForm* parent);
    TForm* PopupParent() const { return m_popupParent; }
    bool KeyPreview() const { return m_keyPreview; }
    void SetKeyPreview(bool b) { m_keyPreview = b; }

    void SetVisible(bool v) override;
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Hides the form; closing the main form ends the application.
    void Close();
    // Shows the form modally and returns when it closes.
    int ShowModal();
    bool Modal() const { return m_modalLoop != nullptr; }
    TWindowState WindowState() const;
    void SetWindowState(TWindowState s);
    void SetFocusedControl(QWidget* control);
    // Recomputes the window's shape from the key colour (see SetTransparentColor).
    void UpdateColorKeyMask();
    // The shape last computed, in device pixels of the window (empty when the
    // window has none).
    QRegion ColorKeyDeviceRegion() const { return m_keyRegion; }

    // A control the layout created, by name; raises EResNotFound when the
    // layout has none of that name and class.
    template <class T> T* Published(const char* name) {
        T* c = findChild<T*>(QString::fromLatin1(name));
        if (!c)
            throw EResNotFound(
                QStringLiteral("%1 has no control %2").arg(objectName(), QString::fromLatin1(name)));
        return c;
    }

protected:
    virtual void CreateParams(TCreateParams& params);
    // A close request from the windowing system (Alt+F4, the task bar).
    virtual void SystemCloseRequest();
    void PaintWindow(QPainter& painter) override;
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    // How long after a hide its window-sized buffer is let go.
    static constexpr int ReleaseHiddenBuffersMs = 1000;

private:
    void applyWindowFlags();
    void placeForFirstShow();
    // The logical region is computed only where Qt's own mask is used.
    void applyShape(const QRegion& deviceRegion, const std::function<QRegion()>& logical);
    void bringInNewBuffer();
    TBorderStyle m_borderStyle = bsSizeable;
    TPosition m_position = poDesigned;
    bool m_transparentColor = false;
    TColor m_keyColor = clBlack;
    bool m_scaled = true;
    bool m_keyPreview = false;
    bool m_constructed = false;
    bool m_placed = false;
    bool m_closingBySystem = false;
    TPopupMode m_popupMode = pmNone;
    QPointer<TForm> m_popupParent;
    QEventLoop* m_modalLoop = nullptr;
    QRegion m_keyRegion;
    bool m_shapedNatively = false;
    // The window buffer whose pages were last brought in.
    std::pair<const void*, qsizetype> m_broughtIn{nullptr, 0};

public:
    // Handlers named by the layout, bound once the form is complete.
    struct PendingBinding {
        QPointer<QObject> control;
        QString event;
        QString handler;
    };
    QList<PendingBinding> m_pendingBindings;
};

} // namespace kestrune::vcl
