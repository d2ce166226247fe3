#include "channel/GameStart.h"

#include <QByteArrayView>

namespace kestrune {

namespace {
// Channel 1's login page signals the game start with any address carrying the
// game's code.
constexpr QByteArrayView Channel1Code("ktrn");
// Everyone else navigates to "client://loadgame|<game address>"; the leading "c"
// is left out of the test, so "Client://..." is accepted as well.
constexpr QByteArrayView GameStartMarker("lient://loadgame|");
// "client://loadgame|" is 18 bytes: the game address starts at the 19th,
// wherever the marker was found.
constexpr qsizetype GameAddressStart = 18;
} // namespace

GameStartMatch MatchGameStart(int channel, const QByteArray& ansiAddress) {
    GameStartMatch match;
    if (channel == 1) {
        if (ansiAddress.contains(Channel1Code)) {
            match.matched = true;
            match.address = ansiAddress;
        }
        return match;
    }
    if (ansiAddress.contains(GameStartMarker)) {
        match.matched = true;
        if (ansiAddress.size() > GameAddressStart) {
            match.address = ansiAddress.sliced(GameAddressStart);
        }
    }
    return match;
}

} // namespace kestrune
