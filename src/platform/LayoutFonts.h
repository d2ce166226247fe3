// The layouts name Tahoma. Debian ships a metric-compatible Tahoma with Wine's
// fonts, in a folder fontconfig does not scan; the program adds it itself so
// captions keep the widths they were laid out for.
#pragma once

namespace kestrune::platform {

// Makes "Tahoma" available to the program when the system has a face for it.
// Returns false when none was found (text then falls back to the default face).
bool EnsureLayoutFonts();

// Reads the system's font configuration (fontconfig's), once for the process.
// fontconfig reads it at the first call of any thread, and two threads that
// ask at once each read all of it, one copy then thrown away; the engine's
// profile and Qt's font list both ask. Called first, on one thread, while the
// others wait for it, it is read once.
void LoadFontConfiguration();

} // namespace kestrune::platform
