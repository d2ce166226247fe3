#include "engine/EngineUrlCache.h"

#include "engine/CookieKeeper.h"
#include "engine/WebEngine.h"
#include "framework/Application.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QWebEngineProfile>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <unordered_set>

namespace kestrune::engine {

using namespace platform;

namespace {

// The engine's entry files start with this header, then the key.
constexpr std::uint64_t kEntryMagic = 0xfcfb6d1ba7725c30ull;
constexpr qint64 kHeaderSize = 24; // magic, version, key length, key hash, padding
constexpr std::uint32_t kMaxKeyLength = 4u * 1024 * 1024;

std::uint64_t inodeOf(const QString& path, bool* exists) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        *exists = false;
        return 0;
    }
    *exists = true;
    return std::uint64_t(st.st_ino);
}

} // namespace

struct EngineUrlCache::Enumeration : UrlCacheEnumeration {
    QString cachePath;
    std::vector<ScannedEntry> entries;
    std::unordered_set<std::string> reported;
    std::unordered_set<std::string> requested;
    std::size_t next = 0;
    bool ended = false;
};

EngineUrlCache::EngineUrlCache(QWebEngineProfile* profile)
    : m_profile(profile), m_fixedProfile(profile != nullptr) {
    // The shared profile has its keeper from the start (engine::Install).
    CookieKeeper::Of(profile);
}

EngineUrlCache::~EngineUrlCache() = default;

QWebEngineProfile* EngineUrlCache::profile() const {
    return m_fixedProfile ? m_profile.data() : Profile();
}

QString EngineUrlCache::EntryFolder(const QString& cachePath) {
    return QDir(cachePath).filePath(QStringLiteral("Cache/Cache_Data"));
}

std::string EngineUrlCache::UrlFromKey(const std::string& key) {
    // "<n>/<n>/" comes first (credentials and upload markers); a
    // double-keyed entry then names its site(s) before the URL.
    static const QRegularExpression prefix(QStringLiteral("^(\\d+/)+"));
    QString k = QString::fromUtf8(key.data(), qsizetype(key.size()));
    k.remove(prefix);
    if (k.startsWith(QLatin1String("_dk_"))) {
        const int space = k.lastIndexOf(QLatin1Char(' '));
        k = space >= 0 ? k.mid(space + 1) : QString();
    }
    return k.toStdString();
}

std::string EngineUrlCache::ReadEntryUrl(const QString& filePath) {
    QFile f(filePath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = f.read(kHeaderSize);
    if (header.size() != kHeaderSize)
        return {};
    std::uint64_t magic = 0;
    std::uint32_t keyLength = 0;
    std::memcpy(&magic, header.constData(), sizeof magic);
    std::memcpy(&keyLength, header.constData() + 12, sizeof keyLength);
    if (magic != kEntryMagic || keyLength == 0 || keyLength > kMaxKeyLength ||
        qint64(keyLength) > f.size() - kHeaderSize)
        return {};
    const QByteArray key = f.read(keyLength);
    if (key.size() != qsizetype(keyLength) || key.contains('\0'))
        return {};
    return UrlFromKey(key.toStdString());
}

std::vector<EngineUrlCache::ScannedEntry> EngineUrlCache::Scan(const QString& cachePath) {
    static const QRegularExpression entryName(QStringLiteral("^[0-9a-f]{16}_0$"));
    std::vector<ScannedEntry> out;
    if (cachePath.isEmpty())
        return out;
    const QDir dir(EntryFolder(cachePath));
    // Files only, links never followed: nothing outside the cache is read.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    for (const QFileInfo& fi : files) {
        if (!entryName.match(fi.fileName()).hasMatch())
            continue;
        ScannedEntry e;
        e.filePath = fi.filePath();
        bool exists = false;
        e.inode = inodeOf(e.filePath, &exists);
        if (!exists)
            continue;
        e.size = std::uint64_t(fi.size());
        e.url = ReadEntryUrl(e.filePath);
        if (e.url.empty())
            e.url = fi.fileName().toStdString();
        out.push_back(std::move(e));
    }
    return out;
}

bool EngineUrlCache::writeEntry(const ScannedEntry& e, void* buffer, std::uint32_t& size) {
    const std::string local = QFile::encodeName(e.filePath).toStdString();
    const std::uint32_t needed = RecordSize(e.url.size(), local.size(), 0);
    if (!buffer || size < needed) {
        size = needed;
        m_lastError = ERROR_INSUFFICIENT_BUFFER;
        return false;
    }
    if (reinterpret_cast<std::uintptr_t>(buffer) % alignof(UrlCacheEntryInfo) != 0) {
        m_lastError = ERROR_INVALID_PARAMETER;
        return false;
    }
    WriteRecord(buffer, size, NORMAL_CACHE_ENTRY, e.url, local, std::string(), e.size);
    m_lastError = ERROR_SUCCESS;
    return true;
}

UrlCacheHandle EngineUrlCache::FindFirstUrlCacheEntry(void* buffer, std::uint32_t& size) {
    QWebEngineProfile* p = profile();
    if (!p || p->httpCacheType() == QWebEngineProfile::MemoryHttpCache) {
        // No cache whose entries can be seen.
        m_lastError = ERROR_NOT_SUPPORTED;
        return nullptr;
    }
    auto e = std::make_unique<Enumeration>();
    e->cachePath = p->cachePath();
    if (p->httpCacheType() == QWebEngineProfile::DiskHttpCache)
        e->entries = Scan(e->cachePath);
    if (e->entries.empty()) {
        m_lastError = ERROR_NO_MORE_ITEMS;
        return nullptr;
    }
    // A first entry that does not fit starts no enumeration.
    if (!writeEntry(e->entries.front(), buffer, size))
        return nullptr;
    e->reported.insert(e->entries.front().url);
    e->next = 1;
    UrlCacheHandle handle = e.get();
    m_open.emplace(handle, std::move(e));
    return handle;
}

bool EngineUrlCache::FindNextUrlCacheEntry(UrlCacheHandle handle, void* buffer, std::uint32_t& size) {
    auto it = m_open.find(handle);
    if (it == m_open.end()) {
        m_lastError = ERROR_INVALID_HANDLE;
        return false;
    }
    Enumeration& e = *it->second;
    if (e.next >= e.entries.size()) {
        e.ended = true;
        m_lastError = ERROR_NO_MORE_ITEMS;
        return false;
    }
    if (!writeEntry(e.entries[e.next], buffer, size))
        return false;
    e.reported.insert(e.entries[e.next].url);
    ++e.next;
    return true;
}

bool EngineUrlCache::DeleteUrlCacheEntry(const char* url) {
    if (!url) {
        m_lastError = ERROR_INVALID_PARAMETER;
        return false;
    }
    const std::string name(url);
    for (auto& [handle, e] : m_open) {
        if (e->reported.count(name)) {
            e->requested.insert(name);
            return true;
        }
    }
    m_lastError = ERROR_FILE_NOT_FOUND;
    return false;
}

namespace {
bool ApplicationEnding() {
    return QCoreApplication::closingDown() || (vcl::Application && vcl::Application->Terminated());
}
} // namespace

void EngineUrlCache::settleNetwork() {
    // The engine empties its cache by starting its network stack afresh, in
    // several steps on this thread. A load begun in between never reaches the
    // network and never ends (an F5 right after a clean would hang), so
    // those steps run before the player's next input can start one.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < SettleMs && !ApplicationEnding()) {
        QEventLoop wait;
        QTimer::singleShot(5, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

bool EngineUrlCache::confirmGone(const std::vector<ScannedEntry>& entries) {
    auto allGone = [&] {
        for (const ScannedEntry& e : entries) {
            bool exists = false;
            const std::uint64_t inode = inodeOf(e.filePath, &exists);
            // A file of the same name with another inode is a new entry
            // written since: the old one went.
            if (exists && inode == e.inode)
                return false;
        }
        return true;
    };
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // The engine finishes the clearing on its own threads and reports
        // back through this thread's event loop; input waits meanwhile.
        QEventLoop wait;
        QTimer::singleShot(5, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
        // Once the application is ending every event loop returns at once
        // (a quit, a terminate signal), and nothing is left to wait for: the
        // engine goes down with the program.
        if (ApplicationEnding()) {
            m_lastConfirmationMs = clock.elapsed();
            m_lastWaitEnd = WaitEnd::Terminating;
            return false;
        }
        if (allGone()) {
            m_lastConfirmationMs = clock.elapsed();
            m_lastWaitEnd = WaitEnd::Confirmed;
            settleNetwork();
            return true;
        }
        if (clock.elapsed() > ConfirmTimeoutMs) {
            m_lastConfirmationMs = clock.elapsed();
            m_lastWaitEnd = WaitEnd::TimedOut;
            return false;
        }
    }
}

bool EngineUrlCache::FindCloseUrlCache(UrlCacheHandle handle) {
    auto it = m_open.find(handle);
    if (it == m_open.end()) {
        m_lastError = ERROR_INVALID_HANDLE;
        return false;
    }
    std::unique_ptr<Enumeration> e = std::move(it->second);
    m_open.erase(it);
    m_lastConfirmationMs = -1;
    m_lastWaitEnd = WaitEnd::None;
    if (e->requested.empty()) {
        m_confirmed = true;
        return true;
    }
    // The engine clears its cache only as a whole: that is right only when
    // the run has seen every entry and every one was asked to go.
    bool everyEntryAsked = e->ended;
    for (const ScannedEntry& s : e->entries)
        everyEntryAsked = everyEntryAsked && e->requested.count(s.url) != 0;
    QWebEngineProfile* p = profile();
    if (!everyEntryAsked || !p) {
        m_confirmed = false;
        return true;
    }
    p->clearHttpCache();
    m_confirmed = confirmGone(e->entries);
    // The restarted network stack may have read the cookie database before
    // the old one wrote its last cookies to it.
    if (m_lastWaitEnd != WaitEnd::Terminating)
        CookieKeeper::Of(p)->Restore(ConfirmTimeoutMs);
    return true;
}

void InstallUrlCache() {
    static EngineUrlCache cache;
    UrlCache::SetCurrent(&cache);
}

} // namespace kestrune::engine
