// Giving back the memory of read-only pages the program maps from its own file
// while it does not use them, and bringing in new memory's pages at once.
#pragma once

#include <cstddef>

namespace kestrune::platform {

// Unmaps from this process the whole pages inside [begin, begin + size), which
// must be read-only and backed by a file (the program's built-in data): the
// next read maps them again from the file, with the same contents. They then
// no longer count in the process's memory. False if the system refused.
bool DropFilePages(const void* begin, std::size_t size);

// Has the kernel give the whole pages of writable memory inside
// [begin, begin + size) now, in one call, instead of a fault at each page's
// first write. Nothing is written. False where the system cannot (before
// Linux 5.14); the pages then come at their first writes, as they would have.
bool BringInPages(const void* begin, std::size_t size);

} // namespace kestrune::platform
