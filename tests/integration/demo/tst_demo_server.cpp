// The loopback HTTP server and the demo operator, over real sockets: what a
// browser asks of them (routes, files, keep-alive, the login) and what a
// hostile or broken client may send.
#include "server/LoopbackHttpServer.h"
#include "site/DemoSite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <stdexcept>

using kestrune::demo::HttpRequest;
using kestrune::demo::HttpResponse;
using kestrune::demo::LoopbackHttpServer;

namespace {

// Upper bound for a single wait. The waits return as soon as their condition holds, so the full
// ten seconds are spent only when the expected event does not come.
constexpr int WaitMs = 10000;

// One parsed response. A repeated header keeps its last value, because parseResponses inserts into
// the map, so tests that care about duplicates or extra lines look at the raw bytes.
struct Reply {
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

// Splits what the server sent into responses, framed by Content-Length the
// way a client must. Returns false while the data is still incomplete.
bool parseResponses(const QByteArray& data, QList<Reply>* replies, bool headOnly = false) {
    // Each call starts over from the first byte, so the same growing buffer can be passed again
    // and again. After a false return the list still holds the complete responses that came before
    // the unfinished one. Empty data gives true with an empty list, which is why callers check the
    // count as well.
    replies->clear();
    qsizetype at = 0;
    while (at < data.size()) {
        // With "HTTP/1.1 200 OK", "Content-Length: 5" and the body "hello", the blank line is
        // found at 34, the body starts at 38 and the next response would start at 43.
        const qsizetype end = data.indexOf("\r\n\r\n", at);
        if (end < 0)
            return false;
        // Splitting at the line feed leaves a carriage return at the end of the lines, which the
        // trimmed() calls below remove.
        const QList<QByteArray> lines = data.mid(at, end - at).split('\n');
        Reply reply;
        const QList<QByteArray> statusLine = lines[0].trimmed().split(' ');
        // False here means the bytes are no HTTP/1.1 response at all. The caller cannot tell this
        // from missing data, so a garbled answer shows up as a timeout or as too few replies.
        if (statusLine.size() < 2 || statusLine[0] != "HTTP/1.1")
            return false;
        reply.status = statusLine[1].toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            reply.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // The answer to HEAD announces the length of a body that is not sent. Counting that length
        // would swallow the start of the next response or wait for bytes that never come.
        const qsizetype length = headOnly ? 0 : reply.headers.value("content-length", "0").toLongLong();
        if (data.size() < end + 4 + length)
            return false;
        reply.body = data.mid(end + 4, length);
        // Continuing right after the body lets pipelined responses in one buffer be separated. A
        // body longer than announced makes the next round fail on its status line.
        at = end + 4 + length;
        replies->append(reply);
    }
    return true;
}

// A raw client: tests send exact bytes, which no HTTP library would.
class RawClient {
public:
    // The connection is only started here, so call connected() before relying on it. The handlers
    // capture this and fire while an event loop runs, which the qWaitFor calls below provide.
    explicit RawClient(quint16 port) {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_data += m_socket.readAll(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, [this] { m_closed = true; });
    }
    // Returns false after WaitMs if the connection is not established, for example because nothing
    // listens on the port.
    bool connected() {
        return QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; },
                               WaitMs);
    }
    // The bytes are queued as given. They go out while the event loop runs, so a read or another
    // wait has to follow.
    void send(const QByteArray& bytes) { m_socket.write(bytes); }
    // Waits until `count` complete responses arrived.
    QList<Reply> read(int count, bool headOnly = false) {
        // The count runs from the start of the connection, since m_data is never emptied: after
        // read(1), a call of read(2) waits for one more response and returns both.
        QList<Reply> replies;
        // A timeout shows as too few replies, which the caller checks.
        [[maybe_unused]] const bool arrived = QTest::qWaitFor(
            [&] {
                // Several responses can arrive in one chunk, hence "at least". The parse must
                // succeed too, so a half-received trailing response prolongs the wait. A closed
                // connection ends it early, as nothing more can arrive.
                return (parseResponses(m_data, &replies, headOnly) && replies.size() >= count) || m_closed;
            },
            WaitMs);
        parseResponses(m_data, &replies, headOnly);
        return replies;
    }
    // Waits for the socket to report the disconnect. Tests use it to show that the server hung up
    // by itself, since the client does not close.
    bool waitClosed() {
        return QTest::qWaitFor([this] { return m_closed; }, WaitMs);
    }
    bool closed() const { return m_closed; }
    // The unparsed bytes, for checks that parsing would hide, such as stray text between two
    // responses.
    QByteArray data() const { return m_data; }

private:
    QTcpSocket m_socket;
    QByteArray m_data;
    bool m_closed = false;
};

// The target goes in exactly as written, with no encoding or path clean-up, so dot segments and
// odd escapes reach the server. Without a Connection header an HTTP/1.1 connection stays open by
// default, so these requests can be chained.
QByteArray get(const QByteArray& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

} // namespace

// Qt Test runs initTestCase once, then init before each test function and each of its data rows. A
// slot ending in _data fills the table for the slot of the same name. Both member servers live
// through the whole run, while tests that need special routes or folders build a server of their
// own.
class TestDemoServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void routesAndFiles_data();
    void routesAndFiles();
    void headSendsLengthWithoutBody();
    void postBodyReachesHandler();
    void keepAliveServesSeveralRequestsOnOneConnection();
    void connectionCloseIsHonoured_data();
    void connectionCloseIsHonoured();
    void traversalIsRefused_data();
    void traversalIsRefused();
    void malformedRequestsAreRefused_data();
    void malformedRequestsAreRefused();
    void resourceFolderIsServed_data();
    void resourceFolderIsServed();
    void failingHandlerAnswers500();
    void headersThatWouldSplitTheResponseAreDropped();
    void requestsAreRecorded();
    void takenPortIsReported();

    void demoPages_data();
    void demoPages();
    void loginSetsSessionCookieAndGivesGameAddress();
    void loginRefusesEmptyAccount_data();
    void loginRefusesEmptyAccount();
    void loginDoesNotTrustOddHostHeaders();

private:
    // Sends the request and waits up to WaitMs for it to finish. The caller owns the reply and
    // must delete it before the manager, which is its parent. That is why tests declare the
    // manager first and the unique_ptr after it.
    QNetworkReply* fetch(QNetworkAccessManager& manager, const QNetworkRequest& request,
                         const QByteArray& method, const QByteArray& body = {});

    // Declared before the servers, so it is destroyed after them and the folder outlives the
    // server that reads from it.
    QTemporaryDir m_root;
    LoopbackHttpServer m_server;
    LoopbackHttpServer m_site;
    // Shared by the tests for which cookies do not matter. The login tests make their own manager,
    // to start with an empty cookie jar.
    QNetworkAccessManager m_manager;
};

void TestDemoServer::initTestCase() {
    // Keeps a proxy configured on the machine from getting between the client and the loopback
    // address.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    QVERIFY(m_root.isValid());
    // www/ is served; secret.txt beside it must stay out of reach.
    QDir root(m_root.path());
    // Creates www and www/sub in one call.
    QVERIFY(root.mkpath("www/sub"));
    // A failing QVERIFY leaves only the lambda, not initTestCase, but the failure is still
    // recorded.
    const auto write = [&](const QString& name, const QByteArray& content) {
        QFile file(root.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write("secret.txt", "TOP SECRET");
    write("www/style.css", "body{color:red}");
    write("www/a b.txt", "spaced");
    write("www/sub/index.html", "<p>sub index</p>");
    write("www/sub/logo.png", "\x89PNG fake");
    // The link lies inside the served folder while its target lies outside. The traversal test
    // requests it by a path that looks harmless.
    QVERIFY(QFile::link(root.filePath("secret.txt"), root.filePath("www/link.txt")));

    HttpResponse hello;
    hello.contentType = "text/plain";
    hello.body = "hello";
    m_server.route("/hello", hello);
    // Joins the parts the handler received with bars, so one comparison checks them together: a
    // POST of "body" to /echo?q=1 gives "POST|/echo|q=1|body".
    m_server.route("/echo", [](const HttpRequest& request) {
        HttpResponse response;
        response.contentType = "application/octet-stream";
        response.body = request.method + '|' + request.path + '|' + request.query + '|' + request.body;
        return response;
    });
    m_server.serveDirectory(root.filePath("www"));
    // No port is named, so the tests build their addresses from port() or baseUrl() after this
    // call.
    QVERIFY(m_server.listen());
    QVERIFY(m_server.port() != 0);
    QCOMPARE(m_server.baseUrl(), QStringLiteral("http://127.0.0.1:%1").arg(m_server.port()));

    kestrune::demo::installDemoSite(m_site);
    QVERIFY(m_site.listen());
}

void TestDemoServer::init() {
    // Several tests compare exact numbers of recorded requests, and those from an earlier test or
    // row would spoil the counts.
    m_server.clearRequests();
    m_site.clearRequests();
}

QNetworkReply* TestDemoServer::fetch(QNetworkAccessManager& manager, const QNetworkRequest& request,
                                     const QByteArray& method, const QByteArray& body) {
    // sendCustomRequest takes the method as text, so GET, POST and others go through the same
    // path.
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // The signal is not repeated, so waiting for it after the reply has finished would use up the
    // whole timeout.
    if (!reply->isFinished())
        finished.wait(WaitMs);
    // After a timeout the reply comes back unfinished. It then carries no status attribute, which
    // reads as 0 and fails the caller's status check.
    return reply;
}

// The values of a row are streamed in the order of the columns and must have exactly their types,
// hence the explicit QByteArray wrappers.
void TestDemoServer::routesAndFiles_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("fixed route") << "/hello" << 200 << QByteArray("text/plain") << QByteArray("hello");
    // The route is looked up by path alone, so the query must neither prevent the match nor change
    // the fixed answer.
    QTest::newRow("route ignores the query")
        << "/hello?x=1" << 200 << QByteArray("text/plain") << QByteArray("hello");
    QTest::newRow("handler sees path and query")
        << "/echo?a=1&b=2" << 200 << QByteArray("application/octet-stream")
        << QByteArray("GET|/echo|a=1&b=2|");
    QTest::newRow("file by extension")
        << "/style.css" << 200 << QByteArray("text/css; charset=utf-8") << QByteArray("body{color:red}");
    // The name on disk contains a real blank, so the server has to decode %20 before it opens the
    // file.
    QTest::newRow("percent-encoded file name")
        << "/a%20b.txt" << 200 << QByteArray("text/plain; charset=utf-8") << QByteArray("spaced");
    QTest::newRow("folder gives its index")
        << "/sub/" << 200 << QByteArray("text/html; charset=utf-8") << QByteArray("<p>sub index</p>");
    QTest::newRow("image type") << "/sub/logo.png" << 200 << QByteArray("image/png")
                                << QByteArray("\x89PNG fake");
    // The body stays empty in the 404 rows because routesAndFiles compares it for status 200 only.
    QTest::newRow("unknown path") << "/nothing-here" << 404 << QByteArray("text/html; charset=utf-8")
                                  << QByteArray();
    // www itself holds no index.html, so its root must give 404 and not a listing of the folder.
    QTest::newRow("folder without index")
        << "/" << 404 << QByteArray("text/html; charset=utf-8") << QByteArray();
    QTest::newRow("route is exact, no prefix match")
        << "/hello/more" << 404 << QByteArray("text/html; charset=utf-8") << QByteArray();
}

void TestDemoServer::routesAndFiles() {
    QFETCH(QString, target);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);

    // The unique_ptr also deletes the reply when a failed check returns from the test early.
    std::unique_ptr<QNetworkReply> reply(
        fetch(m_manager, QNetworkRequest(QUrl(m_server.baseUrl() + target)), "GET"));
    QVERIFY(reply->isFinished());
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    QCOMPARE(reply->rawHeader("Content-Type"), contentType);
    const QByteArray received = reply->readAll();
    // Checked for error pages as well, since a client relies on this length to find the end of any
    // answer on a kept connection.
    QCOMPARE(reply->rawHeader("Content-Length").toLongLong(), received.size());
    if (status == 200)
        QCOMPARE(received, body);
}

void TestDemoServer::headSendsLengthWithoutBody() {
    RawClient client(m_server.port());
    QVERIFY(client.connected());
    // The GET sent along serves as an end marker: once its "hello" has arrived, whatever the
    // server sent for the HEAD has arrived too.
    client.send("HEAD /style.css HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" + get("/hello"));
    // The HEAD answer has no body, so the next response follows its blank line directly.
    QVERIFY(QTest::qWaitFor([&] { return client.data().endsWith("hello") || client.closed(); }, WaitMs));
    // The search starts at 1 to skip the status line at position 0 and find the one of the second
    // response.
    const qsizetype split = client.data().indexOf("HTTP/1.1", 1);
    QVERIFY(split > 0);
    QList<Reply> head;
    QVERIFY(parseResponses(client.data().left(split), &head, true));
    QCOMPARE(head.size(), 1);
    QCOMPARE(head[0].status, 200);
    // The length of "body{color:red}", the same number a GET would announce, although no body
    // follows here.
    QCOMPARE(head[0].headers.value("content-length"), QByteArray("15"));
    QCOMPARE(head[0].headers.value("content-type"), QByteArray("text/css; charset=utf-8"));
    // Nothing may stand between the blank line and the next status line, otherwise a client would
    // read the leftover as the start of the next response.
    QVERIFY(client.data().left(split).endsWith("\r\n\r\n"));
    QList<Reply> rest;
    QVERIFY(parseResponses(client.data().mid(split), &rest));
    QCOMPARE(rest.size(), 1);
    QCOMPARE(rest[0].body, QByteArray("hello"));
}

void TestDemoServer::postBodyReachesHandler() {
    // The length is explicit because the text contains a zero byte, at which a plain C string
    // would end after 10 bytes. The 23 are 8 for "line one", 2 for the line break, 1 for the zero,
    // 6 for "binary", 1 for 0xff and 5 for " tail".
    const QByteArray payload("line one\r\n\0binary\xff tail", 23);
    QNetworkRequest request(QUrl(m_server.baseUrl() + "/echo?q=1"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
    std::unique_ptr<QNetworkReply> reply(fetch(m_manager, request, "POST", payload));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(reply->readAll(), "POST|/echo|q=1|" + payload);

    const QList<HttpRequest> seen = m_server.requests();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].method, QByteArray("POST"));
    // The recorded target keeps the query, while the path passed to the handler does not, as the
    // echo above shows.
    QCOMPARE(seen[0].target, QByteArray("/echo?q=1"));
    QCOMPARE(seen[0].body, payload);
    // Header names are recorded in lower case, so look them up that way.
    QCOMPARE(seen[0].headers.value("content-type"), QByteArray("application/octet-stream"));
    QCOMPARE(seen[0].headers.value("content-length"), QByteArray::number(payload.size()));
}

void TestDemoServer::keepAliveServesSeveralRequestsOnOneConnection() {
    RawClient client(m_server.port());
    QVERIFY(client.connected());

    // One after another, then three pipelined in one write, one with a body.
    client.send(get("/hello"));
    QList<Reply> replies = client.read(1);
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies[0].headers.value("connection"), QByteArray("keep-alive"));
    client.send(get("/echo?second"));
    // Two and not one, because read counts the responses since the connection was opened.
    replies = client.read(2);
    QCOMPARE(replies.size(), 2);
    // The server must take exactly four body bytes and start the next request right behind them.
    // Taking too few or too many would garble the GET that follows.
    client.send(get("/style.css") +
                "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\n\r\nbody" +
                get("/nothing-here"));
    replies = client.read(5);
    QCOMPARE(replies.size(), 5);
    // The last answer was a 404, which is an ordinary result and must not end the connection,
    // unlike the answers to malformed requests.
    QVERIFY(!client.closed());

    QCOMPARE(replies[0].body, QByteArray("hello"));
    QCOMPARE(replies[1].body, QByteArray("GET|/echo|second|"));
    QCOMPARE(replies[2].body, QByteArray("body{color:red}"));
    QCOMPARE(replies[3].body, QByteArray("POST|/echo||body"));
    QCOMPARE(replies[4].status, 404);
    QCOMPARE(replies[4].headers.value("connection"), QByteArray("keep-alive"));
    // The request for the unknown path and the file request count too, not just those that matched
    // a route.
    QCOMPARE(m_server.requests().size(), 5);
}

void TestDemoServer::connectionCloseIsHonoured_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("closes");
    QTest::newRow("1.1 asks to close")
        << QByteArray("GET /hello HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n") << true;
    // HTTP/1.0 needs no Host header, whereas the same request as 1.1 is refused with 400 in the
    // malformed rows.
    QTest::newRow("1.0 closes by default") << QByteArray("GET /hello HTTP/1.0\r\n\r\n") << true;
    QTest::newRow("1.0 keep-alive") << QByteArray("GET /hello HTTP/1.0\r\nConnection: keep-alive\r\n\r\n")
                                    << false;
}

void TestDemoServer::connectionCloseIsHonoured() {
    QFETCH(QByteArray, request);
    QFETCH(bool, closes);
    RawClient client(m_server.port());
    QVERIFY(client.connected());
    client.send(request);
    const QList<Reply> replies = client.read(1);
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies[0].body, QByteArray("hello"));
    // The header must announce what the server then does, as a client decides by it whether to
    // reuse the connection.
    QCOMPARE(replies[0].headers.value("connection"), closes ? QByteArray("close") : QByteArray("keep-alive"));
    if (closes) {
        QVERIFY(client.waitClosed());
    } else {
        // An open socket alone proves little, so a second request on the same connection has to be
        // answered as well.
        client.send(get("/hello"));
        QCOMPARE(client.read(2).size(), 2);
    }
}

// The rows spell the way out of the folder in different forms. The server has to judge the decoded
// path, since a check of the raw text would miss the escaped ones.
void TestDemoServer::traversalIsRefused_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("plain dot-dot") << QByteArray("/../secret.txt");
    // The first dot-dot leaves sub and only the second leaves www, so looking at the start of the
    // path is not enough.
    QTest::newRow("dot-dot below a folder") << QByteArray("/sub/../../secret.txt");
    QTest::newRow("encoded dots") << QByteArray("/%2e%2e/secret.txt");
    QTest::newRow("encoded upper-case dots") << QByteArray("/%2E%2E/secret.txt");
    QTest::newRow("encoded slash") << QByteArray("/..%2fsecret.txt");
    QTest::newRow("encoded everything") << QByteArray("/%2e%2e%2fsecret.txt");
    QTest::newRow("mixed below a folder") << QByteArray("/sub/.%2e/%2e./secret.txt");
    // %5c is a backslash, which some platforms accept as a folder separator.
    QTest::newRow("backslash") << QByteArray("/..%5csecret.txt");
    // Decoded, the name holds a zero byte after "style.css". Code that treats it as a C string
    // would open that existing file although the full name says something else.
    QTest::newRow("nul byte") << QByteArray("/style.css%00.txt");
    // This path contains no dots or escapes, so only resolving the link reveals that the file lies
    // elsewhere.
    QTest::newRow("symbolic link out of the folder") << QByteArray("/link.txt");
}

void TestDemoServer::traversalIsRefused() {
    QFETCH(QByteArray, target);
    // A raw socket is used because a URL class may tidy up dot segments before sending, and the
    // server would then not see them.
    RawClient client(m_server.port());
    QVERIFY(client.connected());
    client.send(get(target));
    const QList<Reply> replies = client.read(1);
    QCOMPARE(replies.size(), 1);
    // Expecting 403 and not 404 shows that the path was recognised as leaving the folder, rather
    // than merely not found.
    QCOMPARE(replies[0].status, 403);
    QVERIFY(!replies[0].body.contains("TOP SECRET"));
}

void TestDemoServer::malformedRequestsAreRefused_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    QTest::newRow("not http") << QByteArray("GARBAGE\r\n\r\n") << 400;
    QTest::newRow("no version") << QByteArray("GET /\r\n\r\n") << 400;
    QTest::newRow("extra word") << QByteArray("GET / HTTP/1.1 more\r\nHost: x\r\n\r\n") << 400;
    QTest::newRow("double space") << QByteArray("GET  / HTTP/1.1\r\nHost: x\r\n\r\n") << 400;
    QTest::newRow("absolute target") << QByteArray("GET http://x/ HTTP/1.1\r\nHost: x\r\n\r\n") << 400;
    QTest::newRow("bad method") << QByteArray("G(T / HTTP/1.1\r\nHost: x\r\n\r\n") << 400;
    // The length is given because the data contains zero bytes: 11 bytes and the 4 of the blank
    // line make 15.
    QTest::newRow("binary") << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15) << 400;
    QTest::newRow("header without colon")
        << QByteArray("GET / HTTP/1.1\r\nHost: x\r\nnonsense\r\n\r\n") << 400;
    // The line starting with blanks would continue the header above it. Such folding is refused
    // instead of being joined.
    QTest::newRow("folded header") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\nX-A: 1\r\n  2\r\n\r\n") << 400;
    QTest::newRow("control byte in header")
        << QByteArray("GET / HTTP/1.1\r\nHost: x\r\nX-A: a\x01z\r\n\r\n") << 400;
    QTest::newRow("1.1 without host") << QByteArray("GET /hello HTTP/1.1\r\n\r\n") << 400;
    // The value must consist of digits: "1e3" may not be read as 1 or as 1000.
    QTest::newRow("bad content length")
        << QByteArray("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 1e3\r\n\r\n") << 400;
    QTest::newRow("negative content length")
        << QByteArray("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n") << 400;
    // With 1 the body would be "a" and the "b" would begin the next request, with 2 the body would
    // be "ab". As the end is ambiguous, the request is refused.
    QTest::newRow("two content lengths")
        << QByteArray("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab")
        << 400;
    QTest::newRow("chunked body")
        << QByteArray("POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n") << 501;
    QTest::newRow("other major version") << QByteArray("GET / HTTP/2.0\r\nHost: x\r\n\r\n") << 505;
    // Only the head is sent, so the 413 has to follow from the announced length, without waiting
    // for a body.
    QTest::newRow("body over the limit")
        << "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: " +
               QByteArray::number(LoopbackHttpServer::MaxBodyBytes + 1) + "\r\n\r\n"
        << 413;
    // The header value alone has the permitted size and the blank line never comes. The server
    // must therefore answer on the amount received, not at the end of the head.
    QTest::newRow("head over the limit")
        << "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(LoopbackHttpServer::MaxHeaderBytes, 'a')
        << 431;
}

void TestDemoServer::malformedRequestsAreRefused() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    {
        // The inner block ends this client before the second one connects below.
        RawClient client(m_server.port());
        QVERIFY(client.connected());
        client.send(request);
        const QList<Reply> replies = client.read(1);
        QCOMPARE(replies.size(), 1);
        QCOMPARE(replies[0].status, status);
        // After a malformed request it is unclear where the next one would start, so the
        // connection cannot be used further.
        QCOMPARE(replies[0].headers.value("connection"), QByteArray("close"));
        QVERIFY(client.waitClosed());
    }
    // Refused requests are not recorded. The zero relies on init having cleared the list before
    // this row.
    QCOMPARE(m_server.requests().size(), 0);
    // The server goes on serving.
    RawClient next(m_server.port());
    QVERIFY(next.connected());
    next.send(get("/hello"));
    const QList<Reply> replies = next.read(1);
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies[0].body, QByteArray("hello"));
}

void TestDemoServer::resourceFolderIsServed_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::newRow("file") << QByteArray("/game/game.js") << 200
                          << QByteArray("text/javascript; charset=utf-8");
    QTest::newRow("folder index") << QByteArray("/game/") << 200 << QByteArray("text/html; charset=utf-8");
    // Without the trailing slash a browser would resolve the page's relative links against the
    // parent folder, so the server redirects. The query must survive: /game?a=1 leads to
    // /game/?a=1.
    QTest::newRow("folder without slash")
        << QByteArray("/game?a=1") << 301 << QByteArray("text/html; charset=utf-8");
    QTest::newRow("missing") << QByteArray("/game/none.js") << 404 << QByteArray("text/html; charset=utf-8");
    // This path leaves the folder and comes back to a file that exists inside it, yet it is
    // refused all the same.
    QTest::newRow("out of the folder")
        << QByteArray("/%2e%2e/site/game/game.js") << 403 << QByteArray("text/html; charset=utf-8");
    // Here the column holds a marker and not a target: the test replaces it with a complete DELETE
    // request for an existing file.
    QTest::newRow("not a read") << QByteArray("DELETE") << 405 << QByteArray("text/html; charset=utf-8");
}

void TestDemoServer::resourceFolderIsServed() {
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    LoopbackHttpServer server;
    // The prefix ":/" names files compiled into the program through the Qt resource system, so
    // they must be linked into the test. A separate server is used because m_server serves the
    // temporary folder.
    server.serveDirectory(QStringLiteral(":/demo/site"));
    QVERIFY(server.listen());
    RawClient client(server.port());
    QVERIFY(client.connected());
    client.send(target == "DELETE" ? QByteArray("DELETE /game/game.js HTTP/1.1\r\nHost: x\r\n\r\n")
                                   : get(target));
    const QList<Reply> replies = client.read(1);
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies[0].status, status);
    QCOMPARE(replies[0].headers.value("content-type"), contentType);
    if (status == 301)
        QCOMPARE(replies[0].headers.value("location"), QByteArray("/game/?a=1"));
    if (status == 200)
        QVERIFY(!replies[0].body.isEmpty());
}

void TestDemoServer::failingHandlerAnswers500() {
    LoopbackHttpServer server;
    // The exception has to be caught inside the server, as Qt does not support exceptions passing
    // through its event loop.
    server.route("/throws",
                 [](const HttpRequest&) -> HttpResponse { throw std::runtime_error("broken handler"); });
    QVERIFY(server.listen());
    RawClient client(server.port());
    QVERIFY(client.connected());
    // The second request shows that the first failure left both the server and the connection
    // working.
    client.send(get("/throws") + get("/throws"));
    const QList<Reply> replies = client.read(2);
    QCOMPARE(replies.size(), 2);
    QCOMPARE(replies[0].status, 500);
    QCOMPARE(replies[1].status, 500);
}

void TestDemoServer::headersThatWouldSplitTheResponseAreDropped() {
    LoopbackHttpServer server;
    HttpResponse response;
    response.body = "ok";
    // Only the first header is acceptable. The second has a line break in its value, the third a
    // blank in its name, and the last contradicts the length of the real body.
    response.headers = {{"Cache-Control", "no-cache"},
                        {"X-Evil", "a\r\nSet-Cookie: injected=1"},
                        {"Bad Name", "x"},
                        {"Content-Length", "999"}};
    server.route("/r", response);
    QVERIFY(server.listen());
    RawClient client(server.port());
    QVERIFY(client.connected());
    client.send(get("/r"));
    const QList<Reply> replies = client.read(1);
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies[0].body, QByteArray("ok"));
    QCOMPARE(replies[0].headers.value("cache-control"), QByteArray("no-cache"));
    // The server's own count for "ok" wins. Had 999 been sent, the parser would still be waiting
    // for the rest of the body.
    QCOMPARE(replies[0].headers.value("content-length"), QByteArray("2"));
    // Searched in the raw bytes, because a line that slipped through would be parsed as a separate
    // header and not appear under x-evil.
    QVERIFY(!client.data().contains("injected"));
    QVERIFY(!replies[0].headers.contains("x-evil"));
    QVERIFY(!replies[0].headers.contains("bad name"));
}

void TestDemoServer::requestsAreRecorded() {
    // The spies must exist before the requests are sent, since they record only what is emitted
    // afterwards.
    QSignalSpy received(&m_server, &LoopbackHttpServer::requestReceived);
    QSignalSpy served(&m_server, &LoopbackHttpServer::requestServed);
    RawClient client(m_server.port());
    QVERIFY(client.connected());
    client.send(get("/hello?1") + get("/nothing-here") +
                "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Mixed-Case: Value\r\n\r\n");
    QCOMPARE(client.read(3).size(), 3);

    // Counting goes by path: "/hello?1" and "/hello" together make 2, and asking with the query
    // attached, as below, finds nothing.
    QCOMPARE(m_server.requestCount("/hello"), 2);
    QCOMPARE(m_server.requestCount("/nothing-here"), 1);
    QCOMPARE(m_server.requestCount("/hello?1"), 0);
    const QList<HttpRequest> seen = m_server.requests();
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen[0].target, QByteArray("/hello?1"));
    QCOMPARE(seen[0].query, QByteArray("1"));
    QCOMPARE(seen[1].path, QByteArray("/nothing-here"));
    QCOMPARE(seen[2].headers.value("x-mixed-case"), QByteArray("Value"));
    QCOMPARE(received.size(), 3);
    // The first index selects the emission and the second its argument, so this is the request
    // carried by the second signal. In the served signal below, argument 1 is the status.
    QCOMPARE(received[1][0].value<HttpRequest>().path, QByteArray("/nothing-here"));
    QCOMPARE(served.size(), 3);
    QCOMPARE(served[1][1].toInt(), 404);

    m_server.clearRequests();
    QCOMPARE(m_server.requests().size(), 0);
    QCOMPARE(m_server.requestCount("/hello"), 0);
}

void TestDemoServer::takenPortIsReported() {
    LoopbackHttpServer second;
    // m_server already holds this port. listen must return false and not move to another port
    // unnoticed.
    QVERIFY(!second.listen(m_server.port()));
}

// An empty expected header means that it must be missing, since rawHeader returns an empty array
// then. An empty "contains" matches whatever the body is, and an empty "absent" is skipped.
void TestDemoServer::demoPages_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("cacheControl");
    QTest::addColumn<QByteArray>("contains");
    QTest::addColumn<QByteArray>("absent");

    const QByteArray html("text/html; charset=utf-8");
    QTest::newRow("login page") << "/lander/ktrn" << 200 << html << QByteArray("no-cache")
                                << QByteArray("'client://loadgame|' + ") << QByteArray();
    QTest::newRow("game page") << "/game/index.html?session=abc" << 200 << html << QByteArray("no-cache")
                               << QByteArray("<title>Kestrune · 演示服</title>") << QByteArray();
    QTest::newRow("game script") << "/game/game.js" << 200 << QByteArray("text/javascript; charset=utf-8")
                                 << QByteArray("public, max-age=3600") << QByteArray("requestAnimationFrame")
                                 << QByteArray();
    QTest::newRow("game sprite") << "/game/sprite.png" << 200 << QByteArray("image/png")
                                 << QByteArray("public, max-age=3600") << QByteArray("\x89PNG\r\n")
                                 << QByteArray();
    QTest::newRow("official site") << "/" << 200 << html << QByteArray("no-cache") << QByteArray("官方网站")
                                   << QByteArray();
    QTest::newRow("payment") << "/pay/?gid=47" << 200 << html << QByteArray("no-cache")
                             << QByteArray("<code id=\"query\">gid=47</code>") << QByteArray();
    // Without a query the page shows a placeholder in the same element instead of leaving it
    // blank.
    QTest::newRow("customer service") << "/services/gamekf" << 200 << html << QByteArray("no-cache")
                                      << QByteArray("<code id=\"query\">(无)</code>") << QByteArray();
    // The ampersand between the two parameters must appear as an entity, because the query is
    // written into HTML.
    QTest::newRow("forum") << "/forum.php?mod=forumdisplay&fid=207" << 200 << html << QByteArray("no-cache")
                           << QByteArray("<code id=\"query\">mod=forumdisplay&amp;fid=207</code>")
                           << QByteArray();
    // The server decodes %3C and %3E to angle brackets and must escape them again, so the page
    // shows the text and contains no script element made from it.
    QTest::newRow("query is escaped") << "/pay/?x=%3Cscript%3E" << 200 << html << QByteArray("no-cache")
                                      << QByteArray("&lt;script&gt;") << QByteArray("<script>");
    // A 204 answer has no body, so no content type is expected either.
    QTest::newRow("game key event") << "/game/event?key=Enter" << 204 << QByteArray()
                                    << QByteArray("no-store") << QByteArray() << QByteArray();
    QTest::newRow("unknown path") << "/lander/ktrn.html" << 404 << html << QByteArray() << QByteArray()
                                  << QByteArray();
}

void TestDemoServer::demoPages() {
    QFETCH(QString, target);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, cacheControl);
    QFETCH(QByteArray, contains);
    QFETCH(QByteArray, absent);

    std::unique_ptr<QNetworkReply> reply(
        fetch(m_manager, QNetworkRequest(QUrl(m_site.baseUrl() + target)), "GET"));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    QCOMPARE(reply->rawHeader("Content-Type"), contentType);
    QCOMPARE(reply->rawHeader("Cache-Control"), cacheControl);
    const QByteArray body = reply->readAll();
    // On failure the first 300 bytes of the page are printed, enough to see which page came back.
    QVERIFY2(body.contains(contains), body.left(300).constData());
    if (!absent.isEmpty())
        QVERIFY(!body.contains(absent));
    if (contentType == "text/html; charset=utf-8" && status == 200)
        QVERIFY(body.startsWith("<!DOCTYPE html>"));
}

void TestDemoServer::loginSetsSessionCookieAndGivesGameAddress() {
    // A fresh manager has an empty cookie jar, so the single cookie expected below can only come
    // from this login.
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(m_site.baseUrl() + kestrune::demo::LoginPath));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // The account is form-encoded: the escapes are the UTF-8 bytes of two Chinese characters and
    // the plus stands for a blank, which gives the name compared below.
    std::unique_ptr<QNetworkReply> reply(
        fetch(manager, request, "POST", "account=%E7%8E%A9%E5%AE%B6+1&password=pw"));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(reply->rawHeader("Content-Type"), QByteArray("application/json; charset=utf-8"));

    // The pattern is anchored at both ends, so an additional attribute would fail it. Max-Age is
    // 30 days of 86400 seconds, that is 2592000.
    const QRegularExpression cookieForm(
        QStringLiteral("^kestrune_session=([0-9a-f]{32}); Max-Age=2592000; Path=/$"));
    const QRegularExpressionMatch cookie =
        cookieForm.match(QString::fromLatin1(reply->rawHeader("Set-Cookie")));
    QVERIFY2(cookie.hasMatch(), reply->rawHeader("Set-Cookie").constData());
    const QString session = cookie.captured(1);

    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    QCOMPARE(answer.value("account").toString(), QStringLiteral("玩家 1"));
    // The address must carry the very session that was set as the cookie, so both ways of passing
    // it on agree.
    QCOMPARE(
        answer.value("gameAddress").toString(),
        QStringLiteral("http://127.0.0.1:%1/game/index.html?session=%2").arg(m_site.port()).arg(session));

    // A browser keeps it as a persistent cookie for the whole site.
    const QList<QNetworkCookie> kept =
        manager.cookieJar()->cookiesForUrl(QUrl(m_site.baseUrl() + "/game/index.html"));
    // Path=/ is what makes the jar offer the cookie for a page under /game/.
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept[0].name(), QByteArray("kestrune_session"));
    QCOMPARE(kept[0].value(), session.toLatin1());
    QVERIFY(!kept[0].isSessionCookie());
    // One day less than the 30 granted leaves room for the time that passed since the answer.
    QVERIFY(kept[0].expirationDate() > QDateTime::currentDateTimeUtc().addDays(29));

    // Every login is a new session.
    std::unique_ptr<QNetworkReply> again(fetch(manager, request, "POST", "account=x"));
    // The manager already sends the first session's cookie with this request, and the server must
    // still issue a different session.
    const QString second = QJsonDocument::fromJson(again->readAll()).object().value("gameAddress").toString();
    QVERIFY(second.startsWith(m_site.baseUrl() + "/game/index.html?session="));
    QVERIFY(!second.endsWith(session));

    QCOMPARE(m_site.requestCount(kestrune::demo::LoginPath), 2);
    // The body is recorded as it arrived, still encoded.
    QCOMPARE(m_site.requests().first().body, QByteArray("account=%E7%8E%A9%E5%AE%B6+1&password=pw"));
}

void TestDemoServer::loginRefusesEmptyAccount_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("no account field") << QByteArray("POST") << QByteArray("password=pw") << 400;
    QTest::newRow("empty account") << QByteArray("POST") << QByteArray("account=&password=pw") << 400;
    // Both the plus and %20 decode to blanks, so the name is three blanks. It is not empty as
    // text, but it is refused like an empty one.
    QTest::newRow("blank account") << QByteArray("POST") << QByteArray("account=+%20+") << 400;
    // The account has 65 characters, which must be refused rather than cut short.
    QTest::newRow("account too long") << QByteArray("POST") << "account=" + QByteArray(65, 'a') << 400;
    QTest::newRow("not a post") << QByteArray("GET") << QByteArray() << 405;
}

void TestDemoServer::loginRefusesEmptyAccount() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(m_site.baseUrl() + kestrune::demo::LoginPath));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    std::unique_ptr<QNetworkReply> reply(fetch(manager, request, method, body));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    // A refused login must leave nothing behind that a browser could present as a session.
    QVERIFY(!reply->hasRawHeader("Set-Cookie"));
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    // The refusals, including the 405 for a GET, carry a JSON object with an error text, so a
    // client can parse the answer the same way in each case.
    QVERIFY(!answer.value("error").toString().isEmpty());
    QVERIFY(!answer.contains("gameAddress"));
}

void TestDemoServer::loginDoesNotTrustOddHostHeaders() {
    // The game address follows the Host the browser used, port included...
    HttpRequest request;
    // This request is built by hand, so the name has to be in lower case, the form in which the
    // server stores header names.
    request.headers.insert("host", "localhost:9123");
    // The port in the Host header, 9123, takes precedence over the 8765 passed as an argument.
    QCOMPARE(kestrune::demo::gameAddressFor(request, "s1", 8765),
             QByteArray("http://localhost:9123/game/index.html?session=s1"));
    // ...but a Host that is not a plain host[:port] is not copied into it.
    RawClient client(m_site.port());
    QVERIFY(client.connected());
    // The host value contains a path and a query. Copied as it stands, it would send the browser
    // to another site with the session in the address. The length 9 is that of "account=a".
    client.send("POST /login HTTP/1.1\r\nHost: evil.example/x?y\r\nContent-Length: 9\r\n\r\naccount=a");
    const QList<Reply> replies = client.read(1);
    QCOMPARE(replies.size(), 1);
    // The odd Host does not make the login fail. It only makes the address fall back to the
    // server's own base URL, which is checked below.
    QCOMPARE(replies[0].status, 200);
    const QString address = QJsonDocument::fromJson(replies[0].body).object().value("gameAddress").toString();
    QVERIFY2(address.startsWith(m_site.baseUrl() + "/game/index.html?session="), qPrintable(address));
}

// Provides a main with a QCoreApplication, which is enough for sockets and the event loop and
// needs no display.
QTEST_GUILESS_MAIN(TestDemoServer)
#include "tst_demo_server.moc"
