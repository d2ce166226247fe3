// The demo operator: the login page, the game page and the four link pages
// of the demo build, served by a LoopbackHttpServer.
#pragma once

#include "server/LoopbackHttpServer.h"

namespace kestrune::demo {

// Paths of the demo operator.
inline constexpr char LoginPagePath[] = "/lander/ktrn";
inline constexpr char LoginPath[] = "/login";
inline constexpr char GamePagePath[] = "/game/index.html";
inline constexpr char GameEventPath[] = "/game/event";
inline constexpr char SessionCookie[] = "kestrune_session";

// Routes every page of the demo operator on the server.
void installDemoSite(LoopbackHttpServer& server);

// The game page address a login on this request hands to the client: the
// request's own host (so the port the browser used), the game page, the session.
QByteArray gameAddressFor(const HttpRequest& request, const QByteArray& session, quint16 fallbackPort);

} // namespace kestrune::demo
