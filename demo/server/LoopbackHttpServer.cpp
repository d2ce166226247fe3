/*
 * Bytes from a socket gather in its connection's buffer until a whole request is there. It is then
 * parsed, recorded, announced by signal, answered and announced again, and the loop goes on with
 * what is left, so pipelined requests are answered in order. A route with the exact path wins over
 * the served folder; with neither, the answer is 404. A request with an unacceptable head or sizes
 * over the limits gets an error page and a closed connection, and reaches neither the request list
 * nor the signals. Slots and route handlers run inside this loop, on the same thread.
 */
#include "server/LoopbackHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtDebug>

#include <exception>

namespace kestrune::demo {

namespace {

// RFC 9110 token characters, for methods and header names.
bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
        return true;
    default:
        return false;
    }
}

// Empty text is no token, so a request line that starts with a space and a header without a name
// are both refused.
bool isToken(const QByteArray& text) {
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

// A request target we accept: origin form, visible ASCII only.
bool isOriginForm(const QByteArray& target) {
    if (!target.startsWith('/'))
        return false;
    for (char c : target) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f)
            return false;
    }
    return true;
}

// Refuses CR, LF and NUL, which also keeps a handler's value from starting a new header line in a
// response. An empty value passes.
bool isFieldValue(const QByteArray& value) {
    for (char c : value) {
        // Where char is signed, a byte such as 0xC3 would be negative and count as a control
        // character. As 195 it passes, so UTF-8 text in values is accepted.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f)
            return false;
    }
    return true;
}

// In HTTP these responses end at the blank line. Body bytes after one would be read as the start
// of the next response on a kept connection.
bool statusHasBody(int status) {
    return !(status < 200 || status == 204 || status == 304);
}

QByteArray errorPage(int status) {
    const QByteArray text = QByteArray::number(status) + ' ' + reasonPhrase(status);
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + text +
           "</title></head><body><h1>" + text + "</h1></body></html>\n";
}

HttpResponse errorResponse(int status) {
    HttpResponse response;
    response.status = status;
    response.body = errorPage(status);
    return response;
}

// Finds the blank line that ends the head; bare LF line ends are tolerated.
qsizetype findHeadEnd(const QByteArray& buffer, qsizetype* separatorLength) {
    const qsizetype crlf = buffer.indexOf("\r\n\r\n");
    const qsizetype lf = buffer.indexOf("\n\n");
    // Whichever blank line comes first ends the head, so a "\n\n" in the body of a CRLF request
    // does not count. For "GET / HTTP/1.1\r\nHost: a\r\n\r\n" the result is 23 with a separator of
    // 4: the last header line comes back without its own line end.
    if (crlf >= 0 && (lf < 0 || crlf + 1 <= lf)) {
        *separatorLength = 4;
        return crlf;
    }
    if (lf >= 0) {
        *separatorLength = 2;
        return lf;
    }
    return -1;
}

// What the connection loop needs to frame the request: where the body ends and whether the socket
// stays open after the answer.
struct ParsedHead {
    int error = 0; // 0 when the head is acceptable, else the status to answer
    qint64 contentLength = 0;
    bool keepAlive = true;
    bool expectContinue = false;
};

// Fills the request as it goes, so after an error it may be half filled; look at the error first.
// The body is not touched here.
ParsedHead parseHead(const QByteArray& head, HttpRequest& request) {
    ParsedHead result;
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }

    // Splitting on single spaces makes the check strict: two spaces between method and target give
    // four parts and a 400.
    const QList<QByteArray> parts = lines.value(0).split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || !isOriginForm(parts[1])) {
        result.error = 400;
        return result;
    }
    const QByteArray& version = parts[2];
    // The size is tested first, so the indexes 5 to 7 below are in range. "HTTP/1" is malformed
    // and gets 400, while "HTTP/2.0" has the right shape and gets 505 further down.
    if (version.size() != 8 || !version.startsWith("HTTP/") || version[6] != '.' ||
        !QChar::isDigit(uchar(version[5])) || !QChar::isDigit(uchar(version[7]))) {
        result.error = 400;
        return result;
    }
    if (version[5] != '1') {
        result.error = 505;
        return result;
    }
    // Any 1.x version but 1.0 is treated as 1.1.
    const bool http11 = version[7] != '0';

    request.method = parts[0];
    request.target = parts[1];
    const qsizetype questionMark = request.target.indexOf('?');
    request.path = questionMark < 0 ? request.target : request.target.left(questionMark);
    request.query = questionMark < 0 ? QByteArray() : request.target.mid(questionMark + 1);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        // Obsolete line folding is refused rather than guessed at.
        if (line.startsWith(' ') || line.startsWith('\t')) {
            result.error = 400;
            return result;
        }
        const qsizetype colon = line.indexOf(':');
        // Catches both a missing colon (-1) and an empty name (0).
        if (colon <= 0) {
            result.error = 400;
            return result;
        }
        // Only the value is trimmed. "Host : a" gives the name "host " with its space, which is no
        // token, so it is refused.
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (!isToken(name) || !isFieldValue(value)) {
            result.error = 400;
            return result;
        }
        // Joining repeated headers also settles a doubled length: two Content-Length lines of 5
        // become "5, 5", and the comma fails the digit check below.
        auto existing = request.headers.find(name);
        if (existing == request.headers.end())
            request.headers.insert(name, value);
        else
            existing.value() += ", " + value;
    }

    if (http11 && !request.headers.contains("host")) {
        result.error = 400;
        return result;
    }
    // Chunked bodies are not decoded. Going on would leave the chunks in the buffer to be parsed
    // as the next request, so this is checked before any length is used.
    if (request.headers.contains("transfer-encoding")) {
        result.error = 501;
        return result;
    }
    if (request.headers.contains("content-length")) {
        const QByteArray text = request.headers.value("content-length");
        // Eighteen digits always fit in a qint64, so the conversion below cannot overflow. The
        // actual body limit is applied by the caller.
        if (text.isEmpty() || text.size() > 18) {
            result.error = text.isEmpty() ? 400 : 413;
            return result;
        }
        for (char c : text) {
            if (c < '0' || c > '9') {
                result.error = 400;
                return result;
            }
        }
        result.contentLength = text.toLongLong();
    }

    bool close = false;
    bool keepAlive = false;
    for (const QByteArray& token : request.headers.value("connection").split(',')) {
        const QByteArray t = token.trimmed().toLower();
        close = close || t == "close";
        keepAlive = keepAlive || t == "keep-alive";
    }
    // HTTP/1.1 stays open unless told to close, 1.0 closes unless asked to stay. With "keep-alive,
    // close" the close wins for both.
    result.keepAlive = http11 ? !close : (keepAlive && !close);
    result.expectContinue = request.headers.value("expect").toLower() == "100-continue";
    return result;
}

// Framing headers are the server's own; a handler cannot set them, and a
// header that would split the response is dropped.
bool isAllowedExtraHeader(const QPair<QByteArray, QByteArray>& header) {
    const QByteArray name = header.first.toLower();
    if (!isToken(header.first) || !isFieldValue(header.second))
        return false;
    return name != "content-length" && name != "connection" && name != "transfer-encoding" &&
           name != "content-type";
}

} // namespace

// State of one socket between reads. The pending request and head describe a request still waiting
// for its body only while haveHead is true. Once closing is set it stays set, and later input is
// thrown away. m_connections owns the object, which is freed on disconnect or by the server's
// destructor.
struct LoopbackHttpServer::Connection {
    QByteArray buffer;
    bool haveHead = false;
    bool closing = false;
    HttpRequest pending;
    ParsedHead head;
};

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    // Keeps the status line complete for codes not listed: 418 gives "Status", 150 gives
    // "Unknown".
    default:
        return status >= 200 && status < 600 ? "Status" : "Unknown";
    }
}

QByteArray contentTypeForFile(const QString& fileName) {
    static const QHash<QString, QByteArray> types = {
        {"html", "text/html; charset=utf-8"},
        {"htm", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json"},
        {"txt", "text/plain; charset=utf-8"},
        {"xml", "application/xml"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"bmp", "image/bmp"},
        {"webp", "image/webp"},
        {"ico", "image/x-icon"},
        {"wasm", "application/wasm"},
        {"woff2", "font/woff2"},
    };
    // Only the last extension counts, in any case: "app.min.JS" is looked up as "js", "a.tar.gz"
    // as "gz", which falls back to the default.
    return types.value(QFileInfo(fileName).suffix().toLower(), "application/octet-stream");
}

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // The sockets are children of m_server and outlive this body. Without the disconnect, closing
    // them later could run the lambdas of onNewConnection on members that are already destroyed.
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        it.key()->disconnect(this);
        delete it.value();
    }
    m_connections.clear();
}

bool LoopbackHttpServer::listen(quint16 port) {
    if (m_server->isListening())
        m_server->close();
    return m_server->listen(QHostAddress::LocalHost, port);
}

// Gives 0 while the server is not listening, so ask for the port or the base URL after listen().
quint16 LoopbackHttpServer::port() const {
    return m_server->serverPort();
}

QString LoopbackHttpServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void LoopbackHttpServer::route(const QByteArray& path, HttpResponse response) {
    m_routes.insert(path, [response = std::move(response)](const HttpRequest&) { return response; });
}

void LoopbackHttpServer::route(const QByteArray& path, Handler handler) {
    m_routes.insert(path, std::move(handler));
}

void LoopbackHttpServer::serveDirectory(const QString& dir) {
    // The canonical form has symbolic links resolved, which the containment checks in serveFile
    // rely on when they compare paths as text. Resource paths are only cleaned. A missing folder
    // gives an empty string, which turns file serving off.
    m_directory = dir.startsWith(QLatin1Char(':')) ? QDir::cleanPath(dir) : QDir(dir).canonicalPath();
    if (m_directory.isEmpty())
        qWarning("LoopbackHttpServer: folder to serve does not exist: %s", qPrintable(dir));
}

QList<HttpRequest> LoopbackHttpServer::requests() const {
    return m_requests;
}

// Compares the path as sent, so "/a%20b" and "/a b" are different paths here. Counting starts
// again after clearRequests().
int LoopbackHttpServer::requestCount(const QByteArray& path) const {
    int count = 0;
    for (const HttpRequest& request : m_requests) {
        if (request.path == path)
            ++count;
    }
    return count;
}

void LoopbackHttpServer::clearRequests() {
    m_requests.clear();
}

HttpResponse LoopbackHttpServer::respond(const HttpRequest& request) const {
    const auto route = m_routes.constFind(request.path);
    if (route != m_routes.constEnd()) {
        // An exception must not travel up into Qt's event loop, so a failing handler becomes a 500
        // and the server goes on.
        try {
            return route.value()(request);
        } catch (const std::exception& e) {
            qWarning("LoopbackHttpServer: handler for %s failed: %s", request.path.constData(), e.what());
            return errorResponse(500);
        } catch (...) {
            qWarning("LoopbackHttpServer: handler for %s failed", request.path.constData());
            return errorResponse(500);
        }
    }
    if (!m_directory.isEmpty())
        return serveFile(request);
    return errorResponse(404);
}

HttpResponse LoopbackHttpServer::serveFile(const HttpRequest& request) const {
    if (request.method != "GET" && request.method != "HEAD") {
        HttpResponse response = errorResponse(405);
        response.headers.emplaceBack("Allow", "GET, HEAD");
        return response;
    }
    // Decoded once, then every segment is checked, so "%2e%2e" and "..%2f"
    // are caught as surely as a plain "..".
    const QByteArray decoded = QByteArray::fromPercentEncoding(request.path);
    if (decoded.contains('\0') || decoded.contains('\\'))
        return errorResponse(403);
    for (const QByteArray& segment : decoded.split('/')) {
        if (segment == "..")
            return errorResponse(403);
    }
    const QString relative = QString::fromUtf8(decoded);
    // Bytes that are not valid UTF-8 decode to the replacement character, so they cannot name a
    // file here.
    if (relative.contains(QChar::ReplacementCharacter))
        return errorResponse(404);

    QString path = QDir::cleanPath(m_directory + QLatin1Char('/') + relative);
    const auto inside = [this](const QString& candidate) {
        // The added slash matters: with the folder "/srv/site", a bare prefix test would also
        // accept "/srv/site2/a.html".
        return candidate == m_directory || candidate.startsWith(m_directory + QLatin1Char('/'));
    };
    if (!inside(path))
        return errorResponse(403);

    QFileInfo info(path);
    if (info.isDir()) {
        if (!request.path.endsWith('/')) {
            // Relative links of the folder's index page need the slash.
            HttpResponse redirect = errorResponse(301);
            // Built from the path as sent, still percent-encoded, and keeps the query: "/docs?a=1"
            // leads to "/docs/?a=1".
            QByteArray location = request.path + '/';
            if (!request.query.isEmpty())
                location += '?' + request.query;
            redirect.headers.emplaceBack("Location", location);
            return redirect;
        }
        path += QStringLiteral("/index.html");
        info.setFile(path);
    }
    // A symbolic link may point out of the folder: judge where it leads.
    if (!m_directory.startsWith(QLatin1Char(':')) && info.exists() && !inside(info.canonicalFilePath()))
        return errorResponse(403);
    if (!info.isFile())
        return errorResponse(404);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return errorResponse(403);
    HttpResponse response;
    response.contentType = contentTypeForFile(path);
    response.body = file.readAll();
    return response;
}

void LoopbackHttpServer::onNewConnection() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        m_connections.insert(socket, new Connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Taking the entry out first means a late read finds no connection and returns. The socket
        // itself goes through deleteLater because this runs inside its own signal.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            delete m_connections.take(socket);
            socket->deleteLater();
        });
        // Data that came in before readyRead was connected would otherwise sit unread until the
        // client sent more.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void LoopbackHttpServer::onReadyRead(QTcpSocket* socket) {
    Connection* connection = m_connections.value(socket);
    if (!connection)
        return;
    if (connection->closing) {
        // Input after the decision to close is drained and dropped, so it is not taken for another
        // request.
        socket->readAll();
        return;
    }
    connection->buffer += socket->readAll();
    processBuffer(socket, *connection);
}

void LoopbackHttpServer::processBuffer(QTcpSocket* socket, Connection& connection) {
    // Slots run by the signals below may destroy the server and, with it, its sockets. This
    // pointer then turns null, and the loop returns before touching either again.
    QPointer<QTcpSocket> alive(socket);
    while (!connection.closing) {
        if (!connection.haveHead) {
            // Stray line ends between requests are allowed.
            qsizetype skip = 0;
            while (skip < connection.buffer.size() &&
                   (connection.buffer[skip] == '\r' || connection.buffer[skip] == '\n'))
                ++skip;
            connection.buffer.remove(0, skip);

            qsizetype separatorLength = 0;
            const qsizetype end = findHeadEnd(connection.buffer, &separatorLength);
            if (end < 0) {
                // Without this limit a client that sends no blank line could grow the buffer
                // forever. At exactly 32768 bytes the server still waits; one more gives 431.
                if (connection.buffer.size() > MaxHeaderBytes)
                    sendErrorAndClose(socket, connection, 431);
                return;
            }
            if (end > MaxHeaderBytes) {
                sendErrorAndClose(socket, connection, 431);
                return;
            }
            const QByteArray head = connection.buffer.left(end);
            connection.buffer.remove(0, end + separatorLength);
            connection.pending = HttpRequest();
            connection.head = parseHead(head, connection.pending);
            if (connection.head.error != 0) {
                sendErrorAndClose(socket, connection, connection.head.error);
                return;
            }
            if (connection.head.contentLength > MaxBodyBytes) {
                sendErrorAndClose(socket, connection, 413);
                return;
            }
            connection.haveHead = true;
            // The client may be holding its body back until it sees this line. If the body is
            // already in the buffer, there is nothing to ask for.
            if (connection.head.expectContinue && connection.buffer.size() < connection.head.contentLength)
                socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        // The parsed head is kept in the connection, so the next read resumes here without parsing
        // it again.
        if (connection.buffer.size() < connection.head.contentLength)
            return;

        HttpRequest request = std::move(connection.pending);
        request.body = connection.buffer.left(connection.head.contentLength);
        // Only this request's body is removed. Any bytes after it belong to the next request,
        // which the next turn of the loop picks up.
        connection.buffer.remove(0, connection.head.contentLength);
        connection.haveHead = false;
        const bool keepAlive = connection.head.keepAlive;

        m_requests.append(request);
        emit requestReceived(request);
        if (!alive)
            return;
        const HttpResponse response = respond(request);
        // Set before sending, so that input arriving from here on is dropped.
        if (!keepAlive)
            connection.closing = true;
        sendResponse(socket, &request, response, request.method == "HEAD", keepAlive);
        emit requestServed(request, response.status);
        if (!alive)
            return;
        if (!keepAlive) {
            socket->disconnectFromHost();
            return;
        }
    }
}

void LoopbackHttpServer::sendResponse(QTcpSocket* socket, const HttpRequest* request,
                                      const HttpResponse& response, bool headOnly, bool keepAlive) {
    int status = response.status;
    // A status outside 100 to 599 is replaced by 500, but the handler's headers and body are still
    // used.
    if (status < 100 || status > 599) {
        qWarning("LoopbackHttpServer: handler for %s gave status %d",
                 request ? request->path.constData() : "?", status);
        status = 500;
    }
    const bool hasBody = statusHasBody(status);
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (hasBody && !response.contentType.isEmpty() && isFieldValue(response.contentType))
        out += "Content-Type: " + response.contentType + "\r\n";
    // Also sent for HEAD, where it gives the size a GET would have had although the body is left
    // out below.
    if (hasBody)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    for (const auto& header : response.headers) {
        if (!isAllowedExtraHeader(header)) {
            qWarning("LoopbackHttpServer: dropped response header %s", header.first.constData());
            continue;
        }
        out += header.first + ": " + header.second + "\r\n";
    }
    out += "\r\n";
    if (hasBody && !headOnly)
        out += response.body;
    socket->write(out);
}

void LoopbackHttpServer::sendErrorAndClose(QTcpSocket* socket, Connection& connection, int status) {
    connection.closing = true;
    // After a refused head or an oversized body it is unknown where the next request would start,
    // so the rest is dropped.
    connection.buffer.clear();
    sendResponse(socket, nullptr, errorResponse(status), false, false);
    // Queued bytes are still written before the socket closes. The disconnected handler can run
    // within this call and free the connection, so callers return at once.
    socket->disconnectFromHost();
}

} // namespace kestrune::demo
