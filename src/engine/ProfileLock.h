// Which profile folders a running copy of the program uses. Chromium's
// storage (the cookie database, local storage, the cache index) takes one
// writer at a time, so each running copy locks the profile it opens; a copy
// started while another holds the first profile takes the next free one.
#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace kestrune::engine {

struct ProfileClaim {
    QString name;                    // "kestrune", "kestrune-2", ...; empty: nothing can be kept
    std::unique_ptr<QLockFile> lock; // held for as long as the engine uses the profile
    QString problem;                 // why nothing can be kept, when name is empty
};

// The name of the n-th profile (n from 1): the base name, then "base-2", ...
QString ProfileName(const QString& base, int n);

// Claims the first free profile of `base` whose lock lives in
// `<dataRoot>/QtWebEngine/<name>.lock`, beside the engine's storage folder of
// that name. A lock left by a copy that is no longer running is taken over.
// Without a usable data folder, or when every one of `maxCopies` profiles is
// in use, the claim has no name and says why.
ProfileClaim ClaimProfile(const QString& dataRoot, const QString& base, int maxCopies = 16);

// Why folders the XDG rules derive from the home folder cannot be used
// (HOME unset, relative, or not a folder) unless `xdgVariable` names an
// absolute folder of its own; empty when they can.
QString HomeFolderProblem(const char* xdgVariable);

} // namespace kestrune::engine
