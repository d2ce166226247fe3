// What /proc says about a process tree: its members, their proportional
// memory (Pss of smaps_rollup) and the CPU time they have used (utime + stime
// of stat).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

namespace kestrune::bench {

struct ProcessEntry {
    int pid = 0;
    int parent = 0;
    QByteArray name;     // comm
    QByteArray type;     // Chromium's --type= of a helper, empty for the main process
    qint64 cpuTicks = 0; // utime + stime, in clock ticks
};

// The process and all its descendants, the process first.
QList<ProcessEntry> ProcessTree(int root);
qint64 PssKiB(int pid);
// Pss_Anon + Pss_Shmem: the process's own memory, which other programs
// mapping the same libraries do not change (Pss_File they do).
qint64 AnonPssKiB(int pid);
// The engine's renderers: helpers forked by a zygote (they keep its command
// line, --type=zygote), or started as --type=renderer.
int Renderers(const QList<ProcessEntry>& tree);
qint64 TreePssKiB(const QList<ProcessEntry>& tree);
qint64 TreeAnonPssKiB(const QList<ProcessEntry>& tree);
// CPU ticks per pid of the tree, for a difference over an interval.
QHash<int, qint64> CpuTicks(const QList<ProcessEntry>& tree);
qint64 CpuTicks(int pid);
double TicksPerSecond();
// Ticks used between two samples; processes that started meanwhile count
// from zero, ones that ended are left out.
qint64 TicksBetween(const QHash<int, qint64>& before, const QHash<int, qint64>& after);

} // namespace kestrune::bench
