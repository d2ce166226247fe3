#include "platform/AnsiCodePage.h"

#include <QStringDecoder>

#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

namespace kestrune {

namespace {

QByteArray normalised(const QByteArray& codeset) {
    QByteArray name;
    for (char c : codeset) {
        if (c != '-' && c != '_') {
            name.append(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
        }
    }
    return name;
}

// Decision: the plain C/POSIX locale (codeset "ANSI_X3.4-1968", i.e. ASCII) is
// treated as UTF-8, as Qt 6 does for local 8-bit text, so a player who never
// configured a locale does not lose every non-ASCII character of an address.
bool runsAsUtf8(const QByteArray& codeset) {
    const QByteArray name = normalised(codeset);
    return name.isEmpty() || name == "UTF8" || name == "ANSIX3.41968" || name == "ASCII" ||
           name == "USASCII" || name == "646";
}

// Wide text in the machine's byte order, without a byte-order mark: UTF-32 on
// the way in (one unit per character, so a bad one is skipped as a whole),
// UTF-16 on the way out (copied straight into a QString).
constexpr const char* Ucs4 = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "UTF-32LE" : "UTF-32BE";
constexpr const char* Utf16 = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "UTF-16LE" : "UTF-16BE";

class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (isOpen()) {
            iconv_close(m_cd);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool isOpen() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts all of the input. A unit that cannot be converted (or a sequence
    // cut off at the end) is replaced by `replacement` in the output, and
    // `skip` input bytes are passed over, never fewer than one.
    QByteArray run(const char* data, std::size_t size, QByteArrayView replacement, std::size_t skip) const {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr); // start from the initial shift state
        QByteArray out;
        out.resize(static_cast<qsizetype>(size + 16)); // grown on demand
        char* in = const_cast<char*>(data);
        std::size_t inLeft = size;
        std::size_t used = 0;
        bool flushing = false;
        for (;;) {
            char* dst = out.data() + used;
            std::size_t dstLeft = static_cast<std::size_t>(out.size()) - used;
            const std::size_t rc = flushing ? iconv(m_cd, nullptr, nullptr, &dst, &dstLeft)
                                            : iconv(m_cd, &in, &inLeft, &dst, &dstLeft);
            const int error = errno;
            used = static_cast<std::size_t>(dst - out.data());
            if (rc != static_cast<std::size_t>(-1)) {
                if (flushing) {
                    break;
                }
                flushing = true; // then write the closing shift sequence of a stateful encoding
                continue;
            }
            if (error == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            if (flushing || (error != EILSEQ && error != EINVAL) || inLeft == 0) {
                break; // nothing more can be written
            }
            if (static_cast<std::size_t>(out.size()) - used < static_cast<std::size_t>(replacement.size())) {
                out.resize(out.size() * 2);
            }
            std::copy(replacement.begin(), replacement.end(), out.data() + used);
            used += static_cast<std::size_t>(replacement.size());
            const std::size_t n = std::min(inLeft, std::max<std::size_t>(skip, 1));
            in += n;
            inLeft -= n;
        }
        out.resize(static_cast<qsizetype>(used));
        return out;
    }

private:
    iconv_t m_cd;
};

bool codesetKnown(const QByteArray& codeset) {
    return Converter(codeset.constData(), Ucs4).isOpen() && Converter(Utf16, codeset.constData()).isOpen();
}

} // namespace

AnsiCodePage::AnsiCodePage(QByteArray codeset) : m_codeset(std::move(codeset)) {
    // A name iconv does not know falls back to UTF-8 rather than losing text.
    m_utf8 = runsAsUtf8(m_codeset) || !codesetKnown(m_codeset);
}

const AnsiCodePage& AnsiCodePage::system() {
    static const AnsiCodePage page(QByteArray(nl_langinfo(CODESET)));
    return page;
}

QByteArray AnsiCodePage::codeset() const {
    return m_codeset;
}

bool AnsiCodePage::isUtf8() const {
    return m_utf8;
}

namespace {
// Narrow text here is an address, never a file: a leading U+FEFF is a
// character like any other, not a byte-order mark to drop (Qt's plain UTF-8
// decoding would drop it, and a second trip would then lose the next one).
QString DecodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}
} // namespace

QByteArray AnsiCodePage::fromUnicode(const QString& text) const {
    if (m_utf8) {
        return text.toUtf8();
    }
    const Converter cd(m_codeset.constData(), Ucs4);
    if (!cd.isOpen()) {
        return text.toUtf8();
    }
    // Lone surrogates arrive as U+FFFD; whatever the code page lacks becomes '?',
    // one per character, as the code page's default character.
    const QList<uint> ucs4 = text.toUcs4();
    return cd.run(reinterpret_cast<const char*>(ucs4.constData()),
                  static_cast<std::size_t>(ucs4.size()) * sizeof(uint), "?", sizeof(uint));
}

QString AnsiCodePage::toUnicode(const QByteArray& bytes) const {
    if (m_utf8) {
        return DecodeUtf8(bytes); // invalid sequences become U+FFFD
    }
    const Converter cd(Utf16, m_codeset.constData());
    if (!cd.isOpen()) {
        return DecodeUtf8(bytes);
    }
    const char16_t replacement = u'\uFFFD';
    const QByteArray utf16 = cd.run(bytes.constData(), static_cast<std::size_t>(bytes.size()),
                                    QByteArrayView(reinterpret_cast<const char*>(&replacement), 2), 1);
    QString text(utf16.size() / 2, Qt::Uninitialized);
    std::memcpy(text.data(), utf16.constData(), static_cast<std::size_t>(text.size()) * 2);
    return text;
}

QString AnsiCodePage::roundTrip(const QString& text) const {
    return toUnicode(fromUnicode(text));
}

} // namespace kestrune
