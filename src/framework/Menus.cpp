#include "framework/Layout.h"

namespace kestrune::vcl {

// Pop-up menus, menu items and the tray icon register here.
void RegisterMenuClasses() {}

} // namespace kestrune::vcl
