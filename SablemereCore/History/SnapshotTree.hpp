#pragma once
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "SablemereCore/History/LiveEntry.hpp"
#include "SablemereCore/Scan/FileURL.hpp"

namespace sablemere {

class Calendar;
class ScanTree;
class Snapshot;

/// The items of one folder listed from the disk now, to be shown inside a tree rebuilt from a snapshot.
struct LiveListing {
    /// Relative to the snapshot's root: stored names joined by "/", "" for the root itself. A folder that
    /// an earlier listing added is named by its listing's folder, "/" and its name.
    std::string folder;
    std::vector<LiveEntry> entries;

    friend bool operator==(const LiveListing&, const LiveListing&) = default;
};

// Turning a saved snapshot back into a tree that the map, the tables and the inspector can browse. Every
// stored node becomes row i of the tree; what no stored child accounts for becomes the folder's own bytes,
// so each folder keeps its stored total, and the snapshot's rests travel with the tree as its rests.
// Listed items follow the stored rows, taking their place inside their folder's stored total rather than
// adding to it. Pure functions of their arguments: any thread may call them.

// Work that nobody may take in the end (a worker's, once the process quits) passes `stopRequested`: the
// rebuild then gives up midway once it answers true, and gives none, never a tree that holds only some of
// the snapshot's rows. It is asked as `TreeBuilder::finishUnlessStopped` asks it, from several threads. Without
// it there is always a tree.
//
// Within a turn of the reading budget that says what its readings are put to, the rebuild takes room for the
// tree first, and throws `SnapshotReadingRefused` when there is none (`SnapshotReadingBudget::growHere`).

/// Without colours, rooted at the snapshot's own path, without listings.
std::shared_ptr<const ScanTree> scanTree(const Snapshot& snapshot);
std::shared_ptr<const ScanTree> scanTree(const Snapshot& snapshot, const Calendar& calendar,
                                         const std::function<bool()>& stopRequested = {});

/// With colours (sizes to the stored precision, logical sizes, dates and hidden bits). Meant for a
/// snapshot that has colours; one without is rebuilt as `scanTree` would. Days are read in the current
/// calendar unless one is given.
std::shared_ptr<const ScanTree> coloredScanTree(const Snapshot& snapshot, const FileURL& rootURL,
                                                std::span<const LiveListing> listings);
std::shared_ptr<const ScanTree> coloredScanTree(const Snapshot& snapshot, const FileURL& rootURL,
                                                std::span<const LiveListing> listings, const Calendar& calendar,
                                                const std::function<bool()>& stopRequested = {});

/// The rebuild itself. Day numbers become the local midnight of their day in `calendar`. A listing whose
/// folder is neither stored nor added by an earlier listing is skipped whole, and so are mount points.
/// A listed folder that a stored folder keeps as a child of the same name is not added again: the stored
/// row stands for it.
std::shared_ptr<const ScanTree> scanTree(const Snapshot& snapshot, const FileURL& rootURL,
                                         std::span<const LiveListing> listings, bool withColors,
                                         const Calendar& calendar, const std::function<bool()>& stopRequested = {});

}  // namespace sablemere
