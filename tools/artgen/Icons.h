// The application's icons: the desktop launcher's and the tray's, drawn for each size
// rather than scaled, so small sizes stay crisp.
#pragma once

#include <QImage>

namespace artgen {

// The mark, a gold K on a dark red square, size x size; rings and runes as room allows.
// squareCorners: the tray's tighter corners instead of the launcher icon's round ones.
QImage appIcon(int size, bool squareCorners);

} // namespace artgen
