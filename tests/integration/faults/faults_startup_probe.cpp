// The client's whole start-up over the scripted engine, for the desktop-folder
// faults: it reports whether the windows came up, any error box, and then
// quits the way the game window's quit does.
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/startup/Startup.h"
#include "framework/Application.h"
#include "game/GameForm.h"
#include "launcher/EnterForm.h"
#include "support/ScriptedEngine.h"

using namespace kestrune;
using namespace kestrune::vcl;

namespace {
void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv) {
    StartupHooks hooks;
    hooks.installEngine = [] {
        test::ScriptedEngine::Install();
        Application->SetExceptionPresenter([](const QString&, const QString& m) { say("error-box: " + m); });
    };
    hooks.beforeRun = [] {
        say(QStringLiteral("launcher: %1").arg(Form1 && Form1->isVisible() ? "shown" : "missing"));
        const auto* engine = test::ScriptedEngine::Of(Form1->WebBrowser1);
        QStringList urls;
        for (const auto& n : engine->navigations)
            urls << n.url;
        say("launcher navigations: " + urls.join(' '));
        QTimer::singleShot(0, [] {
            say("loop running");
            Form2->QuitGame();
        });
        // A probe that ends nothing still ends, with a distinct code.
        QTimer::singleShot(20000, [] { std::_Exit(3); });
    };
    const int code = RunClient(argc, argv, hooks);
    say("returned");
    return code;
}
