// Waiting out the engine's helper processes once the program has ended: each
// helper must end with it, on every way it ends.
#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QStringList>
#include <QTest>

#include "Procfs.h"

namespace kestrune::test {

// Of `processes`, the ones still running once they have all ended or
// `timeoutMs` has passed, each as "pid name". The event loop runs meanwhile.
inline QStringList StillRunning(const QList<procfs::ProcessEntry>& processes, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    QStringList left;
    for (;;) {
        left.clear();
        for (const procfs::ProcessEntry& p : processes) {
            if (procfs::ProcessAlive(p.pid))
                left << QStringLiteral("%1 %2").arg(p.pid).arg(QString::fromUtf8(p.name));
        }
        if (left.isEmpty() || deadline.hasExpired())
            return left;
        QTest::qWait(20);
    }
}

} // namespace kestrune::test
