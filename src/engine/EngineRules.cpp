#include "engine/EngineRules.h"

#include <QStringList>

namespace kestrune::engine {

bool IsWebScheme(const QString& scheme) {
    static const char* const web[] = {"http", "https", "about", "blob", "data"};
    for (const char* s : web) {
        if (scheme.compare(QLatin1String(s), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

AddressKind ClassifyAddress(const QString& text, QUrl* parsed) {
    const QUrl url(text);
    // Filled in before any check, so the caller has the parsed address even when the answer is
    // Refused.
    if (parsed)
        *parsed = url;
    if (!url.isValid() || url.isRelative())
        return AddressKind::Refused;
    const QString scheme = url.scheme();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return AddressKind::Web;
    // Compares the raw text, not the parsed address, so "ABOUT:BLANK" is refused.
    if (text == QLatin1String("about:blank"))
        return AddressKind::Blank;
    return AddressKind::Refused;
}

namespace {
bool isTokenChar(QChar c) {
    if (c.unicode() > 0x7e)
        return false;
    const char a = static_cast<char>(c.unicode());
    if ((a >= 'a' && a <= 'z') || (a >= 'A' && a <= 'Z') || (a >= '0' && a <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(a);
}
} // namespace

QList<QPair<QByteArray, QByteArray>> ParseRequestHeaders(const QString& headers) {
    QList<QPair<QByteArray, QByteArray>> out;
    const QStringList lines = headers.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        const QString name = line.left(colon);
        bool ok = true;
        for (QChar c : name)
            ok = ok && isTokenChar(c);
        const QString value = line.mid(colon + 1).trimmed();
        for (QChar c : value)
            ok = ok && (c.unicode() >= 0x20 || c == QLatin1Char('\t')) && c.unicode() != 0x7f;
        if (ok)
            out.append({name.toLatin1(), value.toUtf8()});
    }
    return out;
}

namespace {
// The content types a form sends: url-encoded, plain text, or multipart with
// a boundary of 1 to 70 of the characters a boundary may hold (no space, so
// nothing can follow it). Compared by hand: this runs on the login page's
// first navigation, where compiling a regular expression costs more.
bool isFormType(const QString& type) {
    if (type == QLatin1String("application/x-www-form-urlencoded") || type == QLatin1String("text/plain"))
        return true;
    const QLatin1String multipart("multipart/form-data; boundary=");
    if (!type.startsWith(multipart))
        return false;
    const QStringView boundary = QStringView(type).mid(multipart.size());
    if (boundary.isEmpty() || boundary.size() > 70)
        return false;
    const QLatin1String punctuation("'()+_,./:=?-");
    for (QChar c : boundary) {
        const bool alnum = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
        if (!alnum && !punctuation.contains(c))
            return false;
    }
    return true;
}
} // namespace

vcl::NavigationBody FormSubmissionBody(const QString& body, const QString& type) {
    if (!isFormType(type))
        return {};
    QByteArray bytes;
    bytes.reserve(body.size());
    for (QChar c : body) {
        if (c.unicode() > 0xff)
            return {};
        bytes.append(static_cast<char>(c.unicode()));
    }
    return {bytes, QStringLiteral("Content-Type: ") + type + QStringLiteral("\r\n")};
}

std::optional<QUrl> ExternalAddress(const QUrl& requested) {
    if (!requested.isValid())
        return std::nullopt;
    // The strict second parse works on the encoded form, so the checks below judge the very
    // address that is returned.
    const QUrl url = QUrl::fromEncoded(requested.toEncoded(QUrl::FullyEncoded), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return std::nullopt;
    return url;
}

QByteArray PlatformOverride(bool platformChosen, const QByteArray& sessionType, bool waylandDisplaySet) {
    if (platformChosen)
        return {};
    if (sessionType.compare("wayland", Qt::CaseInsensitive) == 0 || waylandDisplaySet)
        return QByteArrayLiteral("xcb;wayland");
    return {};
}

bool SameAddress(const QUrl& a, const QUrl& b) {
    if (a == b)
        return true;
    return a.isValid() && b.isValid() && a.toEncoded(QUrl::FullyEncoded) == b.toEncoded(QUrl::FullyEncoded);
}

void NavigationLedger::expire(qint64 nowMs) {
    // An entry exactly at its limit still counts: a report made at 0 matches a request at 10000
    // but not at 10001.
    m_reports.removeIf([nowMs](const Entry& e) { return nowMs - e.at > ReportLifeMs; });
    m_raised.removeIf([nowMs](const Entry& e) { return nowMs - e.at > RequestLifeMs; });
}

int NavigationLedger::Report(const QUrl& url, bool isTop, qint64 nowMs) {
    expire(nowMs);
    // Looks for an earlier raise first; a match is used up, so a second report of the same address
    // gets an id of its own.
    for (qsizetype i = 0; i < m_raised.size(); ++i) {
        if (m_raised[i].isTop == isTop && SameAddress(m_raised[i].url, url)) {
            m_raised.removeAt(i);
            return -1;
        }
    }
    const int id = m_nextId++;
    m_reports.append({id, url, isTop, nowMs, false});
    return id;
}

void NavigationLedger::Refuse(int id) {
    for (Entry& e : m_reports) {
        // Marks the entry instead of removing it, since its request would otherwise come back
        // Unreported and be raised again. An expired or used id, or -1, changes nothing.
        if (e.id == id)
            e.refused = true;
    }
}

NavigationLedger::Verdict NavigationLedger::Request(const QUrl& url, bool isTop, qint64 nowMs) {
    expire(nowMs);
    for (qsizetype i = 0; i < m_reports.size(); ++i) {
        if (m_reports[i].isTop == isTop && SameAddress(m_reports[i].url, url)) {
            const bool refused = m_reports[i].refused;
            m_reports.removeAt(i);
            return refused ? Verdict::Refused : Verdict::Go;
        }
    }
    return Verdict::Unreported;
}

void NavigationLedger::RaisedFromRequest(const QUrl& url, bool isTop, qint64 nowMs) {
    expire(nowMs);
    // Request does not record this itself, so the caller must. The id 0 is never handed out, as
    // ids start at 1.
    m_raised.append({0, url, isTop, nowMs, false});
}

void NavigationLedger::Clear() {
    // m_nextId is kept, so an id from before the clearing cannot refuse a later report.
    m_reports.clear();
    m_raised.clear();
}

bool IsSoftwareGlRenderer(const QByteArray& renderer) {
    const QByteArray lower = renderer.toLower();
    for (const char* name : {"llvmpipe", "softpipe", "software rasterizer", "swiftshader"}) {
        if (lower.contains(name))
            return true;
    }
    return false;
}

QByteArray WebGlOnSoftwareRasteriserFlags(const QByteArray& flags) {
    const QList<QByteArray> given = flags.simplified().split(' ');
    if (given.contains(QByteArrayLiteral("--disable-gpu")))
        return flags;
    // Qt WebEngine's own switch: with Qt Quick in software it makes the GPU
    // process on the rasteriser anyway (raster and blocklist off); Chromium's
    // compositor must then stay in software, where Qt Quick's software
    // renderer can show its frames (with it on, no frame ever shows).
    QByteArray out = flags.trimmed();
    for (const QByteArray& add : {QByteArrayLiteral("--enable-webgl-software-rendering"),
                                  QByteArrayLiteral("--disable-gpu-compositing")}) {
        if (!given.contains(add))
            out += (out.isEmpty() ? "" : " ") + add;
    }
    return out;
}

namespace {
// The characters that give an address its shape (RFC 3986's delimiters) and
// the escape character itself: written plainly or escaped, they make two
// different addresses.
bool shapesTheAddress(char c) {
    return QByteArrayView(":/?#[]@!$&'()*+,;=%").contains(c);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The address as the engine would name it: an empty web path is "/", dot
// segments resolved, and an escape decoded where the engine and this
// program may differ in whether they escape a character, but never where
// escaping changes what the address says ("/pay/?gid=47" is not
// "/pay/%3Fgid=47").
QByteArray windowKey(const QUrl& url) {
    QUrl u = url.adjusted(QUrl::NormalizePathSegments);
    if (u.path().isEmpty() && (u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https")))
        u.setPath(QStringLiteral("/"));
    const QByteArray encoded = u.toEncoded(QUrl::FullyEncoded);
    QByteArray key;
    key.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const int high = encoded[i] == '%' && i + 2 < encoded.size() ? hexValue(encoded[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(encoded[i + 2]) : -1;
        if (low < 0) {
            key += encoded[i];
            continue;
        }
        const char c = char(high * 16 + low);
        if (shapesTheAddress(c))
            key += '%' + encoded.mid(i + 1, 2).toUpper();
        else
            key += c;
        i += 2;
    }
    return key;
}
} // namespace

bool SameWindowAddress(const QUrl& a, const QUrl& b) {
    if (!a.isValid() || !b.isValid())
        return false;
    return windowKey(a) == windowKey(b);
}

void PlayerWindowRule::Expect(const QUrl& address, qint64 nowMs) {
    if (address.isValid())
        m_expected.append({address, nowMs});
}

bool PlayerWindowRule::Allow(const QUrl& requested, bool userInitiated, qint64 nowMs) {
    m_expected.removeIf([nowMs](const QPair<QUrl, qint64>& e) { return nowMs - e.second > ExpectLifeMs; });
    for (qsizetype i = 0; i < m_expected.size(); ++i) {
        if (SameWindowAddress(m_expected[i].first, requested)) {
            // Used up even when userInitiated is true; left in place, it would let a second,
            // unasked window open within ExpectLifeMs.
            m_expected.removeAt(i);
            return true;
        }
    }
    return userInitiated;
}

} // namespace kestrune::engine
