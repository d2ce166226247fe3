#include "launcher/EnterForm.h"

#include "browser/PageHelpers.h"
#include "controls/Register.h"
#include "framework/Application.h"

namespace kestrune {

using namespace vcl;

TForm1* Form1 = nullptr;

// The skinned controls must be known before the layout names them.
TForm1::TForm1(TComponent* Owner) : TForm((controls::Register(), Owner), QStringLiteral("EnterForm")) {
    ChannelId = BuildChannel();
    // The test box points at channel 10's login page on this build's hosts.
    Edit1->SetText(Channel10LoginAddress());
}

void TForm1::FormCreate(QObject*) {
    // A login page whose renderer dies or hangs comes back by itself: the
    // player has no other way to reload it.
    WebBrowser1->KeepPageAlive();
    WebBrowser1->Navigate(QStringLiteral("about:blank"));
    Edit1->Hide();
    Button1->Hide();
    if (ChannelId == 0) {
        WebBrowser1->Navigate(QStringLiteral("about:blank"));
        Edit1->Show();
        Button1->Show();
    } else if (ChannelId == 1) {
        WebBrowser1->Navigate(LoginPage(1).value_or(QString()));
        // Out of view until the login page has completed.
        WebBrowser1->SetLeft(-1000);
    } else if (ChannelId >= 2 && ChannelId <= 16) {
        if (const std::optional<QString> login = LoginPage(ChannelId))
            WebBrowser1->Navigate(*login);
    }
    CreateShortcuts();
}

std::optional<LRESULT> LauncherHitTest(int x, int y, const QRect& window) {
    const int L = window.x(), T = window.y(), W = window.width(), H = window.height();
    if (x >= L + W - 2 && y >= T + H - 2)
        return HTBOTTOMRIGHT;
    if (x >= L + W - 2)
        return HTRIGHT;
    if (y >= T + H - 2)
        return HTBOTTOM;
    if (L <= x && x <= L + W && T <= y && y <= T + H)
        return HTCAPTION;
    return std::nullopt;
}

void TForm1::WndProc(TMessage& Message) {
    if (Message.Msg == WM_NCHITTEST) {
        const std::optional<LRESULT> hit =
            LauncherHitTest(GetXLParam(Message.LParam), GetYLParam(Message.LParam), frameGeometry());
        if (hit) {
            Message.Result = *hit;
            return;
        }
    }
    TForm::WndProc(Message);
}

void TForm1::Image1Click(QObject*) {}

void TForm1::GraphicControl11Click(QObject*) {
    WebBrowser1->Stop();
    Close();
    Application->Destroying();
}

void TForm1::RunLinkStatement(LinkColumn column) {
    if (const std::optional<QString> statement = LinkStatement(ChannelId, column)) {
        // The page runs the statement and sees its window.open; the engine
        // lets that one window through to the player's browser, as it does
        // a click in the page, and no other window the page asks for.
        if (const std::optional<QString> address = LinkAddress(ChannelId, column))
            WebBrowser1->ExpectWindow(*address);
        RunScript(WebBrowser1, *statement);
    }
}

void TForm1::GraphicControl1Click(QObject*) {
    RunLinkStatement(LinkColumn::OfficialSite);
}
void TForm1::GraphicControl13Click(QObject*) {
    RunLinkStatement(LinkColumn::Payment);
}
void TForm1::GraphicControl14Click(QObject*) {
    RunLinkStatement(LinkColumn::CustomerService);
}
void TForm1::GraphicControl15Click(QObject*) {
    RunLinkStatement(LinkColumn::Forum);
}

void TForm1::Button1Click(QObject*) {
    WebBrowser1->Navigate(Edit1->Text());
}

void TForm1::WebBrowser1DocumentComplete(QObject*, DispatchPtr, QVariant&) {
    if (WebBrowser1->Busy())
        return;
    RunScript(WebBrowser1, QStringLiteral("document.body.style.backgroundColor='#0e0905';"));
    // A failing late-bound step raises here and leaves the browser where it is.
    HidePageOverflow(WebBrowser1);
    WebBrowser1->SetLeft(-3);
}

void TForm1::WebBrowser1DownloadComplete(QObject*) {
    // Downloads complete while pages are half-built; whatever is missing then
    // is simply not touched.
    try {
        if (WebBrowser1->Busy())
            return;
        const QVariant browser = WebBrowser1->OleObject();
        const QString mode =
            OleGet(OleGet(browser, QStringLiteral("document")), QStringLiteral("compatMode")).toString();
        const QVariant document = OleGet(browser, QStringLiteral("Document"));
        const QVariant element = OleGet(document, IsStandardsMode(mode) ? QStringLiteral("documentElement")
                                                                        : QStringLiteral("body"));
        if (VarIsEmptyOrNull(element))
            return;
        const QVariant style = OleGet(element, QStringLiteral("style"));
        if (!VarIsEmptyOrNull(style))
            SetStyleProperty(style, QStringLiteral("overflow"), QByteArrayLiteral("hidden"));
    } catch (...) {
    }
}

// The launcher's caption stays "Kestrune" whatever the page is called.
void TForm1::WebBrowser1TitleChange(QObject*, const QString&) {}

} // namespace kestrune
