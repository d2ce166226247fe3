#include "cleaner/CleanRules.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <memory>
#include <new>

namespace kestrune {

using namespace platform;

bool IsConfirmationWord(const QString& text) {
    return text.size() == 3 && QLocale::system().toLower(text) == QLatin1String("yes");
}

UrlCacheRun DeleteUrlCache(UrlCache& cache) {
    UrlCacheRun run;
    std::uint32_t bufferSize = 4096;
    std::unique_ptr<std::byte[]> buffer;
    UrlCacheEntryInfo* info = nullptr;
    UrlCacheHandle handle = nullptr;
    std::uint32_t status = ERROR_INSUFFICIENT_BUFFER;
    std::uint32_t size = 0;

    // After each enumeration call: success, or the error with the size the
    // call left behind.
    auto settle = [&](bool ok) {
        if (ok) {
            status = ERROR_SUCCESS;
            return;
        }
        status = cache.GetLastError();
        if (status == ERROR_INSUFFICIENT_BUFFER && (size <= bufferSize || size > MaxUrlCacheEntryBuffer)) {
            // A cache that asks again for what it already had (or for an
            // absurd size) would keep the run going for ever.
            run.stalled = true;
            return;
        }
        bufferSize = size;
    };

    while (!run.stalled) {
        if (status == ERROR_INSUFFICIENT_BUFFER) {
            buffer.reset();
            buffer = std::make_unique_for_overwrite<std::byte[]>(bufferSize);
            info = new (buffer.get()) UrlCacheEntryInfo{};
            info->dwStructSize = bufferSize;
            size = bufferSize;
            if (bufferSize > run.largestBuffer)
                run.largestBuffer = bufferSize;
            bool ok;
            if (!handle) {
                handle = cache.FindFirstUrlCacheEntry(buffer.get(), size);
                ok = handle != nullptr;
                run.handleObtained = ok;
            } else {
                // Reads the entry that did not fit once more.
                ok = cache.FindNextUrlCacheEntry(handle, buffer.get(), size);
            }
            settle(ok);
        } else if (status == ERROR_SUCCESS) {
            const UrlCacheEntryInfo* entry = std::launder(reinterpret_cast<UrlCacheEntryInfo*>(buffer.get()));
            ++run.entries;
            if (entry->CacheEntryType & COOKIE_CACHE_ENTRY) {
                ++run.cookies;
            } else if (entry->lpszSourceUrlName && cache.DeleteUrlCacheEntry(entry->lpszSourceUrlName)) {
                ++run.deleted;
            } else {
                ++run.notDeleted;
            }
            size = bufferSize;
            settle(cache.FindNextUrlCacheEntry(handle, buffer.get(), size));
        } else {
            break;
        }
    }

    run.endStatus = status;
    run.reachedEnd = !run.stalled && status == ERROR_NO_MORE_ITEMS;
    buffer.reset();
    if (handle) {
        cache.FindCloseUrlCache(handle);
        // A cache that carries deletions out at the close says whether it saw
        // them done; nothing to confirm when nothing was deleted.
        run.confirmed = run.deleted == 0 || cache.DeletionsConfirmed();
    }
    return run;
}

QString FlashDataFolder(const QString& home) {
    return QDir(home).filePath(QStringLiteral(".macromedia/Flash_Player"));
}

FlashCleanResult DeleteFlashPlayerData(const QString& home) {
    const QFileInfo base(QDir(home).filePath(QStringLiteral(".macromedia")));
    if (base.isSymLink())
        return FlashCleanResult::Failed;
    if (!base.exists())
        return FlashCleanResult::NothingThere;
    const QString path = FlashDataFolder(home);
    const QFileInfo folder(path);
    if (folder.isSymLink())
        return FlashCleanResult::Failed;
    if (!folder.exists())
        return FlashCleanResult::NothingThere;
    if (!folder.isDir())
        return FlashCleanResult::Failed;
    // removeRecursively deletes links inside as links and never descends
    // into what they point to.
    const bool removed = QDir(path).removeRecursively();
    return removed && !QFileInfo::exists(path) ? FlashCleanResult::Removed : FlashCleanResult::Failed;
}

} // namespace kestrune
