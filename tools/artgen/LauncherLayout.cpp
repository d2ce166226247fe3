/*
 * Reads the launcher's layout from JSON and picks out what the picture must leave room for: the
 * link buttons, the close button, the browser's frame and the placed controls. The file is loaded,
 * parsed and checked against the size the picture is drawn for; then a recursive walk turns
 * positions relative to a parent into window positions. The walk stops at the first fault, and
 * counts that need the whole tree are checked after it. A caller gets either a complete layout or
 * nothing with one message, never a half-filled result.
 */
#include "LauncherLayout.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>

namespace artgen {

namespace {

// Larger than any window; keeps a mistyped size from asking for a huge skin.
constexpr int kMaxExtent = 4096;

// Compared as a whole string, so only a control whose SkinNormal is exactly this path counts as
// the close button.
const QString kCloseSkin = QStringLiteral(":/skins/launcher_close_normal.bmp");

// The state of one walk: what has been found, the counts and the first error. It refers to the
// caller's list of skin names, which must outlive it, and it starts from zero, so each parse needs
// its own.
struct Reader {
    const QStringList& linkSkins;
    LauncherLayout layout;
    QString error;
    int browsers = 0;
    int closeButtons = 0;

    // Keeps the first message, which names the control at fault.
    void fail(const QString& message) {
        if (error.isEmpty()) {
            error = message;
        }
    }

    // The control's rectangle in window coordinates, its parent's origin being at offset.
    std::optional<QRect> geometry(const QJsonObject& control, QPoint offset) {
        const QString name = control.value(QLatin1String("name")).toString();
        int g[4];
        const char* const keys[4] = {"Left", "Top", "Width", "Height"};
        // A missing key is not a number and is refused like text or 12.5. The limit applies to
        // both signs and keeps the cast within the range of int, so a Left of -5 passes and 4097
        // does not.
        for (int i = 0; i < 4; ++i) {
            const QJsonValue v = control.value(QLatin1String(keys[i]));
            const double d = v.toDouble();
            if (!v.isDouble() || d != std::floor(d) || std::fabs(d) > kMaxExtent) {
                fail(QStringLiteral("control \"%1\" has no whole %2").arg(name, QLatin1String(keys[i])));
                return std::nullopt;
            }
            g[i] = static_cast<int>(d);
        }
        if (g[2] < 0 || g[3] < 0) {
            fail(QStringLiteral("control \"%1\" has a negative size").arg(name));
            return std::nullopt;
        }
        // Example: with a parent at (10, 20), Left 5 and Top 7 give (15, 27). Zero width or height
        // is allowed here; visit refuses it for skinned controls.
        return QRect(offset.x() + g[0], offset.y() + g[1], g[2], g[3]);
    }

    // Looks at one control and, recursively, at its children for the skins and the
    // browser. offset is the window position of the parent's origin; topLevel is the
    // window's own control that holds this one (nullptr: this one is).
    std::optional<QRect> visit(const QJsonObject& control, QPoint offset, const QRect* topLevel) {
        const std::optional<QRect> rect = geometry(control, offset);
        if (!rect) {
            return std::nullopt;
        }
        const QString name = control.value(QLatin1String("name")).toString();
        const QString skin = control.value(QLatin1String("SkinNormal")).toString();
        static const QRegularExpression linkSkin(
            QStringLiteral("^:/skins/launcher_link_(\\w+)_normal\\.bmp$"));
        const QRegularExpressionMatch link = linkSkin.match(skin);
        // linkSize reports an absent skin as an empty size, so a skinned control without an area
        // would look as if it did not exist. Refusing it here keeps the duplicate check below and
        // the final check for absent links correct.
        if ((skin == kCloseSkin || link.hasMatch()) && rect->isEmpty()) {
            fail(QStringLiteral("control \"%1\" shows a skin but has no size").arg(name));
            return std::nullopt;
        }
        if (skin == kCloseSkin) {
            ++closeButtons;
            layout.closeButton = *rect;
        } else if (link.hasMatch()) {
            const QString which = link.captured(1);
            if (!linkSkins.contains(which)) {
                fail(QStringLiteral(
                         "control \"%1\" shows launcher_link_%2, which is not drawn (the link skins "
                         "are %3)")
                         .arg(name, which, linkSkins.join(QStringLiteral(", "))));
                return std::nullopt;
            }
            // A size that is not empty means an earlier control already claimed this skin. One
            // skin is drawn at one size, so a second control cannot be served.
            if (!layout.linkSize(which).isEmpty()) {
                fail(QStringLiteral("two controls show launcher_link_%1").arg(which));
                return std::nullopt;
            }
            layout.links.push_back({which, *rect});
        }
        if (control.value(QLatin1String("class")).toString() == QLatin1String("TWebBrowser")) {
            ++browsers;
            // A browser nested in a panel reports the rectangle of the outermost control around
            // it, so the frame goes around the whole panel. A browser placed directly on the
            // window reports its own.
            layout.browser = topLevel ? *topLevel : *rect;
        }
        const QJsonValue children = control.value(QLatin1String("children"));
        // A control may leave out children, and toArray then gives an empty list. A value of
        // another type is an error rather than being skipped.
        if (!children.isUndefined() && !children.isArray()) {
            fail(QStringLiteral("control \"%1\" has children that are not a list").arg(name));
            return std::nullopt;
        }
        for (const QJsonValue& child : children.toArray()) {
            if (!child.isObject()) {
                fail(QStringLiteral("a child of control \"%1\" is not a control").arg(name));
                return std::nullopt;
            }
            // The child's origin is this control's window position. The pointer refers to a rect
            // in an outer call that is still running, so it stays valid during the walk, but it
            // must not be stored.
            if (!visit(child.toObject(), rect->topLeft(), topLevel ? topLevel : &*rect)) {
                return std::nullopt;
            }
        }
        return rect;
    }
};

} // namespace

// An empty size means that no control shows the skin. This is clear only because the parser
// refuses link skins without an area.
QSize LauncherLayout::linkSize(const QString& skin) const {
    for (const LinkButton& button : links) {
        if (button.skin == skin) {
            return button.rect.size();
        }
    }
    return {};
}

// Checks run from the outside in, and the first that fails ends the parse. The links are stored in
// the order of the walk, which need not be the order of linkSkins.
std::optional<LauncherLayout> parseLauncherLayout(const QByteArray& json, const QStringList& linkSkins,
                                                  QString* error) {
    // The values are matched by position, so the first three members of Reader must keep their
    // order. The counters use their own defaults.
    Reader reader{linkSkins, {}, {}};
    auto failed = [&](const QString& message) {
        // The caller may pass null if it does not want the message.
        if (error) {
            *error = message;
        }
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // Turns the parser's byte offset into a place an editor shows. With the text "{", a line
        // break and two spaces before offset 4, the line is 2 and the column 4 - 2 + 1 = 3.
        // Without a line break lastIndexOf gives -1, and the sum still holds. Columns count bytes,
        // so text outside ASCII earlier in the line makes them larger.
        const QByteArray before = json.left(parseError.offset);
        const int line = static_cast<int>(before.count('\n')) + 1;
        const int column = static_cast<int>(before.size() - (before.lastIndexOf('\n') + 1)) + 1;
        return failed(QStringLiteral("not valid JSON: %1 at line %2, column %3")
                          .arg(parseError.errorString())
                          .arg(line)
                          .arg(column));
    }
    if (!doc.isObject()) {
        return failed(QStringLiteral("not a layout: its top level is not an object"));
    }
    const QJsonObject form = doc.object();
    const QJsonValue w = form.value(QLatin1String("ClientWidth"));
    const QJsonValue h = form.value(QLatin1String("ClientHeight"));
    if (!w.isDouble() || !h.isDouble()) {
        return failed(QStringLiteral("no window size (ClientWidth and ClientHeight)"));
    }
    const double width = w.toDouble();
    const double height = h.toDouble();
    // Must match exactly, since the picture is drawn for one fixed size and is not stretched.
    // Fractions are refused too, because the values are still doubles here.
    if (width != kLauncherWidth || height != kLauncherHeight) {
        return failed(QStringLiteral("the launcher is %1 x %2; the picture is drawn for %3 x %4")
                          .arg(width)
                          .arg(height)
                          .arg(kLauncherWidth)
                          .arg(kLauncherHeight));
    }
    const QJsonValue children = form.value(QLatin1String("children"));
    // Unlike a nested control, the window itself must have a list.
    if (!children.isArray()) {
        return failed(QStringLiteral("no list of controls (\"children\")"));
    }
    for (const QJsonValue& value : children.toArray()) {
        if (!value.isObject()) {
            return failed(QStringLiteral("an entry of \"children\" is not a control"));
        }
        const QJsonObject control = value.toObject();
        // A zero offset and no top-level control mark this one as lying directly on the window.
        const std::optional<QRect> rect = reader.visit(control, {}, nullptr);
        if (!rect) {
            return failed(reader.error);
        }
        // Images are still searched for skins and the browser, but are not listed as controls.
        // Nested controls are not listed either, as only this loop adds to the list.
        if (control.value(QLatin1String("class")).toString() != QLatin1String("TImage")) {
            reader.layout.controls.push_back({control.value(QLatin1String("name")).toString(), *rect});
        }
    }
    if (reader.layout.controls.empty()) {
        return failed(QStringLiteral("no controls placed on the launcher"));
    }
    // Counted over the whole tree, so both none and two or more end here.
    if (reader.browsers != 1) {
        return failed(QStringLiteral("%1 browsers on the launcher; the picture frames exactly one")
                          .arg(reader.browsers));
    }
    if (reader.closeButtons != 1) {
        return failed(QStringLiteral("%1 controls show launcher_close_normal; the picture has a place for "
                                     "exactly one")
                          .arg(reader.closeButtons));
    }
    // Together with the checks in visit, this leaves one control for each name in linkSkins and no
    // link with an unknown name.
    for (const QString& link : linkSkins) {
        // Skins of no size were refused above, so an empty size means no control.
        if (reader.layout.linkSize(link).isEmpty()) {
            return failed(QStringLiteral("no control shows launcher_link_%1").arg(link));
        }
    }
    return reader.layout;
}

// Reports each failure on standard error itself, so a caller only needs to test the result. The
// path is converted to the local encoding once, for both messages.
std::optional<LauncherLayout> readLauncherLayout(const QString& path, const QStringList& linkSkins) {
    const QByteArray native = QDir::toNativeSeparators(path).toLocal8Bit();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kestrune-artgen: cannot read the launcher layout %s: %s\n", native.constData(),
                     qPrintable(file.errorString()));
        return std::nullopt;
    }
    QString error;
    std::optional<LauncherLayout> layout = parseLauncherLayout(file.readAll(), linkSkins, &error);
    if (!layout) {
        std::fprintf(stderr, "kestrune-artgen: %s: %s\n", native.constData(), qPrintable(error));
    }
    return layout;
}

} // namespace artgen
