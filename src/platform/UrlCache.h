// The URL cache of the browser engine, shaped like the platform call set the
// cache cleaner is written against: an enumeration that fills a caller's
// buffer with one entry record at a time (the record and the strings it points
// to in the same buffer), deletion by URL, and an error code after each failed
// call. The real implementation lives beside the engine; an in-memory one
// for tests and benchmarks is in tests/support/MemoryUrlCache.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrune::platform {

inline constexpr std::uint32_t ERROR_SUCCESS = 0;
inline constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr std::uint32_t ERROR_NOT_SUPPORTED = 50;
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr std::uint32_t ERROR_NO_MORE_ITEMS = 259;

inline constexpr std::uint32_t NORMAL_CACHE_ENTRY = 0x00000001;
inline constexpr std::uint32_t COOKIE_CACHE_ENTRY = 0x00100000;

// One entry as the enumeration writes it at the start of the caller's buffer.
// The string pointers point behind the record, into the same buffer; they stay
// valid while the buffer lives and is not reused.
struct UrlCacheEntryInfo {
    std::uint32_t dwStructSize = 0; // the caller sets it to the buffer's size
    std::uint32_t CacheEntryType = 0;
    const char* lpszSourceUrlName = nullptr; // the entry's URL: its name for deletion
    const char* lpszLocalFileName = nullptr; // where the entry's data lives, or ""
    const std::byte* lpHeaderInfo = nullptr; // the stored response headers, if any
    std::uint32_t dwHeaderInfoSize = 0;
    std::uint64_t EntrySize = 0; // bytes the entry occupies
};

// An open enumeration; null when none was obtained. Each implementation keeps
// its own state in a derived object and checks handles against the ones it
// has open.
struct UrlCacheEnumeration {
    virtual ~UrlCacheEnumeration() = default;
};
using UrlCacheHandle = UrlCacheEnumeration*;

class UrlCache {
public:
    virtual ~UrlCache();

    // Starts an enumeration of every entry and writes the first one into
    // `buffer`. On success returns a handle; otherwise null, with
    // GetLastError() ERROR_NO_MORE_ITEMS for an empty cache or
    // ERROR_INSUFFICIENT_BUFFER with `size` set to the bytes the first entry
    // needs (no enumeration is then started).
    virtual UrlCacheHandle FindFirstUrlCacheEntry(void* buffer, std::uint32_t& size) = 0;
    // Writes the next entry. On ERROR_INSUFFICIENT_BUFFER `size` holds the
    // bytes needed and the enumeration does not advance: the next call reads
    // the same entry again. ERROR_NO_MORE_ITEMS at the end.
    virtual bool FindNextUrlCacheEntry(UrlCacheHandle handle, void* buffer, std::uint32_t& size) = 0;
    // Deletes the entry named by its URL. Deleting during an enumeration does
    // not disturb it.
    virtual bool DeleteUrlCacheEntry(const char* url) = 0;
    virtual bool FindCloseUrlCache(UrlCacheHandle handle) = 0;
    // The error code of the last failed call.
    virtual std::uint32_t GetLastError() const = 0;

    // Whether the deletions of the last enumeration closed after reaching its
    // end are known to have taken effect. A cache that deletes at once says
    // true; one that carries deletions out later says whether it saw them done.
    virtual bool DeletionsConfirmed() const { return true; }

    // The cache the program works on. Without one installed, a cache that
    // holds nothing it can enumerate (every enumeration fails with
    // ERROR_NOT_SUPPORTED).
    static UrlCache& Current();
    // Installs `cache` (not owned; null restores the default) and returns the
    // previous one.
    static UrlCache* SetCurrent(UrlCache* cache);

    // Bytes the record for an entry with these strings takes.
    static std::uint32_t RecordSize(std::size_t urlLength, std::size_t localFileLength,
                                    std::size_t headerSize);
    // Writes a record into `buffer` (at least RecordSize bytes, aligned for
    // the record) and returns it.
    static UrlCacheEntryInfo* WriteRecord(void* buffer, std::uint32_t bufferSize, std::uint32_t type,
                                          const std::string& url, const std::string& localFile,
                                          const std::string& headers, std::uint64_t entrySize);
};

} // namespace kestrune::platform
