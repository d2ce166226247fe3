// kestrune-artgen OUTDIR
//
// Draws the program's artwork and writes it below OUTDIR as the files the window
// layouts name: skins/*.png, skins/*.bmp and icons/*.png. Every skin is drawn twice
// from the same code, at its own size and at twice that size (NAME@2x.EXT) for screens
// with a device pixel ratio of 2. Everything is drawn from code with fixed inputs (no
// clock, no random source, fixed resolution), so a run on the same machine always
// writes the same bytes. The launcher's control positions and button sizes come from
// OUTDIR/layouts/EnterForm.json.

#include "Drawing.h"
#include "Icons.h"
#include "ImageFile.h"
#include "LauncherButtons.h"
#include "LauncherLayout.h"
#include "LauncherPicture.h"
#include "TitleBar.h"

#include <QDir>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <iterator>
#include <optional>
#include <vector>

using namespace artgen;

int main(int argc, char** argv) {
    // Drawing needs no display; run headless unless told otherwise.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 2 || args.at(1).startsWith('-')) {
        std::fprintf(stderr, "usage: kestrune-artgen OUTDIR\n"
                             "Reads OUTDIR/layouts/EnterForm.json; writes OUTDIR/skins/*.png, *.bmp\n"
                             "(each also as NAME@2x) and OUTDIR/icons/*.png.\n");
        return 2;
    }
    QDir root(args.at(1));
    for (const char* sub : {"skins", "icons"}) {
        if (!root.mkpath(QString::fromLatin1(sub))) {
            std::fprintf(stderr, "kestrune-artgen: cannot create %s\n",
                         qPrintable(QDir::toNativeSeparators(root.filePath(QString::fromLatin1(sub)))));
            return 1;
        }
    }
    reportFonts();

    QStringList linkNames;
    for (const LinkSkin& link : linkSkins()) {
        linkNames << link.name;
    }
    const std::optional<LauncherLayout> layout =
        readLauncherLayout(root.filePath(QStringLiteral("layouts/EnterForm.json")), linkNames);
    if (!layout) {
        return 1;
    }
    // Device pixel ratios the skins are drawn for; NAME.EXT at 1, NAME@2x.EXT at 2.
    const int scales[] = {1, 2};
    std::vector<QImage> backgrounds;
    bool covered = true;
    for (int scale : scales) {
        backgrounds.push_back(launcherBackground(scale, *layout));
        covered = checkLauncherCoverage(backgrounds.back(), scale, layout->controls) && covered;
    }
    if (!covered) {
        return 1;
    }

    const struct {
        const char* name;
        Glyph glyph;
    } buttons[] = {{"menu", Glyph::Menu},
                   {"min", Glyph::Minimise},
                   {"max", Glyph::Maximise},
                   {"restore", Glyph::Restore},
                   {"close", Glyph::Close}};
    bool ok = true;
    for (std::size_t i = 0; i < std::size(scales); ++i) {
        const int scale = scales[i];
        const QString at = scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale);
        auto skin = [&](const QString& name, const char* ext) {
            return QStringLiteral("skins/%1%2.%3").arg(name, at, QLatin1String(ext));
        };
        ok = writeImage(root, skin("launcher_background", "png"), backgrounds[i], false) && ok;
        const QSize closeSize = layout->closeButton.size();
        for (bool over : {false, true}) {
            const QString name = QStringLiteral("launcher_close_%1").arg(over ? "over" : "normal");
            ok = writeImage(root, skin(name, "bmp"), launcherClose(over, closeSize, scale), true) && ok;
        }
        for (const LinkSkin& link : linkSkins()) {
            const QSize size = layout->linkSize(link.name);
            for (bool over : {false, true}) {
                const QString name =
                    QStringLiteral("launcher_link_%1_%2").arg(link.name, over ? "over" : "normal");
                ok = writeImage(root, skin(name, "bmp"), launcherLink(link.caption, over, size, scale),
                                true) &&
                     ok;
            }
        }
        ok = writeImage(root, skin("game_logo", "bmp"), gameLogo(scale), true) && ok;
        ok = writeImage(root, skin("game_strip", "bmp"), gameStrip(scale), true) && ok;
        ok = writeImage(root, skin("Bitmap_1", "bmp"), titleTile(scale), true) && ok;
        for (const auto& button : buttons) {
            for (bool over : {false, true}) {
                const QString name =
                    QStringLiteral("game_btn_%1_%2").arg(button.name, over ? "over" : "normal");
                ok = writeImage(root, skin(name, "bmp"), gameButton(button.glyph, over, scale), true) && ok;
            }
        }
    }

    // The tray icon's own picture is 16 x 16; the other sizes are drawn for panels that
    // ask for bigger icons, so none of them has to scale the small one up.
    ok = writeImage(root, "icons/tray.png", appIcon(16, true), false) && ok;
    for (int size : {16, 22, 24, 32, 48}) {
        ok =
            writeImage(root, QStringLiteral("icons/tray-%1.png").arg(size), appIcon(size, true), false) && ok;
    }
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        ok = writeImage(root, QStringLiteral("icons/kestrune-%1.png").arg(size), appIcon(size, false),
                        false) &&
             ok;
    }
    return ok ? 0 : 1;
}
