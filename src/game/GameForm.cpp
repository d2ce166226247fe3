// The game window's creation and the end of the program.
#include "game/GameForm.h"

#include "controls/Register.h"
#include "framework/Application.h"
#include "game/GameRules.h"
#include "platform/WorkArea.h"

namespace kestrune {

TForm2* Form2 = nullptr;

// The skinned controls must be known before the layout names them.
TForm2::TForm2(vcl::TComponent* Owner) : TForm((controls::Register(), Owner), QStringLiteral("GameForm")) {
    OldPanelWndProc = Panel1->WindowProc;
    Panel1->WindowProc = [this](vcl::TMessage& Message) { PaintTitleBar(Message); };
    LastPaintTick = 0;
    GameStarted = false;
    PageShown = false;
}

void TForm2::CreateParams(vcl::TCreateParams& Params) {
    TForm::CreateParams(Params);
    // A task-bar button of its own, owned by no other window: the launcher is
    // hidden while the game runs.
    Params.ExStyle |= vcl::WS_EX_APPWINDOW;
    Params.WndParent = parentWidget();
}

void TForm2::FormCreate(QObject*) {
    InstallMessageFilter();
    Maximized = false;
    const platform::WorkAreaGeometry area = platform::ReadWorkArea();
    const QRect work = area.logical;
    WorkAreaDevice = area.device;
    WorkRatio = area.ratio;
    WorkOrigin = area.origin;
    WorkWidth = work.width();
    WorkHeight = work.height();
    WorkLeft = work.left();
    WorkTop = work.top();
    RestoreScale = 0.8f;
    Form2->SetWidth(game::ScaledSize(WorkWidth, RestoreScale));
    Form2->SetHeight(game::ScaledSize(WorkHeight, RestoreScale));
    // The hidden window's children take the size it will be shown at now,
    // not at the first show: the game page may load before that and must see
    // its real size from its first script.
    AlignControls();
    RelayoutBrowser();
    // The game page may show over the whole screen and lock the pointer;
    // the launcher's page may not.
    WebBrowser1->AllowFullScreenAndPointerLock();
    GraphicControl15->Hide();
    vcl::OlePut(WebBrowser1->OleObject(), QStringLiteral("Visible"), false);
    WebBrowser1->Navigate(QStringLiteral("about:blank"));
}

void TForm2::SystemCloseRequest() {
    QuitGame();
}

void TForm2::QuitGame() {
    WebBrowser1->Stop();
    Close();
    vcl::Application->Destroying();
    // Leaving every loop lets start-up return 0 and release the engine in
    // order (views before the profile), which a bare exit() would skip.
    vcl::Application->ExitProcess();
}

} // namespace kestrune
