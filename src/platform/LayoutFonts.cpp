#include "platform/LayoutFonts.h"

#include <QFile>
#include <QFontDatabase>

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <sched.h>

namespace kestrune::platform {

bool SharedFirstCall::Call(Function call, std::chrono::milliseconds longestWait, BeforeWait beforeWait) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_done) {
        lock.unlock();
        return call();
    }
    if (m_started) {
        if (beforeWait)
            beforeWait(m_runner);
        if (m_finished.wait_for(lock, longestWait, [this] { return m_done; }))
            return m_result;
        // Still not done: the runner gets no CPU. Run it here too; whichever
        // ends first gives the result.
    }
    m_started = true;
    m_runner = pthread_self();
    ++m_firstCalls;
    lock.unlock();
    const bool result = call();
    lock.lock();
    if (!m_done) {
        m_result = result;
        m_done = true;
        m_finished.notify_all();
    }
    return result;
}

int SharedFirstCall::FirstCalls() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_firstCalls;
}

namespace {

SharedFirstCall& FontConfigurationFirstCall() {
    static SharedFirstCall first;
    return first;
}

using FcInitFunction = FcBool (*)();

// fontconfig's own FcInit, behind the program's.
bool LibraryFcInit() {
    static const auto library = reinterpret_cast<FcInitFunction>(dlsym(RTLD_NEXT, "FcInit"));
    if (library)
        return library() == FcTrue;
    // Not found behind ours: asking for the current configuration builds it.
    return FcConfigGetCurrent() != nullptr;
}

// A thread that waits for the reader lets it onto every core the program
// may use, its own included, which it leaves idle while it waits.
void LetRunnerAnywhere(pthread_t runner) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        pthread_setaffinity_np(runner, sizeof allowed, &allowed);
}

} // namespace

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
        // Through the program's FcInit: whoever asks meanwhile waits for
        // this one.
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
        // addApplicationFont gives -1 on failure; one face loaded is enough for true.
        if (QFile::exists(file) && QFontDatabase::addApplicationFont(file) >= 0)
            found = true;
    }
    return found;
}

} // namespace kestrune::platform

// Every caller of FcInit in the process (the engine while it starts, Qt's
// font database, the reader) comes here first: the libraries' references
// bind to the program's definition before fontconfig's.
extern "C" FcBool FcInit() {
    using namespace kestrune::platform;
    // A build takes 5 to 10 ms of CPU: past that, the reader is starved
    // (its priority is idle) and waiting longer would cost more than building
    // it twice.
    constexpr std::chrono::milliseconds longestWait{10};
    return FontConfigurationFirstCall().Call(LibraryFcInit, longestWait, LetRunnerAnywhere) ? FcTrue
                                                                                            : FcFalse;
}
