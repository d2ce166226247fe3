// The game hand-off: the launcher watches every navigation of its browser,
// before it starts and once it has completed, and when an address is the
// channel's game start it steps aside and gives the game window the game
// address. The same completion handler fills the blank page with a loading
// text.
//
// Only the operator's pages start the game: the top-level page, or a frame
// on the login page's site. The login page carries other parties' frames
// (advertisements, analytics); one of those could otherwise open a page of
// its choosing in the borderless game window, where nothing shows the
// player that it is not the game.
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
#include "platform/Site.h"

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
        return QStringLiteral("游戏窗口不可用。");
    return QString();
}

// Whether the operator's pages asked: the top-level document, a load of the
// top that no document asked for (a redirect, a reload), or a document in a
// frame that, like every frame above it, is on the login page's site. A
// frame whose origin the engine did not see is no one's. The engine always
// names the frame; a call without one is the program's own.
bool FromOperatorPages(const vcl::DispatchPtr& pDisp) {
    const vcl::FrameRef* frame = vcl::TWebBrowser::FrameOf(pDisp);
    if (!frame)
        return !pDisp;
    const QStringList& origins = frame->sourceOrigins;
    if (origins.isEmpty())
        return frame->isTop;
    if (origins.size() == 1)
        return true; // the top document itself
    const std::optional<QString> login = LoginPage(ChannelId);
    if (!login)
        return false;
    const QUrl site(*login);
    for (qsizetype i = 0; i + 1 < origins.size(); ++i) {
        if (!platform::SameSite(QUrl(origins.at(i)), site))
            return false;
    }
    return true;
}

bool IsTopDocument(const vcl::DispatchPtr& pDisp) {
    const vcl::FrameRef* frame = vcl::TWebBrowser::FrameOf(pDisp);
    return frame && frame->isTop;
}

} // namespace

void TForm1::RefuseGameStart(const QString& refusal) {
    // One box per page: a page that asks again and again would otherwise
    // bring the next box as soon as the last is closed, and keep the player
    // from the launcher's own close button.
    if (RefusalShown)
        return;
    RefusalShown = true;
    throw vcl::Exception(refusal);
}

void TForm1::WebBrowser1BeforeNavigate2(QObject*, vcl::DispatchPtr pDisp, QVariant& URL, QVariant& Flags,
                                        QVariant& TargetFrameName, QVariant& PostData, QVariant& Headers,
                                        bool& Cancel) {
    const GameStartAddress start = FindGameStart(AnsiCodePage::system().fromUnicode(URL.toString()));
    if (!start.matched)
        return;
    // Another party's frame: dropped without a word.
    if (!FromOperatorPages(pDisp)) {
        Cancel = true;
        return;
    }
    if (const QString refusal = RefusalOf(start.address); !refusal.isEmpty()) {
        // The launcher stays on its page.
        Cancel = true;
        RefuseGameStart(refusal);
        return;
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

void TForm1::WebBrowser1NavigateComplete2(QObject*, vcl::DispatchPtr pDisp, QVariant& URL) {
    // A new page of the launcher's own may say once why it cannot start the
    // game.
    if (IsTopDocument(pDisp))
        RefusalShown = false;
    const QByteArray text = AnsiCodePage::system().fromUnicode(URL.toString());
    if (text == "about:blank") {
        RunScript(WebBrowser1, QStringLiteral("document.write('<p align=\"center\"><font color=\"#cccccc\">"
                                              "loading\u2026\u2026</font></p>')"));
        RunScript(WebBrowser1, QStringLiteral("document.body.style.backgroundColor='#0e0905';"));
        RunScript(WebBrowser1, QStringLiteral("document.body.scroll='no';"));
        return;
    }
    const GameStartAddress start = FindGameStart(text);
    if (!start.matched || !FromOperatorPages(pDisp))
        return;
    if (const QString refusal = RefusalOf(start.address); !refusal.isEmpty()) {
        RefuseGameStart(refusal);
        return;
    }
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
