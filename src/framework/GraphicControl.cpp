#include "framework/Layout.h"

namespace kestrune::vcl {

// Windowless controls (images, labels) register here.
void RegisterGraphicControlClasses() {}

} // namespace kestrune::vcl
