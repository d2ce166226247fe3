// The test double of the platform's URL cache (platform/UrlCache.h), for the
// tests of the cache cleaner and the bench's cache row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/UrlCache.h"

namespace kestrune::platform {

// A cache in memory: entries of any size, cookie entries, failures injected
// at chosen calls, and counts of every call. Enumeration follows insertion
// order and sees deletions made during it.
class MemoryUrlCache : public UrlCache {
public:
    struct Entry {
        std::string url;
        std::uint32_t type = NORMAL_CACHE_ENTRY;
        std::string headers; // makes the record as large as a test needs
        std::string localFile;
    };

    MemoryUrlCache();
    ~MemoryUrlCache() override;
    MemoryUrlCache(const MemoryUrlCache&) = delete;
    MemoryUrlCache& operator=(const MemoryUrlCache&) = delete;

    void Add(Entry entry);
    void Add(const std::string& url, std::uint32_t type = NORMAL_CACHE_ENTRY, std::size_t headerBytes = 0);
    bool Contains(const std::string& url) const;
    std::size_t Count() const { return m_byUrl.size(); }
    // URLs in enumeration order.
    std::vector<std::string> Urls() const;
    void Clear();

    // The enumeration call with this 1-based number among all FindFirst and
    // FindNext calls fails with `error` (and does not advance).
    void FailEnumerationCall(int callNumber, std::uint32_t error);
    // Deleting this URL fails; the entry stays.
    void FailDeletionOf(const std::string& url);
    // What DeletionsConfirmed() reports.
    void SetDeletionsConfirmed(bool confirmed) { m_confirmed = confirmed; }
    // Called at the start of every contract call with its name.
    std::function<void(const char* call)> Observer;

    UrlCacheHandle FindFirstUrlCacheEntry(void* buffer, std::uint32_t& size) override;
    bool FindNextUrlCacheEntry(UrlCacheHandle handle, void* buffer, std::uint32_t& size) override;
    bool DeleteUrlCacheEntry(const char* url) override;
    bool FindCloseUrlCache(UrlCacheHandle handle) override;
    std::uint32_t GetLastError() const override { return m_lastError; }
    bool DeletionsConfirmed() const override { return m_confirmed; }

    struct Counts {
        int findFirst = 0;
        int findNext = 0;
        int deletions = 0;
        int closes = 0;
        int insufficientBuffer = 0;
        std::uint32_t largestBufferOffered = 0;
    };
    const Counts& Calls() const { return m_calls; }
    void ResetCounts() { m_calls = {}; }
    // Enumerations started and not yet closed.
    std::size_t OpenEnumerations() const { return m_open.size(); }

private:
    // Writes the first entry at or after `from` into the buffer; the entry's
    // key on success.
    bool readAt(std::uint64_t from, void* buffer, std::uint32_t& size, std::uint64_t* key);
    bool injectedFailure();
    bool fail(std::uint32_t error);

    std::map<std::uint64_t, Entry> m_entries; // by insertion key
    std::unordered_map<std::string, std::uint64_t> m_byUrl;
    std::uint64_t m_nextKey = 1;
    struct Enumeration;
    std::map<UrlCacheEnumeration*, std::unique_ptr<Enumeration>> m_open;
    std::map<int, std::uint32_t> m_failAt;
    std::set<std::string> m_undeletable;
    int m_enumerationCalls = 0;
    std::uint32_t m_lastError = ERROR_SUCCESS;
    bool m_confirmed = true;
    Counts m_calls;
};

} // namespace kestrune::platform
