// Reading what the page script and the document scripts send back: the
// shapes they really send, and malformed text, which is refused as a whole
// with its reason and never half read.
#include <QtTest>

#include "engine/PageReports.h"

using namespace kestrune::engine;

namespace {

// One line per value, so a failing row shows exactly which field differs.
QString describe(const ReportedDocument& r) {
    const kestrune::vcl::DocumentState& d = r.state;
    QStringList parts;
    // These two words are printed for every document, so a row also pins the cases where nothing
    // but the default came back, as in "{present not-html title= rs=}".
    parts << (d.present ? "present" : "absent") << (d.html ? "html" : "not-html");
    // The mode is printed only when its flag is set, so a mode that was absent and one that was
    // read as empty text look different: no "compat" against "compat=".
    if (d.hasCompatMode)
        parts << "compat=" + d.compatMode;
    if (d.hasDocumentElement)
        parts << "de";
    if (d.hasBody)
        parts << "body";
    if (d.hasBodyStyle)
        parts << "style";
    // Title and ready state have no flag of their own and are printed even when empty. Expected
    // texts therefore end in "title= rs=" when neither was sent.
    parts << "title=" + d.title << "rs=" + r.readyState;
    return "{" + parts.join(' ') + "}";
}

QString describe(const PageReport& r) {
    // Indexed by the numeric value of the kind, so the order here must match the enumerators of
    // PageReport::Kind. A new kind needs its word added at the same position, or the lookup reads
    // the wrong entry or past the end.
    static const char* const kinds[] = {"create", "ready", "load", "nav"};
    // A top report prints "top" in place of its frame path, so a row for the top window says
    // nothing about the value of r.frame.
    QStringList parts{QString::fromLatin1(kinds[int(r.kind)]), "d=" + r.doc,
                      r.top ? QStringLiteral("top") : "frame=" + r.frame};
    // Left out when the list is empty, which is how rows show that the origins were dropped: there
    // is no "from=" in their expected text.
    if (!r.origins.isEmpty())
        parts << "from=" + r.origins.join(',');
    // A navigation has an address and perhaps a form body. The other kinds have the document's
    // href and state, so one of the two sets is printed.
    if (r.kind == PageReport::Kind::Navigate) {
        parts << "url=" + r.url << (r.web ? "web" : "not-web");
        if (r.sameDocument)
            parts << "same";
        // Either one being set prints both, so a body without a type, or a type without a body,
        // shows up as an empty half.
        if (!r.post.isEmpty() || !r.postType.isEmpty())
            parts << "post=" + r.post << "type=" + r.postType;
    } else {
        parts << "href=" + r.href;
        if (r.hasEntry)
            parts << "entry";
        parts << describe(r.document);
    }
    return parts.join(' ');
}

QString describe(const DocumentSnapshot& s) {
    return "d=" + s.doc + " href=" + s.href + " " + describe(s.document);
}

QString describe(const DocumentTitle& t) {
    return "d=" + t.doc + " t=" + t.title;
}

// What the parser made of a text: the description, or "error: " and the reason.
template <class T, class Parse> QString outcome(Parse parse, const QString& json) {
    // The reason goes through an out parameter, and the verdict is whether the optional holds a
    // value. Both are folded into one text, so a single comparison covers them.
    QString error;
    const std::optional<T> r = parse(json, &error);
    if (!r)
        return "error: " + error;
    // Success must leave the reason empty. A parser that returned a value and also wrote a reason
    // gets this text, which matches no expected value and fails the row.
    if (!error.isEmpty())
        return "a result with an error: " + error;
    // T selects the overload. The describe functions must stay above this template: they sit in an
    // unnamed namespace, where argument-dependent lookup for the engine's types would not find
    // them later.
    return describe(*r);
}

// Field order as JSON.stringify writes the page script's objects.
const char* const htmlLoading =
    R"("st":{"html":true,"compat":"CSS1Compat","de":true,"body":false,"bodyStyle":false,"title":"","rs":"loading"})";
// The title has characters outside ASCII, so this text has to be decoded as UTF-8, which json()
// does.
const char* const htmlComplete =
    R"("st":{"html":true,"compat":"BackCompat","de":true,"body":true,"bodyStyle":true,"title":"游戏 – Kestrune","rs":"complete"})";

// Returning a QString also lets the rows join pieces with +, which two plain char pointers do not
// allow.
QString json(const char* text) {
    return QString::fromUtf8(text);
}

// Texts that are no report, snapshot or title at all, with the reason each
// parser gives; the reason for a JSON error starts with "not JSON".
void addUnreadable() {
    // Adds rows to whichever test's data function calls it, so that function must already have
    // declared its two QString columns, the JSON first and the expected text second.
    QTest::newRow("empty text") << QString() << "error: not JSON";
    QTest::newRow("plain words") << json("create abc") << "error: not JSON";
    QTest::newRow("cut short") << json(R"({"k":"create","d":"abc","st":{"html":tr)") << "error: not JSON";
    QTest::newRow("two objects") << json(R"({"k":"load"}{"k":"load"})") << "error: not JSON";
    // The 5000 opening brackets are all closed again, so it is the depth that gets this refused,
    // not a missing bracket. The outer QString makes the column receive a real string even where +
    // is configured to build a lazy expression.
    QTest::newRow("deeply nested") << QString(QString(5000, '[') + QString(5000, ']')) << "error: not JSON";
    // The array parses, so the reason differs from the rows above. The report inside it is not
    // picked out.
    QTest::newRow("an array") << json(R"([{"k":"create"}])") << "error: not a JSON object";
    // A bare null is expected to fail as unparsable text, not as the wrong sort of value like the
    // array above.
    QTest::newRow("null") << json("null") << "error: not JSON";
    // An object without members is refused, while one member is enough for a snapshot; see "any
    // member makes a snapshot" below.
    QTest::newRow("empty object") << json("{}") << "error: an empty object";
}

} // namespace

// Qt Test runs the slot named like a test plus "_data" first, then the test once for each row it
// added. The pairs are tied together by name only, so both must be renamed together.
class PageReportsTest : public QObject {
    Q_OBJECT
private slots:
    void reports_data();
    void reports();
    void snapshots_data();
    void snapshots();
    void titles_data();
    void titles();
};

void PageReportsTest::reports_data() {
    // Column names and types must match the QFETCH lines in the test, which look them up by name
    // at run time.
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("expected");

    // The documents' own reports, top window and frames.
    QTest::newRow("top created")
        << json(R"({"href":"http://127.0.0.1:8765/lander/ktrn","entry":true,)") + json(htmlLoading) +
               json(R"(,"k":"create","d":"k3x9","f":"","top":true})")
        << "create d=k3x9 top href=http://127.0.0.1:8765/lander/ktrn entry {present html "
           "compat=CSS1Compat de title= rs=loading}";
    // This text has no "entry" member and the next-but-one row has it as false. Both must print no
    // "entry". The query and fragment stay part of the href.
    QTest::newRow("top ready")
        << json(R"({"href":"http://h.example/a?x=1#f",)") + json(htmlComplete) +
               json(R"(,"k":"ready","d":"k3x9","f":"","top":true})")
        << "ready d=k3x9 top href=http://h.example/a?x=1#f {present html compat=BackCompat de body style "
           "title=游戏 – Kestrune rs=complete}";
    QTest::newRow("top loaded")
        << json(R"({"href":"about:blank",)") + json(htmlComplete) +
               json(R"(,"k":"load","d":"z","f":"","top":true})")
        << "load d=z top href=about:blank {present html compat=BackCompat de body style "
           "title=游戏 – Kestrune rs=complete}";
    QTest::newRow("error page") << json(R"({"href":"chrome-error://chromewebdata/","entry":false,)") +
                                       json(htmlLoading) +
                                       json(R"(,"k":"create","d":"e1","f":"","top":true})")
                                << "create d=e1 top href=chrome-error://chromewebdata/ {present html "
                                   "compat=CSS1Compat de title= rs=loading}";
    // A frame is named by a path of indexes, "0" here and "0.1" for a frame inside it. The path is
    // kept as text.
    QTest::newRow("frame's first empty document")
        << json(R"({"href":"about:blank","entry":false,)") + json(htmlLoading) +
               json(R"(,"k":"create","d":"f1","f":"0","top":false})")
        << "create d=f1 frame=0 href=about:blank {present html compat=CSS1Compat de title= rs=loading}";
    QTest::newRow("nested frame loaded")
        << json(R"({"href":"http://other.example/inner.html",)") + json(htmlComplete) +
               json(R"(,"k":"load","d":"f2","f":"0.1","top":false})")
        << "load d=f2 frame=0.1 href=http://other.example/inner.html {present html compat=BackCompat de body "
           "style title=游戏 – Kestrune rs=complete}";
    QTest::newRow("an XML document has no compat mode")
        << json(
               R"({"href":"http://h.example/a.svg","entry":true,"st":{"html":false,"compat":null,"de":true,)"
               R"("body":false,"bodyStyle":false,"title":"","rs":"complete"},"k":"create","d":"s","f":"","top":true})")
        << "create d=s top href=http://h.example/a.svg entry {present not-html de title= rs=complete}";
    // The mode sent here is valid text but is dropped because html is false. The members missing
    // from "st" read as false or empty.
    QTest::newRow("compat mode only for HTML")
        << json(R"({"href":"x:","st":{"html":false,"compat":"CSS1Compat"},"k":"ready","d":"s","top":true})")
        << "ready d=s top href=x: {present not-html title= rs=}";

    // Navigations the page asks for.
    QTest::newRow("game start, exact text")
        << json(R"({"url":"client://loadgame|http://Game.example/Play?sid=A%20b&x=|1","web":false,)"
                R"("same":false,"k":"nav","d":"k3x9","f":"","top":true})")
        << "nav d=k3x9 top url=client://loadgame|http://Game.example/Play?sid=A%20b&x=|1 not-web";
    QTest::newRow("form post")
        << json(
               R"({"url":"http://127.0.0.1:8765/login","web":true,"same":false,)"
               R"("post":"account=%E7%8E%A9%E5%AE%B6&remember=on","type":"application/x-www-form-urlencoded",)"
               R"("k":"nav","d":"k3x9","f":"","top":true})")
        << "nav d=k3x9 top url=http://127.0.0.1:8765/login web "
           "post=account=%E7%8E%A9%E5%AE%B6&remember=on type=application/x-www-form-urlencoded";
    QTest::newRow("post body keeps its bytes")
        << json(R"({"url":"http://h.example/p","web":true,"same":false,"post":"a=\u00e4\u00ff\r\n",)"
                R"("type":"text/plain","k":"nav","d":"d","f":"","top":true})")
        << QString("nav d=d top url=http://h.example/p web post=a=") + QChar(0xe4) + QChar(0xff) +
               "\r\n type=text/plain";
    QTest::newRow("fragment change")
        << json(
               R"({"url":"http://h.example/a#b","web":true,"same":true,"k":"nav","d":"d","f":"","top":true})")
        << "nav d=d top url=http://h.example/a#b web same";
    QTest::newRow("frame navigates itself")
        << json(
               R"({"url":"http://h.example/f2","web":true,"same":false,"k":"nav","d":"f","f":"1","top":false})")
        << "nav d=f frame=1 url=http://h.example/f2 web";
    // "d" names the document that asked, while "f" and "top" name the window that is to navigate.
    // Here they differ: the frame's document "inner" asks, and the top window is the target.
    QTest::newRow("frame sends the top window away")
        << json(R"({"url":"client://loadgame|http://g.example/","web":false,"same":false,"f":"","top":true,)"
                R"("k":"nav","d":"inner"})")
        << "nav d=inner top url=client://loadgame|http://g.example/ not-web";
    QTest::newRow("frame sends its parent frame away")
        << json(
               R"({"url":"client://loadgame|http://g.example/","web":false,"same":false,"f":"0","top":false,)"
               R"("k":"nav","d":"inner"})")
        << "nav d=inner frame=0 url=client://loadgame|http://g.example/ not-web";

    // Who sent it: the document's origin, then the frames' above it. Told
    // only whole and as text.
    QTest::newRow("a frame's game start, with who asked")
        << json(
               R"({"url":"client://loadgame|http://g.example/","web":false,"same":false,"k":"nav","d":"f",)"
               R"("f":"0","top":false,"o":"http://ads.example","ao":["http://h.example:81","http://h.example"]})")
        << "nav d=f frame=0 from=http://ads.example,http://h.example:81,http://h.example "
           "url=client://loadgame|http://g.example/ not-web";
    // An empty "ao" is valid and yields a list of one. "st" is missing too, yet the document still
    // counts as present.
    QTest::newRow("the top document's own origin")
        << json(
               R"({"k":"create","d":"t","top":true,"o":"http://h.example","ao":[],"href":"http://h.example/"})")
        << "create d=t top from=http://h.example href=http://h.example/ {present not-html title= rs=}";
    // An opaque origin arrives as the text "null", not as a JSON null, and is kept like other
    // origin text.
    QTest::newRow("an opaque origin")
        << json(R"({"k":"load","d":"s","f":"0","top":false,"o":"null","ao":["http://h.example"]})")
        << "load d=s frame=0 from=null,http://h.example href= {present not-html title= rs=}";
    // A bad "o" discards the valid "ao" as well. Otherwise the parent's origin would move to the
    // front of the list and pass for the sender's.
    QTest::newRow("an origin that is no text")
        << json(R"({"k":"load","d":"s","f":"0","top":false,"o":5,"ao":["http://h.example"]})")
        << "load d=s frame=0 href= {present not-html title= rs=}";
    // One number among the entries drops the whole list, including the valid sender. The report
    // itself is still accepted.
    QTest::newRow("frames above that are not all text")
        << json(
               R"({"k":"load","d":"s","f":"0","top":false,"o":"http://a.example","ao":["http://h.example",3]})")
        << "load d=s frame=0 href= {present not-html title= rs=}";

    // Missing or odd fields read as a page without the thing they describe.
    QTest::newRow("bare create") << json(R"({"k":"create"})")
                                 << "create d= frame= href= {present not-html title= rs=}";
    // Nothing is converted: 7 does not become "7", "yes" does not count as true, and the "0" is
    // not taken out of its array.
    QTest::newRow("fields of other types")
        << json(R"({"k":"load","d":7,"top":"yes","f":["0"],"href":{},"st":"complete"})")
        << "load d= frame= href= {present not-html title= rs=}";
    QTest::newRow("fields of the other kind are not read")
        << json(R"({"k":"create","url":"http://h.example/","post":"x","d":"d","top":true})")
        << "create d=d top href= {present not-html title= rs=}";

    addUnreadable();
    // A missing, empty or non-text kind gives one reason. Text that is not a known kind gives
    // another.
    QTest::newRow("no kind") << json(R"({"d":"abc","top":true})") << "error: no kind";
    QTest::newRow("empty kind") << json(R"({"k":"","d":"abc"})") << "error: no kind";
    QTest::newRow("kind not text") << json(R"({"k":1})") << "error: no kind";
    // The reason never repeats the text: a report may carry a form's fields.
    QTest::newRow("unknown kind") << json(R"({"k":"password=hunter2","d":"abc"})")
                                  << "error: a kind the page script does not send";
    // Kinds are matched with case, so "Create" is as unknown as a made-up word.
    QTest::newRow("kind in another case")
        << json(R"({"k":"Create"})") << "error: a kind the page script does not send";
    // An address is the one field a navigation cannot do without. Absent, empty and non-text
    // addresses are refused alike, unlike the other odd fields above, which fall back to defaults.
    QTest::newRow("navigation without address")
        << json(R"({"k":"nav","web":true,"d":"d","top":true})") << "error: a navigation without an address";
    QTest::newRow("navigation to empty text")
        << json(R"({"k":"nav","url":"","web":true})") << "error: a navigation without an address";
    QTest::newRow("navigation with an address of another type")
        << json(R"({"k":"nav","url":42,"web":true})") << "error: a navigation without an address";
}

void PageReportsTest::reports() {
    QFETCH(QString, json);
    QFETCH(QString, expected);
    const QString got = outcome<PageReport>(ParsePageReport, json);
    // The JSON error rows give only the start of the reason, as more detail may follow it. Other
    // rows, refusals included, must match exactly.
    if (expected == QLatin1String("error: not JSON"))
        QVERIFY2(got.startsWith(expected), qPrintable(got));
    else
        QCOMPARE(got, expected);
    // Without a place for the reason, the same verdict.
    QCOMPARE(ParsePageReport(json).has_value(), !got.startsWith(QLatin1String("error: ")));
}

void PageReportsTest::snapshots_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("expected");
    QTest::newRow("from the page script")
        << json(R"({"d":"k3x9","href":"http://h.example/game/index.html",)") + json(htmlComplete) + json("}")
        << "d=k3x9 href=http://h.example/game/index.html {present html compat=BackCompat de body style "
           "title=游戏 – Kestrune rs=complete}";
    // A null "d" reads as empty text, so a document without an id is still a usable snapshot.
    QTest::newRow("where the page script did not run")
        << json(R"({"d":null,"href":"about:blank","st":{"html":true,"compat":"BackCompat","de":true,)"
                R"("body":true,"bodyStyle":true,"title":"","rs":"complete"}})")
        << "d= href=about:blank {present html compat=BackCompat de body style title= rs=complete}";
    QTest::newRow("any member makes a snapshot")
        << json(R"({"href":"about:blank"})") << "d= href=about:blank {present not-html title= rs=}";
    addUnreadable();
}

void PageReportsTest::snapshots() {
    QFETCH(QString, json);
    QFETCH(QString, expected);
    const QString got = outcome<DocumentSnapshot>(ParseDocumentSnapshot, json);
    if (expected == QLatin1String("error: not JSON"))
        QVERIFY2(got.startsWith(expected), qPrintable(got));
    else
        QCOMPARE(got, expected);
}

void PageReportsTest::titles_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("expected");
    QTest::newRow("page's title") << json(R"({"d":"k3x9","t":"星之游戏"})") << "d=k3x9 t=星之游戏";
    // Both values come out empty, yet this is a result and not an error, because the object has
    // members.
    QTest::newRow("no title, no page script") << json(R"({"d":null,"t":""})") << "d= t=";
    // The number is not turned into "5". The title falls back to empty and the id is still read.
    QTest::newRow("title of another type") << json(R"({"d":"x","t":5})") << "d=x t=";
    addUnreadable();
}

void PageReportsTest::titles() {
    QFETCH(QString, json);
    QFETCH(QString, expected);
    const QString got = outcome<DocumentTitle>(ParseDocumentTitle, json);
    if (expected == QLatin1String("error: not JSON"))
        QVERIFY2(got.startsWith(expected), qPrintable(got));
    else
        QCOMPARE(got, expected);
}

// This main creates no application object, so tests added here cannot rely on one or on its event
// loop. The moc file is included below because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(PageReportsTest)
#include "tst_page_reports.moc"
