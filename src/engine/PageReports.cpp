#include "engine/PageReports.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace kestrune::engine {

namespace {

// Field values are read as the page script writes them; a field that is
// missing or of another type reads as false or empty, as a page that lacks
// the thing it describes.
QString text(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toString();
}

bool flag(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toBool();
}

ReportedDocument documentFrom(const QJsonObject& st) {
    ReportedDocument r;
    vcl::DocumentState& d = r.state;
    d.present = true;
    d.html = flag(st, "html");
    const QJsonValue compat = st.value(QLatin1String("compat"));
    // Compat mode counts only for an HTML document whose compat is a string; the scripts send null
    // for others, which leaves hasCompatMode false and compatMode empty.
    d.hasCompatMode = d.html && compat.isString();
    d.compatMode = d.hasCompatMode ? compat.toString() : QString();
    d.hasDocumentElement = flag(st, "de");
    d.hasBody = flag(st, "body");
    d.hasBodyStyle = flag(st, "bodyStyle");
    d.title = text(st, "title");
    r.readyState = text(st, "rs");
    return r;
}

// The JSON object `json` holds, which must have at least one member.
std::optional<QJsonObject> objectFrom(const QString& json, QString* error) {
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &parse);
    const auto fail = [error](const QString& why) -> std::optional<QJsonObject> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Tested before isObject: a failed parse also yields no object, and the later message would
    // lose the parser's reason and offset.
    if (parse.error != QJsonParseError::NoError)
        return fail(QStringLiteral("not JSON: %1 at offset %2").arg(parse.errorString()).arg(parse.offset));
    if (!doc.isObject())
        return fail(QStringLiteral("not a JSON object"));
    // Without this test {} would pass as a snapshot with present true and everything else false or
    // empty.
    if (doc.object().isEmpty())
        return fail(QStringLiteral("an empty object"));
    return doc.object();
}

std::optional<PageReport::Kind> kindFrom(const QString& k) {
    if (k == QLatin1String("create"))
        return PageReport::Kind::Create;
    if (k == QLatin1String("ready"))
        return PageReport::Kind::Ready;
    if (k == QLatin1String("load"))
        return PageReport::Kind::Load;
    if (k == QLatin1String("nav"))
        return PageReport::Kind::Navigate;
    return std::nullopt;
}

} // namespace

std::optional<PageReport> ParsePageReport(const QString& json, QString* error) {
    const std::optional<QJsonObject> o = objectFrom(json, error);
    if (!o)
        return std::nullopt;
    const auto fail = [error](const char* why) -> std::optional<PageReport> {
        if (error)
            *error = QString::fromLatin1(why);
        return std::nullopt;
    };
    // The kind's text stays out of the reason: a report may carry what a
    // player typed into a form.
    const QJsonValue k = o->value(QLatin1String("k"));
    if (!k.isString() || k.toString().isEmpty())
        return fail("no kind");
    const std::optional<PageReport::Kind> kind = kindFrom(k.toString());
    if (!kind)
        return fail("a kind the page script does not send");

    PageReport r;
    r.kind = *kind;
    r.doc = text(*o, "d");
    r.top = flag(*o, "top");
    r.frame = r.top ? QString() : text(*o, "f");
    // Nothing but strings: a report that says less about who sent it says
    // nothing.
    const QJsonValue origin = o->value(QLatin1String("o"));
    const QJsonArray above = o->value(QLatin1String("ao")).toArray();
    if (origin.isString()) {
        r.origins << origin.toString();
        for (const QJsonValue& v : above) {
            if (!v.isString()) {
                r.origins.clear();
                break;
            }
            r.origins << v.toString();
        }
    }
    if (r.kind == PageReport::Kind::Navigate) {
        r.url = text(*o, "url");
        if (r.url.isEmpty())
            return fail("a navigation without an address");
        r.web = flag(*o, "web");
        r.sameDocument = flag(*o, "same");
        r.post = text(*o, "post");
        r.postType = text(*o, "type");
        return r;
    }
    r.href = text(*o, "href");
    r.document = documentFrom(o->value(QLatin1String("st")).toObject());
    r.hasEntry = flag(*o, "entry");
    return r;
}

std::optional<DocumentSnapshot> ParseDocumentSnapshot(const QString& json, QString* error) {
    const std::optional<QJsonObject> o = objectFrom(json, error);
    if (!o)
        return std::nullopt;
    return DocumentSnapshot{text(*o, "d"), text(*o, "href"),
                            documentFrom(o->value(QLatin1String("st")).toObject())};
}

std::optional<DocumentTitle> ParseDocumentTitle(const QString& json, QString* error) {
    const std::optional<QJsonObject> o = objectFrom(json, error);
    if (!o)
        return std::nullopt;
    return DocumentTitle{text(*o, "d"), text(*o, "t")};
}

} // namespace kestrune::engine
