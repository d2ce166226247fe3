// The program's entry point: the three windows in their fixed order, then the
// message loop. Every way out returns 0.
#include "cleaner/CleanCache.h"
#include "engine/WebEngine.h"
#include "framework/Application.h"
#include "game/GameForm.h"
#include "launcher/EnterForm.h"

using namespace kestrune;
using namespace kestrune::vcl;

int main(int argc, char** argv) {
    engine::PrepareProcess();
    auto* app = new TApplication(argc, argv);
    app->setApplicationName(QStringLiteral("kestrune"));
    app->setApplicationDisplayName(QStringLiteral("Kestrune"));
    try {
        Application->Initialize();
        engine::Install();
        Application->MainFormOnTaskBar = true;
        Application->CreateForm(Form1);
        Application->CreateForm(Form3);
        Application->CreateForm(Form2);
        Application->Run();
    } catch (const Exception& e) {
        Application->ShowException(e);
    } catch (...) {
        Application->ShowException(Exception(QString()));
    }
    delete app;
    engine::Shutdown();
    return 0;
}
