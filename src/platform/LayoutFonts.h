// The layouts name Tahoma. Debian ships a metric-compatible Tahoma with Wine's
// fonts, in a folder fontconfig does not scan; the program adds it itself so
// captions keep the widths they were laid out for.
#pragma once

#include <atomic>
#include <sched.h>
#include <thread>

namespace kestrune::platform {

// Reads the system's font configuration (fontconfig's files and caches) on a
// thread that runs only when a core would otherwise be idle, on a core other
// than the one the main thread started on. The engine and Qt's font database
// each read it on the main thread the first time they need fonts, and find it
// done when this thread got there first; when it did not, they read it
// themselves and nothing waits for this thread. Joined when it goes, which
// may wait for it to finish.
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

// The core the reader keeps to: one of `allowed` other than the main
// thread's `mainCore` (-1 when that is not known), or -1 when there is none.
int ReaderCore(const cpu_set_t& allowed, int mainCore);

// Makes "Tahoma" available to the program when the system has a face for it.
// Returns false when none was found (text then falls back to the default face).
bool EnsureLayoutFonts();

} // namespace kestrune::platform
