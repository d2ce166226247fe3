// The channel table: every login page and link statement against the table's
// paths and queries and the fixed window.open text, with the build's hosts and
// with a host override.

#include "channel/ChannelTable.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <climits>

using namespace kestrune;

// QTest columns and QFETCH carry values through Qt's meta-type system, so the enum has to be known
// there before links_data() can use it as a column type. The macro has to stand at global scope,
// outside any namespace.
Q_DECLARE_METATYPE(kestrune::LinkColumn)

namespace {

// The build settings as CMake has them, passed in by the build so the table is
// checked against the settings rather than against itself.
namespace configured {
// The KESTRUNE_TEST_ macros have to be defined by the build, or this file does not compile. The
// channel is a number; the other four must expand to string literals, since they initialise char
// arrays.
constexpr int Channel = KESTRUNE_TEST_CHANNEL;
// When this is empty, the tests expect the table's own hosts. Otherwise every channel's addresses
// are expected on this one host.
constexpr char OperatorHost[] = KESTRUNE_TEST_OPERATOR_HOST;
constexpr char Channel1SourceWord[] = KESTRUNE_TEST_CH1_SOURCE_WORD;
constexpr char Channel6ChatId[] = KESTRUNE_TEST_CH6_CHAT_ID;
constexpr char Channel8AccountWord[] = KESTRUNE_TEST_CH8_ACCOUNT_WORD;
constexpr char Channel15AppKey[] = KESTRUNE_TEST_CH15_APPKEY;
} // namespace configured

// A statement is Head, the address, then Tail, with the address inside single quotes. An address
// holding a single quote would end that string early, which is why a host override containing one
// has to be refused.
const QString Head = QStringLiteral("window.open('");
const QString Tail = QStringLiteral(
    "','_blank','channelmode=1,resizable=yes,toolbar=no,menubar=no,titlebar=no,scrollbars=yes');");

// Paths and queries as the table gives them; "" stands for "host only".
struct TableRow {
    // Runs from 1 to 16 in table(). Channel 0 has no row, because it has a login page but no
    // links, and valuesWithoutLinks() covers it.
    int channel;
    QString login;
    // Empty for channels 11, 12, 14 and 16, whose address stops right after the host without even
    // a slash. That differs from "/", and the comparison of Parts::rest tells the two apart.
    QString official;
    QString payment;
    QString customerService;
    QString forum;
    // True for channels 1 and 8. It turns the expected scheme of the payment link into https;
    // their other links and their login pages stay http.
    bool securePayment;
};

// Channel 1 spells its product "KTRN" in capitals here. Its game-start rule looks for lower-case
// "ktrn" anywhere in an address, so a lower-case product would make the payment page count as a
// game start.
QList<TableRow> table() {
    // The four configured words are joined to the queries of channels 1, 6, 8 and 15 exactly as
    // written. No percent-encoding happens here, so a word has to be given in the form in which it
    // appears in the finished address.
    const QString source = QString::fromLatin1(configured::Channel1SourceWord);
    const QString chatId = QString::fromLatin1(configured::Channel6ChatId);
    const QString account = QString::fromLatin1(configured::Channel8AccountWord);
    const QString appKey = QString::fromLatin1(configured::Channel15AppKey);
    return {
        {1, "/s/wd/lobby-login.html", "/", "/deposit/depositeFromGame.do?product=KTRN",
         "/user/center/centerOpen.do?product=KTRN&source=" + source, "/forum-1245-1.html", true},
        {2, "/gamelogin_s.html?src=", "/", "/?gkey=ktrn", "/cs/index", "/forum-2314-1.html", false},
        {3, "/GameCenter/Start/ktrnLogin", "/", "/Pay/", "/Help/", "/showforum-355.aspx", false},
        {4, "/client/kt/index.shtml", "/", "/kt/", "/cs/feedback.html",
         "/forum.php?mod=forumdisplay&fid=1376", false},
        {5, "/lander/ktrn", "/", "/pay/?gid=47", "/services/gamekf", "/forum.php?mod=forumdisplay&fid=207",
         false},
        {6, "/embed/3102", "/", "/3102.htm", "/web/icc/chat/chat?c=1&s=3&btid=" + chatId, "/forum-617-1.html",
         false},
        {7, "/wd/", "/", "/?game_id=15", "/kefu.html", "/forumdisplay.php?fid=91", false},
        {8, "/client/gamecode/ktrn/", "/", "/pay/g/ktrn/", "/webCompany.php?arg=" + account + "&style=1",
         "/forum-681-1.html", true},
        {9, "/khd/login.html", "/", "/?game_id=254", "/help.php", "/forum-1488-1.html", false},
        {10, "/clientindex.do?gid=212", "/serverlist.do?gid=212", "/p/index.do", "/feedback.do",
         "/index.php?gid=673", false},
        {11, "/mini_login/index.html", "", "/?m=pay&action=pay_select&game_id=157", "/?m=service",
         "/sns/bbs/forum-1108-1.html", false},
        {12, "/smalllogin/kt_login", "", "/payment2/add/78/", "/service/onlinechat", "/", false},
        {13, "/weiduan/login.shtml", "/", "/pay/index?game=ktrn", "/service.jsp?game=ktrn",
         "/forum.php?mod=forumdisplay&fid=187", false},
        {14, "/client_login.html", "", "/?gid=102", "/", "/forumdisplay.php?fid=601", false},
        {15, "/act/wd/main/index/293", "/ktrn/", "/paygame/index.php?appkey=" + appKey, "/",
         "/forum-559-1.html", false},
        {16, "/weiduan/index.html", "", "/charge/?code=ktrn", "/kefu/", "", false},
    };
}

// links_data() pairs this array by index with its own list of names, so the two must keep the same
// order and length.
const LinkColumn Columns[] = {LinkColumn::OfficialSite, LinkColumn::Payment, LinkColumn::CustomerService,
                              LinkColumn::Forum};

// Picks the expected path for a column, so that links_data() can loop over Columns instead of
// writing out four rows per channel.
QString pathOf(const TableRow& row, LinkColumn column) {
    switch (column) {
    case LinkColumn::OfficialSite:
        return row.official;
    case LinkColumn::Payment:
        return row.payment;
    case LinkColumn::CustomerService:
        return row.customerService;
    case LinkColumn::Forum:
        return row.forum;
    }
    // Reached only for a value that is none of the four columns. The empty result would read as
    // "host only", so a new column needs its own case above.
    return {};
}

// An address cut in three, so that scheme, host and path can be compared separately. The host
// depends on the build while the other two do not.
struct Parts {
    QString scheme;
    QString host;
    QString rest; // path and query
};

// scheme "://" host, then everything from the first "/" on.
std::optional<Parts> split(const QString& address) {
    static const QRegularExpression form(QStringLiteral("^(https?)://([^/]+)(.*)$"));
    const auto m = form.match(address);
    // An empty string and "about:blank" both end here. Callers that replace a missing address with
    // an empty QString rely on this to turn it into a test failure.
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    return Parts{m.captured(1), m.captured(2), m.captured(3)};
}

// A fictional operator host of the table.
bool isTableHost(const QString& host) {
    static const QRegularExpression form(QStringLiteral("^[a-z0-9-]+(\\.[a-z0-9-]+)*\\.example$"));
    return form.match(host).hasMatch();
}

QString buildHost() {
    return QString::fromLatin1(configured::OperatorHost);
}

} // namespace

// Checks two ways into the same table: LoginPage, LinkAddress and LinkStatement, which take no
// host, and the channel_table functions, which take the host as an argument. The two must agree
// when the configured host is passed in. Passing "" asks for the table's own hosts, which lets the
// override tests compare both forms in any build. Expected values come from table(), except where
// a test spells them out.
class ChannelTableTest : public QObject {
    Q_OBJECT

private slots:
    // QTest runs the slots in declaration order by default, so this reads ChannelId before another
    // test here has called into the table.
    void channelIdStartsAtZero() { QCOMPARE(ChannelId, 0); }
    // The rest of the program learns the build's channel from the table alone.
    void buildChannelIsTheConfiguredOne() { QCOMPARE(BuildChannel(), configured::Channel); }

    void loginPage_data();
    void loginPage();
    void links_data();
    void links();
    void defaultHostsAreDistinctPerChannel();
    void hostOverride_data();
    void hostOverride();
    void channel5WithLoopbackOverride();
    void invalidOverrideGivesNothing_data();
    void invalidOverrideGivesNothing();
    void valuesWithoutLinks_data();
    void valuesWithoutLinks();
    void channel10LoginAddress();
};

void ChannelTableTest::loginPage_data() {
    // Column names and types have to match the QFETCH lines of the test, and the values of a row
    // are streamed in the order of the columns. A mismatch shows up only when the test runs.
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("path");
    for (const TableRow& row : table()) {
        QTest::addRow("channel %d", row.channel) << row.channel << row.login;
    }
}

// Compares scheme and path exactly, and the host according to the build. It then checks that the
// page does not match a game-start rule, because a login page that did would be taken for the
// start of the game.
void ChannelTableTest::loginPage() {
    QFETCH(int, channel);
    QFETCH(QString, path);

    const auto page = LoginPage(channel);
    // QVERIFY returns from the test on failure, so the dereferences below are reached only with a
    // value. The check on parts does the same.
    QVERIFY(page);
    const auto parts = split(*page);
    QVERIFY2(parts, qPrintable(*page));
    QCOMPARE(parts->scheme, QStringLiteral("http"));
    QCOMPARE(parts->rest, path);
    // Without a configured host the exact name is not known to this test, so only its form is
    // checked. With one, the host must be equal to it.
    if (buildHost().isEmpty()) {
        QVERIFY2(isTableHost(parts->host), qPrintable(parts->host));
    } else {
        QCOMPARE(parts->host, buildHost());
    }
    // The table as composed on each call says the same as the built constants.
    QCOMPARE(channel_table::loginPage(channel, configured::OperatorHost), page);
    // A login page must not itself look like the game start.
    QVERIFY(!page->contains(QLatin1String("lient://loadgame|")));
    // Channel 1 starts the game on lower-case "ktrn" anywhere, host included. Other channels may
    // carry the word in their login path, as channel 5 does with "/lander/ktrn", because they go
    // by the marker instead.
    if (channel == 1) {
        QVERIFY(!page->contains(QLatin1String("ktrn")));
    }
}

void ChannelTableTest::links_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<LinkColumn>("column");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("path");
    const char* names[] = {"official site", "payment", "customer service", "forum"};
    for (const TableRow& row : table()) {
        for (int c = 0; c < 4; ++c) {
            const LinkColumn column = Columns[c];
            // Both conditions are needed: channel 1 expects https for its payment link but http
            // for its forum.
            const bool secure = column == LinkColumn::Payment && row.securePayment;
            QTest::addRow("channel %d %s", row.channel, names[c])
                << row.channel << column << QString(secure ? "https" : "http") << pathOf(row, column);
        }
    }
}

// Checks the bare address first, then the statement built around it, so a wrong path is reported
// as such and not as a difference somewhere in a long window.open text.
void ChannelTableTest::links() {
    QFETCH(int, channel);
    QFETCH(LinkColumn, column);
    QFETCH(QString, scheme);
    QFETCH(QString, path);

    const auto address = LinkAddress(channel, column);
    QVERIFY(address);
    const auto parts = split(*address);
    QVERIFY2(parts, qPrintable(*address));
    QCOMPARE(parts->scheme, scheme);
    QCOMPARE(parts->rest, path);
    if (buildHost().isEmpty()) {
        QVERIFY2(isTableHost(parts->host), qPrintable(parts->host));
    } else {
        QCOMPARE(parts->host, buildHost());
    }

    const auto statement = LinkStatement(channel, column);
    QVERIFY(statement);
    QCOMPARE(*statement, Head + *address + Tail);
    QCOMPARE(channel_table::linkAddress(channel, column, configured::OperatorHost), address);
    QCOMPARE(channel_table::linkStatement(channel, column, configured::OperatorHost), statement);

    // The table's own hosts, whatever this build overrides.
    const auto own = split(channel_table::linkAddress(channel, column, "").value_or(QString()));
    // A missing address became an empty string above and fails to split, so it stops here before
    // own is dereferenced.
    QVERIFY(own);
    QVERIFY2(isTableHost(own->host), qPrintable(own->host));
    // Stricter than the game-start rule, which minds case: neither "ktrn" nor "KTRN" may appear in
    // a host of channel 1.
    if (channel == 1) {
        QVERIFY2(!own->host.contains(QLatin1String("ktrn"), Qt::CaseInsensitive), qPrintable(own->host));
    }
    // The text leaves out the first letter of the marker, so it finds both "client" and "Client",
    // as the game-start rule does.
    QVERIFY(!statement->contains(QLatin1String("lient://loadgame|")));
}

// One channel may use a host for several of its addresses, but two channels may not share one. The
// map remembers which channel a host was seen with.
void ChannelTableTest::defaultHostsAreDistinctPerChannel() {
    QHash<QString, int> channelOfHost;
    QSet<QString> statements;
    QSet<QString> logins;
    for (const TableRow& row : table()) {
        QStringList addresses{channel_table::loginPage(row.channel, "").value_or(QString())};
        logins.insert(addresses.front());
        for (LinkColumn column : Columns) {
            addresses << channel_table::linkAddress(row.channel, column, "").value_or(QString());
            statements.insert(channel_table::linkStatement(row.channel, column, "").value_or(QString()));
        }
        for (const QString& address : addresses) {
            const auto parts = split(address);
            QVERIFY2(parts, qPrintable(address));
            // A host not seen yet gets the current channel as its owner and passes. If channel 3
            // used a host already stored for channel 2, owner would be 2 and the check would fail,
            // naming both channels.
            const int owner = channelOfHost.value(parts->host, row.channel);
            QVERIFY2(owner == row.channel, qPrintable(QStringLiteral("%1 used by channels %2 and %3")
                                                          .arg(parts->host)
                                                          .arg(owner)
                                                          .arg(row.channel)));
            channelOfHost.insert(parts->host, row.channel);
        }
    }
    // 16 channels with 4 columns each. Two equal statements would fall together in the set and
    // make it smaller.
    QCOMPARE(statements.size(), 64);
    QCOMPARE(logins.size(), 16);
}

void ChannelTableTest::hostOverride_data() {
    QTest::addColumn<int>("channel");
    for (const TableRow& row : table()) {
        QTest::addRow("channel %d", row.channel) << row.channel;
    }
}

// The override replaces the host of every address and keeps scheme, path and query.
void ChannelTableTest::hostOverride() {
    QFETCH(int, channel);
    const std::string_view host = "127.0.0.1:8765";

    // The two lists are filled in the same order, login page first and then the four columns, so
    // equal indexes below mean the same address with and without the override.
    QStringList own{channel_table::loginPage(channel, "").value_or(QString())};
    QStringList overridden{channel_table::loginPage(channel, host).value_or(QString())};
    for (LinkColumn column : Columns) {
        own << channel_table::linkAddress(channel, column, "").value_or(QString());
        overridden << channel_table::linkAddress(channel, column, host).value_or(QString());
        QCOMPARE(channel_table::linkStatement(channel, column, host),
                 Head + channel_table::linkAddress(channel, column, host).value_or(QString()) + Tail);
    }
    for (qsizetype i = 0; i < own.size(); ++i) {
        const auto a = split(own[i]);
        const auto b = split(overridden[i]);
        QVERIFY2(a && b, qPrintable(own[i] + " / " + overridden[i]));
        QCOMPARE(b->host, QStringLiteral("127.0.0.1:8765"));
        QCOMPARE(b->scheme, a->scheme);
        QCOMPARE(b->rest, a->rest);
    }
}

// The expected texts are written out in full instead of being built from Head, Tail and table(),
// so a mistake in those helpers cannot hide a wrong result here.
void ChannelTableTest::channel5WithLoopbackOverride() {
    const std::string_view host = "127.0.0.1:8765";
    QCOMPARE(channel_table::loginPage(5, host), QStringLiteral("http://127.0.0.1:8765/lander/ktrn"));
    QCOMPARE(channel_table::linkStatement(5, LinkColumn::OfficialSite, host),
             QStringLiteral("window.open('http://127.0.0.1:8765/','_blank','channelmode=1,resizable=yes,"
                            "toolbar=no,menubar=no,titlebar=no,scrollbars=yes');"));
    QCOMPARE(channel_table::linkStatement(5, LinkColumn::Payment, host),
             QStringLiteral("window.open('http://127.0.0.1:8765/pay/?gid=47','_blank','channelmode=1,"
                            "resizable=yes,toolbar=no,menubar=no,titlebar=no,scrollbars=yes');"));
    QCOMPARE(channel_table::linkStatement(5, LinkColumn::CustomerService, host),
             QStringLiteral("window.open('http://127.0.0.1:8765/services/gamekf','_blank','channelmode=1,"
                            "resizable=yes,toolbar=no,menubar=no,titlebar=no,scrollbars=yes');"));
    QCOMPARE(
        channel_table::linkStatement(5, LinkColumn::Forum, host),
        QStringLiteral("window.open('http://127.0.0.1:8765/forum.php?mod=forumdisplay&fid=207','_blank',"
                       "'channelmode=1,resizable=yes,toolbar=no,menubar=no,titlebar=no,scrollbars=yes');"));
    // The secure payment pages stay secure.
    QCOMPARE(channel_table::linkAddress(1, LinkColumn::Payment, host),
             QStringLiteral("https://127.0.0.1:8765/deposit/depositeFromGame.do?product=KTRN"));
    // The test channel's blank page has no host to replace.
    QCOMPARE(channel_table::loginPage(0, host), QStringLiteral("about:blank"));
}

// Each row breaks the form of a plain host with an optional numeric port. The first would close
// the quoted address inside the window.open text, and the second would put a path in front of the
// table's own.
void ChannelTableTest::invalidOverrideGivesNothing_data() {
    QTest::addColumn<QByteArray>("host");
    QTest::newRow("quote") << QByteArray("evil.example');alert(1);//");
    QTest::newRow("path") << QByteArray("evil.example/x");
    QTest::newRow("empty port") << QByteArray("evil.example:");
    QTest::newRow("letters in port") << QByteArray("evil.example:80a");
    QTest::newRow("port only") << QByteArray(":8080");
    QTest::newRow("userinfo") << QByteArray("user@evil.example");
    QTest::newRow("space") << QByteArray("evil example");
}

// A refused override gives no value at all; there is no falling back to the table's own host.
void ChannelTableTest::invalidOverrideGivesNothing() {
    QFETCH(QByteArray, host);
    // The view does not own the bytes. It stays valid because host lives until the end of the
    // test.
    const std::string_view view(host.constData(), static_cast<std::size_t>(host.size()));
    QCOMPARE(channel_table::loginPage(5, view), std::nullopt);
    QCOMPARE(channel_table::linkAddress(5, LinkColumn::Payment, view), std::nullopt);
    QCOMPARE(channel_table::linkStatement(5, LinkColumn::Payment, view), std::nullopt);
}

void ChannelTableTest::valuesWithoutLinks_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("hasLoginPage");
    QTest::newRow("test channel 0") << 0 << true;
    // 17 is the first number past the table and -1 lies below it. The two extremes would overflow
    // a lookup that did arithmetic on the channel before checking its range.
    QTest::newRow("17") << 17 << false;
    QTest::newRow("-1") << -1 << false;
    QTest::newRow("INT_MAX") << INT_MAX << false;
    QTest::newRow("INT_MIN") << INT_MIN << false;
}

void ChannelTableTest::valuesWithoutLinks() {
    QFETCH(int, channel);
    QFETCH(bool, hasLoginPage);

    if (hasLoginPage) {
        QCOMPARE(LoginPage(channel), QStringLiteral("about:blank"));
    } else {
        QCOMPARE(LoginPage(channel), std::nullopt);
        QCOMPARE(channel_table::loginPage(channel, ""), std::nullopt);
    }
    for (LinkColumn column : Columns) {
        QCOMPARE(LinkAddress(channel, column), std::nullopt);
        QCOMPARE(LinkStatement(channel, column), std::nullopt);
        QCOMPARE(channel_table::linkStatement(channel, column, ""), std::nullopt);
    }
    // A column value outside the enumeration reaches no neighbouring entry.
    QCOMPARE(LinkStatement(5, static_cast<LinkColumn>(4)), std::nullopt);
    // In a flat table of four columns per channel, column 4 of channel 5 would land on an entry of
    // channel 6, and column -1 on one of channel 4.
    QCOMPARE(LinkStatement(5, static_cast<LinkColumn>(-1)), std::nullopt);
}

void ChannelTableTest::channel10LoginAddress() {
    QCOMPARE(std::optional<QString>(Channel10LoginAddress()), LoginPage(10));
    // Only the end is compared, because the host in front of it depends on the build.
    QVERIFY(Channel10LoginAddress().endsWith(QLatin1String("/clientindex.do?gid=212")));
}

// Runs on QCoreApplication, so no display is needed. The .moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ChannelTableTest)
#include "tst_channeltable.moc"
