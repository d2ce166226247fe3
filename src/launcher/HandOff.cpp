// The game hand-off: the launcher watches every navigation of its browser,
// before it starts and once it has completed, and when an address is the
// channel's game start it steps aside and gives the game window the game
// address. The same completion handler fills the blank page with a loading
// text.
#include <QByteArray>
#include <QString>

#include "browser/PageHelpers.h"
#include "channel/ChannelTable.h"
#include "channel/GameStart.h"
#include "framework/Exception.h"
#include "game/GameForm.h"
#include "game/GameRules.h"
#include "launcher/EnterForm.h"
#include "platform/AnsiCodePage.h"

namespace kestrune {

namespace {

// The game address a navigation carries, if it is the game start: matched and
// cut as narrow text in the system's code page, then widened again.
struct GameStartAddress {
    bool matched = false;
    QString address;
};

GameStartAddress FindGameStart(const QByteArray& text) {
    const GameStartMatch match = MatchGameStart(ChannelId, text);
    if (!match.matched)
        return {};
    return {true, AnsiCodePage::system().toUnicode(match.address)};
}

// Why a game address cannot be handed over, or nothing when it can. Checked
// before the launcher changes anything: the page decides the address, and
// nothing but a web address is opened in the game window.
QString RefusalOf(const QString& address) {
    if (!game::IsWebAddress(address))
        return game::RefusedAddressMessage(address);
    if (!Form2)
        return QStringLiteral("The game window is not available.");
    return QString();
}

} // namespace

void TForm1::WebBrowser1BeforeNavigate2(QObject*, vcl::DispatchPtr, QVariant& URL, QVariant& Flags,
                                        QVariant& TargetFrameName, QVariant& PostData, QVariant& Headers,
                                        bool& Cancel) {
    const GameStartAddress start = FindGameStart(AnsiCodePage::system().fromUnicode(URL.toString()));
    if (!start.matched)
        return;
    if (const QString refusal = RefusalOf(start.address); !refusal.isEmpty()) {
        // The launcher stays on its page.
        Cancel = true;
        throw vcl::Exception(refusal);
    }
    if (ChannelId == 1) {
        WebBrowser1->Stop();
        Form2->Show();
        Hide();
        URL = start.address;
        Form2->OpenGame(ChannelId, URL, Flags, TargetFrameName, PostData, Headers);
    } else {
        WebBrowser1->Navigate(QStringLiteral("about:blank"));
        WebBrowser1->Stop();
        Hide();
        Form2->Show();
        URL = start.address;
        Form2->OpenGame(ChannelId, URL, Flags, TargetFrameName, PostData, Headers);
    }
}

void TForm1::WebBrowser1NavigateComplete2(QObject*, vcl::DispatchPtr, QVariant& URL) {
    const QByteArray text = AnsiCodePage::system().fromUnicode(URL.toString());
    if (text == "about:blank") {
        RunScript(WebBrowser1, QStringLiteral("document.write('<p align=\"center\"><font color=\"#cccccc\">"
                                              "loading\u2026\u2026</font></p>')"));
        RunScript(WebBrowser1, QStringLiteral("document.body.style.backgroundColor='#0e0905';"));
        RunScript(WebBrowser1, QStringLiteral("document.body.scroll='no';"));
        return;
    }
    const GameStartAddress start = FindGameStart(text);
    if (!start.matched)
        return;
    if (const QString refusal = RefusalOf(start.address); !refusal.isEmpty())
        throw vcl::Exception(refusal);
    if (ChannelId == 1) {
        WebBrowser1->Stop();
        Hide();
        Form2->Show();
        Form2->OpenGameUrl(ChannelId, start.address);
    } else {
        WebBrowser1->Navigate(QStringLiteral("about:blank"));
        WebBrowser1->Stop();
        Hide();
        Form2->Show();
        Form2->OpenGameUrl(ChannelId, start.address);
    }
}

} // namespace kestrune
