#include "platform/LayoutFonts.h"

#include <QFile>
#include <QFontDatabase>

#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <sched.h>

namespace kestrune::platform {

int ReaderCore(const cpu_set_t& allowed, int mainCore) {
    for (int core = CPU_SETSIZE - 1; core >= 0; --core)
        if (CPU_ISSET(core, &allowed) && core != mainCore)
            return core;
    return -1;
}

FontConfigurationReader::FontConfigurationReader() {
    const int mainCore = sched_getcpu();
    m_thread = std::thread([this, mainCore] {
        // On a core the main thread is not on. Even at idle priority, a
        // thread that shares the main thread's core is given it for a whole
        // tick now and then when the other core is busy (2 to 4 ms of each
        // start on two cores); on a core of its own it takes only what the
        // engine's threads leave there. With one core there is nothing to
        // choose; where the choice is refused, the thread runs where it may.
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
            if (const int core = ReaderCore(allowed, mainCore); core >= 0) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(core, &one);
                pthread_setaffinity_np(pthread_self(), sizeof one, &one);
            }
        }
        // Idle priority: on a machine of few cores the engine's helper
        // processes start meanwhile, and this must not take a core from them.
        // Failing that, the thread still reads at normal priority.
        sched_param param{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
        // fontconfig sets its configuration up once per process; a second
        // caller meanwhile builds its own and keeps whichever came first.
        FcInit();
        m_done.store(true, std::memory_order_release);
    });
}

FontConfigurationReader::~FontConfigurationReader() {
    if (m_thread.joinable())
        m_thread.join();
}

bool EnsureLayoutFonts() {
    if (QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
        return true;
    bool found = false;
    for (const char* path : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"}) {
        const QString file = QString::fromLatin1(path);
        if (QFile::exists(file) && QFontDatabase::addApplicationFont(file) >= 0)
            found = true;
    }
    return found;
}

} // namespace kestrune::platform
