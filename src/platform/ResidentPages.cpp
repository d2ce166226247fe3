#include "platform/ResidentPages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace kestrune::platform {

bool DropFilePages(const void* begin, std::size_t size) {
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto from = (std::uintptr_t(begin) + page - 1) / page * page;
    const auto to = (std::uintptr_t(begin) + size) / page * page;
    if (to <= from)
        return true;
    // On a private mapping of a file that was never written, MADV_DONTNEED
    // drops only the page table entries; the file still holds the data.
    return ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0;
}

bool BringInPages(const void* begin, std::size_t size) {
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto from = (std::uintptr_t(begin) + page - 1) / page * page;
    const auto to = (std::uintptr_t(begin) + size) / page * page;
    if (to <= from)
        return true;
    // The whole pages inside: a page at either end may belong partly to a
    // mapping of another kind.
    return ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0;
}

} // namespace kestrune::platform
