// The /proc reader the benchmarks and the end-to-end tests share: what it
// reads of real processes of this test's own (a name with spaces and
// parentheses, a tree of two levels, a zombie), and its sums over entries.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <ctime>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "Procfs.h"

using namespace kestrune::procfs;

Q_DECLARE_METATYPE(kestrune::procfs::ProcessEntry)

namespace {

ProcessEntry Entry(int pid, int parent, const QByteArray& type, qint64 ticks = 0) {
    ProcessEntry e;
    e.pid = pid;
    e.parent = parent;
    e.type = type;
    e.cpuTicks = ticks;
    return e;
}

bool Contains(const QList<ProcessEntry>& list, qint64 pid) {
    return std::any_of(list.begin(), list.end(), [&](const ProcessEntry& e) { return e.pid == pid; });
}

} // namespace

class ProcfsTest : public QObject {
    Q_OBJECT
private slots:
    // comm is cut at the last ')' of stat, so a name holding spaces and
    // parentheses still leaves the fields after it in place.
    void readsNameStateParentAndArguments() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString odd = dir.filePath(QStringLiteral("a (b) c"));
        QVERIFY(QFile::link(QStringLiteral("/bin/sleep"), odd));
        QProcess child;
        child.start(odd, {QStringLiteral("30")});
        QVERIFY(child.waitForStarted());
        // The kernel names the process in its exec before its arguments are
        // in place, and a loaded machine may find it paging its program in
        // (D): it is read until it is asleep with its arguments.
        const QByteArrayList arguments{QFile::encodeName(odd), "30"};
        ProcessEntry e;
        QTRY_VERIFY_WITH_TIMEOUT(ReadProcess(int(child.processId()), e) && e.name == "a (b) c" &&
                                     e.command == arguments && e.state == 'S',
                                 20000);
        QCOMPARE(e.pid, int(child.processId()));
        QCOMPARE(e.parent, int(::getpid()));
        QVERIFY(e.type.isEmpty());
        QVERIFY(!e.isEngineHelper());
        child.kill();
        child.waitForFinished();
    }

    void noSuchProcess() {
        ProcessEntry e;
        QVERIFY(!ReadProcess(-1, e));
        QVERIFY(!ProcessAlive(-1));
        QCOMPARE(CpuTicks(-1), qint64(0));
        QVERIFY(std::isnan(ProcessCpuMs(-1)));
    }

    // A process's CPU time: another process's as it computes, agreeing with
    // its ticks; and this one's with the time of a thread that has ended,
    // which a sum over the living threads would leave out.
    void cpuTime() {
        QProcess busy;
        busy.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        QVERIFY(busy.waitForStarted());
        const int pid = int(busy.processId());
        const double start = ProcessCpuMs(pid);
        QVERIFY(!std::isnan(start));
        QTRY_VERIFY_WITH_TIMEOUT(ProcessCpuMs(pid) > start + 50.0, 60000);
        const double ms = ProcessCpuMs(pid);
        const double fromTicks = double(CpuTicks(pid)) * 1000.0 / TicksPerSecond();
        QVERIFY2(std::abs(ms - fromTicks) <= 2 * 1000.0 / TicksPerSecond(),
                 qPrintable(QStringLiteral("%1 ms against %2 ms from ticks").arg(ms).arg(fromTicks)));
        busy.kill();
        busy.waitForFinished();
        QVERIFY(std::isnan(ProcessCpuMs(pid)));

        const int self = int(::getpid());
        const double before = ProcessCpuMs(self);
        std::thread([] {
            timespec t{};
            do
                ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            while (t.tv_sec == 0 && t.tv_nsec < 60'000'000);
        }).join();
        QVERIFY2(ProcessCpuMs(self) - before >= 60.0,
                 qPrintable(QString::number(ProcessCpuMs(self) - before)));
    }

    // A shell with a child of its own: both below this process, the shell
    // directly; the tree starts with its root, the descendants leave it out.
    void treeAndDescendants() {
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 30 & wait")});
        QVERIFY(shell.waitForStarted());
        const int self = int(::getpid()), sh = int(shell.processId());
        QList<ProcessEntry> below;
        // Forked, the child is still named sh until its exec.
        QTRY_VERIFY_WITH_TIMEOUT((below = Descendants(sh)).size() == 1 && below.first().name == "sleep",
                                 20000);
        const int sleeper = below.first().pid;
        QCOMPARE(below.first().parent, sh);

        const QList<ProcessEntry> mine = Descendants(self);
        QVERIFY(Contains(mine, sh));
        QVERIFY(Contains(mine, sleeper));
        QVERIFY(!Contains(mine, self));
        const QList<ProcessEntry> tree = ProcessTree(self);
        QCOMPARE(tree.first().pid, self);
        QVERIFY(Contains(tree, sh));
        QVERIFY(Contains(tree, sleeper));
        QVERIFY(ProcessAlive(sleeper));

        ::kill(sleeper, SIGKILL);
        QVERIFY(shell.waitForFinished());
        QTRY_VERIFY(!ProcessAlive(sleeper));
    }

    // An ended child that nobody has waited for is still listed, as a
    // zombie, and counts as ended.
    void aZombieHasEnded() {
        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        if (pid == 0)
            ::_exit(0);
        ProcessEntry e;
        QTRY_VERIFY(ReadProcess(int(pid), e) && e.state == 'Z');
        const bool alive = ProcessAlive(int(pid));
        ::waitpid(pid, nullptr, 0);
        QVERIFY(!alive);
    }

    void renderers_data() {
        QTest::addColumn<QList<ProcessEntry>>("tree");
        QTest::addColumn<QList<int>>("renderers");
        const ProcessEntry browser = Entry(10, 1, ""), zygote = Entry(11, 10, "zygote");
        QTest::newRow("no helpers") << QList<ProcessEntry>{browser} << QList<int>{};
        QTest::newRow("the zygote itself is none") << QList<ProcessEntry>{browser, zygote} << QList<int>{};
        QTest::newRow("forked by the zygote")
            << QList<ProcessEntry>{browser, zygote, Entry(12, 11, "zygote"), Entry(13, 11, "zygote")}
            << QList<int>{12, 13};
        QTest::newRow("started as a renderer")
            << QList<ProcessEntry>{browser, Entry(14, 10, "renderer")} << QList<int>{14};
        QTest::newRow("other helpers")
            << QList<ProcessEntry>{browser, zygote, Entry(15, 10, "gpu-process"), Entry(16, 10, "utility"),
                                   Entry(17, 15, "zygote")}
            << QList<int>{};
    }
    void renderers() {
        QFETCH(QList<ProcessEntry>, tree);
        QFETCH(QList<int>, renderers);
        QList<int> found;
        for (const ProcessEntry& e : RendererProcesses(tree))
            found << e.pid;
        QCOMPARE(found, renderers);
        QCOMPARE(Renderers(tree), int(renderers.size()));
    }

    void ticksBetween_data() {
        QTest::addColumn<QList<ProcessEntry>>("before");
        QTest::addColumn<QList<ProcessEntry>>("after");
        QTest::addColumn<qint64>("used");
        QTest::newRow("the same processes")
            << QList<ProcessEntry>{Entry(1, 0, "", 100), Entry(2, 1, "", 50)}
            << QList<ProcessEntry>{Entry(1, 0, "", 130), Entry(2, 1, "", 55)} << qint64(35);
        QTest::newRow("one started meanwhile counts from zero")
            << QList<ProcessEntry>{Entry(1, 0, "", 100)}
            << QList<ProcessEntry>{Entry(1, 0, "", 110), Entry(3, 1, "", 7)} << qint64(17);
        QTest::newRow("one ended meanwhile is left out")
            << QList<ProcessEntry>{Entry(1, 0, "", 100), Entry(2, 1, "", 900)}
            << QList<ProcessEntry>{Entry(1, 0, "", 104)} << qint64(4);
    }
    void ticksBetween() {
        QFETCH(QList<ProcessEntry>, before);
        QFETCH(QList<ProcessEntry>, after);
        QFETCH(qint64, used);
        QCOMPARE(TicksBetween(CpuTicks(before), CpuTicks(after)), used);
    }

    // This process's own figures are there to read.
    void ownMemoryAndTime() {
        const int self = int(::getpid());
        QVERIFY(PssKiB(self) > 0);
        QVERIFY(AnonPssKiB(self) > 0);
        // (Each figure is read afresh, so two of them need not add up.)
        QVERIFY(TreePssKiB(ProcessTree(self)) > 0);
        QVERIFY(TreeAnonPssKiB(ProcessTree(self)) > 0);
        QCOMPARE(TreePssKiB({}), qint64(0));
        QVERIFY(TicksPerSecond() > 0);
    }
};

QTEST_GUILESS_MAIN(ProcfsTest)

#include "tst_procfs.moc"
