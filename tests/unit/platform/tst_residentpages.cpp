// Pages of a new buffer brought in ahead of its first writes: which pages come
// in, and that none of their contents change.

#include "platform/ResidentPages.h"

#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace kestrune;

namespace {

// Per page of [base, base + pages * page size): resident or not.
std::vector<bool> residentPages(void* base, std::size_t pages) {
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in(pages);
    std::vector<bool> out(pages, false);
    if (::mincore(base, pages * page, in.data()) != 0)
        return out;
    for (std::size_t i = 0; i < pages; ++i)
        out[i] = (in[i] & 1) != 0;
    return out;
}

} // namespace

class ResidentPagesTest : public QObject {
    Q_OBJECT

private slots:
    void populatedPagesComeInUnchanged();
};

void ResidentPagesTest::populatedPagesComeInUnchanged() {
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    constexpr std::size_t pages = 64;
    void* mapped = ::mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    QVERIFY(mapped != MAP_FAILED);
    auto* base = static_cast<unsigned char*>(mapped);
    if (!platform::BringInPages(base, page) && errno == EINVAL) {
        ::munmap(base, pages * page);
        QSKIP("this kernel cannot populate pages (before Linux 5.14)");
    }
    // The probe above brought page 0 in; a writer has been at pages 5 and 40.
    std::memset(base + 5 * page + 17, 0x5A, 100);
    std::memset(base + 40 * page, 0xC3, page);
    QCOMPARE(residentPages(base, pages)[10], false);

    // A range that starts and ends inside a page: only the whole pages in it.
    QVERIFY(platform::BringInPages(base + page + 100, (pages - 2) * page - 200));

    const std::vector<bool> resident = residentPages(base, pages);
    for (std::size_t i = 2; i < pages - 2; ++i)
        QVERIFY2(resident[i], qPrintable(QStringLiteral("page %1 is not in").arg(i)));
    QVERIFY2(!resident[pages - 2] && !resident[pages - 1], "a page only partly in the range came in");
    QVERIFY2(!resident[1], "the page the range starts inside came in");

    // What the writer left is there, and every other byte is still zero.
    for (std::size_t i = 0; i < pages * page; ++i) {
        unsigned char want = 0;
        if (i >= 5 * page + 17 && i < 5 * page + 117)
            want = 0x5A;
        else if (i >= 40 * page && i < 41 * page)
            want = 0xC3;
        if (base[i] != want)
            QFAIL(qPrintable(QStringLiteral("byte %1 changed to %2").arg(i).arg(base[i])));
    }
    ::munmap(base, pages * page);
}

QTEST_APPLESS_MAIN(ResidentPagesTest)
#include "tst_residentpages.moc"
