// The game window's rules as plain functions: sizes, centring, the hit test of
// the frameless frame, the title-bar tiles, the menu's place and which
// addresses the game browser may open. The form applies them; tests read them
// without widgets.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

#include "framework/Messages.h"
#include "framework/Types.h"

namespace kestrune::game {

// A size times the single-precision scale, formed in extended precision and
// truncated toward zero (four fifths rounded down for any screen size).
int ScaledSize(int size, float scale);

// The offset that centres `size` in `work`: (work - size) * 0.5, truncated
// toward zero, so a window wider than the work area gets a negative offset.
int CentredOffset(int work, int size);

// The two size modes' bounds in a work area (its origin and size): restored is
// the scaled size, raised to the minimum, centred in the work area by the
// size the minimum left; maximised is the work area itself, raised to the
// minimum, at its origin.
QRect RestoredBounds(const QRect& work, float scale, QSize minimum);
QRect MaximisedBounds(const QRect& work, QSize minimum);
// A window's device pixels moved back inside the work area's where rounding
// to device pixels put a row or column outside; a window larger than the
// work area stays where it is.
QRect InsideWorkArea(const QRect& window, const QRect& work);

// The window's size modes, by the numbers its callers use for them: restore,
// maximise, and switch from the one to the other.
enum class SizeMode { Restored = 0, Maximised = 1, Toggle = 2 };

// The size mode a number names, for a number that comes as a plain int;
// nothing for any number that names none.
constexpr std::optional<SizeMode> SizeModeFromNumber(int number) {
    if (number < int(SizeMode::Restored) || number > int(SizeMode::Toggle))
        return std::nullopt;
    return static_cast<SizeMode>(number);
}

// The frame's hit test for a screen point (x, y) over a window at (left, top)
// of width by height. Nothing when no rule holds; the caller's default
// handling answers then. The caption rule holds only while restored.
std::optional<vcl::LRESULT> FrameHitTest(int x, int y, int left, int top, int width, int height,
                                         bool maximized);

// The title bar's tiles: rectangles stepping by the tile's width across the
// bar's client width, the last one cut to what remains, 30 pixels high, at
// most 401 of them. Positions run in single precision and are truncated.
inline constexpr int TitleBarHeight = 30;
inline constexpr int MaxTitleBarTiles = 401;
std::vector<vcl::TRect> TitleBarTiles(float step, float width);

// Where the main menu opens: 150 pixels left of and 20 below the minimise
// button's screen origin.
QPoint MainMenuPosition(QPoint minimiseButtonOrigin);

// The longest address the engine navigates, in bytes of its encoded form.
inline constexpr qsizetype MaxAddressBytes = 2 * 1024 * 1024;
// An http or https address with a host, not longer than the engine can
// navigate: the only game addresses handed over.
bool IsWebAddress(const QString& address);
// What the game browser may be navigated to: a web address or the blank page.
bool IsGameBrowserAddress(const QString& address);
// The error text for an address that is not opened; long addresses are cut.
QString RefusedAddressMessage(const QString& address);

} // namespace kestrune::game
