/*
 * Takes snapshots of processes from the text files in /proc and sums their memory and CPU time.
 * ProcessTree() supplies the list that the tree functions work on; memory is read afresh for each
 * pid at the time of the call, while the CPU ticks are those stored when the list was made. A
 * process may end between two reads, and its missing file then counts as nothing.
 */
#include "Procfs.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace kestrune::bench {

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool readEntry(int pid, ProcessEntry& e) {
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The name may itself hold spaces and parentheses, so it ends at the last one: "42 (a) b) S 1"
    // gives "a) b".
    const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return false;
    e.pid = pid;
    e.name = stat.mid(open + 1, close - open - 1);
    // Fields after the name: state(3) ppid(4) ... utime(14) stime(15).
    const QList<QByteArray> f = stat.mid(close + 2).split(' ');
    // Field n of the file is f[n - 3], so utime is f[11] and stime f[12]; thirteen entries are the
    // least that reach it.
    if (f.size() < 13)
        return false;
    e.parent = f[1].toInt();
    e.cpuTicks = f[11].toLongLong() + f[12].toLongLong();
    // Arguments are separated by NUL bytes; the first --type= wins.
    for (const QByteArray& arg : readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0')) {
        if (arg.startsWith("--type=")) {
            e.type = arg.mid(7);
            break;
        }
    }
    return true;
}

} // namespace

QList<ProcessEntry> ProcessTree(int root) {
    QList<ProcessEntry> all;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int pid = name.toInt(&ok);
        ProcessEntry e;
        if (ok && readEntry(pid, e))
            all.append(e);
    }
    QList<ProcessEntry> tree;
    for (const ProcessEntry& e : all) {
        if (e.pid == root)
            tree.append(e);
    }
    // The list grows while it is walked, so children are searched for their own children in turn.
    // An index survives the appends; an iterator would not.
    for (qsizetype i = 0; i < tree.size(); ++i) {
        for (const ProcessEntry& e : all) {
            if (e.parent == tree[i].pid)
                tree.append(e);
        }
    }
    return tree;
}

namespace {
qint64 rollupKiB(int pid, const QList<QByteArray>& fields) {
    qint64 sum = 0;
    for (const QByteArray& line : readFile(QStringLiteral("/proc/%1/smaps_rollup").arg(pid)).split('\n')) {
        for (const QByteArray& field : fields) {
            // The colon keeps "Pss" from also matching "Pss_Anon". A line "Pss:  1234 kB" adds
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

int Renderers(const QList<ProcessEntry>& tree) {
    QHash<int, QByteArray> types;
    // Filled first, so that a parent's type is known wherever it stands in the list.
    for (const ProcessEntry& e : tree)
        types.insert(e.pid, e.type);
    int n = 0;
    for (const ProcessEntry& e : tree) {
        if (e.type == "renderer" || (e.type == "zygote" && types.value(e.parent) == "zygote"))
            ++n;
    }
    return n;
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
    return readEntry(pid, e) ? e.cpuTicks : 0;
}

double TicksPerSecond() {
    return double(::sysconf(_SC_CLK_TCK));
}

qint64 TicksBetween(const QHash<int, qint64>& before, const QHash<int, qint64>& after) {
    qint64 used = 0;
    // With {10: 100, 11: 50} before and {10: 130, 12: 7} after, the result is 30 + 7 = 37.
    for (auto it = after.begin(); it != after.end(); ++it)
        used += it.value() - before.value(it.key(), 0);
    return used;
}

} // namespace kestrune::bench
