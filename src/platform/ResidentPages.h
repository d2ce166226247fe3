// Giving back the memory of read-only pages the program maps from its own file
// while it does not use them, and bringing in the pages of a new buffer before
// its first writes.
#pragma once

#include <cstddef>
#include <thread>

namespace kestrune::platform {

// Unmaps from this process the whole pages inside [begin, begin + size), which
// must be read-only and backed by a file (the program's built-in data): the
// next read maps them again from the file, with the same contents. They then
// no longer count in the process's memory. False if the system refused.
bool DropFilePages(const void* begin, std::size_t size);

// Brings the whole pages inside a writable range into memory on a thread of
// its own, their contents unchanged. A new buffer's pages are otherwise
// faulted in one at a time by its first writes (a window's first frame: some
// 750 of them for a 1134 x 691 window), on the thread that writes. Nothing
// needs to wait for it: a write to a page not yet in faults it in as before,
// and a range freed meanwhile is harmless, since bringing pages in writes
// nothing. Does nothing where the system cannot (Linux before 5.14). Joined
// when it goes.
class PagePopulator {
public:
    PagePopulator() = default;
    ~PagePopulator();
    PagePopulator(const PagePopulator&) = delete;
    PagePopulator& operator=(const PagePopulator&) = delete;

    // Starts on [begin, begin + size), after the range asked for before.
    void Start(const void* begin, std::size_t size);
    // Returns once the pages asked for are in, or the system has refused.
    void Wait();

private:
    std::thread m_thread;
};

} // namespace kestrune::platform
