// Makes the skinned controls known to the layout loader. Windows call it
// before loading their layouts; calling it again does nothing.
#pragma once

namespace kestrune::controls {

void Register();

} // namespace kestrune::controls
