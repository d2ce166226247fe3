#pragma once

#include <QString>

namespace kestrune::platform {

// The full path of the running program's file.
QString ModuleFileName();

} // namespace kestrune::platform
