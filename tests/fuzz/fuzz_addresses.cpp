// libFuzzer target over everything an address from a page passes through
// before the program acts on it: the narrow text of the ANSI code page
// (UTF-8, GB18030, ISO-8859-1), the game-start rule and its cut for every
// kind of channel, the game window's web-address check and its error text,
// and the engine's rules for what may load and what may leave for the
// player's own browser. Each property that fails aborts, so libFuzzer
// records the input as a crash; the sanitizers catch the rest.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>

#include "channel/GameStart.h"
#include "engine/EngineRules.h"
#include "game/GameRules.h"
#include "platform/AnsiCodePage.h"

using namespace kestrune;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
}

void Check(bool ok, const char* what) {
    if (!ok)
        Fail(what);
}

// No lone surrogate: text a player is shown or a URL is built from.
bool ValidUtf16(const QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 == s.size() || !s.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

struct CodePages {
    // Each conversion opens and closes its own converter; holding one of each
    // kind open keeps the character-set modules loaded between runs, which
    // makes the target some ten times faster without changing what it runs.
    iconv_t keepGb[2] = {iconv_open("GB18030", "UTF-32LE"), iconv_open("UTF-16LE", "GB18030")};
    iconv_t keepLatin[2] = {iconv_open("ISO-8859-1", "UTF-32LE"), iconv_open("UTF-16LE", "ISO-8859-1")};
    AnsiCodePage utf8{"UTF-8"};
    AnsiCodePage gb18030{"GB18030"};
    AnsiCodePage latin1{"ISO-8859-1"};
};

const CodePages& Pages() {
    static const CodePages pages;
    return pages;
}

// The rule and the cut, against their definition.
void CheckGameStart(const QByteArray& narrow) {
    static constexpr QByteArrayView Marker("lient://loadgame|");
    for (int channel : {1, 5, 0, 17, -1}) {
        const GameStartMatch m = MatchGameStart(channel, narrow);
        if (channel == 1) {
            Check(m.matched == narrow.contains("ktrn"), "channel 1 matches exactly the addresses with ktrn");
            Check(!m.matched || m.address == narrow, "channel 1 hands the address over whole");
        } else {
            Check(m.matched == narrow.contains(Marker), "the marker decides the match");
            if (m.matched)
                Check(m.address == (narrow.size() > 18 ? narrow.sliced(18) : QByteArray()),
                      "the game address starts at the 19th byte");
        }
        if (!m.matched)
            Check(m.address.isEmpty(), "no address without a match");
    }
}

// The engine's rules on an address the game window or a page asked for.
void CheckEngineRules(const QString& address) {
    const bool web = game::IsWebAddress(address);
    QUrl parsed;
    const engine::AddressKind kind = engine::ClassifyAddress(address, &parsed);
    // What loads is what was classified.
    Check(kind != engine::AddressKind::Web || parsed.scheme() == QLatin1String("http") ||
              parsed.scheme() == QLatin1String("https"),
          "a web address loads as http or https");
    // What the game window accepts, the engine loads: nothing handed over
    // is refused once more inside the control.
    Check(!web || kind == engine::AddressKind::Web, "a game address the window accepts loads as web");
    Check(kind != engine::AddressKind::Blank || address == QLatin1String("about:blank"),
          "only about:blank itself is the blank page");
    if (game::IsGameBrowserAddress(address))
        Check(web || address == QLatin1String("about:blank"), "the game browser takes web or blank only");

    // What leaves for the player's browser is http or https with a host,
    // also once the browser parses the text it is given again.
    const QUrl requested(address);
    if (const std::optional<QUrl> out = engine::ExternalAddress(requested)) {
        const QString scheme = out->scheme();
        Check(scheme == QLatin1String("http") || scheme == QLatin1String("https"), "only http(s) leaves");
        Check(!out->host().isEmpty(), "only an address with a host leaves");
        const QUrl again = QUrl::fromEncoded(out->toEncoded(), QUrl::StrictMode);
        Check(again.isValid() && again.scheme() == scheme && again.host() == out->host(),
              "the address that leaves reads back as the same scheme and host");
    }
}

// The hand-off as the launcher runs it, in one code page: the page's wide
// text made narrow, matched and cut, widened again, checked.
void CheckHandOff(const AnsiCodePage& page, const QString& wide) {
    const QByteArray narrow = page.fromUnicode(wide);
    for (int channel : {1, 5}) {
        const GameStartMatch m = MatchGameStart(channel, narrow);
        if (!m.matched)
            continue;
        const QString address = page.toUnicode(m.address);
        CheckEngineRules(address);
        if (!game::IsWebAddress(address)) {
            const QString message = game::RefusedAddressMessage(address);
            Check(ValidUtf16(message) || !ValidUtf16(address), "the error text cuts between characters");
            // The cut keeps the box readable whatever the page sent.
            Check(message.size() <= 200 + 100, "the error text is bounded");
            Check(message.contains(address.left(100)), "the error text names the address");
        }
    }
}

void CheckCodePages(const QByteArray& bytes, const QString& wide) {
    const CodePages& p = Pages();

    // UTF-8: the same as Qt's own conversion, and lossless for valid text.
    // As Qt decodes it, except that a leading U+FEFF stays a character: Qt's
    // decoder would take it for a byte-order mark and drop it.
    const QString decoded = p.utf8.toUnicode(bytes);
    const QString qtDecoded = QString::fromUtf8(bytes);
    Check(decoded == qtDecoded || (bytes.startsWith("\xEF\xBB\xBF") && decoded == QChar(0xFEFF) + qtDecoded),
          "UTF-8 decodes as Qt does, keeping a leading U+FEFF");
    if (ValidUtf16(wide))
        Check(p.utf8.roundTrip(wide) == wide, "UTF-8 keeps valid text");

    // ISO-8859-1 maps every byte to the character of the same number.
    const QString latin = p.latin1.toUnicode(bytes);
    Check(latin == QString::fromLatin1(bytes), "ISO-8859-1 decodes byte for byte");
    Check(p.latin1.fromUnicode(latin) == bytes, "ISO-8859-1 gives the same bytes back");
    const QByteArray latinOut = p.latin1.fromUnicode(wide);
    Check(latinOut.size() <= wide.size(), "one byte at most per character");

    // GB18030: decoding never fails, and what survived one trip survives the
    // next unchanged.
    const QString gb = p.gb18030.toUnicode(bytes);
    Check(ValidUtf16(gb), "GB18030 decodes to valid text");
    const QString once = p.gb18030.roundTrip(wide);
    Check(p.gb18030.roundTrip(once) == once, "a GB18030 round trip is stable");
    // A leading U+FEFF is kept (see above), so a second trip changes nothing.
    const QString utf8Once = p.utf8.roundTrip(wide);
    Check(p.utf8.roundTrip(utf8Once) == utf8Once, "a UTF-8 round trip is stable");
    const QString latinOnce = p.latin1.roundTrip(wide);
    Check(p.latin1.roundTrip(latinOnce) == latinOnce, "an ISO-8859-1 round trip is stable");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The page's text as the engine gives it (from UTF-8), and as raw UTF-16
    // units with whatever surrogates the input holds.
    const QString fromUtf8 = QString::fromUtf8(bytes);
    QString raw(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    std::memcpy(raw.data(), data, static_cast<std::size_t>(raw.size()) * sizeof(QChar));

    CheckGameStart(bytes);
    CheckCodePages(bytes, raw);
    CheckCodePages(bytes, fromUtf8);
    CheckEngineRules(fromUtf8);
    const CodePages& p = Pages();
    for (const AnsiCodePage* page : {&p.utf8, &p.gb18030, &p.latin1}) {
        CheckHandOff(*page, fromUtf8);
        CheckHandOff(*page, raw);
    }
    return 0;
}
