// The game window: a frameless, resizable top-level window with a painted
// title bar of its own and the game page below it.
//
// The class is split by concern: GameForm.cpp (creation and the end of the
// program), GameFrame.cpp (size modes, hit test, title-bar handlers and
// buttons), TitleBar.cpp (the title bar's tiling), GamePage.cpp (the game page
// and its browser events), GameFilter.cpp (the application's key filter),
// GameMenus.cpp (the pop-up menus and the tray icon). The rules they apply
// are in GameRules.h and KeyRules.h.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>

#include "controls/MyImage.h"
#include "framework/Dispatch.h"
#include "framework/Forms.h"
#include "framework/Image.h"
#include "framework/Label.h"
#include "framework/Menus.h"
#include "framework/Panel.h"
#include "framework/TrayIcon.h"
#include "framework/WebBrowser.h"
#include "game/GameRules.h"

namespace kestrune {

class TForm2 : public vcl::TForm {
    Q_OBJECT
public:
    explicit TForm2(vcl::TComponent* Owner);

    // Controls from the layout.
    vcl::TPanel* Panel1 = Published<vcl::TPanel>("Panel1");
    vcl::TPanel* Panel4 = Published<vcl::TPanel>("Panel4");
    vcl::TImage* Image2 = Published<vcl::TImage>("Image2");
    vcl::TImage* Image1 = Published<vcl::TImage>("Image1");
    vcl::TLabel* Label1 = Published<vcl::TLabel>("Label1");
    vcl::TPanel* Panel3 = Published<vcl::TPanel>("Panel3");
    TGraphicControl1* GraphicControl14 = Published<TGraphicControl1>("GraphicControl14");
    TGraphicControl1* GraphicControl13 = Published<TGraphicControl1>("GraphicControl13");
    TGraphicControl1* GraphicControl12 = Published<TGraphicControl1>("GraphicControl12");
    TGraphicControl1* GraphicControl15 = Published<TGraphicControl1>("GraphicControl15");
    TGraphicControl1* GraphicControl11 = Published<TGraphicControl1>("GraphicControl11");
    vcl::TPanel* Panel2 = Published<vcl::TPanel>("Panel2");
    vcl::TWebBrowser* WebBrowser1 = Published<vcl::TWebBrowser>("WebBrowser1");

    // Panel1's window procedure before PaintTitleBar replaced it.
    vcl::TWinControl::TWndMethod OldPanelWndProc;
    // Tick count of the last title-bar tiling; kept for reference, nothing
    // throttles on it.
    std::int32_t LastPaintTick = 0;
    // The page's in-place object, kept by the keyboard filter.
    vcl::DispatchPtr ActiveObject;
    bool Maximized = false;
    // A game address has been handed over.
    bool GameStarted = false;
    // A document of the game page has completed at least once.
    bool PageShown = false;
    // The work area's size and origin, read once at creation.
    std::int32_t WorkWidth = 0;
    std::int32_t WorkHeight = 0;
    std::int32_t WorkLeft = 0;
    std::int32_t WorkTop = 0;
    QRect WorkArea() const { return QRect(WorkLeft, WorkTop, WorkWidth, WorkHeight); }
    // The same work area in the screen's device pixels, which a logical
    // rectangle cannot always express (an odd panel at a ratio of 2), with
    // the ratio and the screen origin that relate the two.
    QRect WorkAreaDevice;
    qreal WorkRatio = 1;
    QPoint WorkOrigin;
    // The restored mode's share of the work area (0.8, single precision, set
    // at creation).
    float RestoreScale = 0.0f;
    // The channel that came with the game address.
    std::int32_t Channel = 0;
    // The game page shows over the whole screen; the size mode and place it
    // had before come back when it ends.
    bool FullScreen = false;
    bool FullScreenFromMaximised = false;
    QRect FullScreenFrom;
    QMargins FullScreenPadding;

    // The game page (GamePage.cpp).
    void OpenGame(int channel, QVariant& URL, QVariant& Flags, QVariant& TargetFrameName, QVariant& PostData,
                  QVariant& Headers);
    void OpenGameUrl(int channel, const QString& Address);
    void RefreshPage();

    // The frame (GameFrame.cpp). Sets the size mode, or switches it for
    // Toggle, then shows the button pair of the mode and sizes the browser;
    // no mode (a number that names none) only does the latter.
    void SetSizeMode(std::optional<game::SizeMode> Mode);
    void RelayoutBrowser();
    // Ends the program: stops the page, hides the window and leaves every
    // loop; start-up then returns 0 and shuts the engine down in order.
    void QuitGame();

    // The title bar's window procedure (TitleBar.cpp).
    void PaintTitleBar(vcl::TMessage& Message);

public slots:
    void FormCreate(QObject* Sender);
    void FormResize(QObject* Sender);
    void Panel1DblClick(QObject* Sender);
    void Panel1Enter(QObject* Sender);
    void Panel1MouseDown(QObject* Sender, kestrune::vcl::TMouseButton Button,
                         kestrune::vcl::TShiftState Shift, int X, int Y);
    void GraphicControl11Click(QObject* Sender);
    void GraphicControl12Click(QObject* Sender);
    void GraphicControl13Click(QObject* Sender);
    void GraphicControl14Click(QObject* Sender);
    void GraphicControl15Click(QObject* Sender);
    void WebBrowser1DocumentComplete(QObject* ASender, kestrune::vcl::DispatchPtr pDisp, QVariant& URL);
    void WebBrowser1DownloadComplete(QObject* Sender);
    // The game page asks for full screen or to leave it (GameFullScreen.cpp).
    void WebBrowser1FullScreenRequest(QObject* Sender, bool On, bool& Accept);

    // ---- tray and menus ----------------------------------------------------
    // The keyboard filter (GameFilter.cpp), the pop-up menus and the tray
    // icon (GameMenus.cpp).
    void N1Click(QObject* Sender);
    void N2Click(QObject* Sender);
    void N3Click(QObject* Sender);
    void N4Click(QObject* Sender);
    void N5Click(QObject* Sender);
    void N6Click(QObject* Sender);
    void TrayIcon1Click(QObject* Sender);

public:
    // The window's menu, opened only by the menu button.
    vcl::TPopupMenu* PopupMenu1 = Published<vcl::TPopupMenu>("PopupMenu1");
    vcl::TMenuItem* N1 = Published<vcl::TMenuItem>("N1");
    vcl::TMenuItem* N2 = Published<vcl::TMenuItem>("N2");
    vcl::TMenuItem* N3 = Published<vcl::TMenuItem>("N3");
    vcl::TMenuItem* N4 = Published<vcl::TMenuItem>("N4");
    vcl::TMenuItem* N5 = Published<vcl::TMenuItem>("N5");
    // The tray icon's menu.
    vcl::TPopupMenu* PopupMenu2 = Published<vcl::TPopupMenu>("PopupMenu2");
    vcl::TMenuItem* N6 = Published<vcl::TMenuItem>("N6");
    vcl::TMenuItem* N7 = Published<vcl::TMenuItem>("N7");
    vcl::TTrayIcon* TrayIcon1 = Published<vcl::TTrayIcon>("TrayIcon1");

    // The icon shows, the window goes; and back. Neither looks at the
    // window's state first.
    void HideToTray();
    void ShowFromTray();

    // The application's message filter, for every window of the program.
    void AEMessage(vcl::MSG& Msg, bool& Handled);

protected:
    void CreateParams(vcl::TCreateParams& Params) override;
    void WndProc(vcl::TMessage& Message) override;
    // Alt+F4 or the task bar's close: ends the program like the close button.
    void SystemCloseRequest() override;
    // Opens the main menu at a screen position (the menu's own module).
    virtual void OpenMainMenu(QPoint ScreenPos);

private:
    // Installs the application's message filter (the filter's own module).
    void InstallMessageFilter();
    // Sizes and places the window for one of its two modes.
    void RestoreBounds();
    void MaximiseBounds();
    // Sets logical bounds, then the device pixels where they differ from
    // what the logical bounds would give.
    void SetModeBounds(const QRect& logical, const QRect& device);
    // Full screen over the window's monitor, and back (GameFullScreen.cpp).
    void EnterFullScreen();
    void LeaveFullScreen();
    // Refuses anything but a web address or the blank page before the game
    // browser sees it.
    void CheckGameAddress(const QString& address) const;
};

extern TForm2* Form2;

} // namespace kestrune
