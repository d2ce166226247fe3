// The layouts name Tahoma. Debian ships a metric-compatible Tahoma with Wine's
// fonts, in a folder fontconfig does not scan; the program adds it itself so
// captions keep the widths they were laid out for.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace kestrune::platform {

// Reads the system's font configuration (fontconfig's files and caches) on a
// thread that runs only when a core would otherwise be idle, on a core other
// than the one the main thread started on. The engine and Qt's font database
// each ask for it on the main thread the first time they need fonts, and find
// it read when this thread got there first; when they ask while it is still
// reading, they wait for it (see SharedFirstCall), for a while, instead of
// reading it a second time. Joined when it goes, which may wait for it to
// finish.
class FontConfigurationReader {
public:
    FontConfigurationReader();
    ~FontConfigurationReader();
    FontConfigurationReader(const FontConfigurationReader&) = delete;
    FontConfigurationReader& operator=(const FontConfigurationReader&) = delete;

    // True once the configuration is read, by this thread or another.
    bool Done() const { return m_done.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// A call that the first caller makes for everyone: while it runs, any other
// thread that calls waits for it to end, up to `longestWait`, and gets its
// result; once it has ended, each call runs `call` again, as it would
// without this. A caller whose wait runs out runs the call itself, and the
// result of whichever call ends first stands. fontconfig's FcInit needs it:
// its first call builds the configuration (5 to 10 ms of CPU), and a second
// thread that calls meanwhile builds one of its own and throws one of the
// two away. The program defines FcInit itself, in front of fontconfig's for
// every library that calls it (the engine, Qt's font database), and shares
// its first call so.
class SharedFirstCall {
public:
    using Function = bool (*)();
    // Told, under the lock and before the wait, which thread is running the
    // first call (it is still inside it).
    using BeforeWait = void (*)(pthread_t runner);

    bool Call(Function call, std::chrono::milliseconds longestWait, BeforeWait beforeWait = nullptr);

    // How many calls ran `call` before the first had ended: 1 once anyone
    // has called, more only when waits ran out.
    int FirstCalls() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_finished;
    bool m_started = false;
    bool m_done = false;
    bool m_result = false;
    pthread_t m_runner{};
    int m_firstCalls = 0;
};

// The core the reader keeps to: one of `allowed` other than the main
// thread's `mainCore` (-1 when that is not known), or -1 when there is none.
int ReaderCore(const cpu_set_t& allowed, int mainCore);

// Makes "Tahoma" available to the program when the system has a face for it.
// Returns false when none was found (text then falls back to the default face).
bool EnsureLayoutFonts();

} // namespace kestrune::platform
