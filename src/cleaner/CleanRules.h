// The cache cleaner's rules, apart from its window: the confirmation word,
// the deletion of the URL cache, and the Flash Player data folder.
#pragma once

#include <QString>
#include <cstdint>

#include "platform/UrlCache.h"

namespace kestrune {

// True exactly when `text` is 3 UTF-16 units long and its lower-case form in
// the system's locale is "yes".
bool IsConfirmationWord(const QString& text);

// What one run over the URL cache met and did.
struct UrlCacheRun {
    std::uint32_t endStatus = platform::ERROR_SUCCESS; // the status that ended the run
    bool reachedEnd = false;                           // it ended with ERROR_NO_MORE_ITEMS
    bool stalled = false;        // the cache asked for a buffer that does not grow, or a huge one
    bool handleObtained = false; // an enumeration was started (and so was closed)
    int entries = 0;             // entries read
    int cookies = 0;             // cookie entries left in place
    int deleted = 0;             // deletions the cache accepted
    int notDeleted = 0;          // deletions it refused
    bool confirmed = true;       // the cache saw the accepted deletions take effect
    std::uint32_t largestBuffer = 0;

    // Every non-cookie entry up to the end of the cache is gone.
    bool Succeeded() const { return reachedEnd && !stalled && notDeleted == 0 && confirmed; }
};

// A buffer request over this ends the run: no entry record is that large.
inline constexpr std::uint32_t MaxUrlCacheEntryBuffer = 64u * 1024 * 1024;

// Deletes every entry of `cache` that is not a cookie: a 4096-byte buffer to
// start, regrown to the size an entry needs with that entry read again, the
// enumeration closed only when one was obtained.
UrlCacheRun DeleteUrlCache(platform::UrlCache& cache);

enum class FlashCleanResult { NothingThere, Removed, Failed };

// "<home>/.macromedia/Flash_Player", the legacy Flash Player's data folder.
QString FlashDataFolder(const QString& home);
// Removes the Flash Player data folder under `home` if it is there. Symbolic
// links are never followed: a link in place of the folder or of
// ".macromedia" is left alone (Failed), links inside are removed as links.
FlashCleanResult DeleteFlashPlayerData(const QString& home);

} // namespace kestrune
