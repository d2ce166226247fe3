#include "platform/ResidentPages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; an older kernel refuses it
#endif

namespace kestrune::platform {

namespace {
struct PageRange {
    std::uintptr_t from = 0, to = 0;
};
PageRange wholePages(const void* begin, std::size_t size) {
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    return {(std::uintptr_t(begin) + page - 1) / page * page, (std::uintptr_t(begin) + size) / page * page};
}
} // namespace

bool DropFilePages(const void* begin, std::size_t size) {
    const PageRange r = wholePages(begin, size);
    if (r.to <= r.from)
        return true;
    // On a private mapping of a file that was never written, MADV_DONTNEED
    // drops only the page table entries; the file still holds the data.
    return ::madvise(reinterpret_cast<void*>(r.from), r.to - r.from, MADV_DONTNEED) == 0;
}

PagePopulator::~PagePopulator() {
    Wait();
}

void PagePopulator::Start(const void* begin, std::size_t size) {
    const PageRange r = wholePages(begin, size);
    if (r.to <= r.from)
        return;
    Wait();
    // The kernel faults the pages in as writes would, without writing: no
    // contents change, and a page a writer has already touched stays as it is.
    m_thread =
        std::thread([r] { ::madvise(reinterpret_cast<void*>(r.from), r.to - r.from, MADV_POPULATE_WRITE); });
}

void PagePopulator::Wait() {
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace kestrune::platform
