#pragma once

// Conversion between wide text and the narrow text of the system's "ANSI code
// page", which on Linux is the character set of the user's locale.

#include <QByteArray>
#include <QString>

namespace kestrune {

class AnsiCodePage {
public:
    // codeset: a character-set name as iconv knows it ("UTF-8", "GB18030",
    // "ISO-8859-1", ...). The plain C/POSIX locale's ASCII codeset, an empty
    // name and a name iconv does not know all convert as UTF-8.
    explicit AnsiCodePage(QByteArray codeset);

    // The code page of the process locale (nl_langinfo(CODESET)), read once on
    // first use; QCoreApplication has applied the environment's locale by then.
    static const AnsiCodePage& system();

    // The name given at construction.
    QByteArray codeset() const;
    // True when conversions run as UTF-8 (lossless for valid text).
    bool isUtf8() const;

    // Characters the code page cannot represent become '?'.
    QByteArray fromUnicode(const QString& text) const;
    // Bytes that are not valid in the code page become U+FFFD.
    QString toUnicode(const QByteArray& bytes) const;
    // What survives a trip through the code page.
    QString roundTrip(const QString& text) const;

private:
    QByteArray m_codeset;
    bool m_utf8 = true;
};

} // namespace kestrune
