/*
 * Settles doubtful disappearances by asking the disk: one lookup decides whether the path still
 * holds a folder, and both settle overloads do no more than clear the flag, so a failed lookup
 * leaves the doubt standing.
 */
#include "SablemereCore/History/ThresholdCrossing.hpp"

#include <cerrno>

#include "SablemereCore/Platform/DirectoryLister.hpp"

namespace sablemere::ThresholdCrossing {

bool isGoneFromDisk(const std::string& path, const DirectoryLister& lister) {
    if (path.empty() || path.front() != '/') return false;
    EntryStatus status;
    const int error = lister.statEntry(DirectoryLister::noParent, path.c_str(), status);
    // ENOTDIR means that something along the path is no longer a folder, so nothing can lie below
    // it.
    if (error == ENOENT || error == ENOTDIR) return true;
    return error == 0 && status.type != EntryType::directory;
}

void settle(SnapshotChange& change, const DirectoryLister& lister) {
    if (change.mayHaveCrossedThreshold && change.kind == SnapshotChange::Kind::disappeared &&
        isGoneFromDisk(change.path, lister)) {
        change.mayHaveCrossedThreshold = false;
    }
}

void settle(PlaceChange& change, const std::string& path, const DirectoryLister& lister) {
    if (change.mayHaveCrossedThreshold && change.kind == PlaceChange::Kind::disappeared &&
        isGoneFromDisk(path, lister)) {
        change.mayHaveCrossedThreshold = false;
    }
}

}  // namespace sablemere::ThresholdCrossing
