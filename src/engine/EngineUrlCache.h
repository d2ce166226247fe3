// The URL cache over the real engine's HTTP disk cache.
//
// The engine offers no way to list or delete single entries, and its entry
// files must not be touched while it runs. So the enumeration is a read-only
// scan of the entry files (each holds its key, "1/0/<url>", right after a
// small header), deletions are recorded, and at the close of an enumeration
// that reached its end the engine clears its cache, which is then scanned
// again until the recorded entries are seen gone. Cookies are not part of the
// HTTP cache and are never deleted; the clearing restarts the engine's network
// stack, so their recent changes are repeated afterwards (see CookieKeeper).
#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/UrlCache.h"

class QWebEngineProfile;

namespace kestrune::engine {

class EngineUrlCache : public platform::UrlCache {
public:
    // One entry file as a scan found it.
    struct ScannedEntry {
        std::string url;  // from the entry's key; the file's name when unreadable
        QString filePath; // the entry file
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
    };

    // Works on `profile`'s cache; without one, on the shared profile of the
    // browser controls (engine::Profile()) as it is when needed.
    explicit EngineUrlCache(QWebEngineProfile* profile = nullptr);
    ~EngineUrlCache() override;

    platform::UrlCacheHandle FindFirstUrlCacheEntry(void* buffer, std::uint32_t& size) override;
    bool FindNextUrlCacheEntry(platform::UrlCacheHandle handle, void* buffer, std::uint32_t& size) override;
    // Records the entry for deletion; true when the current enumeration has
    // reported it.
    bool DeleteUrlCacheEntry(const char* url) override;
    // Ends the enumeration. When it had reached its end and every entry it
    // reported was asked to be deleted, clears the engine's cache and waits
    // (briefly, handling events but no input) until a scan shows the entries
    // gone, or the application is ending; then repeats the recent cookie
    // changes on the restarted network stack.
    bool FindCloseUrlCache(platform::UrlCacheHandle handle) override;
    std::uint32_t GetLastError() const override { return m_lastError; }
    bool DeletionsConfirmed() const override { return m_confirmed; }

    // The longest wait for the engine's asynchronous clearing.
    static constexpr int ConfirmTimeoutMs = 3000;
    // How long the engine is given to bring its network stack back after
    // the files went.
    static constexpr int SettleMs = 150;
    // How long the last confirmation took, in milliseconds (-1: none ran).
    qint64 LastConfirmationMs() const { return m_lastConfirmationMs; }
    // How the last confirmation wait ended.
    enum class WaitEnd { None, Confirmed, TimedOut, Terminating };
    WaitEnd LastWaitEnd() const { return m_lastWaitEnd; }

    // Where the profile keeps its entry files.
    static QString EntryFolder(const QString& cachePath);
    // Every entry file under the profile's cache path, read-only.
    static std::vector<ScannedEntry> Scan(const QString& cachePath);
    // The URL in an entry file's key, or empty when the file is not an entry
    // of the known format. Reads at most the header and the key.
    static std::string ReadEntryUrl(const QString& filePath);
    // The URL in a cache key ("1/0/http://...", possibly double-keyed).
    static std::string UrlFromKey(const std::string& key);

private:
    struct Enumeration;
    QWebEngineProfile* profile() const;
    bool writeEntry(const ScannedEntry& e, void* buffer, std::uint32_t& size);
    bool confirmGone(const std::vector<ScannedEntry>& entries);
    void settleNetwork();

    QPointer<QWebEngineProfile> m_profile; // gone with the engine at shutdown
    bool m_fixedProfile;
    std::map<platform::UrlCacheEnumeration*, std::unique_ptr<Enumeration>> m_open;
    std::uint32_t m_lastError = platform::ERROR_SUCCESS;
    bool m_confirmed = true;
    qint64 m_lastConfirmationMs = -1;
    WaitEnd m_lastWaitEnd = WaitEnd::None;
};

// Makes a cache over the shared profile the program's URL cache; call once
// the engine is installed.
void InstallUrlCache();

} // namespace kestrune::engine
