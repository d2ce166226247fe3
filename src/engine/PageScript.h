// The script the engine places in every document and frame, in its own
// isolated world, before any of the page's scripts run. It is the only place
// where the exact text of a navigation the page asks for exists (an address of
// the game-start scheme is not a valid QUrl), so it reports navigations,
// document creation, readiness and load to the engine through console
// messages that carry a per-run token the page cannot read.
#pragma once

#include <QString>

namespace kestrune::engine {

// The script's source with the token built in.
QString PageScriptSource(const QString& token);

// A script for runJavaScript in the same world: the current document's state
// as the page script reports it (a JSON text), also where the page script did
// not run.
QString DocumentSnapshotScript();

// A script for runJavaScript in the same world: {"d": document id, "t": title}.
QString DocumentTitleScript();

} // namespace kestrune::engine
