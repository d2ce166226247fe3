// The launcher: the first window, a skinned shape around the operator's login
// page, with the close button, the four operator links and, in the test
// channel, an address box.
#pragma once

#include <QRect>
#include <QString>

#include <optional>

#include "channel/ChannelTable.h"
#include "controls/MyImage.h"
#include "framework/Forms.h"
#include "framework/Image.h"
#include "framework/Label.h"
#include "framework/Panel.h"
#include "framework/StdCtrls.h"
#include "framework/WebBrowser.h"
#include "launcher/Shortcuts.h"

namespace kestrune {

class TForm1 : public vcl::TForm {
    Q_OBJECT
public:
    explicit TForm1(vcl::TComponent* Owner);

    vcl::TImage* Image1 = Published<vcl::TImage>("Image1");
    vcl::TLabel* Label1 = Published<vcl::TLabel>("Label1");
    vcl::TPanel* Panel1 = Published<vcl::TPanel>("Panel1");
    vcl::TWebBrowser* WebBrowser1 = Published<vcl::TWebBrowser>("WebBrowser1");
    vcl::TPanel* Panel_CloseBtn = Published<vcl::TPanel>("Panel_CloseBtn");
    TGraphicControl1* GraphicControl11 = Published<TGraphicControl1>("GraphicControl11");
    vcl::TPanel* Btn_YXGW_Panel = Published<vcl::TPanel>("Btn_YXGW_Panel");
    TGraphicControl1* GraphicControl12 = Published<TGraphicControl1>("GraphicControl12");
    vcl::TPanel* Btn_KSCZ_Panel = Published<vcl::TPanel>("Btn_KSCZ_Panel");
    TGraphicControl1* GraphicControl13 = Published<TGraphicControl1>("GraphicControl13");
    vcl::TPanel* Panel2 = Published<vcl::TPanel>("Panel2");
    TGraphicControl1* GraphicControl14 = Published<TGraphicControl1>("GraphicControl14");
    vcl::TPanel* Panel3 = Published<vcl::TPanel>("Panel3");
    TGraphicControl1* GraphicControl15 = Published<TGraphicControl1>("GraphicControl15");
    vcl::TEdit* Edit1 = Published<vcl::TEdit>("Edit1");
    vcl::TButton* Button1 = Published<vcl::TButton>("Button1");

public slots:
    void FormCreate(QObject* Sender);
    void Image1Click(QObject* Sender);
    void GraphicControl11Click(QObject* Sender);
    void GraphicControl1Click(QObject* Sender);
    void GraphicControl13Click(QObject* Sender);
    void GraphicControl14Click(QObject* Sender);
    void GraphicControl15Click(QObject* Sender);
    void Button1Click(QObject* Sender);
    void WebBrowser1DocumentComplete(QObject* ASender, kestrune::vcl::DispatchPtr pDisp, QVariant& URL);
    void WebBrowser1DownloadComplete(QObject* Sender);
    void WebBrowser1TitleChange(QObject* ASender, const QString& Text);

    // The game hand-off (HandOff.cpp).
    void WebBrowser1BeforeNavigate2(QObject* ASender, kestrune::vcl::DispatchPtr pDisp, QVariant& URL,
                                    QVariant& Flags, QVariant& TargetFrameName, QVariant& PostData,
                                    QVariant& Headers, bool& Cancel);
    void WebBrowser1NavigateComplete2(QObject* ASender, kestrune::vcl::DispatchPtr pDisp, QVariant& URL);

protected:
    void WndProc(vcl::TMessage& Message) override;

private:
    void RunLinkStatement(LinkColumn column);
    // Raises a refused game start's error, unless the current page has had
    // its box already (HandOff.cpp).
    void RefuseGameStart(const QString& refusal);
    bool RefusalShown = false; // since the current page's navigation completed
};

extern TForm1* Form1;

// The launcher's hit test for a screen point (x, y) over a window whose outer
// rectangle is `window`: the 2-pixel right and bottom bands resize, the rest of
// the window drags. Nothing when the inherited window procedure decides.
std::optional<vcl::LRESULT> LauncherHitTest(int x, int y, const QRect& window);

} // namespace kestrune
