// The game window's title bar: the logo, the strip beside it, the tile Bitmap_1 that
// fills the rest of the bar, and the five buttons.
#pragma once

#include <QImage>

namespace artgen {

// Each for device pixel ratio scale (1 or 2): 30 logical pixels high, times scale.
QImage gameLogo(int scale);  // 148 wide; the control shows 146 columns
QImage gameStrip(int scale); // 9 wide
QImage titleTile(int scale); // 70 wide, tiles horizontally without a seam

enum class Glyph { Menu, Minimise, Maximise, Restore, Close };

// A 30 x 30 title-bar button (times scale) showing the glyph.
QImage gameButton(Glyph glyph, bool over, int scale);

} // namespace artgen
