// The launcher window's picture: a skinned plate whose transparent parts the window's
// colour key cuts away, with a frame for the browser, recesses for the link buttons
// and a boss for the close button where the layout places them.
#pragma once

#include "LauncherLayout.h"

#include <QImage>

#include <vector>

namespace artgen {

// The picture for device pixel ratio scale (1 or 2), drawn from the same shapes at
// both: kLauncherPictureWidth x kLauncherHeight times scale, alpha 0 or 255 only.
QImage launcherBackground(int scale, const LauncherLayout& layout);

// The launcher's controls must sit on opaque picture; a layout change that breaks this
// is a fault of the artwork, so the run stops instead of writing a broken skin. The
// picture drawn at the given scale is checked against the controls at that scale;
// every control with a hole under it is named on standard error.
bool checkLauncherCoverage(const QImage& picture, int scale, const std::vector<Control>& controls);

} // namespace artgen
