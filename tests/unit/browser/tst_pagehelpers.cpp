// The page helpers over the browser control's late-bound objects, against the
// scripted engine: which element gets its overflow hidden, when nothing is
// done, and which failures reach the caller.
#include <QTest>

#include "browser/PageHelpers.h"
#include "framework/Application.h"
#include "framework/Dispatch.h"
#include "support/ScriptedEngine.h"

using namespace kestrune;
using namespace kestrune::vcl;
using kestrune::test::ScriptedEngine;

namespace {

// Apart from Quirks, the later values are the standards page with something taken away, or no page
// at all.
enum class Page {
    Standards,
    Quirks,
    NoDocument,
    NotHtml,
    NoCompatMode,
    NoBody,
    NoBodyStyle,
    NoDocumentElement
};

// Builds the page in steps: a base page, then the mode text, then the missing part. NoBody with
// "BackCompat" is thus the standards page relabelled as quirks, without a body. A null mode keeps
// the page's own text, while an empty one replaces it.
DocumentState pageState(Page page, const QString& mode) {
    DocumentState d = ScriptedEngine::StandardsPage();
    if (page == Page::Quirks)
        d = ScriptedEngine::QuirksPage();
    if (!mode.isNull())
        d.compatMode = mode;
    // Comes after the mode text so that NoDocument leaves nothing of it behind.
    switch (page) {
    case Page::NoDocument:
        d = DocumentState{};
        break;
    case Page::NotHtml:
        d.html = false;
        d.hasCompatMode = false;
        break;
    case Page::NoCompatMode:
        d.hasCompatMode = false;
        break;
    // The style belongs to the body, so both flags go together.
    case Page::NoBody:
        d.hasBody = false;
        d.hasBodyStyle = false;
        break;
    case Page::NoBodyStyle:
        d.hasBodyStyle = false;
        break;
    case Page::NoDocumentElement:
        d.hasDocumentElement = false;
        break;
    default:
        break;
    }
    return d;
}

// A style object that records what it is sent.
class RecordingStyle : public DispatchObject {
public:
    QString TypeName() const override { return QStringLiteral("IHTMLStyle"); }
    // Accepts the property in any letter case, as late-bound names are, but records the spelling
    // it was sent. RaiseUnknownName() must not return, or the refused name would be recorded as
    // well.
    void Put(const QString& name, const QVariant& value) override {
        if (name.compare(QLatin1String("overflow"), Qt::CaseInsensitive) != 0)
            RaiseUnknownName(name);
        puts.append({name, value});
    }
    QList<QPair<QString, QVariant>> puts;
};

} // namespace

// Lets QVariant carry a Page through the data tables; the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Page)

class PageHelpersTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TWebBrowser> m_browser;
    // Looked up from m_browser and not deleted here; init() fetches it anew because each browser
    // is replaced.
    ScriptedEngine* m_engine = nullptr;

private slots:
    // Done once, before init() creates the first browser.
    void initTestCase() { ScriptedEngine::Install(); }
    // Runs before each row as well as each function, so the recorded writes and scripts start with
    // a new browser and can be compared as whole lists.
    void init() {
        m_browser = std::make_unique<TWebBrowser>();
        m_engine = ScriptedEngine::Of(m_browser.get());
        QVERIFY(m_engine);
    }
    void cleanup() { m_browser.reset(); }

    void hidePageOverflow_data();
    void hidePageOverflow();
    void standardsModeText_data();
    void standardsModeText();
    void runScript_data();
    void runScript();
    void runScriptWithoutBrowser();
    void setStyleProperty();
    void setStylePropertyErrors_data();
    void setStylePropertyErrors();
};

// The mode text picks the element: CSS1Compat in any ASCII letter case means the root element,
// anything else the body. A chosen element or style that is missing means no write and no error,
// whereas a missing compatMode, a document that is not HTML or no document at all raises.
void PageHelpersTest::hidePageOverflow_data() {
    QTest::addColumn<Page>("page");
    QTest::addColumn<QString>("mode");    // replaces the page's mode text unless null
    QTest::addColumn<QString>("written"); // "element.property", empty for no write
    QTest::addColumn<bool>("raises");
    QTest::newRow("standards: html") << Page::Standards << QString() << "documentElement.overflow" << false;
    QTest::newRow("quirks: body") << Page::Quirks << QString() << "body.overflow" << false;
    QTest::newRow("mode in lower case: html") << Page::Standards << "css1compat"
                                              << "documentElement.overflow" << false;
    QTest::newRow("mode in upper case: html") << Page::Standards << "CSS1COMPAT"
                                              << "documentElement.overflow" << false;
    QTest::newRow("long s is no s: body")
        << Page::Standards << QStringLiteral("C\u017FS1Compat") << "body.overflow" << false;
    // The trailing blank matters: the text has to match in full, not just begin with the right
    // letters.
    QTest::newRow("longer mode text: body") << Page::Standards << "CSS1Compat "
                                            << "body.overflow" << false;
    QTest::newRow("empty mode text: body") << Page::Standards << ""
                                           << "body.overflow" << false;
    QTest::newRow("quirks without body") << Page::NoBody << "BackCompat"
                                         << "" << false;
    QTest::newRow("body without style") << Page::NoBodyStyle << "BackCompat"
                                        << "" << false;
    // In standards mode the body is not needed, so its absence changes nothing.
    QTest::newRow("standards without body")
        << Page::NoBody << QString() << "documentElement.overflow" << false;
    QTest::newRow("standards without root element") << Page::NoDocumentElement << QString() << "" << false;
    QTest::newRow("no compatMode") << Page::NoCompatMode << QString() << "" << true;
    QTest::newRow("not an HTML document") << Page::NotHtml << QString() << "" << true;
    QTest::newRow("no document") << Page::NoDocument << QString() << "" << true;
}

void PageHelpersTest::hidePageOverflow() {
    QFETCH(Page, page);
    QFETCH(QString, mode);
    QFETCH(QString, written);
    QFETCH(bool, raises);
    m_engine->document = pageState(page, mode);
    if (raises)
        QVERIFY_THROWS_EXCEPTION(EOleException, HidePageOverflow(m_browser.get()));
    else
        HidePageOverflow(m_browser.get());
    QList<QPair<QString, QString>> expected;
    if (!written.isEmpty())
        expected.append({written, QStringLiteral("hidden")});
    // Compares the full list of writes, so one write too many fails too. For the raising rows it
    // shows that nothing was written before the exception.
    QCOMPARE(m_engine->styleWrites, expected);
}

// Tests the mode comparison by itself, without a page, including near misses in length, in one
// digit and in letters outside ASCII.
void PageHelpersTest::standardsModeText_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("standards");
    QTest::newRow("as written") << "CSS1Compat" << true;
    QTest::newRow("mixed case") << "cSs1CoMpAt" << true;
    QTest::newRow("quirks") << "BackCompat" << false;
    QTest::newRow("shorter") << "CSS1Compa" << false;
    QTest::newRow("other digit") << "CSS2Compat" << false;
    // Folds to "s" under Unicode case folding, but it is not a letter A to Z.
    QTest::newRow("long s") << QStringLiteral("C\u017FS1Compat") << false;
    // U+FF23 looks like a C but is a different character, and the match must not treat them as
    // equal.
    QTest::newRow("fullwidth letters") << QStringLiteral("\uFF23SS1Compat") << false;
    QTest::newRow("empty") << "" << false;
}

void PageHelpersTest::standardsModeText() {
    QFETCH(QString, mode);
    QFETCH(bool, standards);
    QCOMPARE(IsStandardsMode(mode), standards);
}

// Unlike HidePageOverflow(), RunScript() has to stay silent without an HTML document: an exception
// would fail the last two rows.
void PageHelpersTest::runScript_data() {
    QTest::addColumn<Page>("page");
    QTest::addColumn<bool>("runs");
    QTest::newRow("HTML document") << Page::Standards << true;
    QTest::newRow("quirks document") << Page::Quirks << true;
    QTest::newRow("no document") << Page::NoDocument << false;
    QTest::newRow("not an HTML document") << Page::NotHtml << false;
}

void PageHelpersTest::runScript() {
    QFETCH(Page, page);
    QFETCH(bool, runs);
    m_engine->document = pageState(page, QString());
    // A frame of the page navigated last; the statement still goes to the
    // page's own window.
    m_engine->RaiseNavigateComplete(QStringLiteral("http://127.0.0.1/frame.html"), QStringLiteral("1"));
    const QString statement = QStringLiteral("document.body.scroll='no';");
    RunScript(m_browser.get(), statement);
    // The whole list is compared, so the statement must arrive once and unchanged.
    QCOMPARE(m_engine->scripts, runs ? QStringList{statement} : QStringList{});
}

// A null browser is simply ignored. The engine of the test's own browser shows that the script did
// not end up there instead.
void PageHelpersTest::runScriptWithoutBrowser() {
    RunScript(nullptr, QStringLiteral("alert(1)"));
    QVERIFY(m_engine->scripts.isEmpty());
}

// Narrow text has to reach the style object as a QString, under the property name exactly as the
// caller spelled it.
void PageHelpersTest::setStyleProperty() {
    auto style = std::make_shared<RecordingStyle>();
    SetStyleProperty(VarFromDispatch(style), QStringLiteral("overflow"), QByteArrayLiteral("hidden"));
    // Non-ASCII narrow text arrives widened (the tests run under a UTF-8 or
    // the plain C locale, both read as UTF-8).
    SetStyleProperty(VarFromDispatch(style), QStringLiteral("Overflow"), QByteArray("\xe9\x9a\x90"));
    QCOMPARE(style->puts.size(), 2);
    QCOMPARE(style->puts[0].first, QStringLiteral("overflow"));
    // The type is checked separately because toString() would also convert a QByteArray that had
    // been passed on unwidened.
    QCOMPARE(style->puts[0].second.metaType(), QMetaType::fromType<QString>());
    QCOMPARE(style->puts[0].second.toString(), QStringLiteral("hidden"));
    // The three bytes E9 9A 90 are the UTF-8 form of the single character U+9690.
    QCOMPARE(style->puts[1].second.toString(), QStringLiteral("\u9690"));
}

void PageHelpersTest::setStylePropertyErrors_data() {
    QTest::addColumn<bool>("object");
    QTest::addColumn<QString>("name");
    // Begins with a name the style knows, but Put() compares the whole name and refuses it.
    QTest::newRow("unknown property") << true << "overflowX";
    QTest::newRow("no object") << false << "overflow";
}

void PageHelpersTest::setStylePropertyErrors() {
    QFETCH(bool, object);
    QFETCH(QString, name);
    auto style = std::make_shared<RecordingStyle>();
    // An invalid QVariant stands for a target that holds no object.
    const QVariant target = object ? VarFromDispatch(style) : QVariant();
    QVERIFY_THROWS_EXCEPTION(EOleException, SetStyleProperty(target, name, QByteArrayLiteral("hidden")));
    // Put() raises before it appends, so a refused property leaves no record.
    QVERIFY(style->puts.isEmpty());
}

int main(int argc, char** argv) {
    // Created first, so it exists before init() makes a browser and outlives the test object.
    TApplication app(argc, argv);
    PageHelpersTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_pagehelpers.moc"
