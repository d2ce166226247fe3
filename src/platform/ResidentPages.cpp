#include "platform/ResidentPages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace kestrune::platform {

namespace {
// Applies `advice` to the whole pages inside [begin, begin + size): a page at
// either end may belong partly to other memory. True when there are none.
bool adviseWholePages(const void* begin, std::size_t size, int advice) {
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto from = (std::uintptr_t(begin) + page - 1) / page * page;
    const auto to = (std::uintptr_t(begin) + size) / page * page;
    if (to <= from)
        return true;
    return ::madvise(reinterpret_cast<void*>(from), to - from, advice) == 0;
}
} // namespace

bool DropFilePages(const void* begin, std::size_t size) {
    // On a private mapping of a file that was never written, MADV_DONTNEED
    // drops only the page table entries; the file still holds the data.
    return adviseWholePages(begin, size, MADV_DONTNEED);
}

bool BringInPages(const void* begin, std::size_t size) {
    return adviseWholePages(begin, size, MADV_POPULATE_WRITE);
}

} // namespace kestrune::platform
