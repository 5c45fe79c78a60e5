/*
 * Tells whether a folder on disk still holds the subfolders that are known of it, and reports at
 * most one difference. check() takes a listing and turns a failure into a reason, while
 * differences() compares names without touching the disk. A vanished folder is reported ahead of a
 * new one.
 */
#include "SablemereCore/History/SnapshotCheck.hpp"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "SablemereCore/History/FolderListing.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace sablemere {
namespace {

// Other errors, such as EACCES, count as unreadable; check() hands on the original error beside
// the reason.
SnapshotCheck::CannotCheck::Reason reasonOf(int errorNumber) {
    using Reason = SnapshotCheck::CannotCheck::Reason;
    switch (errorNumber) {
    case ENOENT: return Reason::missing;
    // The folder is opened without following a final symbolic link, which then fails with ELOOP.
    case ENOTDIR:
    case ELOOP: return Reason::notAFolder;
    default: return Reason::unreadable;
    }
}

}  // namespace

std::optional<SnapshotCheck::Difference> SnapshotCheck::differences(std::span<const LiveEntry> listing,
                                                                    const std::unordered_set<std::string>& known,
                                                                    std::int64_t threshold) {
    // Names compare by their bytes, as the disk compares them.
    std::unordered_set<std::string_view> listed;
    // Only folder-like entries count, so a known folder replaced by a file of the same name is
    // reported as disappeared. The views borrow from `listing`, which outlives the set.
    for (const LiveEntry& entry : listing) {
        if (isFolderLike(entry.kind)) listed.insert(entry.name);
    }

    const std::string* firstMissing = nullptr;
    // A hash set has no set order, so the smallest missing name is sought instead of taking the
    // first one met.
    for (const std::string& name : known) {
        if (listed.contains(name)) continue;
        // The first in canonical order, names alike but for normalisation by their bytes.
        const int order = firstMissing ? compareComposed(name, *firstMissing) : -1;
        if (order < 0 || (order == 0 && name < *firstMissing)) firstMissing = &name;
    }
    if (firstMissing) return Difference::disappeared(*firstMissing);

    for (const LiveEntry& entry : listing) {
        // With a threshold of 10000000, an unknown folder of 9999999 bytes is passed over and one
        // of 10000000 is reported. The first match in the order of the listing wins.
        if (isFolderLike(entry.kind) && !known.contains(entry.name) && entry.allocated >= threshold) {
            return Difference::appeared(entry.name);
        }
    }
    return std::nullopt;
}

Expected<std::optional<SnapshotCheck::Difference>, SnapshotCheck::CannotCheck>
SnapshotCheck::check(const FileURL& folder, const std::unordered_set<std::string>& known, std::int64_t threshold,
                     const FolderListing& lister) {
    auto listing = lister.entries(folder, known);
    if (!listing) return Unexpected{CannotCheck{reasonOf(listing.error().code), listing.error()}};
    return differences(*listing, known, threshold);
}

Expected<std::optional<SnapshotCheck::Difference>, SnapshotCheck::CannotCheck>
SnapshotCheck::check(const FileURL& folder, const std::unordered_set<std::string>& known, std::int64_t threshold) {
    return check(folder, known, threshold, FolderListing());
}

}  // namespace sablemere
