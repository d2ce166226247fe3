// Real game libraries in the real game window, on a private X server (Xvfb,
// whose only OpenGL is Mesa's llvmpipe), as a player without a GPU has it:
// howler.js plays a sound offered as OGG and MP3, the page is told that a
// format plays only where it does, and three.js draws a WebGL scene.
//
// The sounds are made at set-up from Debian's sound theme
// (sound-theme-freedesktop): its Ogg Vorbis file as it is, and the same
// sound as MP3 (lame), Ogg Opus (opusenc) and WAV (oggdec).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include <optional>
#include <signal.h>
#include <sys/prctl.h>

#include "channel/ChannelTable.h"
#include "game/GameForm.h"
#include "launcher/EnterForm.h"
#include "server/LoopbackHttpServer.h"
#include "support/EngineTest.h"
#include "support/FormsFixture.h"

using namespace kestrune;
using namespace kestrune::vcl;
using kestrune::demo::HttpResponse;
using kestrune::demo::LoopbackHttpServer;
using kestrune::test::Evaluate;

namespace {

const QString DebianSound = QStringLiteral("/usr/share/sounds/freedesktop/stereo/alarm-clock-elapsed.oga");

// The page plays on a click, as browsers ask of a page that makes sound.
const QByteArray HowlerPage = R"(<!DOCTYPE html><html><head><title>howler</title>
<script src="/libs/howler/dist/howler.js"></script></head>
<body style="margin:0;width:100vw;height:100vh;background:#202830">
<script>
window.events = [];
window.startSound = function (html5) {
  window.sound = new Howl({
    src: ['/sound/x.ogg', '/sound/x.mp3'], html5: html5, loop: true,
    onload: function () { events.push('load'); },
    onloaderror: function (id, e) { events.push('loaderror ' + e); },
    onplay: function () { events.push('play'); },
    onplayerror: function (id, e) { events.push('playerror ' + e); }
  });
  sound.play();
};
document.addEventListener('click', function () {
  if (window.html5 !== undefined && !window.sound) startSound(window.html5);
});
</script></body></html>)";

// A plain page with a frame of the same site, for what the page is told.
const QByteArray FormatsPage = R"(<!DOCTYPE html><html><head><title>formats</title></head>
<body style="margin:0;width:100vw;height:100vh;background:#202830">
<iframe src="/frame.html" style="width:10px;height:10px;border:0"></iframe>
<script>
document.addEventListener('click', function () { window.clicked = true; });
// What the page is told of `type` in the window `w`, and what an audio element
// of that window does with `file`: "playing" once its time has moved on.
window.tryFormat = function (w, file, type) {
  var r = window.result = {answer: new w.Audio().canPlayType(type), capabilities: null, element: 'waiting'};
  if (/codecs/.test(type))
    w.navigator.mediaCapabilities.decodingInfo({type: 'file', audio: {contentType: type}})
        .then(function (i) { r.capabilities = i.supported; }, function (e) { r.capabilities = 'error ' + e.name; });
  var a = new w.Audio();
  a.onerror = function () { r.element = 'error ' + a.error.code + ' ' + a.error.message; };
  a.ontimeupdate = function () { if (a.currentTime > 0.3) { r.element = 'playing'; a.pause(); } };
  a.src = file;
  a.play().catch(function (e) { if (r.element === 'waiting') r.element = 'refused ' + e.name; });
};
</script></body></html>)";

// The page reports through window.scene, which the test polls. The frame counter is raised last in
// the loop, so once it is above zero the triangle count and GL error have been filled in too. An
// exception during set-up lands in scene.error. A failed import stops the module before its first
// statement, and window.scene then stays undefined.
const QByteArray ThreePage = R"(<!DOCTYPE html><html><head><title>three</title>
<style>html,body{margin:0;width:100%;height:100%;overflow:hidden;background:#000}</style></head><body>
<script type="module">
import * as THREE from '/libs/three/build/three.module.js';
window.scene = {frames: 0, error: null};
try {
  const renderer = new THREE.WebGLRenderer({antialias: false});
  renderer.setSize(innerWidth, innerHeight);
  document.body.appendChild(renderer.domElement);
  const gl = renderer.getContext();
  const info = gl.getExtension('WEBGL_debug_renderer_info');
  scene.renderer = String(info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER));
  scene.webgl2 = renderer.capabilities.isWebGL2;
  const world = new THREE.Scene(), camera = new THREE.PerspectiveCamera(60, innerWidth / innerHeight, 0.1, 100);
  camera.position.z = 4;
  world.add(new THREE.AmbientLight(0xffffff, 0.6));
  const light = new THREE.DirectionalLight(0xffffff, 1.5);
  light.position.set(2, 3, 4);
  world.add(light);
  const knot = new THREE.Mesh(new THREE.TorusKnotGeometry(1, 0.3, 96, 12),
                              new THREE.MeshStandardMaterial({color: 0xf0b64a}));
  world.add(knot);
  renderer.setAnimationLoop((t) => {
    knot.rotation.x = t / 900;
    knot.rotation.y = t / 600;
    renderer.render(world, camera);
    scene.triangles = renderer.info.render.triangles;
    scene.glError = gl.getError();
    scene.frames++;
  });
} catch (e) {
  scene.error = String(e && e.message || e);
}
</script></body></html>)";

// A file that can't be opened and an empty file both give an empty array, so a caller that cares
// has to test the result, as the loop over the sounds does.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a sound tool of Debian's; the error, or empty.
QString RunTool(const QString& program, const QStringList& args) {
    // The program is looked up first so that a tool that isn't installed gets a message of its
    // own, apart from one that ran and failed.
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return program + QStringLiteral(" is not installed (scripts/deps installs it)");
    QProcess p;
    p.start(path, args);
    // waitForFinished also returns false when the process did not start or is still running after
    // 60 seconds. The exit status is tested before the exit code because the code means nothing
    // after a crash. What the tool wrote to standard error becomes part of the message.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
    return QString();
}

// QWebEngineView takes its input through an inner widget, its focus proxy, so a mouse event sent
// to the view itself would not arrive in the page. Null while there is no view or no proxy yet.
QWidget* PageInput(TWebBrowser* browser) {
    auto* view = browser->findChild<QWebEngineView*>();
    return view ? view->focusProxy() : nullptr;
}

} // namespace

// The tests share one server and one game window. Each test opens the page it needs, and the rows
// of thePageIsToldOnlyWhatPlays keep using the same loaded page.
class HowlerThreeTest : public QObject {
    Q_OBJECT

    LoopbackHttpServer m_server;
    // Holds the sounds while they are converted. Their bytes are read into the routes during
    // initTestCase, so the server does not go back to these files.
    QTemporaryDir m_sounds;
    // Optional so that the windows can be made in initTestCase, after the sounds and routes are
    // ready, and destroyed in cleanupTestCase before the shown errors are compared.
    std::optional<test::FormsFixture> m_forms;
    // This pointer and m_game are obtained from m_forms and must not be used after it is reset.
    TForm1* m_launcher = nullptr;
    TForm2* m_game = nullptr;

    // The game window on `path`, loaded and shown.
    bool open(const QString& path) {
        const QString address = m_server.baseUrl() + path;
        m_game->OpenGameUrl(0, address);
        return test::WaitUntil(
            [&] {
                // The address is compared because a page opened earlier also reports "complete"
                // and would end the wait too soon. The script is evaluated last, after the cheaper
                // conditions hold.
                return m_game->PageShown && !m_game->WebBrowser1->Busy() &&
                       m_game->WebBrowser1->LocationURL() == address &&
                       Evaluate(m_game->WebBrowser1, QStringLiteral("document.readyState")).toString() ==
                           QLatin1String("complete");
            },
            60000);
    }

    // A person's click into the page, again until the page has seen one
    // (the first after a load can come before the page takes input).
    bool click(const QString& seen) {
        // `seen` is a script expression that must stay true once a click has arrived. A click may
        // be noticed one round late, so the page can get more clicks than one and has to bear it:
        // the howler page starts no second sound, and the formats page just sets its flag again.
        return QTest::qWaitFor(
            [&] {
                // The input widget is looked up in each round, since it may not exist yet. The
                // point 200,150 lies well clear of the 10 by 10 pixel frame on the formats page,
                // so the click goes to the outer page.
                if (QWidget* input = PageInput(m_game->WebBrowser1))
                    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(200, 150));
                return Evaluate(m_game->WebBrowser1, seen).toBool();
            },
            30000);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_sounds.isValid());
        QVERIFY2(QFile::exists(DebianSound),
                 "sound-theme-freedesktop is not installed (scripts/deps installs it)");
        const QString dir = m_sounds.path() + QLatin1Char('/');
        // The copy is named .ogg because howler judges a source by the extension in its URL, and
        // the page offers /sound/x.ogg.
        QVERIFY(QFile::copy(DebianSound, dir + QStringLiteral("x.ogg")));
        // The WAV has to come first: lame and opusenc both read it.
        QString error = RunTool(QStringLiteral("oggdec"), {QStringLiteral("--quiet"), QStringLiteral("-o"),
                                                           dir + QStringLiteral("x.wav"), DebianSound});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        error = RunTool(QStringLiteral("lame"), {QStringLiteral("--quiet"), dir + QStringLiteral("x.wav"),
                                                 dir + QStringLiteral("x.mp3")});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        error = RunTool(QStringLiteral("opusenc"), {QStringLiteral("--quiet"), dir + QStringLiteral("x.wav"),
                                                    dir + QStringLiteral("x.opus")});
        QVERIFY2(error.isEmpty(), qPrintable(error));

        QVERIFY(m_server.listen());
        const auto html = [](const QByteArray& body) {
            return HttpResponse{200, "text/html; charset=utf-8", body, {}};
        };
        m_server.route("/howler.html", html(HowlerPage));
        m_server.route("/formats.html", html(FormatsPage));
        // Serves two tests: it is the frame inside the formats page, and the page the launcher's
        // browser loads in theLoginPageIsToldTheSame.
        m_server.route("/frame.html", html("<!DOCTYPE html><title>frame</title>"));
        m_server.route("/three.html", html(ThreePage));
        // Vorbis and Opus are both served as audio/ogg, since the type names the container. The
        // server's header therefore doesn't tell the engine which codec is inside.
        for (const auto& [name, type] : {std::pair{"x.ogg", "audio/ogg"}, std::pair{"x.mp3", "audio/mpeg"},
                                         std::pair{"x.opus", "audio/ogg"}, std::pair{"x.wav", "audio/wav"}}) {
            const QByteArray body = ReadFile(dir + QLatin1String(name));
            QVERIFY(!body.isEmpty());
            m_server.route("/sound/" + QByteArray(name), HttpResponse{200, type, body, {}});
        }
        // The libraries are served under /libs/ from the installed modules.
        m_server.route(
            "/libs/howler/dist/howler.js",
            HttpResponse{200,
                         "text/javascript",
                         ReadFile(QStringLiteral(KESTRUNE_CONTENT_MODULES "/howler/dist/howler.js")),
                         {}});
        m_server.route(
            "/libs/three/build/three.module.js",
            HttpResponse{200,
                         "text/javascript",
                         ReadFile(QStringLiteral(KESTRUNE_CONTENT_MODULES "/three/build/three.module.js")),
                         {}});

        // The rectangle fits within the 1600 by 1000 screen that StartServer asks of Xvfb.
        m_forms.emplace(QRect(0, 0, 1280, 800));
        m_launcher = m_forms->Launcher(17);
        m_game = m_forms->Game();
        m_game->Show();
    }

    void cleanupTestCase() {
        // The windows go first, so that the comparison covers their closing as well.
        m_forms.reset();
        QCOMPARE(test::ShownErrors(), QStringList());
    }

    // With html5 true howler plays through an audio element, which streams the file. With false it
    // fetches the whole file and decodes it into a Web Audio buffer. The two ways use different
    // decoding paths in the engine, hence a row for each.
    void howlerPlaysASoundOfferedAsOggAndMp3_data() {
        QTest::addColumn<bool>("html5");
        QTest::newRow("audio element") << true;
        QTest::newRow("Web Audio") << false;
    }
    void howlerPlaysASoundOfferedAsOggAndMp3() {
        QFETCH(bool, html5);
        QVERIFY(open(QStringLiteral("/howler.html")));
        // Fails early when the library was not loaded, for instance because its file could not be
        // read and an empty script was served.
        QVERIFY(Evaluate(m_game->WebBrowser1, QStringLiteral("typeof Howl")).toString() ==
                QLatin1String("function"));
        // This arms the page's click listener, which ignores clicks while window.html5 is
        // undefined. The sound is then started by the click and not by this script, so play() runs
        // with a user's gesture behind it.
        Evaluate(m_game->WebBrowser1, QStringLiteral("window.html5 = %1;").arg(html5 ? "true" : "false"));
        QVERIFY(click(QStringLiteral("!!window.sound")));
        // It plays, and its time moves on: the format howler chose is one that
        // really plays.
        const QString position = QStringLiteral("sound.playing() ? sound.seek() : -1");
        // The expression gives -1 while nothing is playing, so a sound that is still loading can't
        // pass. The message lists the page's events, which include howler's load and play errors.
        QTRY_VERIFY2_WITH_TIMEOUT(
            Evaluate(m_game->WebBrowser1, position).toDouble() > 0.5,
            qPrintable(Evaluate(m_game->WebBrowser1, QStringLiteral("events.join()")).toString()), 30000);
        // A second, later position shows that time is still moving: from 0.6, say, the sound has
        // to get past 1.1.
        const double first = Evaluate(m_game->WebBrowser1, position).toDouble();
        QTRY_VERIFY_WITH_TIMEOUT(Evaluate(m_game->WebBrowser1, position).toDouble() > first + 0.5, 30000);
        // Joined with a bar and not a comma, because an error's text may contain commas and would
        // be split into pieces.
        const QStringList events = Evaluate(m_game->WebBrowser1, QStringLiteral("events.join('|')"))
                                       .toString()
                                       .split(QLatin1Char('|'));
        QVERIFY2(events.contains(QStringLiteral("play")), qPrintable(events.join(QLatin1Char(','))));
        // An error fails the test even if the sound played in the end.
        for (const QString& e : events)
            QVERIFY2(!e.contains(QLatin1String("error")), qPrintable(events.join(QLatin1Char(','))));
        // For html5 the node howler keeps is the audio element. In the Web Audio case it is a gain
        // node, which has no currentTime.
        if (html5) {
            // The element itself, not only howler's clock.
            const QString element = QStringLiteral("sound._sounds[0]._node.currentTime");
            const double at = Evaluate(m_game->WebBrowser1, element).toDouble();
            QTRY_VERIFY_WITH_TIMEOUT(Evaluate(m_game->WebBrowser1, element).toDouble() > at + 0.3, 30000);
        }
        qInfo("howler chose %s",
              qPrintable(Evaluate(m_game->WebBrowser1, QStringLiteral("sound._src")).toString()));
        // The sound loops, so it is stopped and released here and does not go on playing into the
        // next row.
        Evaluate(m_game->WebBrowser1, QStringLiteral("sound.unload();"));
    }

    // Whatever the engine says plays must play, and what it cannot play it
    // must not claim, in the page and in its frames.
    void thePageIsToldOnlyWhatPlays_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("plays");
        // These are script expressions, not names to look up: they are put unquoted into the call
        // of tryFormat, which uses the Audio and navigator of that window.
        const QString page = QStringLiteral("window"), frame = QStringLiteral("frames[0]");
        const QString vorbis = QStringLiteral("audio/ogg; codecs=\"vorbis\"");
        QTest::newRow("Ogg Vorbis") << page << "x.ogg" << vorbis << false;
        QTest::newRow("Ogg Vorbis, codecs unquoted") << page << "x.ogg"
                                                     << "audio/ogg; codecs=vorbis" << false;
        // Without codecs the type could mean Vorbis or Opus. The row expects an empty answer,
        // although Ogg Opus with its codec named is expected to play.
        QTest::newRow("Ogg, no codecs") << page << "x.ogg"
                                        << "audio/ogg" << false;
        QTest::newRow("Ogg Vorbis, in a frame") << frame << "x.ogg" << vorbis << false;
        QTest::newRow("Ogg Opus") << page << "x.opus"
                                  << "audio/ogg; codecs=\"opus\"" << true;
        QTest::newRow("Ogg Opus, in a frame") << frame << "x.opus"
                                              << "audio/ogg; codecs=\"opus\"" << true;
        QTest::newRow("MP3") << page << "x.mp3"
                             << "audio/mpeg" << true;
        // Codec "1" is the WAV format tag for plain PCM samples.
        QTest::newRow("WAV") << page << "x.wav"
                             << "audio/wav; codecs=\"1\"" << true;
    }
    void thePageIsToldOnlyWhatPlays() {
        QFETCH(QString, window);
        QFETCH(QString, file);
        QFETCH(QString, type);
        QFETCH(bool, plays);
        const QString formats = m_server.baseUrl() + QStringLiteral("/formats.html");
        // The first row loads the page and later ones reuse it. Each tryFormat call makes a fresh
        // result object, and its callbacks hold on to that object, so a late event from an earlier
        // row can't change the current one.
        if (m_game->WebBrowser1->LocationURL() != formats) {
            QVERIFY(open(QStringLiteral("/formats.html")));
            // The frame rows use frames[0].Audio, so the frame's own document must be loaded as
            // well.
            QTRY_VERIFY_WITH_TIMEOUT(
                Evaluate(m_game->WebBrowser1, QStringLiteral("frames.length === 1 && "
                                                             "frames[0].document.readyState === 'complete'"))
                    .toBool(),
                30000);
            // Gives the page a user's gesture. Without one play() could be refused for that
            // reason, and a format that does play would look unplayable.
            QVERIFY(click(QStringLiteral("!!window.clicked")));
        }
        // The type goes into a single-quoted script string with its double quotes escaped:
        // codecs="opus" is sent as codecs=\"opus\" and read back by the script as codecs="opus".
        // The three values are filled in by one arg call, so a percent sign in one of them would
        // not be taken for a placeholder.
        Evaluate(m_game->WebBrowser1,
                 QStringLiteral("tryFormat(%1, '/sound/%2', '%3');")
                     .arg(window, file, QString(type).replace(QLatin1Char('"'), "\\\"")));
        const QString element = QStringLiteral("result.element");
        QTRY_VERIFY_WITH_TIMEOUT(
            Evaluate(m_game->WebBrowser1, element).toString() != QLatin1String("waiting"), 30000);
        const QString outcome = Evaluate(m_game->WebBrowser1, element).toString();
        // An outcome other than "playing" counts as not playing, whether the element reported an
        // error or play() was rejected. The text is shown when the row fails.
        QVERIFY2((outcome == QLatin1String("playing")) == plays, qPrintable(outcome));
        const QString answer = Evaluate(m_game->WebBrowser1, QStringLiteral("result.answer")).toString();
        // canPlayType answers "probably", "maybe" or an empty string. A "maybe" fails the row
        // whether or not the file plays. QCOMPARE treats the null QString and an empty one as
        // equal.
        QCOMPARE(answer, plays ? QStringLiteral("probably") : QString());
        // The page asks mediaCapabilities under the same condition. For a type without codecs the
        // field stays null, and waiting for it would run into the timeout.
        if (type.contains(QLatin1String("codecs"))) {
            QTRY_VERIFY_WITH_TIMEOUT(
                !Evaluate(m_game->WebBrowser1, QStringLiteral("result.capabilities === null")).toBool(),
                30000);
            // String() turns the boolean into text, so a rejected query appears in the failure
            // message as "error" with its name.
            QCOMPARE(Evaluate(m_game->WebBrowser1, QStringLiteral("String(result.capabilities)")).toString(),
                     plays ? QStringLiteral("true") : QStringLiteral("false"));
        }
    }

    // The login page runs on the same engine and is told the same.
    void theLoginPageIsToldTheSame() {
        m_launcher->Show();
        const QString address = m_server.baseUrl() + QStringLiteral("/frame.html");
        m_launcher->WebBrowser1->Navigate(address);
        QTRY_VERIFY_WITH_TIMEOUT(
            m_launcher->WebBrowser1->LocationURL() == address && !m_launcher->WebBrowser1->Busy(), 60000);
        // The type is placed in a single-quoted script string as it is, so it may contain double
        // quotes but no single ones.
        const auto told = [&](const char* type) {
            return Evaluate(m_launcher->WebBrowser1,
                            QStringLiteral("new Audio().canPlayType('%1')").arg(QLatin1String(type)))
                .toString();
        };
        // These answers repeat the expectations of thePageIsToldOnlyWhatPlays. If the engine's
        // formats change, both places have to change together.
        QCOMPARE(told("audio/ogg; codecs=\"vorbis\""), QString());
        QCOMPARE(told("audio/ogg"), QString());
        QCOMPARE(told("audio/ogg; codecs=\"opus\""), QStringLiteral("probably"));
        QCOMPARE(told("audio/mpeg"), QStringLiteral("probably"));
        m_launcher->Hide();
    }

    void threeJsDrawsAWebGLSceneInTheGameWindow() {
        // main selects xcb when its Xvfb has started. Otherwise this test is skipped and the sound
        // tests still run.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("no X server (Xvfb) to make an OpenGL context on");
        QVERIFY(open(QStringLiteral("/three.html")));
        QTRY_VERIFY_WITH_TIMEOUT(Evaluate(m_game->WebBrowser1, QStringLiteral("!!window.scene")).toBool(),
                                 30000);
        // The script's null becomes the text "null", meaning that set-up ran through without an
        // exception.
        QCOMPARE(Evaluate(m_game->WebBrowser1, QStringLiteral("String(scene.error)")).toString(),
                 QStringLiteral("null"));
        // Frames keep coming, each drawing the scene without a GL error.
        QTRY_VERIFY_WITH_TIMEOUT(Evaluate(m_game->WebBrowser1, QStringLiteral("scene.frames")).toInt() > 30,
                                 30000);
        // Counting on from a fresh reading shows that the animation has not stopped: if 35 frames
        // are read here, the next wait needs at least 66.
        const int frames = Evaluate(m_game->WebBrowser1, QStringLiteral("scene.frames")).toInt();
        QTRY_VERIFY_WITH_TIMEOUT(
            Evaluate(m_game->WebBrowser1, QStringLiteral("scene.frames")).toInt() > frames + 30, 30000);
        // A torus knot of 96 by 12 segments has 96 * 12 * 2 = 2304 triangles, so a count above
        // 1000 means the mesh was really submitted and not an empty scene.
        QVERIFY(Evaluate(m_game->WebBrowser1, QStringLiteral("scene.triangles")).toInt() > 1000);
        QCOMPARE(Evaluate(m_game->WebBrowser1, QStringLiteral("scene.glError")).toInt(), 0);
        qInfo("WebGL%s on %s",
              Evaluate(m_game->WebBrowser1, QStringLiteral("scene.webgl2")).toBool() ? " 2" : "",
              qPrintable(Evaluate(m_game->WebBrowser1, QStringLiteral("scene.renderer")).toString()));
    }
};

namespace {

// A private Xvfb on a display it picks itself, ended with this process.
QProcess* StartServer() {
    // The caller owns the returned process. Null means that Xvfb could not be started or named no
    // display.
    auto* server = new QProcess;
    // Runs in the child before Xvfb is executed, and the setting survives the exec. The kernel
    // then ends the server even if the test crashes and never reaches the clean-up in main.
    server->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // With -displayfd 1 Xvfb finds a free display number and writes it to standard output when it
    // is ready for clients, so nothing has to guess a number or wait a fixed time.
    server->start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp")});
    QByteArray display;
    // The number may arrive in pieces, so reading goes on until the newline. The wait gives up
    // after 20 seconds without output, or when the process ends.
    while (server->waitForReadyRead(20000)) {
        display += server->readAllStandardOutput();
        if (display.endsWith('\n'))
            break;
    }
    if (display.trimmed().isEmpty()) {
        delete server;
        return nullptr;
    }
    // An output of "99" and a newline becomes ":99". It is set here because the application reads
    // DISPLAY when it connects, later in main.
    qputenv("DISPLAY", ":" + display.trimmed());
    return server;
}

} // namespace

int main(int argc, char** argv) {
    test::EngineTestHome home;
    // The game window as a player without a GPU has it: a real X server and
    // the client's own choice of renderer (the suite's --disable-gpu left out).
    std::unique_ptr<QProcess> server(StartServer());
    // The environment has to be changed before RunEngineTest starts the application and the
    // engine. Without a server it is left alone.
    if (server) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        QByteArrayList flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ');
        // Removes just this exact flag and keeps the others in their order.
        flags.removeAll("--disable-gpu");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.join(' '));
    }
    const int rc = test::RunEngineTest<HowlerThreeTest>(argc, argv);
    // The server is ended after the tests have returned, since the windows need it until then. If
    // it is still running after five seconds, the QProcess destructor kills it.
    if (server) {
        server->terminate();
        server->waitForFinished(5000);
    }
    return rc;
}

#include "tst_game_howlerthree.moc"
