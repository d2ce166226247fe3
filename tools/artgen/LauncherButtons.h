// The launcher's button skins: the four operator links and the close button, each
// in a normal and a hovered state, at the size of the control the layout shows it on.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <vector>

namespace artgen {

// A link skin, launcher_link_<name>_{normal,over}, and the caption it shows.
struct LinkSkin {
    QString name;
    QString caption;
};

// Every link skin the tool draws, in the order the launcher shows them.
const std::vector<LinkSkin>& linkSkins();

// size is the control's logical size; the image is that times scale.
QImage launcherLink(const QString& caption, bool over, QSize size, int scale);
QImage launcherClose(bool over, QSize size, int scale);

} // namespace artgen
