#include "engine/ProfileLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune::engine {

namespace {

ProfileLock::FlockCall g_flock = &::flock;

// The holder in the lines QLockFile reads (pid, program, host), so that a
// copy of the program from before this lock, which used QLockFile, sees a
// running holder rather than a stale file.
QByteArray ownerLines() {
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
           QFileInfo(program).fileName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
}

// Errors of opening a lock file that say nothing can be made in its folder,
// rather than that this one name cannot be used.
bool folderRefuses(int error) {
    return error == EROFS || error == ENOSPC || error == EDQUOT;
}

bool sameFile(int fd, const QByteArray& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

void ProfileLock::SetFlockForTesting(FlockCall call) {
    g_flock = call ? call : &::flock;
}

std::unique_ptr<ProfileLock> ProfileLock::Take(const QString& path, Outcome* outcome) {
    const QByteArray file = QFile::encodeName(path);
    // A copy letting go removes its file before it unlocks it. A file locked
    // here after that has no name any more, and another copy would make a
    // new one: the lock counts only while the name still leads to it.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Never through a link: the file's lines are rewritten once locked.
        // Opening without blocking: a FIFO in its place must not hold up the
        // start.
        const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
        if (fd < 0) {
            *outcome = folderRefuses(errno) ? Outcome::Unwritable : Outcome::Unusable;
            return nullptr;
        }
        // Something other than a plain file under the name (a FIFO, a
        // device): not ours to lock or write.
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            *outcome = Outcome::Unusable;
            return nullptr;
        }
        if (g_flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            struct stat st {};
            const bool empty = ::fstat(fd, &st) == 0 && st.st_size == 0;
            ::close(fd);
            if (error == EWOULDBLOCK) {
                *outcome = Outcome::Held;
                return nullptr;
            }
            // No locks on this file system (an NFS mount without its lock
            // service): the owner-naming lock file instead. An empty file is
            // the one just made here, or one left by a crash before it said
            // whose it was; either way it holds nothing.
            if (empty)
                ::unlink(file.constData());
            auto fallback = std::make_unique<QLockFile>(path);
            // A running copy may hold its lock for days; only a lock whose
            // owner is gone is stale.
            fallback->setStaleLockTime(0);
            if (!fallback->tryLock(0)) {
                *outcome =
                    fallback->error() == QLockFile::LockFailedError ? Outcome::Held : Outcome::Unwritable;
                return nullptr;
            }
            std::unique_ptr<ProfileLock> lock(new ProfileLock);
            lock->m_fallback = std::move(fallback);
            *outcome = Outcome::Locked;
            return lock;
        }
        if (!sameFile(fd, file)) {
            ::close(fd);
            continue;
        }
        // For people and older copies only: the lock holds without them.
        const QByteArray owner = ownerLines();
        if (::ftruncate(fd, 0) == 0) {
            [[maybe_unused]] const ssize_t written = ::pwrite(fd, owner.constData(), size_t(owner.size()), 0);
        }
        std::unique_ptr<ProfileLock> lock(new ProfileLock);
        lock->m_path = file;
        lock->m_fd = fd;
        *outcome = Outcome::Locked;
        return lock;
    }
    *outcome = Outcome::Held;
    return nullptr;
}

ProfileLock::~ProfileLock() {
    if (m_fd >= 0) {
        // Removed while still locked: see Take.
        ::unlink(m_path.constData());
        ::close(m_fd);
    }
}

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
    // A lock file that a crash left in a folder that has since become read
    // only can still be opened and locked; the engine could keep nothing
    // beside it.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0) {
        claim.problem = QStringLiteral("%1 is not writable").arg(QDir::toNativeSeparators(folder));
        return claim;
    }
    for (int n = 1; n <= maxCopies; ++n) {
        const QString name = ProfileName(base, n);
        ProfileLock::Outcome outcome = ProfileLock::Outcome::Held;
        auto lock = ProfileLock::Take(folder + QLatin1Char('/') + name + QStringLiteral(".lock"), &outcome);
        if (lock) {
            claim.name = name;
            claim.lock = std::move(lock);
            return claim;
        }
        // A name that cannot be used (a link in its place, a folder, a file
        // of another user) counts as held: the next profile is free to take,
        // and the engine keeps cookies and logins there.
        if (outcome == ProfileLock::Outcome::Unwritable) {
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
