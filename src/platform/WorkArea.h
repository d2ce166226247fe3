// The desktop's geometry as the windows' placement rules need it.
#pragma once

#include <QRect>
#include <functional>

namespace kestrune::platform {

// The primary screen less panels and task bars; the screen's geometry when
// the desktop reports no usable work area.
QRect WorkArea();
// The whole virtual desktop.
QRect DesktopRect();
// Tests stand in a work area of their choice; pass nullptr to restore.
void SetWorkAreaProviderForTesting(std::function<QRect()> provider);

} // namespace kestrune::platform
