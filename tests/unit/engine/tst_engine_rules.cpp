// The real engine's plain rules: which addresses load, how request headers
// are read, what may leave for the player's browser, the platform choice, and
// the pairing that raises each navigation once.
#include <QtTest>

#include "engine/EngineRules.h"

using namespace kestrune::engine;

using Headers = QList<QPair<QByteArray, QByteArray>>;
// QTest::addColumn and QFETCH store values through Qt's metatype system, so a custom enum has to
// be declared before it can be a column. Headers needs no such line, because Qt handles QList and
// QPair of known types itself.
Q_DECLARE_METATYPE(AddressKind)

class TestEngineRules : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds these slots by name: it runs a slot ending in _data first to fill the table,
    // then calls the slot without the suffix once per row. Renaming one of a pair without the
    // other breaks the link. Slots with no _data partner, such as the ledger ones, run once.
    void classifyAddress_data();
    void classifyAddress();
    void requestHeaders_data();
    void requestHeaders();
    void formSubmissionBody_data();
    void formSubmissionBody();
    void externalAddress_data();
    void externalAddress();
    void platformOverride_data();
    void platformOverride();
    void webScheme_data();
    void webScheme();
    void softwareGlRenderer_data();
    void softwareGlRenderer();
    void webGlOnSoftwareRasteriserFlags_data();
    void webGlOnSoftwareRasteriserFlags();
    void ledger_reportThenRequest();
    void ledger_refusedReport();
    void ledger_requestThenLateReport();
    void ledger_keepsTopAndFramesApart();
    void ledger_matchesEachReportOnce();
    void ledger_expires();
    void playerWindow_data();
    void playerWindow();
    void playerWindow_oneWindowPerExpectation();
};

// A plain string literal streamed into a row is stored as a QString, so it fits the text column as
// it is. The values of a row must follow the order and types of the addColumn calls.
void TestEngineRules::classifyAddress_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<AddressKind>("kind");
    QTest::newRow("http") << "http://127.0.0.1:8080/login.html" << AddressKind::Web;
    QTest::newRow("https") << "https://operator.example/" << AddressKind::Web;
    QTest::newRow("upper-case scheme") << "HTTP://operator.example/" << AddressKind::Web;
    // The raw bar is not strict URL syntax, yet the address must still count as a web page and
    // keep its query.
    QTest::newRow("game page with bar") << "http://127.0.0.1:1/g.html?a=1|b" << AddressKind::Web;
    QTest::newRow("blank") << "about:blank" << AddressKind::Blank;
    QTest::newRow("other about page") << "about:config" << AddressKind::Refused;
    // The http address after the bar does not help: the scheme in front decides, and client is not
    // a web scheme.
    QTest::newRow("game-start address")
        << "client://loadgame|http://127.0.0.1:1/g.html" << AddressKind::Refused;
    QTest::newRow("file") << "file:///etc/passwd" << AddressKind::Refused;
    QTest::newRow("javascript") << "javascript:alert(1)" << AddressKind::Refused;
    QTest::newRow("data") << "data:text/html,hi" << AddressKind::Refused;
    QTest::newRow("smb") << "smb://host/share" << AddressKind::Refused;
    // An http scheme alone is not enough; without a host the address is refused.
    QTest::newRow("http without host") << "http:relative" << AddressKind::Refused;
    QTest::newRow("relative") << "g.html" << AddressKind::Refused;
    QTest::newRow("empty") << "" << AddressKind::Refused;
}

// QFETCH looks a column up by the variable's name and type, so both must match the addColumn call
// exactly. A mismatch shows only when the test runs.
void TestEngineRules::classifyAddress() {
    QFETCH(QString, text);
    QFETCH(AddressKind, kind);
    QCOMPARE(ClassifyAddress(text), kind);
}

// The rows fix the parser's rules: a line ends at LF with or without CR before it, the name ends
// at the first colon, and blanks around the value go. A bad line is dropped on its own while the
// lines after it are still read.
void TestEngineRules::requestHeaders_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Headers>("headers");
    QTest::newRow("none") << QString() << Headers{};
    QTest::newRow("one") << "Referer: http://a.example/\r\n" << Headers{{"Referer", "http://a.example/"}};
    QTest::newRow("two, last without CR LF") << "Content-Type: text/plain\r\nX-Game: 1"
                                             << Headers{{"Content-Type", "text/plain"}, {"X-Game", "1"}};
    QTest::newRow("bare LF") << "A: 1\nB: 2\n" << Headers{{"A", "1"}, {"B", "2"}};
    // The split is at the first colon only, and trimming touches just the ends: "X: a: b  c "
    // gives the name X and the value "a: b  c", with both inner spaces kept.
    QTest::newRow("value keeps inner colon and spaces") << "X: a: b  c \r\n" << Headers{{"X", "a: b  c"}};
    // An empty value is a valid header, unlike the empty name below, which drops the line.
    QTest::newRow("empty value") << "X:\r\n" << Headers{{"X", ""}};
    QTest::newRow("no colon dropped") << "garbage\r\nY: 1\r\n" << Headers{{"Y", "1"}};
    QTest::newRow("empty name dropped") << ": value\r\n" << Headers{};
    QTest::newRow("space in name dropped") << "Bad Name: 1\r\n" << Headers{};
    QTest::newRow("non-ASCII name dropped") << QString::fromUtf8("Näme: 1\r\n") << Headers{};
    // The z after \x01 matters: a hex escape takes in every hex digit that follows, so a letter
    // from a to f there would become part of the escape.
    QTest::newRow("control character in value dropped")
        << QString::fromUtf8("X: a\x01z\r\nY: 2") << Headers{{"Y", "2"}};
    // A CR without LF does not end a line, so this is one header whose value holds a control
    // character, and the whole of it goes. Neither X nor Injected may appear in the result.
    QTest::newRow("lone CR cannot split a header") << "X: a\rInjected: 1\r\n" << Headers{};
    // Values, unlike names, may hold characters outside ASCII; é comes out as its two UTF-8 bytes,
    // C3 A9.
    QTest::newRow("UTF-8 value") << QString::fromUtf8("X: é\r\n") << Headers{{"X", "\xc3\xa9"}};
}

// Comparing the lists also checks the order: headers must come out as they stood in the text.
void TestEngineRules::requestHeaders() {
    QFETCH(QString, text);
    QFETCH(Headers, headers);
    QCOMPARE(ParseRequestHeaders(text), headers);
}

// The page script reports a form's body one character per byte; anything
// else, or a content type no form sends, carries no body at all.
void TestEngineRules::formSubmissionBody_data() {
    // The post column is a QByteArray, and a bare literal would be stored as a QString, hence the
    // explicit QByteArray in each row. Body and headers stand or fall together: a refused row
    // expects both to be empty.
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("post");
    QTest::addColumn<QString>("headers");
    const QString form = QStringLiteral("application/x-www-form-urlencoded");
    // The body is passed on as it is: %E7 stays three characters and is not decoded.
    QTest::newRow("url-encoded") << "a=1&b=%E7" << form << QByteArray("a=1&b=%E7")
                                 << "Content-Type: " + form + "\r\n";
    // fromLatin1 turns each byte into the character of the same number, E7 into U+00E7, which is
    // the one-character-per-byte form the function expects. Reading the literal as UTF-8 would not
    // give these characters.
    QTest::newRow("bytes above 127") << QString::fromLatin1("x=\xe7\x8e") << "text/plain"
                                     << QByteArray("x=\xe7\x8e") << "Content-Type: text/plain\r\n";
    QTest::newRow("multipart") << "--b1\r\n"
                               << "multipart/form-data; boundary=b1" << QByteArray("--b1\r\n")
                               << "Content-Type: multipart/form-data; boundary=b1\r\n";
    // U+73A9 is above 255 and has no single byte to stand for it. The whole body is given up
    // instead of being sent with a character cut short or left out.
    QTest::newRow("a character beyond a byte") << QString::fromUtf8("x=\u73a9") << form << QByteArray() << "";
    QTest::newRow("unknown type") << "a=1"
                                  << "application/json" << QByteArray() << "";
    // The type is copied into a header line, so a CR LF inside it would start a second header. The
    // type must match as a whole, not merely begin with a known one.
    QTest::newRow("header smuggled in the type") << "a=1" << form + "\r\nCookie: x" << QByteArray() << "";
    QTest::newRow("multipart without boundary") << "a"
                                                << "multipart/form-data" << QByteArray() << "";
    QTest::newRow("no type") << "a=1"
                             << "" << QByteArray() << "";
    // The boundary: 1 to 70 of its own characters, nothing after it.
    const QString seventy(70, QLatin1Char('x'));
    // This row and the next sit on either side of the limit: 70 characters pass, 71 do not.
    QTest::newRow("multipart, boundary of 70") << "a" << "multipart/form-data; boundary=" + seventy
                                               << QByteArray("a")
                                               << "Content-Type: multipart/form-data; boundary=" + seventy + "\r\n";
    QTest::newRow("multipart, boundary of 71") << "a" << "multipart/form-data; boundary=" + seventy + "x"
                                               << QByteArray() << "";
    // All of these punctuation marks may stand in a boundary, and they reach the header unchanged,
    // without quoting.
    QTest::newRow("multipart, boundary punctuation")
        << "a" << "multipart/form-data; boundary='()+_,./:=?-" << QByteArray("a")
        << "Content-Type: multipart/form-data; boundary='()+_,./:=?-\r\n";
    QTest::newRow("multipart, space in the boundary") << "a" << "multipart/form-data; boundary=a b"
                                                      << QByteArray() << "";
    QTest::newRow("multipart, empty boundary") << "a" << "multipart/form-data; boundary=" << QByteArray() << "";
    // The type is compared with case, so the capitals make it an unknown type.
    QTest::newRow("type in capitals") << "a=1" << "TEXT/PLAIN" << QByteArray() << "";
}

void TestEngineRules::formSubmissionBody() {
    QFETCH(QString, body);
    QFETCH(QString, type);
    QFETCH(QByteArray, post);
    QFETCH(QString, headers);
    const kestrune::vcl::NavigationBody b = FormSubmissionBody(body, type);
    QCOMPARE(b.postData, post);
    QCOMPARE(b.headers, headers);
}

// The input column is a QUrl, so each text has already gone through QUrl's tolerant parser before
// the rule sees it.
void TestEngineRules::externalAddress_data() {
    QTest::addColumn<QUrl>("requested");
    QTest::addColumn<QString>("opened"); // empty: nothing opens
    QTest::newRow("http") << QUrl("http://operator.example/pay?x=1") << "http://operator.example/pay?x=1";
    QTest::newRow("https") << QUrl("https://operator.example/") << "https://operator.example/";
    QTest::newRow("bar re-encoded") << QUrl("http://a.example/x?A|B") << "http://a.example/x?A%7CB";
    QTest::newRow("file") << QUrl("file:///etc/passwd") << "";
    QTest::newRow("javascript") << QUrl("javascript:alert(1)") << "";
    QTest::newRow("data") << QUrl("data:text/html,hi") << "";
    QTest::newRow("smb") << QUrl("smb://host/share") << "";
    QTest::newRow("custom scheme") << QUrl("kestrune-x://run") << "";
    // The bar falls in the host part, where QUrl does not accept it, so the function receives an
    // invalid URL.
    QTest::newRow("invalid game-start address") << QUrl("client://loadgame|http://a.example/") << "";
    // With a single slash, /path is the path and the host is empty, which is refused although the
    // scheme is http.
    QTest::newRow("http without host") << QUrl("http:/path") << "";
    QTest::newRow("empty") << QUrl() << "";
}

// Whether anything opens is compared first. The address is then checked in its fully encoded form,
// so a bar must show up as %7C.
void TestEngineRules::externalAddress() {
    QFETCH(QUrl, requested);
    QFETCH(QString, opened);
    const std::optional<QUrl> url = ExternalAddress(requested);
    QCOMPARE(url.has_value(), !opened.isEmpty());
    if (url)
        QCOMPARE(url->toString(QUrl::FullyEncoded), opened);
}

// An empty platform column means that no override is made. Qt tries the entries of a
// semicolon-separated platform list in order, so "xcb;wayland" puts xcb first and leaves wayland
// as the fallback.
void TestEngineRules::platformOverride_data() {
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QByteArray>("session");
    QTest::addColumn<bool>("waylandDisplay");
    QTest::addColumn<QByteArray>("platform");
    QTest::newRow("wayland session") << false << QByteArray("wayland") << true << QByteArray("xcb;wayland");
    // Either sign of Wayland is enough by itself. This row has only the session type, and its
    // capital W shows that case is ignored.
    QTest::newRow("session type only")
        << false << QByteArray("Wayland") << false << QByteArray("xcb;wayland");
    QTest::newRow("display only") << false << QByteArray() << true << QByteArray("xcb;wayland");
    // The player's own choice wins even when both signs point to Wayland.
    QTest::newRow("player chose") << true << QByteArray("wayland") << true << QByteArray();
    QTest::newRow("x11 session") << false << QByteArray("x11") << false << QByteArray();
    QTest::newRow("nothing known") << false << QByteArray() << false << QByteArray();
}

void TestEngineRules::platformOverride() {
    QFETCH(bool, chosen);
    QFETCH(QByteArray, session);
    QFETCH(bool, waylandDisplay);
    QFETCH(QByteArray, platform);
    QCOMPARE(PlatformOverride(chosen, session, waylandDisplay), platform);
}

// This check sees the scheme alone and is wider than ClassifyAddress: data passes here, while a
// whole data: address is refused there.
void TestEngineRules::webScheme_data() {
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("web");
    for (const char* s : {"http", "https", "HTTPS", "about", "blob", "data"})
        QTest::newRow(s) << QString::fromLatin1(s) << true;
    // The row name falls back to "empty" for the last entry, so that a failure in that row can
    // still be told apart in the output.
    for (const char* s :
         {"client", "file", "javascript", "smb", "mailto", "ftp", "chrome", "view-source", ""})
        QTest::newRow(*s ? s : "empty") << QString::fromLatin1(s) << false;
}

void TestEngineRules::webScheme() {
    QFETCH(QString, scheme);
    QFETCH(bool, web);
    QCOMPARE(IsWebScheme(scheme), web);
}

// An empty renderer string counts as not software, so the answer is true only for a name that is
// recognised.
void TestEngineRules::softwareGlRenderer_data() {
    QTest::addColumn<QByteArray>("renderer");
    QTest::addColumn<bool>("software");
    QTest::newRow("llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
    QTest::newRow("softpipe") << QByteArray("softpipe") << true;
    QTest::newRow("software rasterizer") << QByteArray("Software Rasterizer") << true;
    QTest::newRow("swiftshader") << QByteArray("Google SwiftShader") << true;
    QTest::newRow("intel") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
    // A hardware driver may name LLVM too, so the match has to be on llvmpipe and not on LLVM.
    QTest::newRow("amd") << QByteArray("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)") << false;
    QTest::newRow("nvidia") << QByteArray("NVIDIA GeForce GTX 1060/PCIe/SSE2") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestEngineRules::softwareGlRenderer() {
    QFETCH(QByteArray, renderer);
    QFETCH(bool, software);
    QCOMPARE(IsSoftwareGlRenderer(renderer), software);
}

// The result is the player's flags, trimmed and in their own order, followed by those of ours that
// are needed.
void TestEngineRules::webGlOnSoftwareRasteriserFlags_data() {
    QTest::addColumn<QByteArray>("flags");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray ours = "--enable-webgl-software-rendering --disable-gpu-compositing";
    QTest::newRow("none of the player's") << QByteArray() << ours;
    // The outer blanks go and one space joins the two parts: " --no-first-run  " becomes
    // "--no-first-run " plus ours.
    QTest::newRow("the player's kept first") << QByteArray(" --no-first-run  ") << "--no-first-run " + ours;
    // Both switches are there already, in the other order, so nothing is added and the order is
    // left alone.
    QTest::newRow("already given")
        << QByteArray("--disable-gpu-compositing --enable-webgl-software-rendering")
        << QByteArray("--disable-gpu-compositing --enable-webgl-software-rendering");
    // With the GPU switched off by the player, neither of our switches is added.
    QTest::newRow("the player's --disable-gpu stands")
        << QByteArray("--no-first-run --disable-gpu") << QByteArray("--no-first-run --disable-gpu");
    // Switches are compared whole. A prefix test would take --disable-gpu-vsync for --disable-gpu
    // and wrongly add nothing.
    QTest::newRow("a switch that only starts alike")
        << QByteArray("--disable-gpu-vsync") << "--disable-gpu-vsync " + ours;
}

void TestEngineRules::webGlOnSoftwareRasteriserFlags() {
    QFETCH(QByteArray, flags);
    QFETCH(QByteArray, expected);
    QCOMPARE(WebGlOnSoftwareRasteriserFlags(flags), expected);
}

// The last argument of Report and Request is the time in milliseconds, given by the caller, so
// these tests need no waiting. A positive result from Report is the id of an accepted report.
void TestEngineRules::ledger_reportThenRequest() {
    NavigationLedger l;
    QVERIFY(l.Report(QUrl("http://a.example/x"), true, 0) > 0);
    QCOMPARE(l.Request(QUrl("http://a.example/x"), true, 3), NavigationLedger::Verdict::Go);
    // Consumed: the same request again is a new navigation.
    QCOMPARE(l.Request(QUrl("http://a.example/x"), true, 4), NavigationLedger::Verdict::Unreported);
    // Neither the used-up report nor the unreported request leaves an entry behind.
    QCOMPARE(l.Pending(), 0);
}

// Refuse works on the id that Report returned, so the ids must differ. The requests come in the
// opposite order to the reports, which shows that matching goes by address and not by position.
void TestEngineRules::ledger_refusedReport() {
    NavigationLedger l;
    const int keep = l.Report(QUrl("http://a.example/keep"), true, 0);
    const int drop = l.Report(QUrl("http://a.example/drop"), true, 0);
    QVERIFY(keep > 0 && drop > 0 && keep != drop);
    l.Refuse(drop);
    QCOMPARE(l.Request(QUrl("http://a.example/drop"), true, 1), NavigationLedger::Verdict::Refused);
    QCOMPARE(l.Request(QUrl("http://a.example/keep"), true, 1), NavigationLedger::Verdict::Go);
}

// This is the reverse order: the request comes first, and the caller notes with RaisedFromRequest
// that it has raised the navigation. The report that follows then gets -1 instead of an id, so the
// navigation is not raised twice.
void TestEngineRules::ledger_requestThenLateReport() {
    NavigationLedger l;
    QCOMPARE(l.Request(QUrl("http://a.example/x"), false, 0), NavigationLedger::Verdict::Unreported);
    l.RaisedFromRequest(QUrl("http://a.example/x"), false, 0);
    // Its late report is an echo; a second report is a navigation of its own.
    QCOMPARE(l.Report(QUrl("http://a.example/x"), false, 5), -1);
    QVERIFY(l.Report(QUrl("http://a.example/x"), false, 6) > 0);
}

// The bool is part of the match. The request with the other value is unreported and must not use
// up the waiting report, which the next request still finds. The lines on /y check the same for a
// noted request.
void TestEngineRules::ledger_keepsTopAndFramesApart() {
    NavigationLedger l;
    QVERIFY(l.Report(QUrl("http://a.example/x"), false, 0) > 0);
    QCOMPARE(l.Request(QUrl("http://a.example/x"), true, 1), NavigationLedger::Verdict::Unreported);
    QCOMPARE(l.Request(QUrl("http://a.example/x"), false, 1), NavigationLedger::Verdict::Go);
    l.RaisedFromRequest(QUrl("http://a.example/y"), true, 2);
    QVERIFY(l.Report(QUrl("http://a.example/y"), false, 3) > 0);
}

void TestEngineRules::ledger_matchesEachReportOnce() {
    NavigationLedger l;
    // The page asks twice for the same address: two requests, both reported.
    const int first = l.Report(QUrl("http://a.example/x"), true, 0);
    // Equal reports are kept as separate entries and used oldest first. The refusal of the first
    // therefore hits the first request, the second request gets Go, and the third finds nothing
    // left.
    const int second = l.Report(QUrl("http://a.example/x"), true, 1);
    l.Refuse(first);
    QCOMPARE(l.Request(QUrl("http://a.example/x"), true, 2), NavigationLedger::Verdict::Refused);
    QCOMPARE(l.Request(QUrl("http://a.example/x"), true, 3), NavigationLedger::Verdict::Go);
    QCOMPARE(l.Request(QUrl("http://a.example/x"), true, 4), NavigationLedger::Verdict::Unreported);
    Q_UNUSED(second);
    // Spelling differences of the same address still match.
    QVERIFY(l.Report(QUrl("http://a.example/x?A|B"), true, 5) > 0);
    // QUrl's tolerant parser encodes the bar of the reported address as %7C, so both spellings end
    // up as the same URL.
    QCOMPARE(l.Request(QUrl::fromEncoded("http://a.example/x?A%7CB"), true, 6),
             NavigationLedger::Verdict::Go);
}

// Reports and noted requests have separate lifetimes. Each is tried one millisecond past its own
// limit, on its own address, so that the two checks cannot affect each other.
void TestEngineRules::ledger_expires() {
    NavigationLedger l;
    QVERIFY(l.Report(QUrl("http://a.example/x"), true, 0) > 0);
    l.RaisedFromRequest(QUrl("http://a.example/y"), true, 0);
    // The noted request has expired, so this report is no longer an echo and gets an id of its
    // own.
    QCOMPARE(l.Report(QUrl("http://a.example/y"), true, NavigationLedger::RequestLifeMs + 1) > 0, true);
    QCOMPARE(l.Request(QUrl("http://a.example/x"), true, NavigationLedger::ReportLifeMs + 1),
             NavigationLedger::Verdict::Unreported);
}

// One expectation (or none), then one request.
void TestEngineRules::playerWindow_data() {
    QTest::addColumn<QString>("expected"); // empty: nothing expected
    QTest::addColumn<QString>("requested");
    QTest::addColumn<bool>("userInitiated");
    QTest::addColumn<qint64>("after"); // ms from the expectation to the request
    QTest::addColumn<bool>("allowed");
    const QString a = QStringLiteral("http://a.example/pay/?gid=47");
    // The limit is read from the rule itself, so the rows on both sides of it stay right when the
    // constant changes.
    const qint64 life = PlayerWindowRule::ExpectLifeMs;
    QTest::newRow("a click, nothing expected") << QString() << a << true << qint64(5) << true;
    QTest::newRow("no click, nothing expected") << QString() << a << false << qint64(5) << false;
    QTest::newRow("no click, expected") << a << a << false << qint64(5) << true;
    // The limit is inclusive: a request exactly ExpectLifeMs after the expectation is still
    // allowed, and one millisecond later it is not.
    QTest::newRow("expected, just in time") << a << a << false << life << true;
    QTest::newRow("expected, too late") << a << a << false << life + 1 << false;
    QTest::newRow("too late, but a click") << a << a << true << life + 1 << true;
    // For a web address an empty path and "/" mean the same page, so the two must match.
    QTest::newRow("host without a path") << "http://a.example"
                                         << "http://a.example/" << false << qint64(5) << true;
    // The expectation holds raw characters and the request their escapes: the space is %20, é is
    // %C3%A9 and the bar is %7C.
    QTest::newRow("escapes as the engine writes them")
        << QString::fromUtf8("http://a.example/a b?q=\xc3\xa9|x") << "http://a.example/a%20b?q=%C3%A9%7Cx"
        << false << qint64(5) << true;
    QTest::newRow("host in capitals") << "http://A.Example/pay/?gid=47" << a << false << qint64(5) << true;
    // This row and those after it change one part of the address at a time, so a failing row names
    // the part that the comparison missed.
    QTest::newRow("other query") << a << "http://a.example/pay/?gid=48" << false << qint64(5) << false;
    QTest::newRow("query added") << a << a + "&x=1" << false << qint64(5) << false;
    QTest::newRow("other path") << a << "http://a.example/pay2/?gid=47" << false << qint64(5) << false;
    QTest::newRow("other host") << a << "http://b.example/pay/?gid=47" << false << qint64(5) << false;
    QTest::newRow("other scheme") << a << "https://a.example/pay/?gid=47" << false << qint64(5) << false;
    QTest::newRow("other port") << a << "http://a.example:81/pay/?gid=47" << false << qint64(5) << false;
    // Exactly the statement's address: an escape that changes what the
    // address says is another address, on the same host or not.
    QTest::newRow("query mark escaped") << a << "http://a.example/pay/%3Fgid=47" << false << qint64(5) << false;
    QTest::newRow("equals sign escaped") << a << "http://a.example/pay/?gid%3D47" << false << qint64(5) << false;
    QTest::newRow("ampersand escaped") << "http://a.example/?a=1&b=2"
                                       << "http://a.example/?a=1%26b=2" << false << qint64(5) << false;
    QTest::newRow("slash escaped") << "http://a.example/pay/x"
                                   << "http://a.example/pay%2Fx" << false << qint64(5) << false;
    // %3f and %3F stand for the same character, so the case of the hex digits must not matter,
    // though the escape itself does.
    QTest::newRow("escape in small letters")
        << "http://a.example/a%3fb" << "http://a.example/a%3Fb" << false << qint64(5) << true;
    // /x/../pay/ comes down to /pay/ before the comparison.
    QTest::newRow("dot segments resolved")
        << "http://a.example/x/../pay/?gid=47" << a << false << qint64(5) << true;
    QTest::newRow("fragment added") << a << a + "#x" << false << qint64(5) << false;
    // The same text is used on both sides, so a plain comparison could call them equal; an invalid
    // address must not open a window even then.
    QTest::newRow("expected an invalid address") << "http://[bad"
                                                 << "http://[bad" << false << qint64(5) << false;
}

// The clock starts at 1000 instead of 0, so only the distance between the two calls can decide:
// with after = 5, Expect is called at 1000 and Allow at 1005.
void TestEngineRules::playerWindow() {
    QFETCH(QString, expected);
    QFETCH(QString, requested);
    QFETCH(bool, userInitiated);
    QFETCH(qint64, after);
    QFETCH(bool, allowed);
    PlayerWindowRule rule;
    const qint64 t0 = 1000;
    if (!expected.isEmpty())
        rule.Expect(QUrl(expected), t0);
    QCOMPARE(rule.Allow(QUrl(requested), userInitiated, t0 + after), allowed);
}

// Each expectation lets exactly one window through, clicked or not; a
// second request of the same address needs a second expectation.
void TestEngineRules::playerWindow_oneWindowPerExpectation() {
    const QUrl a(QStringLiteral("http://a.example/forum")), b(QStringLiteral("http://b.example/"));
    PlayerWindowRule rule;
    rule.Expect(a, 0);
    rule.Expect(a, 10);
    rule.Expect(b, 20);
    // The two expectations of the same address count separately, which makes three and not two.
    QCOMPARE(rule.Pending(), 3);
    // The address expected last is asked for first: expectations are found by address, not in the
    // order they were made.
    QVERIFY(rule.Allow(b, false, 30));
    QVERIFY(!rule.Allow(b, false, 31));
    QVERIFY(rule.Allow(a, false, 40));
    // Marked as a click, it still uses up the expectation it matches.
    QVERIFY(rule.Allow(a, true, 50));
    // Had the click above left its expectation in place, one would still be pending here and the
    // unclicked request below would get through.
    QCOMPARE(rule.Pending(), 0);
    QVERIFY(!rule.Allow(a, false, 60));
    QVERIFY(rule.Allow(a, true, 70));
}

// The rules need no window, so this main creates a QCoreApplication and the test runs without a
// display. The moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestEngineRules)
#include "tst_engine_rules.moc"
