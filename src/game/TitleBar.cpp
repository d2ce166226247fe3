// The title bar's look: after the panel has painted its plain colour, the
// Bitmap_1 tile is repeated across it from the left.
#include "framework/Graphics.h"
#include "framework/WinApi.h"
#include "game/GameForm.h"
#include "game/GameRules.h"

namespace kestrune {

void TForm2::PaintTitleBar(vcl::TMessage& Message) {
    OldPanelWndProc(Message);
    if (Message.Msg != vcl::WM_PAINT)
        return;
    // Every paint tiles: the panel has just painted its plain colour over the
    // whole bar, so a skipped tiling would leave it plain.
    LastPaintTick = static_cast<std::int32_t>(vcl::GetTickCount());
    // Tiles span the whole client width; the logo and button panels are
    // windows of their own and paint themselves over them.
    vcl::TControlCanvas canvas(Panel1);
    // Loaded afresh for every tiling, for the ratio of the screen the bar is
    // on (its width stays 70 logical pixels); a missing resource raises here
    // and the application's error handling reports it.
    vcl::TBitmap tile;
    tile.LoadFromResourceName(QStringLiteral("Bitmap_1"), Panel1->devicePixelRatio());
    const float step = static_cast<float>(tile.Width());
    const float width = static_cast<float>(Panel1->ClientWidth());
    for (const vcl::TRect& r : game::TitleBarTiles(step, width)) {
        // The pattern is aligned to the panel's origin, so the rectangles
        // continue one tiling without a seam.
        canvas.Brush.Bitmap = &tile;
        canvas.FillRect(r);
    }
}

} // namespace kestrune
