// Which site an address belongs to, as browsers draw the line between one
// party's pages and another's: the scheme and the registrable domain (the
// public suffix, such as "co.uk", and one label before it), from the
// system's public suffix list.
#pragma once

#include <QString>
#include <QUrl>

namespace kestrune::platform {

// The registrable domain of a host name, lower case and in ASCII form. A
// host that has none gives itself: an IP address (every address is a site of
// its own), "localhost" and other single labels, a public suffix itself.
// Empty for an empty host.
QString RegistrableDomain(const QString& host);

// Both addresses have a host, the same scheme and the same registrable
// domain. Ports do not count. An opaque origin ("null") is on no site.
bool SameSite(const QUrl& a, const QUrl& b);

} // namespace kestrune::platform
