#pragma once
#include <string>

#include "SablemereCore/History/PlaceChange.hpp"
#include "SablemereCore/History/SnapshotChange.hpp"

namespace sablemere {

class DirectoryLister;

/// Whether a folder that one of two snapshots lacks came or went, or only crossed the threshold below which
/// snapshots keep no folder: the snapshots cannot tell, the disk as it is when the answer is made can.
namespace ThresholdCrossing {

/// Nothing is at `path` now, or something other than a folder: a folder that a snapshot lost is gone. A path
/// that cannot be looked at (permissions, an unmounted disk) is not known to be gone.
bool isGoneFromDisk(const std::string& path, const DirectoryLister& lister);
/// Clears `mayHaveCrossedThreshold` of a folder that vanished and is not on disk: it is gone. (Whether one that
/// appeared is new, the later scan tells by its creation date, which the comparison reads.)
void settle(SnapshotChange& change, const DirectoryLister& lister);
/// The same for the change of the place at `path`.
void settle(PlaceChange& change, const std::string& path, const DirectoryLister& lister);

}  // namespace ThresholdCrossing

}  // namespace sablemere
