/*
 * Turns Linux's /proc into process entries, process trees, and memory and CPU figures. ReadProcess
 * parses one process and AllProcesses applies it to each numeric directory, giving the snapshot
 * that the tree walks link by parent pid. CPU ticks are stored in the entries, whereas memory is
 * read anew for each pid when a sum is asked for. A process that has ended since the snapshot
 * therefore adds 0 to a memory sum but keeps its recorded ticks.
 */
#include "Procfs.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <ctime>
#include <unistd.h>

namespace kestrune::procfs {

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

bool ReadProcess(int pid, ProcessEntry& e) {
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // "pid (comm) state ppid ..."; comm may hold spaces and parentheses.
    const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return false;
    // Fields after the name: state(3) ppid(4) ... utime(14) stime(15).
    const QList<QByteArray> f = stat.mid(close + 2).split(' ');
    // The list starts at field 3, so field n is f[n - 3]: utime (14) is f[11] and stime (15) is
    // f[12], which takes at least 13 entries.
    if (f.size() < 13)
        return false;
    // The caller's entry is reset only once stat has parsed, so a false return leaves it
    // untouched.
    e = ProcessEntry();
    e.pid = pid;
    e.name = stat.mid(open + 1, close - open - 1);
    e.state = f[0].isEmpty() ? '?' : f[0][0];
    e.parent = f[1].toInt();
    e.cpuTicks = f[11].toLongLong() + f[12].toLongLong();
    // Arguments are NUL-separated. Empty ones are dropped, so positions in command can differ from
    // the real argv; an unreadable or empty cmdline still counts as success.
    for (const QByteArray& arg : readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0')) {
        if (arg.isEmpty())
            continue;
        if (e.type.isEmpty() && arg.startsWith("--type="))
            e.type = arg.mid(7);
        e.command << arg;
    }
    return true;
}

QList<ProcessEntry> AllProcesses() {
    QList<ProcessEntry> all;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int pid = name.toInt(&ok);
        ProcessEntry e;
        if (ok && ReadProcess(pid, e))
            all.append(e);
    }
    return all;
}

QList<ProcessEntry> ProcessTree(int root) {
    const QList<ProcessEntry> all = AllProcesses();
    QList<ProcessEntry> tree;
    for (const ProcessEntry& e : all) {
        if (e.pid == root)
            tree.append(e);
    }
    // The list grows while it is walked, so children are themselves searched for children; the
    // index stays valid when append reallocates.
    for (qsizetype i = 0; i < tree.size(); ++i) {
        for (const ProcessEntry& e : all) {
            if (e.parent == tree[i].pid)
                tree.append(e);
        }
    }
    return tree;
}

// Unlike ProcessTree, this leaves root out and still finds its children when root has no entry of
// its own.
QList<ProcessEntry> Descendants(int root) {
    const QList<ProcessEntry> all = AllProcesses();
    // The pointers refer into all, which must stay unchanged while the map is in use.
    QHash<int, QList<const ProcessEntry*>> children;
    for (const ProcessEntry& e : all)
        children[e.parent] << &e;
    QList<ProcessEntry> found;
    QList<int> pending{root};
    while (!pending.isEmpty()) {
        const int pid = pending.takeFirst();
        for (const ProcessEntry* child : children.value(pid)) {
            found << *child;
            pending << child->pid;
        }
    }
    return found;
}

bool ProcessAlive(int pid) {
    ProcessEntry e;
    // A zombie still has a stat entry, so the state must be checked too.
    return ReadProcess(pid, e) && e.state != 'Z' && e.state != 'X';
}

namespace {
qint64 rollupKiB(int pid, const QList<QByteArray>& fields) {
    qint64 sum = 0;
    for (const QByteArray& line : readFile(QStringLiteral("/proc/%1/smaps_rollup").arg(pid)).split('\n')) {
        for (const QByteArray& field : fields) {
            // The colon keeps "Pss" from also matching "Pss_Anon:". A line "Pss:   1234 kB" adds
            // 1234.
            if (line.startsWith(field + ':'))
                sum += line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
        }
    }
    return sum;
}
} // namespace

qint64 PssKiB(int pid) {
    return rollupKiB(pid, {QByteArrayLiteral("Pss")});
}

qint64 AnonPssKiB(int pid) {
    return rollupKiB(pid, {QByteArrayLiteral("Pss_Anon"), QByteArrayLiteral("Pss_Shmem")});
}

QList<ProcessEntry> RendererProcesses(const QList<ProcessEntry>& tree) {
    QHash<int, QByteArray> types;
    for (const ProcessEntry& e : tree)
        types.insert(e.pid, e.type);
    QList<ProcessEntry> found;
    for (const ProcessEntry& e : tree) {
        // A zygote counts only when its parent in the same list is a zygote too, so filtering
        // parents out beforehand changes the result.
        if (e.type == "renderer" || (e.type == "zygote" && types.value(e.parent) == "zygote"))
            found << e;
    }
    return found;
}

int Renderers(const QList<ProcessEntry>& tree) {
    return int(RendererProcesses(tree).size());
}

qint64 TreePssKiB(const QList<ProcessEntry>& tree) {
    qint64 sum = 0;
    for (const ProcessEntry& e : tree)
        sum += PssKiB(e.pid);
    return sum;
}

qint64 TreeAnonPssKiB(const QList<ProcessEntry>& tree) {
    qint64 sum = 0;
    for (const ProcessEntry& e : tree)
        sum += AnonPssKiB(e.pid);
    return sum;
}

QHash<int, qint64> CpuTicks(const QList<ProcessEntry>& tree) {
    QHash<int, qint64> ticks;
    for (const ProcessEntry& e : tree)
        ticks.insert(e.pid, e.cpuTicks);
    return ticks;
}

qint64 CpuTicks(int pid) {
    ProcessEntry e;
    return ReadProcess(pid, e) ? e.cpuTicks : 0;
}

double TicksPerSecond() {
    return double(::sysconf(_SC_CLK_TCK));
}

double ProcessCpuMs(int pid) {
    clockid_t clock{};
    timespec ts{};
    if (pid > 0 && ::clock_getcpuclockid(pid_t(pid), &clock) == 0 && ::clock_gettime(clock, &ts) == 0)
        return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
    // Without a usable CPU clock, whole ticks serve instead: 250 ticks at 100 per second give 2500
    // ms. NaN marks an unreadable process, distinct from 0 ms used.
    ProcessEntry e;
    if (!ReadProcess(pid, e))
        return std::nan("");
    return double(e.cpuTicks) * 1000.0 / TicksPerSecond();
}

qint64 TicksBetween(const QHash<int, qint64>& before, const QHash<int, qint64>& after) {
    qint64 used = 0;
    // With before {5: 100, 6: 40} and after {5: 130, 7: 20} the result is 30 + 20 = 50: a new pid
    // counts in full, a vanished one not at all.
    for (auto it = after.begin(); it != after.end(); ++it)
        used += it.value() - before.value(it.key(), 0);
    return used;
}

} // namespace kestrune::procfs
