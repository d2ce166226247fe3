/*
 * Sets up a small site on a loopback HTTP server from ready responses and per-request handlers.
 * The fixed pages are read from Qt resources once, while the routes are installed; the login and
 * the link pages are worked out for each request. A successful login makes a random session id and
 * returns it twice, in a cookie and inside the game page address of the JSON answer. The ids are
 * not stored here, so no later request is compared with them.
 */
#include "site/DemoSite.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

namespace kestrune::demo {

namespace {

// 2592000 seconds, in the unit the cookie's Max-Age takes.
constexpr int SessionMaxAge = 30 * 24 * 60 * 60;
constexpr qsizetype MaxAccountLength = 64;

QByteArray resource(const QString& name) {
    QFile file(QStringLiteral(":/demo/site/") + name);
    // A name that is not among the resources ends the process, so a misspelt page shows up when
    // the routes are installed and not at the first request.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("demo site: page %s is missing from the build", qPrintable(name));
    return file.readAll();
}

HttpResponse staticPage(const QString& name, const QByteArray& contentType, const QByteArray& cacheControl) {
    HttpResponse response;
    response.contentType = contentType;
    response.body = resource(name);
    response.headers.emplaceBack("Cache-Control", cacheControl);
    return response;
}

QByteArray htmlEscape(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

// application/x-www-form-urlencoded, as the login form sends it.
QMap<QString, QString> parseForm(const QByteArray& body) {
    QMap<QString, QString> fields;
    for (const QByteArray& pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first '=' splits a pair: a=b=c gives the name a and the value b=c. Without one,
        // the whole pair is the name and the value is empty.
        const qsizetype equals = pair.indexOf('=');
        QByteArray name = equals < 0 ? pair : pair.left(equals);
        QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        // Plus signs become spaces before percent decoding. In the other order an encoded plus,
        // %2B, would first decode to '+' and then be lost as a space.
        name.replace('+', ' ');
        value.replace('+', ' ');
        const QString key = QString::fromUtf8(QByteArray::fromPercentEncoding(name));
        // The first occurrence of a name wins: a=1&a=2 yields 1. Names are compared after
        // decoding, so %61=2 counts as a second a.
        if (!fields.contains(key))
            fields.insert(key, QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return fields;
}

HttpResponse json(int status, const QJsonObject& object) {
    HttpResponse response;
    response.status = status;
    response.contentType = "application/json; charset=utf-8";
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // The login answer carries a session id in its address, so no cache may keep it.
    response.headers.emplaceBack("Cache-Control", "no-store");
    return response;
}

QByteArray newSession() {
    // The buffer can start uninitialized because generate fills all 16 bytes. In hex they become
    // 32 digits, which need no escaping in a cookie or a query.
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes.toHex();
}

HttpResponse login(const HttpRequest& request, quint16 port) {
    if (request.method != "POST") {
        HttpResponse response = json(405, {{"error", "请使用 POST 登录"}});
        // HTTP requires a 405 answer to name the permitted methods in Allow.
        response.headers.emplaceBack("Allow", "POST");
        return response;
    }
    const QMap<QString, QString> form = parseForm(request.body);
    // Trimming comes before both checks, so a field of spaces counts as empty. The limit counts
    // UTF-16 units, as QString does, and exactly 64 still passes.
    const QString account = form.value(QStringLiteral("account")).trimmed();
    if (account.isEmpty())
        return json(400, {{"error", "请输入账号"}});
    if (account.size() > MaxAccountLength)
        return json(400, {{"error", "账号过长"}});

    // Made once and used for both the address and the cookie, so the two carry the same id.
    const QByteArray session = newSession();
    const QByteArray gameAddress = gameAddressFor(request, session, port);
    HttpResponse response =
        json(200, {{"account", account}, {"gameAddress", QString::fromUtf8(gameAddress)}});
    response.headers.emplaceBack("Set-Cookie", QByteArray(SessionCookie) + '=' + session + "; Max-Age=" +
                                                   QByteArray::number(SessionMaxAge) + "; Path=/");
    return response;
}

// One link page. The texts are UTF-8 literals, which linkPage decodes and escapes when it builds
// the page.
struct LinkPage {
    const char* path;
    const char* title;
    const char* blurb;
};

// The four operator link pages. Each shows the query it was opened with, so
// a person (or a test) can see the link carried the right address.
constexpr LinkPage linkPages[] = {
    {"/", "Kestrune 官方网站", "欢迎来到 Kestrune 演示服的官方网站。"},
    {"/pay/", "Kestrune 充值中心", "演示服不收取任何费用。"},
    {"/services/gamekf", "Kestrune 客服中心", "演示服的客服随时为您服务。"},
    {"/forum.php", "Kestrune 玩家论坛", "这里是演示服的玩家论坛。"},
};

// The query is split before it is decoded, so an encoded separator stays inside its value: a=1%262
// is listed as a = 1&2. Each part is then escaped after decoding, because decoding can bring in
// characters such as < that would otherwise become markup. Plus signs are left alone, unlike in
// parseForm.
HttpResponse linkPage(const LinkPage& page, const HttpRequest& request) {
    const QString query = QString::fromUtf8(request.query);
    QByteArray items;
    for (const QString& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const QString name = pair.section(QLatin1Char('='), 0, 0);
        // Taking every section from the second on keeps later '=' signs in the value; a name alone
        // gives an empty value.
        const QString value = pair.section(QLatin1Char('='), 1);
        items += "<li><code>" + htmlEscape(QUrl::fromPercentEncoding(name.toUtf8())) + "</code> = <code>" +
                 htmlEscape(QUrl::fromPercentEncoding(value.toUtf8())) + "</code></li>";
    }
    HttpResponse response;
    response.body =
        "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width\"><title>" +
        htmlEscape(QString::fromUtf8(page.title)) +
        "</title><style>"
        "body{margin:0;font:15px/1.6 Tahoma,'WenQuanYi Micro Hei',sans-serif;background:#0e0905;"
        "color:#f3e6cf}main{max-width:640px;margin:48px auto;padding:24px 32px;background:#1d140c;"
        "border:1px solid #5a3d1e;border-radius:10px}h1{margin:0 0 8px;color:#f0b64a;font-size:24px}"
        "code{color:#ffd98a}#query{padding:6px 10px;background:#120c07;border-radius:6px}"
        "</style></head><body><main><h1>" +
        htmlEscape(QString::fromUtf8(page.title)) + "</h1><p>" + htmlEscape(QString::fromUtf8(page.blurb)) +
        "</p><p>地址: <code id=\"path\">" + htmlEscape(QString::fromUtf8(request.path)) +
        "</code></p><p>查询: <code id=\"query\">" +
        (query.isEmpty() ? QByteArray("(无)") : htmlEscape(query)) + "</code></p>" +
        (items.isEmpty() ? QByteArray() : "<ul>" + items + "</ul>") + "</main></body></html>\n";
    response.headers.emplaceBack("Cache-Control", "no-cache");
    return response;
}

} // namespace

QByteArray gameAddressFor(const HttpRequest& request, const QByteArray& session, quint16 fallbackPort) {
    // The Host header comes from the browser; anything that is not a plain
    // host[:port] is not trusted into an address.
    static const QRegularExpression plainHost(QStringLiteral("^[A-Za-z0-9.-]+(:[0-9]{1,5})?$"));
    QByteArray host = request.headers.value("host");
    if (!plainHost.match(QString::fromLatin1(host)).hasMatch())
        host = "127.0.0.1:" + QByteArray::number(fallbackPort);
    return "http://" + host + GamePagePath + "?session=" + session;
}

void installDemoSite(LoopbackHttpServer& server) {
    server.route(LoginPagePath,
                 staticPage(QStringLiteral("lander/ktrn.html"), "text/html; charset=utf-8", "no-cache"));
    // The port is asked for on each login, not at installation, so the routes can be set before
    // the port is settled. The handler holds a reference, so the server must still exist when it
    // runs.
    server.route(LoginPath, [&server](const HttpRequest& request) { return login(request, server.port()); });

    const HttpResponse game =
        staticPage(QStringLiteral("game/index.html"), "text/html; charset=utf-8", "no-cache");
    server.route(GamePagePath, game);
    server.route("/game/", game);
    server.route("/game/game.js", staticPage(QStringLiteral("game/game.js"), "text/javascript; charset=utf-8",
                                             "public, max-age=3600"));
    server.route("/game/sprite.png",
                 staticPage(QStringLiteral("game/sprite.png"), "image/png", "public, max-age=3600"));
    // Acknowledges a game event with 204. The content type is cleared because there is no body to
    // describe, and no-store keeps a cache from answering a later event in the server's place.
    HttpResponse event;
    event.status = 204;
    event.contentType.clear();
    event.headers.emplaceBack("Cache-Control", "no-store");
    server.route(GameEventPath, event);

    for (const LinkPage& page : linkPages)
        server.route(page.path, [page](const HttpRequest& request) { return linkPage(page, request); });

    // Browsers ask for it on every page; an empty answer keeps logs quiet.
    HttpResponse icon;
    icon.status = 204;
    icon.contentType.clear();
    icon.headers.emplaceBack("Cache-Control", "public, max-age=86400");
    server.route("/favicon.ico", icon);
}

} // namespace kestrune::demo
