#pragma once

// Recognition of the game-start navigation in the launcher's browser, and the
// game address taken from it. Works on the address as narrow text in the
// system's ANSI code page (see platform/AnsiCodePage.h); positions are bytes.

#include <QByteArray>

namespace kestrune {

struct GameStartMatch {
    bool matched = false;
    QByteArray address; // the game address to hand over, when matched
};

// Channel 1: an address containing "ktrn" is the game start and is handed over
// whole. Every other value (0, 2..16, values without a row): an address
// containing "lient://loadgame|" is the game start and is handed over from its
// 19th byte on (empty when shorter). Both searches are case-sensitive.
GameStartMatch MatchGameStart(int channel, const QByteArray& ansiAddress);

} // namespace kestrune
