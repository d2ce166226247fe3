#include "platform/Site.h"

#include <libpsl.h>

namespace kestrune::platform {

namespace {
// An IPv6 address (QUrl gives it without brackets), or a host whose last
// label is a number, which an address parser reads as IPv4 (QUrl has
// already normalised "127.1" and the like).
bool isAddress(const QString& host) {
    if (host.contains(u':'))
        return true;
    const QString last = host.section(u'.', -1);
    if (last.isEmpty())
        return false;
    for (QChar c : last) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

const psl_ctx_t* suffixes() {
    // The list built into the library; the system's copy where it has none.
    static const psl_ctx_t* const ctx = psl_builtin() ? psl_builtin() : psl_latest(nullptr);
    return ctx;
}
} // namespace

QString RegistrableDomain(const QString& host) {
    QString name = host.toLower();
    while (name.endsWith(u'.'))
        name.chop(1);
    if (name.isEmpty())
        return {};
    if (isAddress(name))
        return name;
    const QByteArray ace = QUrl::toAce(name);
    if (ace.isEmpty())
        return name; // not a name the list could know
    const psl_ctx_t* ctx = suffixes();
    const char* domain = ctx ? psl_registrable_domain(ctx, ace.constData()) : nullptr;
    return domain ? QString::fromLatin1(domain) : QString::fromLatin1(ace);
}

bool SameSite(const QUrl& a, const QUrl& b) {
    if (!a.isValid() || !b.isValid() || a.host().isEmpty() || b.host().isEmpty())
        return false;
    if (a.scheme().compare(b.scheme(), Qt::CaseInsensitive) != 0)
        return false;
    return RegistrableDomain(a.host(QUrl::FullyEncoded)) == RegistrableDomain(b.host(QUrl::FullyEncoded));
}

} // namespace kestrune::platform
