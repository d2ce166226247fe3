// The URL-cache contract: the in-memory cache the cleaner's tests run on, and
// the engine cache's reading of entry files (no engine is started here).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <memory>

#include "engine/EngineUrlCache.h"
#include "platform/UrlCache.h"
#include "support/MemoryUrlCache.h"

using namespace kestrune;
using namespace kestrune::platform;

namespace {

// Checks two readers of cached URLs: an in-memory cache walked with find-first, find-next and
// close calls, and the engine cache's parsing of entry files written to temporary folders. The
// enumeration tests hand over a Buffer and a size that is both input and output, then read the
// record through info(). A call may overwrite that size, so it is set again from Buffer::size
// before the next one. The file tests build their bytes with entryFile, store them with writeFile
// and compare the URL that comes back.
struct Buffer {
    explicit Buffer(std::uint32_t n) : size(n), data(std::make_unique<std::byte[]>(n)) {}
    std::uint32_t size;
    std::unique_ptr<std::byte[]> data;
    // The pointer looks into this buffer, so it is valid only while the Buffer lives, and the next
    // successful find call on the same buffer replaces what it shows.
    const UrlCacheEntryInfo* info() const {
        return std::launder(reinterpret_cast<UrlCacheEntryInfo*>(data.get()));
    }
    // The range is half open: the first byte counts as inside, the address just past the last does
    // not. Only the start of a string is tested, not its whole length.
    bool holds(const void* p) const {
        const auto* b = reinterpret_cast<const char*>(data.get());
        const auto* c = static_cast<const char*>(p);
        return c >= b && c < b + size;
    }
};

// Lays out a 24-byte header, then the key, then a body. The magic is at byte 0, the version at 8
// and the key length at 12, in the machine's own byte order; bytes 16 to 23 stay zero. A negative
// declaredLength stores the key's true length, while 0 or more is stored as given, so a row can
// make the header disagree with the key.
QByteArray entryFile(const QByteArray& key, quint64 magic = 0xfcfb6d1ba7725c30ull, int declaredLength = -1) {
    QByteArray out(24, '\0');
    const quint32 version = 5;
    const quint32 length = declaredLength < 0 ? quint32(key.size()) : quint32(declaredLength);
    std::memcpy(out.data(), &magic, 8);
    std::memcpy(out.data() + 8, &version, 4);
    std::memcpy(out.data() + 12, &length, 4);
    return out + key + QByteArray("<html>body</html>");
}

// A failed QVERIFY here leaves only this helper, and the calling test runs on. The QFile closes on
// return, so the bytes can be read back at once.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class UrlCacheTest : public QObject {
    Q_OBJECT
private slots:
    void recordLivesInTheCallersBuffer();
    void insufficientBufferDoesNotAdvance();
    void insufficientBufferOnTheFirstEntryStartsNothing();
    void endAndEmptyCache();
    void deletionDuringEnumerationDoesNotDisturbIt();
    void handlesAreChecked();
    void injectedFailures();
    void defaultCacheEnumeratesNothing();

    void urlFromKey_data();
    void urlFromKey();
    void readEntryUrl_data();
    void readEntryUrl();
    void scanReadsOnlyEntryFiles();
    void engineCacheWithoutProfile();
};

void UrlCacheTest::recordLivesInTheCallersBuffer() {
    MemoryUrlCache cache;
    cache.Add(MemoryUrlCache::Entry{"http://a.example/x", NORMAL_CACHE_ENTRY, "HTTP/1.1 200", "/tmp/x"});
    Buffer b(4096);
    std::uint32_t size = b.size;
    UrlCacheHandle h = cache.FindFirstUrlCacheEntry(b.data.get(), size);
    QVERIFY(h);
    const UrlCacheEntryInfo* info = b.info();
    QCOMPARE(info->dwStructSize, 4096u);
    QCOMPARE(info->CacheEntryType, NORMAL_CACHE_ENTRY);
    QCOMPARE(QByteArray(info->lpszSourceUrlName), QByteArray("http://a.example/x"));
    QCOMPARE(QByteArray(info->lpszLocalFileName), QByteArray("/tmp/x"));
    // The header block is read by its stated size, not up to a NUL, so dwHeaderInfoSize has to be
    // exactly 12 for this text.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(info->lpHeaderInfo), int(info->dwHeaderInfoSize)),
             QByteArray("HTTP/1.1 200"));
    // The strings must lie in the caller's own memory, not in the cache's, so that the record
    // stays readable whatever happens to the entry afterwards.
    QVERIFY(b.holds(info->lpszSourceUrlName));
    QVERIFY(b.holds(info->lpszLocalFileName));
    QVERIFY(b.holds(info->lpHeaderInfo));
    QVERIFY(cache.FindCloseUrlCache(h));
}

void UrlCacheTest::insufficientBufferDoesNotAdvance() {
    MemoryUrlCache cache;
    cache.Add("http://a.example/1");
    cache.Add("http://a.example/big", NORMAL_CACHE_ENTRY, 10000);
    cache.Add("http://a.example/3");
    Buffer small(4096);
    std::uint32_t size = small.size;
    UrlCacheHandle h = cache.FindFirstUrlCacheEntry(small.data.get(), size);
    QVERIFY(h);
    // The first call may have changed size, and the next one takes it as the room available.
    size = small.size;
    QVERIFY(!cache.FindNextUrlCacheEntry(h, small.data.get(), size));
    QCOMPARE(cache.GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The URL has 20 characters, there is no local file name, and the 10000 is the one passed to
    // Add; that alone is more than the 4096 bytes on offer.
    const std::uint32_t needed = UrlCache::RecordSize(std::strlen("http://a.example/big"), 0, 10000);
    QCOMPARE(size, needed);
    // Asking again with the same small buffer gives the same answer.
    size = small.size;
    QVERIFY(!cache.FindNextUrlCacheEntry(h, small.data.get(), size));
    QCOMPARE(size, needed);
    // Exactly the reported number of bytes must be enough, so a caller can allocate that and retry
    // with the same handle.
    Buffer big(needed);
    size = big.size;
    QVERIFY(cache.FindNextUrlCacheEntry(h, big.data.get(), size));
    QCOMPARE(QByteArray(big.info()->lpszSourceUrlName), QByteArray("http://a.example/big"));
    size = big.size;
    QVERIFY(cache.FindNextUrlCacheEntry(h, big.data.get(), size));
    QCOMPARE(QByteArray(big.info()->lpszSourceUrlName), QByteArray("http://a.example/3"));
    cache.FindCloseUrlCache(h);
}

void UrlCacheTest::insufficientBufferOnTheFirstEntryStartsNothing() {
    MemoryUrlCache cache;
    cache.Add("http://a.example/big", NORMAL_CACHE_ENTRY, 5000);
    Buffer small(4096);
    std::uint32_t size = small.size;
    QVERIFY(!cache.FindFirstUrlCacheEntry(small.data.get(), size));
    QCOMPARE(cache.GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    QVERIFY(size > 4096);
    // A first call that fails leaves no enumeration open, so the caller has nothing to close
    // before it retries.
    QCOMPARE(cache.OpenEnumerations(), std::size_t(0));
    // A null buffer is a buffer of no bytes.
    size = 0;
    QVERIFY(!cache.FindFirstUrlCacheEntry(nullptr, size));
    QCOMPARE(cache.GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

void UrlCacheTest::endAndEmptyCache() {
    MemoryUrlCache cache;
    Buffer b(4096);
    std::uint32_t size = b.size;
    QVERIFY(!cache.FindFirstUrlCacheEntry(b.data.get(), size));
    // An empty cache reports the end on the first call, with the same error a walk gives after its
    // last entry.
    QCOMPARE(cache.GetLastError(), ERROR_NO_MORE_ITEMS);
    cache.Add("http://a.example/only");
    size = b.size;
    UrlCacheHandle h = cache.FindFirstUrlCacheEntry(b.data.get(), size);
    QVERIFY(h);
    size = b.size;
    QVERIFY(!cache.FindNextUrlCacheEntry(h, b.data.get(), size));
    QCOMPARE(cache.GetLastError(), ERROR_NO_MORE_ITEMS);
    // Reaching the end does not close the handle; the caller still has to.
    QVERIFY(cache.FindCloseUrlCache(h));
}

void UrlCacheTest::deletionDuringEnumerationDoesNotDisturbIt() {
    MemoryUrlCache cache;
    for (int i = 1; i <= 5; ++i)
        cache.Add("http://a.example/" + std::to_string(i));
    Buffer b(4096);
    std::uint32_t size = b.size;
    UrlCacheHandle h = cache.FindFirstUrlCacheEntry(b.data.get(), size);
    QVERIFY(h);
    // The current entry and one further on go; the walk goes on over the rest.
    QVERIFY(cache.DeleteUrlCacheEntry(b.info()->lpszSourceUrlName));
    // Entry 3 has not been reached yet. With 1 and 3 gone out of five, the walk has to give 2, 4
    // and 5.
    QVERIFY(cache.DeleteUrlCacheEntry("http://a.example/3"));
    QStringList seen;
    for (;;) {
        size = b.size;
        if (!cache.FindNextUrlCacheEntry(h, b.data.get(), size))
            break;
        seen << QString::fromUtf8(b.info()->lpszSourceUrlName);
    }
    // The loop stops on any failure, so the error code is what shows that it reached the end.
    QCOMPARE(cache.GetLastError(), ERROR_NO_MORE_ITEMS);
    QCOMPARE(seen, QStringList({"http://a.example/2", "http://a.example/4", "http://a.example/5"}));
    // A second deletion finds nothing, which shows that the first took effect while the
    // enumeration was still open.
    QVERIFY(!cache.DeleteUrlCacheEntry("http://a.example/3"));
    QCOMPARE(cache.GetLastError(), ERROR_FILE_NOT_FOUND);
    cache.FindCloseUrlCache(h);
}

void UrlCacheTest::handlesAreChecked() {
    MemoryUrlCache cache;
    cache.Add("http://a.example/1");
    Buffer b(4096);
    std::uint32_t size = b.size;
    UrlCacheHandle h = cache.FindFirstUrlCacheEntry(b.data.get(), size);
    QVERIFY(h);
    QCOMPARE(cache.OpenEnumerations(), std::size_t(1));
    QVERIFY(cache.FindCloseUrlCache(h));
    QCOMPARE(cache.OpenEnumerations(), std::size_t(0));
    // h keeps its old value after closing, so the cache must recognise it as no longer open, both
    // here and in the find-next call below.
    QVERIFY(!cache.FindCloseUrlCache(h));
    QCOMPARE(cache.GetLastError(), ERROR_INVALID_HANDLE);
    size = b.size;
    QVERIFY(!cache.FindNextUrlCacheEntry(h, b.data.get(), size));
    QCOMPARE(cache.GetLastError(), ERROR_INVALID_HANDLE);
}

void UrlCacheTest::injectedFailures() {
    MemoryUrlCache cache;
    for (int i = 1; i <= 3; ++i)
        cache.Add("http://a.example/" + std::to_string(i));
    // The count runs across both kinds of find call: FindFirst is call 1, the first FindNext is
    // call 2 and fails, and the second FindNext is call 3 and succeeds.
    cache.FailEnumerationCall(2, ERROR_ACCESS_DENIED);
    cache.FailDeletionOf("http://a.example/1");
    Buffer b(4096);
    std::uint32_t size = b.size;
    UrlCacheHandle h = cache.FindFirstUrlCacheEntry(b.data.get(), size);
    QVERIFY(h);
    QVERIFY(!cache.DeleteUrlCacheEntry("http://a.example/1"));
    QCOMPARE(cache.GetLastError(), ERROR_ACCESS_DENIED);
    // A refused deletion leaves the entry in place.
    QVERIFY(cache.Contains("http://a.example/1"));
    size = b.size;
    QVERIFY(!cache.FindNextUrlCacheEntry(h, b.data.get(), size));
    QCOMPARE(cache.GetLastError(), ERROR_ACCESS_DENIED);
    // The failed call did not advance: the third call reads entry 2.
    size = b.size;
    QVERIFY(cache.FindNextUrlCacheEntry(h, b.data.get(), size));
    QCOMPARE(QByteArray(b.info()->lpszSourceUrlName), QByteArray("http://a.example/2"));
    // Failed calls are counted too: findNext is 2 although one was refused, and deletions is 1
    // although nothing was deleted.
    QCOMPARE(cache.Calls().findFirst, 1);
    QCOMPARE(cache.Calls().findNext, 2);
    QCOMPARE(cache.Calls().deletions, 1);
    cache.FindCloseUrlCache(h);
    QCOMPARE(cache.Calls().closes, 1);
}

void UrlCacheTest::defaultCacheEnumeratesNothing() {
    // Passing null brings in the default cache. The previous pointer is kept because the current
    // cache is shared by the whole process.
    UrlCache* previous = UrlCache::SetCurrent(nullptr);
    Buffer b(4096);
    std::uint32_t size = b.size;
    QVERIFY(!UrlCache::Current().FindFirstUrlCacheEntry(b.data.get(), size));
    // This differs from the empty cache's ERROR_NO_MORE_ITEMS, so a caller can tell no cache at
    // all from one with no entries.
    QCOMPARE(UrlCache::Current().GetLastError(), ERROR_NOT_SUPPORTED);
    MemoryUrlCache mine;
    UrlCache::SetCurrent(&mine);
    QCOMPARE(&UrlCache::Current(), static_cast<UrlCache*>(&mine));
    // mine is destroyed when this function returns, so the current cache must stop pointing at it
    // first.
    UrlCache::SetCurrent(previous);
}

void UrlCacheTest::urlFromKey_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("url");
    // The two leading numbers and their slashes go, and the URL keeps its port and query.
    QTest::newRow("plain") << "1/0/http://127.0.0.1:8080/page.html?q=1"
                           << "http://127.0.0.1:8080/page.html?q=1";
    QTest::newRow("upload id") << "0/17/http://a.example/post"
                               << "http://a.example/post";
    // After the prefix come three parts separated by spaces, and the last is the URL wanted.
    QTest::newRow("double-keyed") << "1/0/_dk_http://a.example http://a.example http://cdn.example/x.js"
                                  << "http://cdn.example/x.js";
    QTest::newRow("no prefix") << "https://a.example/"
                               << "https://a.example/";
    // Numbers are dropped only at the front; the 1/2/ in the path belongs to the URL.
    QTest::newRow("digits in the url stay") << "1/0/http://a.example/1/2/"
                                            << "http://a.example/1/2/";
}

void UrlCacheTest::urlFromKey() {
    QFETCH(QString, key);
    QFETCH(QString, url);
    QCOMPARE(QString::fromStdString(engine::EngineUrlCache::UrlFromKey(key.toStdString())), url);
}

// An empty expected URL means that the file must be rejected. Every row but the first is such a
// case.
void UrlCacheTest::readEntryUrl_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("url");
    QTest::newRow("entry") << entryFile("1/0/http://127.0.0.1:1/a.js") << "http://127.0.0.1:1/a.js";
    QTest::newRow("wrong magic") << entryFile("1/0/http://127.0.0.1:1/a.js", 0x1234) << "";
    QTest::newRow("key longer than the file")
        << entryFile("1/0/http://x/", 0xfcfb6d1ba7725c30ull, 1 << 20) << "";
    // The header's 24 bytes plus this length exceed a signed 32-bit integer, so the length check
    // must hold even where such a sum would overflow.
    QTest::newRow("huge key length") << entryFile("1/0/http://x/", 0xfcfb6d1ba7725c30ull, 0x7fffffff) << "";
    QTest::newRow("empty key") << entryFile("", 0xfcfb6d1ba7725c30ull, 0) << "";
    // The explicit length of 15 keeps the NUL and the y after it; without it the array would end
    // after the 13 characters before the NUL.
    QTest::newRow("key with a NUL") << entryFile(QByteArray("1/0/http://x/\0y", 15)) << "";
    // Ten bytes end before the key length at byte 12, so there is no complete header to read.
    QTest::newRow("truncated header") << QByteArray(10, '\x30') << "";
    QTest::newRow("empty file") << QByteArray() << "";
}

void UrlCacheTest::readEntryUrl() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, url);
    QTemporaryDir dir;
    const QString path = dir.filePath("0123456789abcdef_0");
    writeFile(path, bytes);
    QCOMPARE(QString::fromStdString(engine::EngineUrlCache::ReadEntryUrl(path)), url);
}

void UrlCacheTest::scanReadsOnlyEntryFiles() {
    QTemporaryDir root;
    QTemporaryDir outside;
    // Asking the cache for the folder puts the files where Scan will look under the same root.
    const QString data = engine::EngineUrlCache::EntryFolder(root.path());
    QVERIFY(QDir().mkpath(data));
    QVERIFY(QDir().mkpath(data + "/index-dir"));
    writeFile(data + "/00000000000000a1_0", entryFile("1/0/http://a.example/1"));
    writeFile(data + "/00000000000000a2_0", entryFile("1/0/http://a.example/2"));
    // This file has a valid header and key, but its name ends in _1, so it must not add a second
    // URL for a2.
    writeFile(data + "/00000000000000a2_1", entryFile("1/0/http://a.example/stream2"));
    writeFile(data + "/00000000000000a3_0", QByteArray("not an entry"));
    writeFile(data + "/index", QByteArray("index"));
    writeFile(data + "/index-dir/the-real-index", QByteArray("index"));
    writeFile(outside.filePath("target"), entryFile("1/0/http://outside.example/"));
    // The link has an entry's name and leads to a valid entry file, yet its URL must not appear:
    // Scan does not follow links out of the folder.
    QVERIFY(QFile::link(outside.filePath("target"), data + "/00000000000000a4_0"));

    QStringList urls;
    for (const auto& e : engine::EngineUrlCache::Scan(root.path()))
        urls << QString::fromStdString(e.url);
    // The unreadable entry is still an entry, named by its file.
    QCOMPARE(urls, QStringList({"http://a.example/1", "http://a.example/2", "00000000000000a3_0"}));
    // Neither an empty path nor a missing folder is an error; both give an empty list.
    QVERIFY(engine::EngineUrlCache::Scan(QString()).empty());
    QVERIFY(engine::EngineUrlCache::Scan(root.filePath("missing")).empty());
}

void UrlCacheTest::engineCacheWithoutProfile() {
    // No engine and no view: there is no cache to enumerate.
    engine::EngineUrlCache cache;
    Buffer b(4096);
    std::uint32_t size = b.size;
    QVERIFY(!cache.FindFirstUrlCacheEntry(b.data.get(), size));
    QCOMPARE(cache.GetLastError(), ERROR_NOT_SUPPORTED);
    QVERIFY(!cache.DeleteUrlCacheEntry("http://a.example/"));
    // The buffer's address stands for a handle that is not null but came from no find call, and it
    // has to be refused.
    QVERIFY(!cache.FindCloseUrlCache(reinterpret_cast<UrlCacheHandle>(&b)));
    QCOMPARE(cache.GetLastError(), ERROR_INVALID_HANDLE);
}

// Creates the application object and runs the private slots in declared order, calling a slot once
// for each row of the slot with the same name plus _data.
QTEST_MAIN(UrlCacheTest)
#include "tst_urlcache.moc"
