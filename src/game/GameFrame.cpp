// The game window's frame: its two size modes, the browser's place, the hit
// test that lets the frameless window be moved and resized, and the title
// bar's handlers and buttons.
#include "framework/Controls.h"
#include "game/GameForm.h"
#include "game/GameRules.h"
#include "platform/NativeWindow.h"
#include "platform/WorkArea.h"

namespace kestrune {

void TForm2::RestoreBounds() {
    Maximized = false;
    // Centred in the work area by the size the limits left: the work area's
    // origin counts too, or a panel at the top or left would cover the title
    // bar.
    const QRect r = game::RestoredBounds(WorkArea(), RestoreScale, Form2->minimumSize());
    SetModeBounds(r, game::InsideWorkArea(platform::DeviceRect(r, WorkOrigin, WorkRatio), WorkAreaDevice));
}

void TForm2::MaximiseBounds() {
    Maximized = true;
    const QRect r = game::MaximisedBounds(WorkArea(), Form2->minimumSize());
    SetModeBounds(r, game::MaximisedBounds(WorkAreaDevice,
                                           platform::DeviceRect(QRect(WorkOrigin, Form2->minimumSize()),
                                                                WorkOrigin, WorkRatio)
                                               .size()));
}

void TForm2::SetModeBounds(const QRect& logical, const QRect& device) {
    Form2->SetBounds(logical.left(), logical.top(), logical.width(), logical.height());
    // At a ratio of 1 the two are the same pixels. Above it the device pixels
    // win: the logical bounds may leave a row uncovered or reach past the
    // work area.
    if (WorkRatio != 1 && device != platform::DeviceRect(logical, WorkOrigin, WorkRatio))
        platform::SetDeviceGeometry(Form2->windowHandle(), device);
}

void TForm2::SetSizeMode(std::optional<game::SizeMode> Mode) {
    if (Mode) {
        switch (*Mode) {
        case game::SizeMode::Restored:
            RestoreBounds();
            break;
        case game::SizeMode::Maximised:
            MaximiseBounds();
            break;
        case game::SizeMode::Toggle:
            if (Maximized)
                RestoreBounds();
            else
                MaximiseBounds();
            break;
        }
    }
    GraphicControl12->SetVisible(!Maximized);
    GraphicControl15->SetVisible(Maximized);
    // The children follow the new size at once, also while the window is
    // hidden and has not had its resize event yet.
    AlignControls();
    WebBrowser1->SetHeight(Panel2->Height() + 6);
    WebBrowser1->SetWidth(Panel2->Width() + 6);
}

void TForm2::RelayoutBrowser() {
    // A 3-pixel band on every side lies outside Panel2 and stays unseen.
    WebBrowser1->SetTop(-3);
    WebBrowser1->SetLeft(-3);
    WebBrowser1->SetHeight(Panel2->Height() + 6);
    WebBrowser1->SetWidth(Panel2->Width() + 6);
}

void TForm2::FormResize(QObject*) {
    Repaint();
    RelayoutBrowser();
}

void TForm2::Panel1Enter(QObject*) {
    RelayoutBrowser();
}

void TForm2::WndProc(vcl::TMessage& Message) {
    if (Message.Msg == vcl::WM_NCHITTEST) {
        const int x = vcl::GetXLParam(Message.LParam);
        const int y = vcl::GetYLParam(Message.LParam);
        if (const auto hit = game::FrameHitTest(x, y, Left(), Top(), Width(), Height(), Maximized)) {
            Message.Result = *hit;
            return;
        }
    }
    TForm::WndProc(Message);
}

void TForm2::Panel1MouseDown(QObject*, vcl::TMouseButton Button, vcl::TShiftState, int, int) {
    if (Maximized || Button != vcl::mbLeft)
        return;
    vcl::ReleaseCapture();
    Perform(vcl::WM_SYSCOMMAND, vcl::SC_MOVE | vcl::WPARAM(vcl::HTCAPTION), 0);
}

void TForm2::Panel1DblClick(QObject*) {
    SetSizeMode(game::SizeMode::Toggle);
}

void TForm2::GraphicControl11Click(QObject*) {
    QuitGame();
}

void TForm2::GraphicControl12Click(QObject*) {
    SetSizeMode(game::SizeMode::Maximised);
    Panel3->Show();
}

void TForm2::GraphicControl13Click(QObject*) {
    SetWindowState(vcl::wsMinimized);
}

void TForm2::GraphicControl14Click(QObject*) {
    OpenMainMenu(game::MainMenuPosition(GraphicControl13->ClientOrigin()));
}

void TForm2::GraphicControl15Click(QObject*) {
    SetSizeMode(game::SizeMode::Restored);
}

} // namespace kestrune
