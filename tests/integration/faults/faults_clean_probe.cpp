// The client exactly as it starts, with one thing added for the faults test:
// once the game page shows and the engine has cache entries on disk, the
// cache cleaner is opened as its menu item opens it and a clean of the
// browser cache is started with a terminate signal already on its way, so
// the program meets the signal inside the clean's wait, which a cache entry
// the engine leaves alone keeps open. It prints
// "cleaning" before the clean and "wait ended: <how>" after it.
#include <QFile>
#include <QTimer>
#include <QWebEngineProfile>
#include <csignal>
#include <cstdio>

#include "app/startup/Startup.h"
#include "cleaner/CleanCache.h"
#include "engine/EngineUrlCache.h"
#include "engine/WebEngine.h"
#include "framework/Application.h"
#include "game/GameForm.h"

using namespace kestrune;

namespace {

const char* NameOf(engine::EngineUrlCache::WaitEnd end) {
    switch (end) {
    case engine::EngineUrlCache::WaitEnd::None:
        return "none";
    case engine::EngineUrlCache::WaitEnd::Confirmed:
        return "confirmed";
    case engine::EngineUrlCache::WaitEnd::TimedOut:
        return "timed out";
    case engine::EngineUrlCache::WaitEnd::Terminating:
        return "terminating";
    }
    return "?";
}

void CleanWithATerminateSignalOnItsWay() {
    // An entry file the engine does not know of stays when it clears its
    // cache: the clean's wait for it lasts until its time limit, unless
    // something else ends it.
    QFile stray(engine::EngineUrlCache::EntryFolder(engine::Profile()->cachePath()) +
                QStringLiteral("/00000000deadbeef_0"));
    if (stray.open(QIODevice::WriteOnly))
        stray.write("not an entry the engine wrote");
    stray.close();
    Form3->Edit1->SetText(QStringLiteral("yes"));
    Form3->CheckBox1->SetChecked(true);
    std::puts("cleaning");
    std::fflush(stdout);
    ::raise(SIGTERM);
    Form3->Button1->Click();
    const auto* cache = dynamic_cast<const engine::EngineUrlCache*>(&platform::UrlCache::Current());
    std::printf("wait ended: %s\n", cache ? NameOf(cache->LastWaitEnd()) : "no engine cache");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    StartupHooks hooks;
    hooks.prepareProcess = engine::PrepareProcess;
    hooks.installEngine = [] {
        engine::Install();
        engine::InstallUrlCache();
    };
    hooks.beforeRun = [] {
        auto* poll = new QTimer(vcl::Application);
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, poll, [poll] {
            QWebEngineProfile* profile = engine::Profile();
            if (!Form2 || !Form2->PageShown || Form2->WebBrowser1->Busy() || !profile ||
                engine::EngineUrlCache::Scan(profile->cachePath()).empty())
                return;
            poll->stop();
            QTimer::singleShot(0, Form3, CleanWithATerminateSignalOnItsWay);
            Form2->N3Click(Form2->N3);
        });
        poll->start();
    };
    hooks.shutdown = engine::Shutdown;
    return RunClient(argc, argv, hooks);
}
