// Controls of the form framework over Qt widgets: the common control base and
// windowed controls with a replaceable window procedure.
#pragma once

#include <QFont>
#include <QWidget>
#include <functional>

#include "framework/Events.h"
#include "framework/Messages.h"
#include "framework/Types.h"

namespace kestrune::vcl {

class TWinControl;

// Every control: position and size relative to its parent, alignment, colour
// and font as layouts set them by name.
class TControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(kestrune::vcl::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
    Q_PROPERTY(QString FontName READ FontName WRITE SetFontName)
    Q_PROPERTY(int FontHeight READ FontHeight WRITE SetFontHeight)
    Q_PROPERTY(int FontColor READ FontColor WRITE SetFontColor)
    Q_PROPERTY(QString FontStyle READ FontStyle WRITE SetFontStyle)

public:
    explicit TControl(QWidget* parent = nullptr);

    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const { return width(); }
    int Height() const { return height(); }
    void SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
    void SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
    void SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
    void SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }
    virtual void SetBounds(int left, int top, int width, int height);
    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }

    bool Visible() const { return !isHidden(); }
    virtual void SetVisible(bool v);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool v) { setEnabled(v); }

    TAlign Align() const { return m_align; }
    void SetAlign(TAlign a);
    TColor Color() const { return m_color; }
    virtual void SetColor(TColor c);
    QString Hint() const { return toolTip(); }
    void SetHint(const QString& h) { setToolTip(h); }
    int Tag() const { return m_tag; }
    void SetTag(int t) { m_tag = t; }
    int TabOrder() const { return m_tabOrder; }
    void SetTabOrder(int t);
    bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
    void SetTabStop(bool b);

    QString FontName() const { return font().family(); }
    void SetFontName(const QString& n);
    // Negative heights are character heights in pixels, as layouts give them.
    int FontHeight() const { return m_fontHeight; }
    void SetFontHeight(int h);
    TColor FontColor() const { return m_fontColor; }
    virtual void SetFontColor(TColor c);
    QString FontStyle() const;
    void SetFontStyle(const QString& styles);

    TWinControl* Parent() const;
    // Windowless controls draw on their parent's surface and let the parent
    // answer the hit test for their area.
    virtual bool IsWindowless() const { return false; }
    QPoint ClientOrigin() const { return mapToGlobal(QPoint(0, 0)); }
    virtual void Invalidate() { update(); }
    void Repaint() { repaint(); }
    void BringToFront() { raise(); }

protected:
    void changeEvent(QEvent* e) override;

private:
    void notifyParentRealign();
    TAlign m_align = alNone;
    TColor m_color = clBtnFace;
    TColor m_fontColor = clWindowText;
    int m_fontHeight = -11;
    int m_tag = 0;
    int m_tabOrder = -1;
};

// A control with a window of its own. Messages the system's handlers care about
// reach WindowProc, which a form may replace; its default is WndProc, whose
// default is the control's normal handling.
class TWinControl : public TControl {
    Q_OBJECT
    Q_PROPERTY(int PaddingLeft READ PaddingLeft WRITE SetPaddingLeft)
    Q_PROPERTY(int PaddingTop READ PaddingTop WRITE SetPaddingTop)
    Q_PROPERTY(int PaddingRight READ PaddingRight WRITE SetPaddingRight)
    Q_PROPERTY(int PaddingBottom READ PaddingBottom WRITE SetPaddingBottom)

public:
    using TWndMethod = std::function<void(TMessage&)>;

    explicit TWinControl(QWidget* parent = nullptr);
    ~TWinControl() override;

    TWndMethod WindowProc;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

    // Sends a message straight to WindowProc and returns its result.
    LRESULT Perform(unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0);
    // Asks WindowProc which part of the window lies under a screen point.
    LRESULT HitTest(QPoint globalPos);

    // Mouse input on the control's own surface (itself or a windowless child):
    // runs the hit test and starts a system move or resize where it says so.
    // Returns true when the press was taken by the system.
    bool HandleSurfaceMouse(QWidget* surface, QMouseEvent* e);

    int PaddingLeft() const { return m_padding.left(); }
    int PaddingTop() const { return m_padding.top(); }
    int PaddingRight() const { return m_padding.right(); }
    int PaddingBottom() const { return m_padding.bottom(); }
    void SetPaddingLeft(int v);
    void SetPaddingTop(int v);
    void SetPaddingRight(int v);
    void SetPaddingBottom(int v);

    // Lays out the children whose Align is set, in alTop, alBottom, alLeft,
    // alRight, alClient order, inside the client area less the padding.
    void AlignControls();
    bool Focused() const { return hasFocus(); }
    void SetFocus() { setFocus(Qt::OtherFocusReason); }
    bool ContainsWidget(const QObject* o) const;

protected:
    virtual void WndProc(TMessage& message);
    void DefaultHandler(TMessage& message);
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // Called by the default handler of WM_PAINT with a painter on the control.
    virtual void PaintWindow(QPainter& painter);
    // The default handling of a system command (move, size, minimise, close).
    virtual void SysCommand(WPARAM command);

private:
    friend class TControl;
    void focusChanged(QWidget* old, QWidget* now);
    QMargins m_padding;
    bool m_inAlign = false;
};

TMouseButton ToMouseButton(Qt::MouseButton b);
TShiftState ToShiftState(Qt::KeyboardModifiers m, Qt::MouseButtons buttons);
// Releases whatever holds the mouse, as the system's move loop expects.
void ReleaseCapture();

} // namespace kestrune::vcl
