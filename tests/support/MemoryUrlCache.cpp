/*
 * Keeps cache entries in memory behind find-first, find-next, delete and close calls, and fails
 * chosen calls on request. Entries are held in ascending key order, with a second map from address
 * to key that must change along with them. An enumeration remembers only the next key to read, so
 * entries can come and go between its calls.
 */
#include "support/MemoryUrlCache.h"

#include <cstring>

namespace kestrune::platform {

struct MemoryUrlCache::Enumeration : UrlCacheEnumeration {
    std::uint64_t next = 0; // key of the first entry not yet read
};

MemoryUrlCache::MemoryUrlCache() = default;
MemoryUrlCache::~MemoryUrlCache() = default;

// An address already present keeps its key, and so its place in the order; an enumeration past it
// does not return to it.
void MemoryUrlCache::Add(Entry entry) {
    if (auto it = m_byUrl.find(entry.url); it != m_byUrl.end()) {
        m_entries[it->second] = std::move(entry);
        return;
    }
    const std::uint64_t key = m_nextKey++;
    // The address has to be copied before the next line moves the entry away.
    m_byUrl.emplace(entry.url, key);
    m_entries.emplace(key, std::move(entry));
}

void MemoryUrlCache::Add(const std::string& url, std::uint32_t type, std::size_t headerBytes) {
    Add(Entry{url, type, std::string(headerBytes, 'h'), std::string()});
}

bool MemoryUrlCache::Contains(const std::string& url) const {
    return m_byUrl.count(url) != 0;
}

std::vector<std::string> MemoryUrlCache::Urls() const {
    std::vector<std::string> out;
    out.reserve(m_entries.size());
    for (const auto& [key, e] : m_entries)
        out.push_back(e.url);
    return out;
}

// Keys are not restarted, so an enumeration still open reaches entries added afterwards.
void MemoryUrlCache::Clear() {
    m_entries.clear();
    m_byUrl.clear();
}

// Find-first and find-next share one count: from a count of 0, call 3 is the second find-next
// after a find-first.
void MemoryUrlCache::FailEnumerationCall(int callNumber, std::uint32_t error) {
    m_failAt[callNumber] = error;
}

void MemoryUrlCache::FailDeletionOf(const std::string& url) {
    m_undeletable.insert(url);
}

bool MemoryUrlCache::fail(std::uint32_t error) {
    m_lastError = error;
    return false;
}

bool MemoryUrlCache::injectedFailure() {
    ++m_enumerationCalls;
    auto it = m_failAt.find(m_enumerationCalls);
    if (it == m_failAt.end())
        return false;
    m_lastError = it->second;
    return true;
}

bool MemoryUrlCache::readAt(std::uint64_t from, void* buffer, std::uint32_t& size, std::uint64_t* key) {
    if (size > m_calls.largestBufferOffered)
        m_calls.largestBufferOffered = size;
    // Skips the keys of deleted entries: from 4, with 4 and 5 gone, it reads 6.
    auto it = m_entries.lower_bound(from);
    if (it == m_entries.end())
        return fail(ERROR_NO_MORE_ITEMS);
    const Entry& e = it->second;
    const std::uint32_t needed = RecordSize(e.url.size(), e.localFile.size(), e.headers.size());
    // The needed size goes back through `size` and the caller's position stays put, so a retry
    // with a larger buffer gets the same entry.
    if (!buffer || size < needed) {
        ++m_calls.insufficientBuffer;
        size = needed;
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    if (reinterpret_cast<std::uintptr_t>(buffer) % alignof(UrlCacheEntryInfo) != 0)
        return fail(ERROR_INVALID_PARAMETER);
    WriteRecord(buffer, size, e.type, e.url, e.localFile, e.headers, e.headers.size());
    *key = it->first;
    return true;
}

UrlCacheHandle MemoryUrlCache::FindFirstUrlCacheEntry(void* buffer, std::uint32_t& size) {
    if (Observer)
        Observer("FindFirstUrlCacheEntry");
    ++m_calls.findFirst;
    if (injectedFailure())
        return nullptr;
    std::uint64_t key = 0;
    if (!readAt(0, buffer, size, &key))
        return nullptr;
    // Made only after a successful read, so a failed find-first leaves no handle to close. The map
    // owns the enumeration, and its address is the handle.
    auto e = std::make_unique<Enumeration>();
    e->next = key + 1;
    UrlCacheHandle handle = e.get();
    m_open.emplace(handle, std::move(e));
    m_lastError = ERROR_SUCCESS;
    return handle;
}

bool MemoryUrlCache::FindNextUrlCacheEntry(UrlCacheHandle handle, void* buffer, std::uint32_t& size) {
    if (Observer)
        Observer("FindNextUrlCacheEntry");
    ++m_calls.findNext;
    auto it = m_open.find(handle);
    if (it == m_open.end())
        return fail(ERROR_INVALID_HANDLE);
    // Comes after the handle check, so a call with an unknown handle does not use up a call
    // number.
    if (injectedFailure())
        return false;
    std::uint64_t key = 0;
    if (!readAt(it->second->next, buffer, size, &key))
        return false;
    it->second->next = key + 1;
    m_lastError = ERROR_SUCCESS;
    return true;
}

bool MemoryUrlCache::DeleteUrlCacheEntry(const char* url) {
    if (Observer)
        Observer("DeleteUrlCacheEntry");
    ++m_calls.deletions;
    if (!url)
        return fail(ERROR_INVALID_PARAMETER);
    const std::string name(url);
    auto it = m_byUrl.find(name);
    if (it == m_byUrl.end())
        return fail(ERROR_FILE_NOT_FOUND);
    // Reached only for an address that is present; a missing one reports not found even if marked
    // undeletable.
    if (m_undeletable.count(name))
        return fail(ERROR_ACCESS_DENIED);
    m_entries.erase(it->second);
    m_byUrl.erase(it);
    return true;
}

bool MemoryUrlCache::FindCloseUrlCache(UrlCacheHandle handle) {
    if (Observer)
        Observer("FindCloseUrlCache");
    ++m_calls.closes;
    // Erasing also destroys the enumeration; a handle that is not open, null included, fails.
    if (m_open.erase(handle) == 0)
        return fail(ERROR_INVALID_HANDLE);
    return true;
}

} // namespace kestrune::platform
