#include "platform/LayoutFonts.h"

#include <QFile>
#include <QFontDatabase>

#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <sched.h>

namespace kestrune::platform {

FontConfigurationReader::FontConfigurationReader() {
    m_thread = std::thread([this] {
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
