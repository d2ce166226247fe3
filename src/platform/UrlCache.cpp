#include "platform/UrlCache.h"

#include <cstring>
#include <limits>
#include <new>

namespace kestrune::platform {

namespace {

// Stands in until the program installs its cache: nothing can be enumerated,
// so a cleaning run ends at once and says it did not reach the end.
class UnavailableUrlCache final : public UrlCache {
public:
    UrlCacheHandle FindFirstUrlCacheEntry(void*, std::uint32_t&) override { return nullptr; }
    bool FindNextUrlCacheEntry(UrlCacheHandle, void*, std::uint32_t&) override { return false; }
    bool DeleteUrlCacheEntry(const char*) override { return false; }
    bool FindCloseUrlCache(UrlCacheHandle) override { return false; }
    std::uint32_t GetLastError() const override { return ERROR_NOT_SUPPORTED; }
};

UnavailableUrlCache& unavailable() {
    static UnavailableUrlCache cache;
    return cache;
}

UrlCache* g_current = nullptr;

} // namespace

UrlCache::~UrlCache() = default;

UrlCache& UrlCache::Current() {
    return g_current ? *g_current : unavailable();
}

// Returns the cache installed before, or null, so the caller can put it back later.
UrlCache* UrlCache::SetCurrent(UrlCache* cache) {
    UrlCache* previous = g_current;
    g_current = cache;
    return previous;
}

// Counts the struct, both strings with their terminators, and the headers. A 20-character URL, no
// local file and 10 header bytes need 20 + 1 + 0 + 1 + 10 = 32 bytes beyond the struct. The sum is
// made in 64 bits and capped, so an oversized record cannot wrap to a small size.
std::uint32_t UrlCache::RecordSize(std::size_t urlLength, std::size_t localFileLength,
                                   std::size_t headerSize) {
    const std::uint64_t total =
        std::uint64_t(sizeof(UrlCacheEntryInfo)) + urlLength + 1 + localFileLength + 1 + headerSize;
    return total > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                             : std::uint32_t(total);
}

// The buffer must be aligned for the struct and hold at least RecordSize bytes; readAt checks both
// first. The strings are packed behind the struct and the record points into the same buffer, so
// it is valid only as long as that buffer.
UrlCacheEntryInfo* UrlCache::WriteRecord(void* buffer, std::uint32_t bufferSize, std::uint32_t type,
                                         const std::string& url, const std::string& localFile,
                                         const std::string& headers, std::uint64_t entrySize) {
    auto* info = new (buffer) UrlCacheEntryInfo{};
    info->dwStructSize = bufferSize;
    info->CacheEntryType = type;
    info->EntrySize = entrySize;
    auto* out = static_cast<char*>(buffer) + sizeof(UrlCacheEntryInfo);
    std::memcpy(out, url.data(), url.size());
    out[url.size()] = '\0';
    info->lpszSourceUrlName = out;
    out += url.size() + 1;
    std::memcpy(out, localFile.data(), localFile.size());
    out[localFile.size()] = '\0';
    info->lpszLocalFileName = out;
    out += localFile.size() + 1;
    if (!headers.empty())
        std::memcpy(out, headers.data(), headers.size());
    // Headers get no terminator; their length is in dwHeaderInfoSize.
    info->lpHeaderInfo = reinterpret_cast<const std::byte*>(out);
    info->dwHeaderInfoSize = std::uint32_t(headers.size());
    return info;
}

} // namespace kestrune::platform
