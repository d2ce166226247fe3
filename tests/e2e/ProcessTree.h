// The processes of a running program, read from /proc: its browser-engine
// helpers are its descendants.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kestrune::e2e {

struct ProcessInfo {
    qint64 pid = 0;
    qint64 parent = 0;
    QString name;        // comm
    QStringList command; // cmdline arguments
    char state = '?';    // R, S, Z, ...
    qint64 cpuTicks = 0; // user + system time so far
    bool isEngineHelper() const { return name.startsWith(QLatin1String("QtWebEngine")); }
};

QList<ProcessInfo> AllProcesses();
// Every process below root (children, their children, ...), not root itself.
QList<ProcessInfo> Descendants(qint64 root);
// The engine's renderers below root: helpers forked by a zygote helper (they
// keep the zygote's command line).
QList<ProcessInfo> Renderers(qint64 root);
// True while pid is a process that has not ended (a zombie has ended).
bool ProcessAlive(qint64 pid);

} // namespace kestrune::e2e
