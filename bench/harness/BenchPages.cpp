/*
 * Builds the login and game pages as byte arrays, ready to be served, by adding a reporting script
 * to finished HTML. LoginPage and GamePage assemble a script from their options and hand it to
 * inject, which wraps it together with the shared beacon function and puts it at the end of the
 * page's head. The HTML comes from the program's embedded resources through demoPage, or from one
 * of the two game pages held here as string literals. Nothing is cached or shared between calls,
 * and a missing resource or a page without a closing head tag ends the program.
 */
#include "BenchPages.h"

#include <QFile>

namespace kestrune::bench {

namespace {

// The name is a path below the resource prefix, such as "lander/ktrn.html". A failed open never
// reaches the caller as an empty page, because qFatal does not return.
QByteArray demoPage(const char* name) {
    QFile file(QStringLiteral(":/demo/site/") + QLatin1String(name));
    // Opened without the Text flag, so the bytes, UTF-8 text included, arrive unchanged.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("bench: demo page %s is missing from the build", name);
    return file.readAll();
}

// The report function both pages share; `e` is the moment's name, `x` more
// query fields.
const char beaconFunction[] = "function b(e, x) { navigator.sendBeacon('/bench/beacon?e=' + e + '&t=' +"
                              " (performance.timeOrigin + performance.now()).toFixed(3) + (x || '')); }\n";

// Takes the page by value and edits that copy. The script goes in verbatim, so it must not contain
// a closing script tag, which would end the element early.
QByteArray inject(QByteArray page, const QByteArray& script) {
    // The first match counts, and case matters. In "<head></head>" the offset is 6, so the script
    // lands just before the closing tag and its listeners are registered before the body is parsed
    // and before the load event fires.
    const qsizetype at = page.indexOf("</head>");
    if (at < 0)
        qFatal("bench: a demo page has no </head>");
    // The function wrapper keeps names such as b, frames and count out of the page's globals. 'use
    // strict' works only as the first statement of the function, so it precedes the beacon
    // function.
    page.insert(at, "<script>(function () {\n'use strict';\n" + QByteArray(beaconFunction) + script +
                        "})();</script>\n");
    return page;
}

// Every frame differs over the whole window: a shifting background, drifting
// dots and a moving sprite, all plain fills the software canvas does fast.
const char lightGame[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Kestrune · 演示服</title>
<style>html, body { margin: 0; width: 100%; height: 100%; overflow: hidden; background: #0e0905; }
canvas { position: fixed; left: 0; top: 0; width: 100%; height: 100%; }</style>
</head><body><canvas id="field"></canvas><script>
(function () {
  var canvas = document.getElementById('field'), c = canvas.getContext('2d'), dots = [];
  for (var i = 0; i < 80; i++) dots.push({ x: Math.random(), y: Math.random(), s: Math.random() });
  function size() { canvas.width = innerWidth; canvas.height = innerHeight; }
  addEventListener('resize', size);
  size();
  function step(t) {
    var w = canvas.width, h = canvas.height, g = 9 + Math.round(6 * Math.sin(t / 700));
    c.fillStyle = 'rgb(' + (14 + g) + ',' + (9 + g) + ',5)';
    c.fillRect(0, 0, w, h);
    c.fillStyle = '#f3e6cf';
    dots.forEach(function (d) {
      d.y = (d.y + 0.001 + d.s * 0.002) % 1;
      c.fillRect(d.x * w, d.y * h, 2 + d.s * 2, 2 + d.s * 2);
    });
    c.fillStyle = '#f0b64a';
    c.fillRect(w / 2 + Math.cos(t / 600) * w / 3, h / 2 + Math.sin(t / 450) * h / 3, 32, 32);
    requestAnimationFrame(step);
  }
  requestAnimationFrame(step);
})();
</script></body></html>
)";

// Spinning lit solids over the whole window, redrawn every frame: the kind
// of scene a small WebGL game draws, with three.js as such games use it.
const char webglGame[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Kestrune · 演示服</title>
<style>html, body { margin: 0; width: 100%; height: 100%; overflow: hidden; background: #0e0905; }
canvas { position: fixed; left: 0; top: 0; width: 100%; height: 100%; }</style>
</head><body><script type="module">
import * as THREE from '/bench/three.module.js';
let renderer = null;
try {
  renderer = new THREE.WebGLRenderer({ antialias: false });
} catch (e) {
  window.benchGl = 'none';
}
if (renderer) {
  const gl = renderer.getContext(), info = gl.getExtension('WEBGL_debug_renderer_info');
  window.benchGl = String(info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER));
  renderer.setPixelRatio(devicePixelRatio);
  renderer.setSize(innerWidth, innerHeight);
  document.body.appendChild(renderer.domElement);
  const scene = new THREE.Scene(), camera = new THREE.PerspectiveCamera(60, innerWidth / innerHeight, 0.1, 100);
  camera.position.z = 10;
  scene.add(new THREE.AmbientLight(0x404040));
  const light = new THREE.DirectionalLight(0xffffff, 1.5);
  light.position.set(3, 4, 5);
  scene.add(light);
  const solids = [];
  for (let i = 0; i < 24; i++) {
    const m = new THREE.Mesh(new THREE.TorusKnotGeometry(0.5, 0.16, 48, 8),
                             new THREE.MeshStandardMaterial({ color: 0xf0b64a, roughness: 0.5 }));
    m.position.set((i % 6) * 2.2 - 5.5, Math.floor(i / 6) * 2 - 3, 0);
    scene.add(m);
    solids.push(m);
  }
  addEventListener('resize', () => {
    renderer.setSize(innerWidth, innerHeight);
    camera.aspect = innerWidth / innerHeight;
    camera.updateProjectionMatrix();
  });
  renderer.setAnimationLoop((t) => {
    solids.forEach((m, i) => { m.rotation.x = t / 900 + i; m.rotation.y = t / 600; });
    renderer.render(scene, camera);
  });
}
</script></body></html>
)";

} // namespace

QByteArray LoginPage(const PageOptions& options) {
    QByteArray script = "addEventListener('load', function () { b('login-load'); });\n"
                        // Fires as the page asks for the address, before either program sees it.
                        "if (window.navigation) navigation.addEventListener('navigate', function (e) {\n"
                        "  if (/^client:/i.test(e.destination.url)) b('login-nav');\n"
                        "});\n";
    if (options.autologin) {
        // The load report is registered first, so it goes out before this timer starts. The page
        // must have elements with the ids account and login. requestSubmit, unlike submit(), runs
        // validation and fires the submit event, so the page's own handler sees the sign-in.
        script += "addEventListener('load', function () { setTimeout(function () {\n"
                  "  document.getElementById('account').value = 'bench';\n"
                  "  document.getElementById('login').requestSubmit();\n"
                  "}, " +
                  QByteArray::number(options.delayMs) + "); });\n";
    }
    return inject(demoPage("lander/ktrn.html"), script);
}

QByteArray GamePage(const PageOptions& options) {
    // Counting runs whether or not periodic reports are asked for, since visibility reports carry
    // the total too. shape() reads benchGl when called: the WebGL page's module script runs after
    // this one but before the load event, so game-load can already carry the renderer. A page
    // without a canvas simply omits the c field.
    QByteArray script =
        "var frames = 0;\n"
        "function count() { frames++; requestAnimationFrame(count); }\n"
        "requestAnimationFrame(count);\n"
        // The device pixel ratio the page sees and its canvas's backing store.
        "function shape() {\n"
        "  var c = document.querySelector('canvas');\n"
        "  return '&r=' + (window.devicePixelRatio || 1) + (c ? '&c=' + c.width + 'x' + c.height : '') +\n"
        "    (window.benchGl ? '&gl=' + encodeURIComponent(window.benchGl) : '');\n"
        "}\n"
        "addEventListener('load', function () { b('game-load', shape()); });\n"
        "document.addEventListener('visibilitychange', function () {\n"
        "  b('visibility', '&s=' + document.visibilityState + '&n=' + frames);\n"
        "});\n";
    if (options.frames) {
        // The count is a running total, not a rate: reports of 120 and then 180 one second apart
        // mean 60 frames a second. Timers go on in a hidden page while animation frames stop, so
        // without the visibility test it would keep sending an unchanged count.
        script += "setInterval(function () {\n"
                  "  if (document.visibilityState === 'visible') b('frames', '&n=' + frames + shape());\n"
                  "}, 1000);\n";
    }
    // With both flags set the WebGL scene wins. The embedded demo page is read only when neither
    // is set.
    const QByteArray page = options.webglGame   ? QByteArray(webglGame)
                            : options.lightGame ? QByteArray(lightGame)
                                                : demoPage("game/index.html");
    return inject(page, script);
}

} // namespace kestrune::bench
