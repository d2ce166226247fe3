/*
 * Reads /proc and answers questions about the process tree from it. One reader parses a single
 * process, the listing applies it to the numeric entries of /proc, and the tree walk and the
 * renderer filter build on that listing. Nothing is cached, so two calls may see different
 * processes, and one that ends between listing and reading is left out.
 */
#include "ProcessTree.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

namespace kestrune::e2e {

namespace {

bool readProcess(qint64 pid, ProcessInfo* info) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // "pid (comm) state ppid ..."; comm may hold spaces and parentheses.
    const qsizetype open = text.indexOf('(');
    const qsizetype close = text.lastIndexOf(')');
    if (open < 0 || close < open)
        return false;
    // close + 2 skips the parenthesis and the space, so counting starts at the state: "7 (a b) S 1
    // ..." gives fields[0] "S" and fields[1] "1". User and system time, the 14th and 15th fields
    // of the whole line, are therefore 11 and 12 here, which needs at least 13 fields.
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 13)
        return false;
    info->pid = pid;
    info->name = QString::fromUtf8(text.mid(open + 1, close - open - 1));
    info->state = fields[0].isEmpty() ? '?' : fields[0][0];
    info->parent = fields[1].toLongLong();
    info->cpuTicks = fields[11].toLongLong() + fields[12].toLongLong();
    // A command line that cannot be opened or is empty, as a zombie's is, leaves command empty;
    // the process still counts as read.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (cmdline.open(QIODevice::ReadOnly)) {
        for (const QByteArray& arg : cmdline.readAll().split('\0')) {
            if (!arg.isEmpty())
                info->command << QString::fromUtf8(arg);
        }
    }
    return true;
}

} // namespace

QList<ProcessInfo> AllProcesses() {
    QList<ProcessInfo> list;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        ProcessInfo info;
        if (ok && readProcess(pid, &info))
            list << info;
    }
    return list;
}

QList<ProcessInfo> Descendants(qint64 root) {
    const QList<ProcessInfo> all = AllProcesses();
    // The pointers lead into `all`, which is const and outlives the map.
    QHash<qint64, QList<const ProcessInfo*>> children;
    for (const ProcessInfo& p : all)
        children[p.parent] << &p;
    QList<ProcessInfo> found;
    QList<qint64> pending{root};
    while (!pending.isEmpty()) {
        const qint64 pid = pending.takeFirst();
        for (const ProcessInfo* child : children.value(pid)) {
            found << *child;
            pending << child->pid;
        }
    }
    return found;
}

QList<ProcessInfo> Renderers(qint64 root) {
    const QList<ProcessInfo> below = Descendants(root);
    QSet<qint64> zygotes;
    for (const ProcessInfo& p : below) {
        if (p.isEngineHelper() && p.command.contains(QLatin1String("--type=zygote")))
            zygotes.insert(p.pid);
    }
    QList<ProcessInfo> found;
    for (const ProcessInfo& p : below) {
        if (p.isEngineHelper() && zygotes.contains(p.parent) && p.state != 'Z')
            found << p;
    }
    return found;
}

bool ProcessAlive(qint64 pid) {
    ProcessInfo info;
    return readProcess(pid, &info) && info.state != 'Z' && info.state != 'X';
}

} // namespace kestrune::e2e
