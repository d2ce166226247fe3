/*
 * Answers, for a channel number, with the operator's login page, its four link addresses and the
 * script statements that open those links. The texts of all rows are composed from Rows at compile
 * time: blobSize measures them, buildBlob writes them into Texts, and both go through writeText,
 * so the measured and the written length agree. The ordinary lookups then return strings that
 * point into Texts. The channel_table functions, and the ordinary lookups too when the operator
 * host is given at start, run the same writers at run time and build a new string. A channel or
 * column out of range gives nullopt.
 */
#include "channel/ChannelTable.h"

#include "kestrune/BuildConfig.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrune {

#ifdef KESTRUNE_OPERATOR_HOST_AT_START
namespace build {
// "127.0.0.1:PORT", given by the test that started the program (see
// tests/support/OperatorHostAtStart.cpp).
std::string OperatorHostAtStart();
} // namespace build
#endif

// The lookups below take the channel as an argument and do not read this variable, so changing it
// does not change their answers.
int ChannelId = 0;

namespace {

// One operator address: scheme, host, then path and query. Two queries end in an
// operator word (and one continues after it), so the tail comes in three parts.
struct Endpoint {
    std::string_view host;
    // Starts with its own slash where there is one, because writeAddress puts nothing between host
    // and path.
    std::string_view path; // empty: the bare host, no trailing slash
    std::string_view word = {};
    std::string_view rest = {};
    bool secure = false;
    // When set, host, secure, word and rest are ignored, and so is a host override: channel 0
    // stays "about:blank" against any test server.
    bool fixed = false; // path is the whole address (the test channel's blank page)
};

// The row's position in Rows is its channel number, so a row inserted in the middle would renumber
// the channels after it.
struct Row {
    Endpoint login;
    std::array<Endpoint, 4> links; // in LinkColumn order
};

// These words come from the build configuration and must be constant expressions, since the whole
// table is evaluated by the compiler.
constexpr std::string_view SourceWord{build::Channel1SourceWord};
constexpr std::string_view ChatId{build::Channel6ChatId};
constexpr std::string_view AccountWord{build::Channel8AccountWord};
constexpr std::string_view AppKey{build::Channel15AppKey};

// Short form for an address on https without an operator word. The plain brace form leaves secure
// false and so gives http.
constexpr Endpoint https(std::string_view host, std::string_view path) {
    return Endpoint{host, path, {}, {}, true, false};
}

// The operator hosts are fictional (reserved .example domain); a payment page,
// forum or chat often sits on a host of its own, two chats on chat providers'.
// Channel 1 hosts must never contain "ktrn": its game-start rule would fire on
// its own pages.
constexpr int RowCount = 17;
constexpr std::array<Row, RowCount> Rows{{
    {{{}, "about:blank", {}, {}, false, true}, {}},
    {{"wd.aurelplay.example", "/s/wd/lobby-login.html"},
     {{{"www.aurelplay.example", "/"},
       https("pay.aurelplay.example", "/deposit/depositeFromGame.do?product=KTRN"),
       {"service.aurelplay.example", "/user/center/centerOpen.do?product=KTRN&source=", SourceWord},
       {"bbs.aurelplay.example", "/forum-1245-1.html"}}}},
    {{"game.brightgate.example", "/gamelogin_s.html?src="},
     {{{"kestrune.brightgate.example", "/"},
       {"pay.brightgate.example", "/?gkey=ktrn"},
       {"www.brightgate.example", "/cs/index"},
       {"bbs.brightgate.example", "/forum-2314-1.html"}}}},
    {{"web.cindervale.example", "/GameCenter/Start/ktrnLogin"},
     {{{"kestrune.cindervale.example", "/"},
       {"pay.cindervale.example", "/Pay/"},
       {"kestrune.cindervale.example", "/Help/"},
       {"forum.cindervale.example", "/showforum-355.aspx"}}}},
    {{"www.dunmere.example", "/client/kt/index.shtml"},
     {{{"kt.dunmere.example", "/"},
       {"pay.dunmere.example", "/kt/"},
       {"www.dunmere.example", "/cs/feedback.html"},
       {"bbs.dunmere.example", "/forum.php?mod=forumdisplay&fid=1376"}}}},
    {{"www.emberlane.example", "/lander/ktrn"},
     {{{"kestrune.emberlane.example", "/"},
       {"pay.emberlane.example", "/pay/?gid=47"},
       {"www.emberlane.example", "/services/gamekf"},
       {"bbs.emberlane.example", "/forum.php?mod=forumdisplay&fid=207"}}}},
    {{"www.fallowmoor.example", "/embed/3102"},
     {{{"kestrune.fallowmoor.example", "/"},
       {"pay.fallowmoor.example", "/3102.htm"},
       {"chat.lanternline.example", "/web/icc/chat/chat?c=1&s=3&btid=", ChatId},
       {"bbs.fallowmoor.example", "/forum-617-1.html"}}}},
    {{"wd.glimmerfen.example", "/wd/"},
     {{{"kestrune.glimmerfen.example", "/"},
       {"pay.glimmerfen.example", "/?game_id=15"},
       {"www.glimmerfen.example", "/kefu.html"},
       {"bbs.glimmerfen.example", "/forumdisplay.php?fid=91"}}}},
    {{"client.harrowdeep.example", "/client/gamecode/ktrn/"},
     {{{"kestrune.harrowdeep.example", "/"},
       https("pay.harrowdeep.example", "/pay/g/ktrn/"),
       {"im.parleydesk.example", "/webCompany.php?arg=", AccountWord, "&style=1"},
       {"bbs.harrowdeep.example", "/forum-681-1.html"}}}},
    {{"khd.islebright.example", "/khd/login.html"},
     {{{"kestrune.islebright.example", "/"},
       {"pay.islebright.example", "/?game_id=254"},
       {"www.islebright.example", "/help.php"},
       {"bbs.islebright.example", "/forum-1488-1.html"}}}},
    {{"game.juniperhold.example", "/clientindex.do?gid=212"},
     {{{"game.juniperhold.example", "/serverlist.do?gid=212"},
       {"pay.juniperhold.example", "/p/index.do"},
       {"service.juniperhold.example", "/feedback.do"},
       {"bbs.juniperhold.example", "/index.php?gid=673"}}}},
    {{"www.kilnreach.example", "/mini_login/index.html"},
     {{{"kestrune.kilnreach.example", ""},
       {"www.kilnreach.example", "/?m=pay&action=pay_select&game_id=157"},
       {"www.kilnreach.example", "/?m=service"},
       {"sns.kilnreach.example", "/sns/bbs/forum-1108-1.html"}}}},
    {{"www.larkspire.example", "/smalllogin/kt_login"},
     {{{"kestrune.larkspire.example", ""},
       {"pay.larkspire.example", "/payment2/add/78/"},
       {"www.larkspire.example", "/service/onlinechat"},
       {"bbs.larkspire.example", "/"}}}},
    {{"wd.marrowgate.example", "/weiduan/login.shtml"},
     {{{"kestrune.marrowgate.example", "/"},
       {"pay.marrowgate.example", "/pay/index?game=ktrn"},
       {"service.marrowgate.example", "/service.jsp?game=ktrn"},
       {"bbs.marrowgate.example", "/forum.php?mod=forumdisplay&fid=187"}}}},
    {{"www.northwold.example", "/client_login.html"},
     {{{"kestrune.northwold.example", ""},
       {"pay.northwold.example", "/?gid=102"},
       {"kf.northwold.example", "/"},
       {"bbs.northwold.example", "/forumdisplay.php?fid=601"}}}},
    {{"www.oakenshade.example", "/act/wd/main/index/293"},
     {{{"www.oakenshade.example", "/ktrn/"},
       {"pay.oakenshade.example", "/paygame/index.php?appkey=", AppKey},
       {"kf.oakenshade.example", "/"},
       {"bbs.oakenshade.example", "/forum-559-1.html"}}}},
    {{"wd.pinecrest.example", "/weiduan/index.html"},
     {{{"kestrune.pinecrest.example", ""},
       {"pay.pinecrest.example", "/charge/?code=ktrn"},
       {"www.pinecrest.example", "/kefu/"},
       {"bbs.pinecrest.example", ""}}}},
}};

// The address goes between these two pieces without escaping, so a single quote or a backslash in
// a table entry would break the script argument.
constexpr std::string_view StatementHead = "window.open('";
constexpr std::string_view StatementTail =
    "','_blank','channelmode=1,resizable=yes,toolbar=no,menubar=no,titlebar=no,scrollbars=yes');";

// Must hold before a channel reaches textIndex or writeText, which index their arrays unchecked.
constexpr bool hasRow(int channel) {
    return channel >= 0 && channel < RowCount;
}
constexpr bool isColumn(int column) {
    return column >= 0 && column < 4;
}

constexpr bool isHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// Plain loops rather than string_view::find: GCC cannot evaluate that at
// compile time in sanitizer builds.
template <class Char>
constexpr bool containsText(std::basic_string_view<Char> text, std::string_view needle) {
    // The sum is compared, not text.size() - needle.size(), which would wrap around to a huge
    // unsigned value when the needle is longer than the text. An empty needle is found at once in
    // any text.
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && text[i + k] == static_cast<Char>(needle[k])) {
            ++k;
        }
        if (k == needle.size()) {
            return true;
        }
    }
    return false;
}

// Empty, or host[:port] of letters, digits, dots and hyphens: nothing that could
// leave the address or the quoted script argument.
constexpr bool isHostOverride(std::string_view host) {
    std::size_t i = 0;
    while (i < host.size() && isHostChar(host[i])) {
        ++i;
    }
    // The whole text was host characters, or there was none: an empty override is valid and means
    // the table's own hosts.
    if (i == host.size()) {
        return true;
    }
    // Refuses ":80" (no host), "host/x" (a character other than the colon) and "host:" (no port).
    if (i == 0 || host[i] != ':' || i + 1 == host.size()) {
        return false;
    }
    for (++i; i < host.size(); ++i) {
        if (host[i] < '0' || host[i] > '9') {
            return false;
        }
    }
    return true;
}

template <class Out> constexpr void writeAddress(const Endpoint& e, std::string_view hostOverride, Out& out) {
    if (e.fixed) {
        out(e.path);
        return;
    }
    out(e.secure ? std::string_view{"https://"} : std::string_view{"http://"});
    out(hostOverride.empty() ? e.host : hostOverride);
    out(e.path);
    out(e.word);
    out(e.rest);
}

template <class Out>
constexpr void writeStatement(const Endpoint& e, std::string_view hostOverride, Out& out) {
    out(StatementHead);
    writeAddress(e, hostOverride, out);
    out(StatementTail);
}

// Every text the table answers with, in one fixed order: per channel its login
// page, then the four addresses, then the four statements.
enum class Kind { Login, Address, Statement };
// One login page, four addresses and four statements. The offsets 1 and 5 in textIndex and the
// slot tests in writeText depend on this layout and have to change with it.
constexpr int TextsPerRow = 9;
constexpr int TextCount = RowCount * TextsPerRow;

// Channel 3, Statement, column 2 gives 3 * 9 + 5 + 2 = 34, and writeText takes it apart again as
// channel 34 / 9 = 3 and slot 34 % 9 = 7, which is links[7 - 5].
constexpr int textIndex(int channel, Kind kind, int column) {
    switch (kind) {
    case Kind::Login:
        return channel * TextsPerRow;
    case Kind::Address:
        return channel * TextsPerRow + 1 + column;
    case Kind::Statement:
        break;
    }
    return channel * TextsPerRow + 5 + column;
}

// Writes text number `index` (see textIndex); channel 0 has no links.
template <class Out> constexpr bool writeText(int index, std::string_view hostOverride, Out& out) {
    const int channel = index / TextsPerRow;
    const int slot = index % TextsPerRow;
    const Row& row = Rows[static_cast<std::size_t>(channel)];
    if (slot == 0) {
        writeAddress(row.login, hostOverride, out);
        return true;
    }
    if (channel == 0) {
        return false;
    }
    const bool statement = slot >= 5;
    const Endpoint& e = row.links[static_cast<std::size_t>(statement ? slot - 5 : slot - 1)];
    if (statement) {
        writeStatement(e, hostOverride, out);
    } else {
        writeAddress(e, hostOverride, out);
    }
    return true;
}

// The measuring sink: adds up lengths and stores no characters.
struct Counter {
    std::size_t size = 0;
    constexpr void operator()(std::string_view s) { size += s.size(); }
};

// The result is the array size for buildBlob and is right only for the same override, since the
// host's length counts in each text that carries it.
constexpr std::size_t blobSize(std::string_view hostOverride) {
    std::size_t total = 0;
    for (int i = 0; i < TextCount; ++i) {
        Counter count;
        if (writeText(i, hostOverride, count)) {
            total += count.size + 1; // each text is NUL-terminated, as QString expects of raw data
        }
    }
    return total;
}

// Where one text lies in TextBlob::chars, counted in char16_t units and without the terminator.
// present tells a missing text from one that is there.
struct Span {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    bool present = false;
};

// All texts as wide characters in one static array, so a lookup hands out a
// QString over constant data without composing or copying anything.
template <std::size_t N> struct TextBlob {
    std::array<char16_t, N> chars{};
    std::array<Span, TextCount> spans{};
};

// The writing sink. It has no bounds check of its own; during constant evaluation a write past N
// stops the build.
template <std::size_t N> struct Filler {
    std::array<char16_t, N>& chars;
    std::size_t pos = 0;
    constexpr void operator()(std::string_view s) {
        for (char c : s) {
            // Going through unsigned char keeps a byte above 127 from being sign-extended where
            // char is signed, so each byte becomes the code point of the same value, as fromLatin1
            // does in composedText.
            chars[pos++] = static_cast<char16_t>(static_cast<unsigned char>(c));
        }
    }
};

// Text 0, "about:blank", gets offset 0 and size 11, with its terminator at 11. Texts 1 to 8 are
// missing for channel 0 and keep present false, so text 9, the login page of channel 1, starts at
// 12.
template <std::size_t N> constexpr TextBlob<N> buildBlob(std::string_view hostOverride) {
    TextBlob<N> blob;
    Filler<N> fill{blob.chars};
    for (int i = 0; i < TextCount; ++i) {
        const std::size_t start = fill.pos;
        if (writeText(i, hostOverride, fill)) {
            blob.spans[static_cast<std::size_t>(i)] = {static_cast<std::uint32_t>(start),
                                                       static_cast<std::uint32_t>(fill.pos - start), true};
            blob.chars[fill.pos++] = u'\0';
        }
    }
    return blob;
}

constexpr std::string_view BuildHost{build::OperatorHost};
static_assert(isHostOverride(BuildHost), "the operator host override must be host or host:port");

// The host is passed twice on purpose: once to size the array, once to fill it.
constexpr auto Texts = buildBlob<blobSize(BuildHost)>(BuildHost);

// Guards on the table as built. A login page that itself matched its channel's
// game-start rule would hand over at once; so would any channel-1 page.
constexpr bool contains(const Span& span, std::string_view needle) {
    return containsText(std::u16string_view(Texts.chars.data() + span.offset, span.size), needle);
}
// Looks at the finished texts, with the build's host already put in, so a bad override host is
// caught as well as a bad row. Missing texts are skipped.
constexpr bool tableIsSafe() {
    for (int ch = 0; ch < RowCount; ++ch) {
        for (int slot = 0; slot < TextsPerRow; ++slot) {
            const Span& span = Texts.spans[static_cast<std::size_t>(ch * TextsPerRow + slot)];
            if (span.present && contains(span, "lient://loadgame|")) {
                return false;
            }
            if (ch == 1 && span.present && contains(span, "ktrn")) {
                return false;
            }
        }
    }
    return true;
}
static_assert(tableIsSafe(), "an operator address would match a game-start rule");

#ifdef KESTRUNE_OPERATOR_HOST_AT_START
// Declared ahead because builtText calls it in this build while its definition comes later.
std::optional<QString> composedText(int channel, Kind kind, int column, std::string_view hostOverride);
#endif

std::optional<QString> builtText(int channel, Kind kind, int column) {
#ifdef KESTRUNE_OPERATOR_HOST_AT_START
    // A test build of the table, never the shipped program's: the operator
    // host is the loopback server the test started the program against.
    static const std::string host = build::OperatorHostAtStart();
    // The host is read once, on the first lookup, and kept for the rest of the run.
    return composedText(channel, kind, column, host);
#else
    if (!hasRow(channel) || !isColumn(column)) {
        return std::nullopt;
    }
    const Span& span = Texts.spans[static_cast<std::size_t>(textIndex(channel, kind, column))];
    if (!span.present) {
        return std::nullopt;
    }
    // The string points into Texts and copies nothing, which is valid because Texts lives as long
    // as the program.
    return QString::fromRawData(reinterpret_cast<const QChar*>(Texts.chars.data() + span.offset),
                                static_cast<qsizetype>(span.size));
#endif
}

struct Appender {
    std::string text;
    void operator()(std::string_view s) { text.append(s); }
};

// Checks the host as well as the numbers, since an override that arrives at run time has not
// passed the static_assert on BuildHost.
std::optional<QString> composedText(int channel, Kind kind, int column, std::string_view hostOverride) {
    if (!hasRow(channel) || !isColumn(column) || !isHostOverride(hostOverride)) {
        return std::nullopt;
    }
    Appender out;
    if (!writeText(textIndex(channel, kind, column), hostOverride, out)) {
        return std::nullopt;
    }
    // Copies the characters, as it must: out.text is gone when the function returns.
    return QString::fromLatin1(out.text.data(), static_cast<qsizetype>(out.text.size()));
}

// Relies on LinkColumn's values following the order of Row::links. A value outside 0 to 3 is
// turned away later by isColumn.
int columnIndex(LinkColumn column) {
    return static_cast<int>(column);
}

} // namespace

int BuildChannel() {
    return build::Channel;
}

// Column 0 is passed just to satisfy the column check; a login page's index does not use it.
// Channel 0 answers "about:blank" here but has nothing for the two link lookups.
std::optional<QString> LoginPage(int channel) {
    return builtText(channel, Kind::Login, 0);
}

std::optional<QString> LinkAddress(int channel, LinkColumn column) {
    return builtText(channel, Kind::Address, columnIndex(column));
}

std::optional<QString> LinkStatement(int channel, LinkColumn column) {
    return builtText(channel, Kind::Statement, columnIndex(column));
}

// Channel 10 has a row, so the empty string can come back only when a host given at start is not a
// valid override.
QString Channel10LoginAddress() {
    return LoginPage(10).value_or(QString());
}

namespace channel_table {

// An empty hostOverride here means the hosts written in Rows, even in a build whose own lookups
// use BuildHost.
std::optional<QString> loginPage(int channel, std::string_view hostOverride) {
    return composedText(channel, Kind::Login, 0, hostOverride);
}

std::optional<QString> linkAddress(int channel, LinkColumn column, std::string_view hostOverride) {
    return composedText(channel, Kind::Address, columnIndex(column), hostOverride);
}

std::optional<QString> linkStatement(int channel, LinkColumn column, std::string_view hostOverride) {
    return composedText(channel, Kind::Statement, columnIndex(column), hostOverride);
}

} // namespace channel_table

} // namespace kestrune
