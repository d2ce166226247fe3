#include "BenchPages.h"

#include <QFile>

namespace kestrune::bench {

namespace {

QByteArray demoPage(const char* name) {
    QFile file(QStringLiteral(":/demo/site/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("bench: demo page %s is missing from the build", name);
    return file.readAll();
}

// The report function both pages share; `e` is the moment's name, `x` more
// query fields.
const char beaconFunction[] = "function b(e, x) { navigator.sendBeacon('/bench/beacon?e=' + e + '&t=' +"
                              " (performance.timeOrigin + performance.now()).toFixed(3) + (x || '')); }\n";

QByteArray inject(QByteArray page, const QByteArray& script) {
    const qsizetype at = page.indexOf("</head>");
    if (at < 0)
        qFatal("bench: a demo page has no </head>");
    page.insert(at, "<script>(function () {\n'use strict';\n" + QByteArray(beaconFunction) + script +
                        "})();</script>\n");
    return page;
}

} // namespace

QByteArray LoginPage(const PageOptions& options) {
    QByteArray script = "addEventListener('load', function () { b('login-load'); });\n"
                        // Fires as the page asks for the address, before either program sees it.
                        "if (window.navigation) navigation.addEventListener('navigate', function (e) {\n"
                        "  if (/^client:/i.test(e.destination.url)) b('login-nav');\n"
                        "});\n";
    if (options.autologin) {
        script += "addEventListener('load', function () { setTimeout(function () {\n"
                  "  document.getElementById('account').value = 'bench';\n"
                  "  document.getElementById('login').requestSubmit();\n"
                  "}, " +
                  QByteArray::number(options.delayMs) + "); });\n";
    }
    return inject(demoPage("lander/ktrn.html"), script);
}

QByteArray GamePage(const PageOptions& options) {
    QByteArray script = "var frames = 0;\n"
                        "function count() { frames++; requestAnimationFrame(count); }\n"
                        "requestAnimationFrame(count);\n"
                        "addEventListener('load', function () { b('game-load'); });\n"
                        "document.addEventListener('visibilitychange', function () {\n"
                        "  b('visibility', '&s=' + document.visibilityState + '&n=' + frames);\n"
                        "});\n";
    if (options.frames) {
        script += "setInterval(function () {\n"
                  "  if (document.visibilityState === 'visible') b('frames', '&n=' + frames);\n"
                  "}, 1000);\n";
    }
    return inject(demoPage("game/index.html"), script);
}

} // namespace kestrune::bench
