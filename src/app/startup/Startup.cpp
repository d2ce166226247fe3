#include "app/startup/Startup.h"

#include "app/startup/TerminationSignals.h"

#include <QIcon>
#include <QPixmap>
#include <QThread>
#include <optional>
#include <thread>

#include "cleaner/CleanCache.h"
#include "framework/Application.h"
#include "framework/ImagePrefetch.h"
#include "game/GameForm.h"
#include "launcher/EnterForm.h"
#include "platform/LayoutFonts.h"

namespace kestrune {

using namespace vcl;

int RunClient(int& argc, char** argv, const StartupHooks& hooks) {
    const auto step = [&hooks](const char* name) {
        if (hooks.step)
            hooks.step(name);
    };
    // With two cores or fewer the layout fonts load on the main thread once
    // the engine has started (see below). The font configuration that they
    // and the engine need is read from the start, on a thread that runs only
    // while a core is idle: the engine then finds it read.
    // The process's own environment settings come first, while it has no
    // other thread that could read the environment as it changes.
    if (hooks.prepareProcess)
        hooks.prepareProcess();
    const bool fewCores = QThread::idealThreadCount() <= 2;
    std::optional<platform::FontConfigurationReader> fontConfiguration;
    if (fewCores)
        fontConfiguration.emplace();
    auto* app = new TApplication(argc, argv);
    app->setApplicationName(QStringLiteral("kestrune"));
    Application->SetTitle(QStringLiteral("Kestrune"));
    // Matches the installed desktop entry, so docks group the windows under it.
    QGuiApplication::setDesktopFileName(QStringLiteral("net.kestrune.Kestrune"));
    // The skins and the layout fonts load on other threads while the engine
    // starts on this one; the windows wait for what they use.
    // Of the icons only the program's own: the tray icon loads its pictures
    // itself, when the game window is made.
    QStringList iconFiles;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        iconFiles << QStringLiteral(":/icons/kestrune-%1.bmp").arg(size);
    // With two cores or fewer the fonts wait for the engine instead: its
    // helper processes start meanwhile and keep both cores busy, so a thread
    // of normal priority beside them only slows them down. Once fontconfig is
    // set up, the font list takes well under a millisecond.
    std::jthread fonts;
    if (!fewCores)
        fonts = std::jthread([] { platform::EnsureLayoutFonts(); });
    PrefetchResourceImages({QStringLiteral(":/skins")}, iconFiles);
    try {
        Application->Initialize();
        InstallTerminationSignals();
        if (hooks.installEngine)
            hooks.installEngine();
        QIcon icon;
        for (const QString& file : iconFiles) {
            const QImage image = TakeResourceImage(file);
            if (!image.isNull())
                icon.addPixmap(QPixmap::fromImage(image));
        }
        QGuiApplication::setWindowIcon(icon);
        step("icon");
        if (fonts.joinable())
            fonts.join();
        else
            platform::EnsureLayoutFonts();
        step("fonts");
        Application->MainFormOnTaskBar = true;
        Application->CreateForm(Form1);
        step("form1");
        Application->CreateForm(Form3);
        step("form3");
        Application->CreateForm(Form2);
        step("form2");
        if (hooks.beforeRun)
            hooks.beforeRun();
        Application->Run();
    } catch (const Exception& e) {
        Application->ShowException(e);
    } catch (...) {
        Application->ShowException(Exception(QString()));
    }
    if (fonts.joinable())
        fonts.join();
    FinishResourcePrefetch();
    // Windows (and their browser views) go before the engine's profile.
    delete app;
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
    if (hooks.shutdown)
        hooks.shutdown();
    return 0;
}

} // namespace kestrune
