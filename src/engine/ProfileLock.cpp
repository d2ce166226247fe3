/*
 * Picks the profile a running copy may write to by trying lock files in numbered order, and checks
 * whether the home folder can serve for storage. ClaimProfile returns either a name with its held
 * lock or a problem text, never both. If another copy holds "kestrune", the loop goes on to
 * "kestrune-2".
 */
#include "engine/ProfileLock.h"

#include <QDir>
#include <QFileInfo>

namespace kestrune::engine {

QString ProfileName(const QString& base, int n) {
    return n <= 1 ? base : base + QLatin1Char('-') + QString::number(n);
}

ProfileClaim ClaimProfile(const QString& dataRoot, const QString& base, int maxCopies) {
    ProfileClaim claim;
    if (dataRoot.isEmpty() || QDir::isRelativePath(dataRoot)) {
        claim.problem = QStringLiteral("there is no data folder");
        return claim;
    }
    const QString folder = dataRoot + QStringLiteral("/QtWebEngine");
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        claim.problem = QStringLiteral("%1 cannot be created").arg(QDir::toNativeSeparators(folder));
        return claim;
    }
    for (int n = 1; n <= maxCopies; ++n) {
        const QString name = ProfileName(base, n);
        auto lock = std::make_unique<QLockFile>(folder + QLatin1Char('/') + name + QStringLiteral(".lock"));
        // A running copy may hold its lock for days; only a lock whose owner
        // is gone is stale.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            claim.name = name;
            // The lock moves into the claim because a QLockFile unlocks when destroyed; dropping
            // the claim frees the profile.
            claim.lock = std::move(lock);
            return claim;
        }
        // LockFailedError means another holder, so the next number is tried. Other errors concern
        // the folder and would recur for each number, ending in a misleading count of running
        // copies.
        if (lock->error() != QLockFile::LockFailedError) {
            claim.problem = QStringLiteral("%1 is not writable").arg(QDir::toNativeSeparators(folder));
            return claim;
        }
    }
    claim.problem = QStringLiteral("%1 copies are running already").arg(maxCopies);
    return claim;
}

QString HomeFolderProblem(const char* xdgVariable) {
    const QString own = qEnvironmentVariable(xdgVariable);
    // A relative value does not count and falls through to the HOME checks.
    if (!own.isEmpty() && QDir::isAbsolutePath(own))
        return {};
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        return QStringLiteral("HOME is not set");
    if (QDir::isRelativePath(home))
        return QStringLiteral("HOME is not an absolute path");
    if (!QFileInfo(home).isDir())
        return QStringLiteral("HOME is not a folder");
    return {};
}

} // namespace kestrune::engine
