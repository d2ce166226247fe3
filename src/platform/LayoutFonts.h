// The layouts name Tahoma. Debian ships a metric-compatible Tahoma with Wine's
// fonts, in a folder fontconfig does not scan; the program adds it itself so
// captions keep the widths they were laid out for.
#pragma once

namespace kestrune::platform {

// Makes "Tahoma" available to the program when the system has a face for it.
// Returns false when none was found (text then falls back to the default face).
bool EnsureLayoutFonts();

} // namespace kestrune::platform
