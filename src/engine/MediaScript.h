// A script the engine places in every document and frame of both pages, in
// the page's own world, before any of the page's scripts run: it keeps the
// page from being told that the engine plays what it cannot.
//
// This engine build (Qt WebEngine 6.4.2, Chromium 102 with its own FFmpeg)
// answers "probably" for Ogg Vorbis, and Web Audio decodes such a file, but a
// media element refuses every one of them: FFmpeg's Ogg reader gives the first
// Vorbis packet a negative time (the encoder's priming block, -128 samples
// for every encoder tried), and the engine's demuxer rejects a negative time
// on the first audio packet of a stream ("unfixable negative timestamp"). The
// check is compiled into the engine; no switch, setting or system library
// changes it. Game audio libraries pick the first format the engine claims,
// so a game offering OGG first would have no sound; told the truth, they
// fall back to a format that plays (MP3, WAV, Opus, FLAC all do).
#pragma once

#include <QString>

namespace kestrune::engine {

QString MediaScriptSource();

} // namespace kestrune::engine
