// What /proc says about processes: a program's tree of processes (its browser
// engine's helpers are its descendants), their proportional memory (Pss of
// smaps_rollup) and the CPU time they have used (utime + stime of stat). The
// benchmarks and the end-to-end tests both read it.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QList>

namespace kestrune::procfs {

struct ProcessEntry {
    int pid = 0;
    int parent = 0;
    QByteArray name;        // comm
    QByteArray type;        // Chromium's --type= of a helper, empty for the main process
    char state = '?';       // R, S, Z, ...
    qint64 cpuTicks = 0;    // utime + stime, in clock ticks
    QByteArrayList command; // cmdline arguments
    bool isEngineHelper() const { return name.startsWith("QtWebEngine"); }
};

// One process as /proc has it now; false when there is no such process.
bool ReadProcess(int pid, ProcessEntry& entry);
QList<ProcessEntry> AllProcesses();
// The process and all its descendants, the process first.
QList<ProcessEntry> ProcessTree(int root);
// Every process below root (children, their children, ...), not root itself.
QList<ProcessEntry> Descendants(int root);
// True while pid is a process that has not ended (a zombie has ended).
bool ProcessAlive(int pid);
qint64 PssKiB(int pid);
// Pss_Anon + Pss_Shmem: the process's own memory, which other programs
// mapping the same libraries do not change (Pss_File they do).
qint64 AnonPssKiB(int pid);
// The engine's renderers: helpers forked by a zygote (they keep its command
// line, --type=zygote), or started as --type=renderer.
QList<ProcessEntry> RendererProcesses(const QList<ProcessEntry>& tree);
int Renderers(const QList<ProcessEntry>& tree);
qint64 TreePssKiB(const QList<ProcessEntry>& tree);
qint64 TreeAnonPssKiB(const QList<ProcessEntry>& tree);
// CPU ticks per pid of the tree, for a difference over an interval.
QHash<int, qint64> CpuTicks(const QList<ProcessEntry>& tree);
qint64 CpuTicks(int pid);
double TicksPerSecond();
// The CPU time the process has used, in ms: all its threads, ended ones
// included, as its CPU clock has it (to the nanosecond), or where the kernel
// does not let this process read that clock, from its ticks. NaN when there is
// no such process.
double ProcessCpuMs(int pid);
// Ticks used between two samples; processes that started meanwhile count
// from zero, ones that ended are left out.
qint64 TicksBetween(const QHash<int, qint64>& before, const QHash<int, qint64>& after);

} // namespace kestrune::procfs

// The bench harness reads these as kestrune::bench.
namespace kestrune::bench {
using namespace kestrune::procfs;
} // namespace kestrune::bench
