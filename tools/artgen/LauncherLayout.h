// Where the launcher's controls sit, read from the layout the program itself loads
// (resources/layouts/EnterForm.json), so the picture and the button skins follow the
// layout instead of repeating its numbers.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace artgen {

// The launcher window is 1134 x 691 and stretches its 1115-wide picture to that width;
// the picture is drawn in window coordinates and squeezed, so every part lands under
// the control it belongs to once the window has stretched it back. The picture's
// outline is drawn for this size, so a layout of another size is refused.
inline constexpr int kLauncherWidth = 1134;
inline constexpr int kLauncherHeight = 691;
inline constexpr int kLauncherPictureWidth = 1115;

struct Control {
    QString name;
    QRect rect; // window coordinates
};

// A link button: the control whose normal skin is launcher_link_<skin>_normal.bmp.
struct LinkButton {
    QString skin;
    QRect rect; // window coordinates
};

struct LauncherLayout {
    // Every control placed on the window itself except the picture; the picture must
    // be opaque under all of them.
    std::vector<Control> controls;
    QRect browser;                 // the panel that holds the browser
    QRect closeButton;             // the control showing launcher_close_normal.bmp
    std::vector<LinkButton> links; // in the layout's order

    // The size of the control that shows the link skin; empty when none does.
    QSize linkSize(const QString& skin) const;
};

// Reads a launcher layout. linkSkins are the link skins this tool draws: the layout
// must show each of them exactly once and no other. On failure returns nothing and
// sets error to a sentence saying what is wrong.
std::optional<LauncherLayout> parseLauncherLayout(const QByteArray& json, const QStringList& linkSkins,
                                                  QString* error);

// The same from a file; a failure is reported on standard error with the file's path.
std::optional<LauncherLayout> readLauncherLayout(const QString& path, const QStringList& linkSkins);

} // namespace artgen
