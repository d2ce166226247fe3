// The page's context menu as an event of the application.
//
// Qt WebEngine opens a view's context menu by calling the view's
// contextMenuEvent() directly when the page asks for one, so the request
// never passes the application's event delivery, and with it the
// application's message filter. Routed, the request becomes a context-menu
// event sent to the view through the application: the filter sees it as
// WM_CONTEXTMENU for the view and may keep it; the standard menu opens only
// when the event reaches the view.
#pragma once

class QWebEngineView;

namespace kestrune::engine {

void RouteContextMenuThroughApplication(QWebEngineView* view);

} // namespace kestrune::engine
