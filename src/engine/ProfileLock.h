// Which profile folders a running copy of the program uses. Chromium's
// storage (the cookie database, local storage, the cache index) takes one
// writer at a time, so each running copy locks the profile it opens; a copy
// started while another holds the first profile takes the next free one.
#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace kestrune::engine {

// A running copy's hold on one profile: a lock file that stays locked
// (flock) for as long as this copy keeps it open, so the lock of a copy that
// crashed goes with the copy. Taking it writes nothing that must reach the
// disk first: start-up does not wait for the disk. Where the file system
// keeps no such locks, a QLockFile (an exclusively created file naming its
// owner, synced) takes its place. Letting go removes the file.
class ProfileLock {
public:
    enum class Outcome {
        Locked,
        Held,       // another running copy holds it
        Unusable,   // the name cannot be a lock file (a link, a folder, another user's file)
        Unwritable, // nothing can be made in its folder (read only, full)
    };

    // Takes the lock at `path`; null, with the reason in `outcome`, when
    // another running copy holds it or the file cannot be made. Never
    // follows a link.
    static std::unique_ptr<ProfileLock> Take(const QString& path, Outcome* outcome);

    ~ProfileLock();
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;

    bool IsLocked() const { return m_fd >= 0 || (m_fallback && m_fallback->isLocked()); }

    // Stands in for flock(2), to show a file system that keeps no locks.
    using FlockCall = int (*)(int fd, int operation);
    static void SetFlockForTesting(FlockCall call);

private:
    ProfileLock() = default;

    QByteArray m_path;
    int m_fd = -1;
    std::unique_ptr<QLockFile> m_fallback;
};

struct ProfileClaim {
    QString name;                      // "kestrune", "kestrune-2", ...; empty: nothing can be kept
    std::unique_ptr<ProfileLock> lock; // held for as long as the engine uses the profile
    QString problem;                   // why nothing can be kept, when name is empty
};

// The name of the n-th profile (n from 1): the base name, then "base-2", ...
QString ProfileName(const QString& base, int n);

// Claims the first free profile of `base` whose lock lives in
// `<dataRoot>/QtWebEngine/<name>.lock`, beside the engine's storage folder of
// that name. A lock left by a copy that is no longer running is taken over;
// a lock name that cannot be used is passed over like a held one.
// Without a usable data folder, or when every one of `maxCopies` profiles is
// in use, the claim has no name and says why.
ProfileClaim ClaimProfile(const QString& dataRoot, const QString& base, int maxCopies = 16);

// Why folders the XDG rules derive from the home folder cannot be used
// (HOME unset, relative, or not a folder) unless `xdgVariable` names an
// absolute folder of its own; empty when they can.
QString HomeFolderProblem(const char* xdgVariable);

} // namespace kestrune::engine
