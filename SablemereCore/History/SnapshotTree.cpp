#include "SablemereCore/History/SnapshotTree.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/History/SnapshotReadingRefused.hpp"
#include "SablemereCore/Maps/DateGroup.hpp"
#include "SablemereCore/Maps/RestBuckets.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

namespace sablemere {
namespace {

constexpr std::int32_t noSeconds = std::numeric_limits<std::int32_t>::min();
/// Stored rows appended between two looks at a stop: as often as the finishing looks.
constexpr std::size_t kRowsBetweenStopLooks = 4096;

std::optional<Date> dateOfSeconds(std::int32_t seconds) {
    if (seconds == noSeconds) return std::nullopt;
    return Date{static_cast<double>(seconds)};
}

/// Bytes that listed entries account for inside one folder.
struct ListedBytes {
    std::int64_t allocated = 0;
    std::int64_t logical = 0;

    void add(const LiveEntry& entry) {
        allocated = saturatingAdd(allocated, std::max<std::int64_t>(entry.allocated, 0));
        logical = saturatingAdd(logical, std::max<std::int64_t>(entry.logical, 0));
    }
};

std::string entryPath(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    std::string path = folder;
    path.push_back('/');
    path.append(name);
    return path;
}

/// Where each listing will attach, worked out before any row is made: a stored folder's own bytes are
/// settled while its row is appended, before the listings' rows follow, so the bytes that listings take
/// out of it must be known first. Only entries that are added count, and they count against the folder
/// they are added to, so that listed entries always take their place inside the stored total.
struct ListingPlan {
    /// Per listing: the stored node it attaches to; none when it attaches to an added folder or is skipped.
    std::vector<std::optional<std::int32_t>> storedFolder;
    std::vector<bool> attaches;
    /// Per listing and entry: whether the entry becomes a row.
    std::vector<std::vector<bool>> adds;
    std::unordered_map<std::int32_t, ListedBytes> byStoredNode;
    /// By the path of a folder added from a listing.
    std::unordered_map<std::string, ListedBytes> byAddedPath;

    ListingPlan(const Snapshot& snapshot, std::span<const LiveListing> listings)
        : storedFolder(listings.size()), attaches(listings.size(), false), adds(listings.size()) {
        std::unordered_set<std::string> addedPaths;
        std::unordered_map<std::int32_t, std::unordered_set<std::string>> storedChildNames;
        for (std::size_t k = 0; k < listings.size(); ++k) {
            const LiveListing& listing = listings[k];
            storedFolder[k] = snapshot.node(listing.folder);
            if (!storedFolder[k] && !addedPaths.contains(listing.folder)) continue;
            attaches[k] = true;
            const std::unordered_set<std::string>* stored = nullptr;
            if (storedFolder[k]) stored = &childNames(snapshot, *storedFolder[k], storedChildNames);
            ListedBytes& bytes = storedFolder[k] ? byStoredNode[*storedFolder[k]] : byAddedPath[listing.folder];
            adds[k].assign(listing.entries.size(), false);
            for (std::size_t j = 0; j < listing.entries.size(); ++j) {
                const LiveEntry& entry = listing.entries[j];
                if (entry.kind == NodeKind::mountPoint) continue;
                // A listing of a stored folder names the subfolders the snapshot keeps too (without sizes,
                // as the caller holds them): the stored rows stand for them, and a second, empty row of
                // the same name would only mislead.
                if (stored && isFolderLike(entry.kind) && stored->contains(entry.name)) continue;
                adds[k][j] = true;
                bytes.add(entry);
                if (isFolderLike(entry.kind)) addedPaths.insert(entryPath(listing.folder, entry.name));
            }
        }
    }

    ListedBytes forStoredNode(std::int32_t node) const {
        const auto found = byStoredNode.find(node);
        return found == byStoredNode.end() ? ListedBytes{} : found->second;
    }
    ListedBytes forAddedPath(const std::string& path) const {
        const auto found = byAddedPath.find(path);
        return found == byAddedPath.end() ? ListedBytes{} : found->second;
    }

private:
    /// The names of a stored node's children; children follow their parent in the snapshot.
    static const std::unordered_set<std::string>& childNames(
        const Snapshot& snapshot, std::int32_t node, std::unordered_map<std::int32_t, std::unordered_set<std::string>>& cache) {
        const auto [found, inserted] = cache.try_emplace(node);
        if (inserted) {
            for (std::int32_t j = node + 1; j < snapshot.nodeCount(); ++j) {
                if (snapshot.parents()[static_cast<std::size_t>(j)] == node) found->second.insert(std::string(snapshot.name(j)));
            }
        }
        return found->second;
    }
};

/// The listing's entries in ascending composed-name order, names that differ only in normalisation by their
/// bytes, equal names in listing order.
std::vector<std::size_t> nameOrder(const LiveListing& listing) {
    std::vector<std::pair<std::string, std::size_t>> keyed;
    keyed.reserve(listing.entries.size());
    for (std::size_t j = 0; j < listing.entries.size(); ++j) keyed.emplace_back(composedForm(listing.entries[j].name), j);
    // Composed UTF-8 orders by its bytes as by its code points.
    std::stable_sort(keyed.begin(), keyed.end(), [&listing](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return listing.entries[a.second].name < listing.entries[b.second].name;
    });
    std::vector<std::size_t> order;
    order.reserve(keyed.size());
    for (const auto& [key, index] : keyed) order.push_back(index);
    return order;
}

}  // namespace

std::shared_ptr<const ScanTree> scanTree(const Snapshot& snapshot) { return scanTree(snapshot, Calendar::current()); }

std::shared_ptr<const ScanTree> scanTree(const Snapshot& snapshot, const Calendar& calendar,
                                         const std::function<bool()>& stopRequested) {
    return scanTree(snapshot, FileURL::directory(snapshot.rootPath()), {}, false, calendar, stopRequested);
}

std::shared_ptr<const ScanTree> coloredScanTree(const Snapshot& snapshot, const FileURL& rootURL,
                                                std::span<const LiveListing> listings) {
    return coloredScanTree(snapshot, rootURL, listings, Calendar::current());
}

std::shared_ptr<const ScanTree> coloredScanTree(const Snapshot& snapshot, const FileURL& rootURL,
                                                std::span<const LiveListing> listings, const Calendar& calendar,
                                                const std::function<bool()>& stopRequested) {
    return scanTree(snapshot, rootURL, listings, true, calendar, stopRequested);
}

std::shared_ptr<const ScanTree> scanTree(const Snapshot& snapshot, const FileURL& rootURL,
                                         std::span<const LiveListing> listings, bool withColors,
                                         const Calendar& calendar, const std::function<bool()>& stopRequested) {
    const std::int32_t n = snapshot.nodeCount();
    if (n == 0) {
        TreeBuilder builder(storedFormOfGiven(rootURL.lastPathComponent()), NodeKind::directory, std::nullopt, 1);
        return builder.finishUnlessStopped(rootURL, snapshot.coverage(), false, nullptr, stopRequested);
    }
    // The tree and the map made of it take room that only the snapshot read tells (`SnapshotReadingCost`).
    std::uint64_t holdingBytes = 0;
    for (const std::int64_t bytes : snapshot.allocated()) holdingBytes += bytes > 0 ? 1 : 0;
    if (!SnapshotReadingBudget::process().growHere(holdingBytes * SnapshotReadingCost::perRebuiltFolderHoldingBytes)) {
        throw SnapshotReadingRefused();
    }
    // A snapshot read from a day-form file has no colour columns to take sizes, dates or hidden bits from.
    const bool colors = withColors && snapshot.hasColors();
    const bool hasTimestamps = colors && !snapshot.timestamps().empty();
    const auto un = static_cast<std::size_t>(n);
    const std::vector<std::int64_t>& sizes = colors ? snapshot.preciseAllocated() : snapshot.allocated();
    const std::vector<std::int64_t>& logicalSizes = colors ? snapshot.logical() : snapshot.allocated();
    const std::vector<std::int32_t>& parents = snapshot.parents();
    const std::vector<NodeKind>& kinds = snapshot.kinds();
    const std::vector<NodeFlags>& flags = snapshot.flags();
    auto dateOfDay = [&calendar](std::int32_t day) { return dateOfLocalDay(day, calendar); };

    std::size_t listedEntries = 0;
    for (const LiveListing& listing : listings) listedEntries += listing.entries.size();
    TreeBuilder builder(snapshot.name(0), kinds[0], std::nullopt, static_cast<std::int64_t>(un + listedEntries));
    // The stored names' room at once: grown name by name, one long name would stand in it three times over
    // while it is copied into larger room.
    builder.names.reserve(un + listedEntries, snapshot.names().characterBytes());

    const ListingPlan plan(snapshot, listings);

    std::vector<std::int64_t> childSizes(un, 0);
    std::vector<std::int64_t> childLogical(un, 0);
    for (std::size_t i = 1; i < un; ++i) {
        const auto p = static_cast<std::size_t>(parents[i]);
        childSizes[p] = saturatingAdd(childSizes[p], sizes[i]);
        childLogical[p] = saturatingAdd(childLogical[p], logicalSizes[i]);
    }

    for (std::size_t i = 0; i < un; ++i) {
        // Appending millions of stored rows takes as long as a step of the finishing: a stop is looked at
        // here too, before the finishing begins.
        if (stopRequested && i % kRowsBetweenStopLooks == 0 && stopRequested()) return nullptr;
        const NodeID row = i == 0 ? NodeID::root
                                  : builder.append(NodeID{parents[i]}, snapshot.name(static_cast<std::int32_t>(i)),
                                                   kinds[i], 0, 0, std::nullopt, std::nullopt, std::nullopt, false);
        if (colors) {
            std::optional<Date> modified;
            std::optional<Date> created;
            if (hasTimestamps) {
                modified = dateOfSeconds(snapshot.timestamps()[i].modified);
                created = dateOfSeconds(snapshot.timestamps()[i].created);
            } else {
                modified = dateOfDay(snapshot.lastChangeDays()[i]);
                if (isFolderLike(kinds[i])) {
                    const auto own = snapshot.ownCreationDays().find(static_cast<std::int32_t>(i));
                    if (own != snapshot.ownCreationDays().end()) created = dateOfDay(own->second);
                } else {
                    created = dateOfDay(snapshot.oldestItemDays()[i]);
                }
            }
            builder.setDetails(row, modified, created, snapshot.hidden()[i]);
        }
        builder.setOldestDate(hasTimestamps ? dateOfSeconds(snapshot.timestamps()[i].oldest)
                                            : dateOfDay(snapshot.oldestItemDays()[i]),
                              row);
        builder.nodeFlags[i] = flags[i];

        const ListedBytes listed = plan.forStoredNode(static_cast<std::int32_t>(i));
        const std::int64_t rest = saturatingSubtract(saturatingSubtract(sizes[i], childSizes[i]), listed.allocated);
        const bool uncertain = flags[i].intersects(NodeFlags::allocatedLowerBound | NodeFlags::allocatedUnknown);
        if (rest >= 1 || childLogical[i] < logicalSizes[i] || uncertain) {
            const std::int64_t logicalRest =
                saturatingSubtract(saturatingSubtract(logicalSizes[i], childLogical[i]), listed.logical);
            builder.addSizes(row, std::max<std::int64_t>(rest, 0), std::max<std::int64_t>(logicalRest, 0), uncertain);
        }
    }

    RestBuckets rests = snapshot.restContent();
    std::unordered_map<std::string, NodeID> addedFolders;
    for (std::size_t k = 0; k < listings.size(); ++k) {
        if (!plan.attaches[k]) continue;
        const LiveListing& listing = listings[k];
        const NodeID folder = plan.storedFolder[k] ? NodeID{*plan.storedFolder[k]} : addedFolders.at(listing.folder);
        for (const std::size_t j : nameOrder(listing)) {
            if (!plan.adds[k][j]) continue;
            const LiveEntry& entry = listing.entries[j];
            NodeID row;
            if (isFolderLike(entry.kind)) {
                std::string path = entryPath(listing.folder, entry.name);
                row = builder.append(folder, entry.name, entry.kind, std::nullopt, std::nullopt, std::nullopt,
                                     entry.modified, entry.created, entry.hidden);
                builder.nodeFlags[static_cast<std::size_t>(row.rawValue)] = entry.flags;
                builder.setOldestDate(entry.oldestItem, row);
                const ListedBytes inside = plan.forAddedPath(path);
                builder.addSizes(row, std::max<std::int64_t>(saturatingSubtract(entry.allocated, inside.allocated), 0),
                                 std::max<std::int64_t>(saturatingSubtract(entry.logical, inside.logical), 0), false);
                addedFolders.insert_or_assign(std::move(path), row);
            } else {
                row = builder.append(folder, entry.name, entry.kind, std::max<std::int64_t>(entry.allocated, 0),
                                     std::max<std::int64_t>(entry.logical, 0), std::nullopt, entry.modified,
                                     entry.created, entry.hidden);
                builder.nodeFlags[static_cast<std::size_t>(row.rawValue)] = entry.flags;
            }
            if (entry.rests) {
                rests.append(entry.rests->parts(0));
            } else {
                rests.append({});
            }
        }
    }

    return builder.finishUnlessStopped(rootURL, snapshot.coverage(), colors,
                                       std::make_shared<const RestBuckets>(std::move(rests)), stopRequested);
}

}  // namespace sablemere
