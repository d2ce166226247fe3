// Helpers shared by the unit tests: an application whose error box records
// instead of blocking.
#pragma once

#include <QStringList>

namespace kestrune::test {

// Messages the application's error box was asked to show.
QStringList& ShownErrors();
// Routes the application's error box into ShownErrors().
void CaptureErrorBox();

} // namespace kestrune::test
