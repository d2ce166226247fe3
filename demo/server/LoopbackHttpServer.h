// A small HTTP/1.1 server bound to 127.0.0.1, for the demo operator and for
// tests that need real pages on the loopback interface. Single-threaded: it
// runs on the thread that owns it, driven by that thread's event loop.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace kestrune::demo {

struct HttpRequest {
    QByteArray method;
    QByteArray target;                    // path and query, exactly as sent
    QByteArray path;                      // target without the query, still percent-encoded
    QByteArray query;                     // text after the first '?', without it
    QMap<QByteArray, QByteArray> headers; // lower-case names; repeated headers joined with ", "
    QByteArray body;
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8"; // empty: no Content-Type header
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // extra headers, e.g. Set-Cookie, Cache-Control, Location
};

class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    // Limits of what one request may send; over them the request is answered
    // 431 or 413 and the connection is closed.
    static constexpr qsizetype MaxHeaderBytes = 32 * 1024;
    static constexpr qsizetype MaxBodyBytes = 8 * 1024 * 1024;

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    // Listens on 127.0.0.1 only; 0 picks any free port. False when the port is taken.
    bool listen(quint16 port = 0);
    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:PORT"

    // Exact path match on the path as sent, without the query. A later route
    // for the same path replaces the earlier one.
    void route(const QByteArray& path, HttpResponse response);
    void route(const QByteArray& path, Handler handler);

    // Static files for paths no route takes (a ":/..." resource folder works
    // too). Nothing outside the folder is ever served.
    void serveDirectory(const QString& dir);

    QList<HttpRequest> requests() const; // every request received, in order
    int requestCount(const QByteArray& path) const;
    void clearRequests();

    // What the server answers for a request, without the network; used by the
    // connection code and handy for tests of a site's handlers.
    HttpResponse respond(const HttpRequest& request) const;

signals:
    void requestReceived(const kestrune::demo::HttpRequest& request);
    // After the response was queued for sending; status is the one sent.
    void requestServed(const kestrune::demo::HttpRequest& request, int status);

private:
    struct Connection;

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void processBuffer(QTcpSocket* socket, Connection& connection);
    void sendResponse(QTcpSocket* socket, const HttpRequest* request, const HttpResponse& response,
                      bool headOnly, bool keepAlive);
    void sendErrorAndClose(QTcpSocket* socket, Connection& connection, int status);
    HttpResponse serveFile(const HttpRequest& request) const;

    QTcpServer* m_server = nullptr;
    QHash<QByteArray, Handler> m_routes;
    QString m_directory;
    QList<HttpRequest> m_requests;
    QHash<QTcpSocket*, Connection*> m_connections;
};

// The reason phrase sent with a status code ("OK", "Not Found", ...).
QByteArray reasonPhrase(int status);
// Content type for a file name, by its extension; application/octet-stream when unknown.
QByteArray contentTypeForFile(const QString& fileName);

} // namespace kestrune::demo

Q_DECLARE_METATYPE(kestrune::demo::HttpRequest)
