// Stand-ins until the keyboard filter and the menus land in their own files;
// delete this file then.
#include "game/GameForm.h"

namespace kestrune {

void TForm2::InstallMessageFilter() {}

void TForm2::OpenMainMenu(QPoint) {}

} // namespace kestrune
