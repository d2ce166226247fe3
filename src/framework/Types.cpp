/*
 * Converts the class library's colour numbers to Qt colours and reads colour numbers from text. A
 * number is either a system colour, whose low byte picks an entry from a fixed palette, or a plain
 * colour with red in the lowest byte. Text may be a colour name, a # form with red first, or an
 * integer, tried in that order.
 */
#include "framework/Types.h"

#include <QHash>

namespace kestrune::vcl {

QColor ColorToQColor(TColor color) {
    if (IsSystemColor(color)) {
        switch (static_cast<std::uint32_t>(color) & 0xFFu) {
        case 2:
            return QColor(0x99, 0xB4, 0xD1); // active caption
        case 5:
            return QColor(0xFF, 0xFF, 0xFF); // window
        case 8:
            return QColor(0x00, 0x00, 0x00); // window text
        case 15:
            return QColor(0xF0, 0xF0, 0xF0); // button face
        case 18:
            return QColor(0x00, 0x00, 0x00); // button text
        case 23:
            return QColor(0x00, 0x00, 0x00); // tool-tip text
        case 24:
            return QColor(0xFF, 0xFF, 0xE1); // tool-tip background
        // A system colour not listed above comes out as mid grey.
        default:
            return QColor(0x80, 0x80, 0x80);
        }
    }
    // For example 0xFF8000 gives red 0x00, green 0x80 and blue 0xFF.
    const auto v = static_cast<std::uint32_t>(color);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// Returns false and leaves *out untouched when the text can't be read. Names must match in case.
bool ColorFromString(const QString& text, TColor* out) {
    static const QHash<QString, TColor> names = {
        {"clBlack", clBlack},
        {"clMaroon", clMaroon},
        {"clGreen", clGreen},
        {"clNavy", clNavy},
        {"clRed", clRed},
        {"clLime", clLime},
        {"clBlue", clBlue},
        {"clYellow", clYellow},
        {"clAqua", clAqua},
        {"clFuchsia", clFuchsia},
        {"clWhite", clWhite},
        {"clGray", clGray},
        {"clSilver", clSilver},
        {"clCream", clCream},
        {"clNone", clNone},
        {"clDefault", clDefault},
        {"clActiveCaption", clActiveCaption},
        {"clWindow", clWindow},
        {"clWindowText", clWindowText},
        {"clBtnFace", clBtnFace},
        {"clBtnText", clBtnText},
        {"clInfoText", clInfoText},
        {"clInfoBk", clInfoBk},
    };
    if (auto it = names.find(text); it != names.end()) {
        *out = it.value();
        return true;
    }
    if (text.startsWith('#') && text.size() == 7) {
        bool ok = false;
        // Red and blue trade places: "#FF8000" is read as 0xFF8000 and stored as 0x0080FF.
        const uint rgb = text.mid(1).toUInt(&ok, 16);
        if (!ok)
            return false;
        *out = TColor(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
        return true;
    }
    bool ok = false;
    // Base 0 follows C's prefixes, so "0x10" is 16 and "010" is 8.
    const qlonglong n = text.toLongLong(&ok, 0);
    if (ok)
        *out = TColor(n);
    return ok;
}

} // namespace kestrune::vcl
