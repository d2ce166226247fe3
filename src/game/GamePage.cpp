// The game page: the hand-over of the game address, what is done to the page
// once it has loaded, and its reload.
#include "browser/PageHelpers.h"
#include "framework/Exception.h"
#include "game/GameForm.h"
#include "game/GameRules.h"
#include "platform/AnsiCodePage.h"

namespace kestrune {

void TForm2::CheckGameAddress(const QString& address) const {
    // Remote pages choose the address; nothing but the web (or the blank
    // page) is opened in the game window.
    if (!game::IsGameBrowserAddress(address))
        throw vcl::Exception(game::RefusedAddressMessage(address));
}

void TForm2::OpenGame(int channel, QVariant& URL, QVariant& Flags, QVariant& TargetFrameName,
                      QVariant& PostData, QVariant& Headers) {
    Channel = channel;
    GameStarted = true;
    const QString address = URL.toString();
    CheckGameAddress(address);
    WebBrowser1->Navigate(address, Flags, TargetFrameName, PostData, Headers);
    if (Channel == 6) {
        Label1->Hide();
        SetSizeMode(game::SizeMode::Maximised);
    }
}

void TForm2::OpenGameUrl(int channel, const QString& Address) {
    Channel = channel;
    CheckGameAddress(Address);
    WebBrowser1->Navigate(Address);
    GameStarted = true;
    if (Channel == 6) {
        Label1->Hide();
        SetSizeMode(game::SizeMode::Maximised);
    }
}

void TForm2::WebBrowser1DocumentComplete(QObject*, vcl::DispatchPtr, QVariant&) {
    if (!GameStarted)
        return;
    PageShown = true;
    vcl::OlePut(WebBrowser1->OleObject(), QStringLiteral("Visible"), true);
    if (!WebBrowser1->Busy())
        HidePageOverflow(WebBrowser1);
    SetFocusedControl(WebBrowser1);
    const vcl::DispatchPtr document = WebBrowser1->Document();
    if (!document || document->TypeName() != QLatin1String("IHTMLDocument2"))
        return;
    if (const vcl::DispatchPtr body = vcl::VarToDispatch(document->Get(QStringLiteral("body")))) {
        const QVariant style = body->Get(QStringLiteral("style"));
        if (vcl::VarToDispatch(style)) {
            vcl::OlePut(style, QStringLiteral("border"), QStringLiteral("none"));
            vcl::OlePut(style, QStringLiteral("borderWidth"), QString());
        }
    }
    // The title shows as the system's code page can carry it.
    const QString title = document->Get(QStringLiteral("title")).toString();
    Label1->SetCaption(AnsiCodePage::system().roundTrip(title));
}

void TForm2::WebBrowser1DownloadComplete(QObject*) {
    if (!GameStarted)
        return;
    RelayoutBrowser();
    // A page that restyled itself during a download gets its scroll bars
    // taken away again.
    if (PageShown && !WebBrowser1->Busy())
        HidePageOverflow(WebBrowser1);
}

void TForm2::RefreshPage() {
    // A plain request for the current address: posted data is not sent again.
    const QString address = WebBrowser1->LocationURL();
    if (address.isEmpty())
        return;
    CheckGameAddress(address);
    WebBrowser1->Navigate(address);
}

} // namespace kestrune
