#include "SablemereCore/History/HistoryQueries.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <utility>

#include "SablemereCore/History/HistoryReader.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/History/SnapshotReadingRefused.hpp"
#include "SablemereCore/History/SnapshotTree.hpp"
#include "SablemereCore/History/ThresholdCrossing.hpp"
#include "SablemereCore/Maps/BucketShare.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Platform/WorkStop.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace sablemere {

std::string_view jsonKey(ContentCategory category) {
    switch (category) {
        case ContentCategory::video: return "video";
        case ContentCategory::photos: return "photos_and_design";
        case ContentCategory::music: return "music_and_audio";
        case ContentCategory::documents: return "documents";
        case ContentCategory::apps: return "apps_and_games";
        case ContentCategory::developer: return "developer";
        case ContentCategory::ai: return "ai_and_agents";
        case ContentCategory::virtualMachines: return "virtual_machines";
        case ContentCategory::archives: return "archives_and_backups";
        case ContentCategory::caches: return "caches";
        case ContentCategory::logs: return "logs";
        case ContentCategory::system: return "system";
        case ContentCategory::other: return "other";
    }
    return "other";
}

namespace HistoryQueries {

namespace {

std::int64_t magnitude(std::int64_t value) {
    return value == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max()
                                                            : (value < 0 ? -value : value);
}

/// Content totals are counted on trees rebuilt with the same fixed folder threshold, whatever the snapshots kept.
constexpr std::int64_t kContentThreshold = 10'000'000;

/// The content map of a snapshot's tree, from the snapshot's own rests.
struct SnapshotContent {
    std::shared_ptr<const ScanTree> tree;
    ContentMap map;

    SnapshotContent(std::shared_ptr<const ScanTree> rebuilt, const Snapshot& snapshot)
        : tree(std::move(rebuilt)), map(*tree, snapshot.restContent(), kContentThreshold) {}
};

/// Asked between the steps of a breakdown (`SnapshotReadingBudget::workHereStops`): the quit has begun, or
/// whoever asked for the work has gone (`WorkStop`).
bool quitting() { return SnapshotReadingBudget::process().workHereStops() || WorkStop::requested(); }

/// The snapshot's tree; none once the quit has begun, which a rebuild of millions of folders looks at as it goes.
std::shared_ptr<const ScanTree> treeUnlessQuitting(const Snapshot& snapshot) {
    return scanTree(snapshot, Calendar::current(), SnapshotReadingBudget::process().workHereStopsCheck());
}

/// Nothing once the quit has begun (`quitting`). Throws `SnapshotReadingRefused` when the budget has no room
/// for the rebuilt tree.
ContentTotals contentTotals(const Snapshot& snapshot) {
    if (snapshot.nodeCount() == 0 || quitting()) return {};
    const std::shared_ptr<const ScanTree> tree = treeUnlessQuitting(snapshot);
    if (!tree || quitting()) return {};
    const ContentMap map(*tree, snapshot.restContent(), kContentThreshold);
    if (quitting()) return {};
    return map.totals(NodeID::root, *tree);
}

std::int64_t roundedContent(std::int64_t bytes) {
    return std::max<std::int64_t>(bytes, 0) / kContentThreshold * kContentThreshold;
}

/// None once the quit has begun (`quitting`). Throws `SnapshotReadingRefused` when the budget has no room for a
/// copy or a tree.
std::vector<TypeChange> typeChanges(const Snapshot& earlier, const Snapshot& current, const ScanCoverage& coverage) {
    // Both count the same folders only once restricted to what both scans read; a restricted copy of millions of
    // folders is worth a look first. A snapshot that read just that is taken as it is, not copied. Each copy and
    // tree is let go of, and its room given back, before the next is made.
    const auto totals = [&coverage](const Snapshot& snapshot) {
        const SnapshotReadingBudget::Turn::Step step;
        if (snapshot.coverage().roots == coverage.roots) return contentTotals(snapshot);
        return contentTotals(snapshot.restricted(coverage.roots));
    };
    if (quitting()) return {};
    const ContentTotals before = totals(earlier);
    if (quitting()) return {};
    const ContentTotals after = totals(current);
    if (quitting()) return {};
    std::vector<TypeChange> result;
    for (const ContentCategory category : kAllContentCategories) {
        const TypeChange change{category, roundedContent(before.bytes[rawValue(category)]),
                                roundedContent(after.bytes[rawValue(category)])};
        if (change.before != change.after) result.push_back(change);
    }
    std::stable_sort(result.begin(), result.end(), [](const TypeChange& a, const TypeChange& b) {
        return magnitude(a.difference()) > magnitude(b.difference());
    });
    return result;
}

/// The folders below the root that stand for the category: a folder whose own bucket is the category is
/// named and not looked into; any other folder large enough is looked into.
std::vector<ContentTypes::Folder> largestFolders(const SnapshotContent& content, ContentCategory category,
                                                 std::int64_t smallest, std::int64_t limit) {
    const ScanTree& tree = *content.tree;
    const BucketMap& buckets = content.map.map();
    std::vector<std::pair<NodeID, std::int64_t>> recorded;
    std::vector<NodeID> stack;
    const auto pushFolders = [&](NodeID folder) {
        for (const NodeID child : tree.children(folder)) {
            if (isFolderLike(tree.kind(child))) stack.push_back(child);
        }
    };
    pushFolders(NodeID::root);
    while (!stack.empty()) {
        const NodeID folder = stack.back();
        stack.pop_back();
        if (tree.allocated(folder) < smallest) continue;
        const std::int64_t bytes = buckets.bytes(rawValue(category), folder, tree);
        if (bytes < smallest) continue;
        if (buckets.bucket(folder) == std::optional<std::int64_t>(rawValue(category))) {
            recorded.emplace_back(folder, bytes);
        } else {
            pushFolders(folder);
        }
    }
    std::stable_sort(recorded.begin(), recorded.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (static_cast<std::int64_t>(recorded.size()) > limit) recorded.resize(static_cast<std::size_t>(limit));
    std::vector<ContentTypes::Folder> folders;
    folders.reserve(recorded.size());
    for (const auto& [node, bytes] : recorded) folders.push_back(ContentTypes::Folder{tree.url(node).fileSystemPath(), bytes});
    return folders;
}

}  // namespace

std::int64_t TypeChange::difference() const { return saturatingSubtract(after, before); }

void Changes::settleThresholdCrossings(const std::string& placePath, const DirectoryLister& lister) {
    ThresholdCrossing::settle(change, placePath, lister);
    for (SnapshotChange& item : inside) ThresholdCrossing::settle(item, lister);
    for (SnapshotChange& item : grewMost) ThresholdCrossing::settle(item, lister);
}

namespace {

/// The folders above a path, nearest first, the whole source ("") last.
std::vector<std::string> ancestorsOf(std::string_view path) {
    std::vector<std::string> result;
    while (!path.empty()) {
        const std::size_t slash = path.rfind('/');
        path = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
        result.emplace_back(path);
    }
    return result;
}

/// The changes of the place at `relative` in the comparison; the sizes are the caller's.
Changes changesAt(const SnapshotComparison& comparison, const std::string& relative, std::int64_t limit) {
    const std::int64_t count = std::max<std::int64_t>(limit, 0);
    std::vector<SnapshotChange> direct = comparison.changes(relative);
    Changes result;
    result.from = comparison.from();
    result.to = comparison.to();
    result.change = comparison.change(relative);
    result.moreInside = std::max<std::int64_t>(static_cast<std::int64_t>(direct.size()) - count, 0);
    if (static_cast<std::int64_t>(direct.size()) > count) direct.resize(static_cast<std::size_t>(count));
    result.inside = std::move(direct);
    result.rest = comparison.unlistedChange(relative);
    result.grewMost = comparison.grewMost(relative, std::min<std::int64_t>(count, 10));
    result.readByOneScan = comparison.placesReadByOneScan(relative);
    result.countsFolderBlocksInOneOnly = comparison.countsFolderBlocksInOneOnly();
    return result;
}

/// A place whose own current snapshot is newer than any snapshot of the folder above it: new when the
/// folder's snapshot before it read the place and did not hold it, unknown when it did not read it. None
/// when no snapshot of the folder is older.
std::optional<Changes> newSinceAbove(const HistorySource& folder, const HistorySource& place, HistoryPeriod period,
                                     const HistoryReader& history, const Snapshot& current) {
    const std::optional<Snapshot> earlier = history.snapshot(folder, period, current.date());
    if (!earlier || !(earlier->date() < current.date())) return std::nullopt;
    const std::string relative = *HistoryStore::relativePath(place.path, folder.path);
    Changes result;
    result.from = earlier->date();
    result.to = current.date();
    result.change.since = result.from;
    result.change.until = result.to;
    if (!earlier->coverage().covers(relative)) {
        result.change.unknown = PlaceChange::Unknown::outsideCoverage;
        return result;
    }
    // The earlier side held the place: its own history would have found it there.
    if (earlier->node(relative)) return std::nullopt;
    result.change.kind = PlaceChange::Kind::appeared;
    result.change.bytes = current.total();
    result.change.isUncertain = current.nodeCount() > 0 && current.isUncertain(0);
    result.sizeAfter = current.total();
    result.sizeAfterIsLowerBound = result.change.isUncertain;
    return result;
}

/// A place that one of the two snapshots does not hold: compared where both hold a folder above it, as that
/// folder's own changes list it, so that a folder that appeared is new and one that vanished is gone. None
/// when no folder above it has two snapshots to compare, or the place is in neither.
std::optional<Changes> changesFromAbove(const HistorySource& place, HistoryPeriod period, const HistoryReader& history,
                                        const std::optional<Snapshot>& current, std::int64_t limit) {
    for (const std::string& above : ancestorsOf(place.path)) {
        // What is read for a folder above is dropped before the next is looked at, and with it its count: each
        // folder above may be the same whole disk, and all of them held at once would not fit beside each other.
        const SnapshotReadingBudget::Turn::Step step;
        const HistorySource folder{place.volume, above};
        std::optional<Snapshot> now = history.currentSnapshot(folder);
        if (!now) continue;
        // The place's own scan is newer than any of the folder above: the place is compared with what the
        // folder's snapshot before that scan read of it.
        if (current && now->date() < current->date()) return newSinceAbove(folder, place, period, history, *current);
        // The place's current snapshot, when it has one, is the later side: a folder above it seen by another
        // scan would compare something else.
        if (current && now->date() != current->date()) continue;
        const std::optional<Snapshot> earlier = history.snapshot(folder, period, now->date());
        if (!earlier || !(earlier->date() < now->date())) continue;
        const std::string relative = *HistoryStore::relativePath(place.path, above);
        const std::optional<std::int32_t> before = earlier->node(relative);
        const std::optional<std::int32_t> after = now->node(relative);
        if (!before && !after) return std::nullopt;
        // Refused for want of room, as a reading may be: the turn says so.
        const std::optional<SnapshotComparison> comparison = SnapshotComparison::withinBudget(*earlier, *now);
        if (!comparison) return std::nullopt;
        Changes result = changesAt(*comparison, relative, limit);
        // Paths below the place, as a comparison of the place itself gives them.
        const auto belowPlace = [&relative](std::string& path) { path.erase(0, relative.size() + 1); };
        for (SnapshotChange& change : result.inside) belowPlace(change.relativePath);
        for (SnapshotChange& change : result.grewMost) belowPlace(change.relativePath);
        for (SnapshotComparison::ReadByOneScan& item : result.readByOneScan) {
            if (item.relativePath.size() > relative.size()) belowPlace(item.relativePath);
            else item.relativePath.clear();
        }
        if (before) {
            result.sizeBefore = earlier->allocated()[static_cast<std::size_t>(*before)];
            result.sizeBeforeIsLowerBound = earlier->isUncertain(*before);
        }
        if (after) {
            result.sizeAfter = now->allocated()[static_cast<std::size_t>(*after)];
            result.sizeAfterIsLowerBound = now->isUncertain(*after);
        }
        // Inside a folder that appeared or vanished, the comparison tells the kind and the sizes the amount.
        if (result.change.kind == PlaceChange::Kind::appeared && result.change.bytes == 0) {
            result.change.bytes = result.sizeAfter;
        } else if (result.change.kind == PlaceChange::Kind::disappeared && result.change.bytes == 0) {
            result.change.bytes = saturatingSubtract(0, result.sizeBefore);
        }
        return result;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Snapshot> newestStoredAfter(const HistorySource& place, const HistoryReader& history, Date after) {
    struct Candidate {
        HistorySource source;
        HistoryEntry entry;
        std::string relative;
    };
    std::vector<Candidate> candidates;
    for (const HistorySource& source : history.sourcesCovering(place)) {
        std::optional<std::string> relative = HistoryStore::relativePath(place.path, source.path);
        if (!relative) continue;
        for (const HistoryEntry& entry : history.entries(source)) {
            if (after < entry.date) candidates.push_back({source, entry, *relative});
        }
    }
    // Newest first; of equal dates the more specific source, which comes first already.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.entry.date > b.entry.date; });
    for (const Candidate& candidate : candidates) {
        std::optional<Snapshot> stored = history.snapshot(candidate.source, candidate.entry);
        if (!stored) continue;
        if (std::optional<Snapshot> cut = Snapshot::cutOut(std::move(*stored), candidate.relative)) return cut;
    }
    return std::nullopt;
}

std::optional<Snapshot> newestStoredAfter(const HistorySource& place, const HistoryStore& store, Date after) {
    return newestStoredAfter(place, HistoryStoreReader(store), after);
}

std::optional<Changes> changes(const HistorySource& place, HistoryPeriod period, const HistoryReader& history,
                               std::int64_t limit, TypeBreakdown types) {
    std::optional<Snapshot> current = history.currentSnapshot(place);
    if (current) {
        // The later side is the snapshot dated latest, whatever the clock read at the last scan.
        const Date currentDate = current->date();
        std::optional<Snapshot> newer;
        {
            SnapshotReadingBudget::Turn::Step step;
            newer = newestStoredAfter(place, history, currentDate);
            if (newer) step.leaveToTurn();
        }
        if (newer) current = std::move(newer);
    }
    // Gone since: the place is in no current snapshot, but may be in an earlier one of a folder above it.
    if (!current) return changesFromAbove(place, period, history, current, limit);
    std::optional<Snapshot> earlier;
    {
        // An earlier side that does not compare is dropped, and counted no longer, before the folders above are read.
        SnapshotReadingBudget::Turn::Step step;
        earlier = history.snapshot(place, period, current->date());
        if (earlier && !(earlier->date() < current->date())) {
            // Gone before its step gives its bytes back, so that no reading counts on room still taken.
            earlier.reset();
            return std::nullopt;
        }
        if (earlier) step.leaveToTurn();
    }
    // New since: two snapshots of a folder above it, the earlier without the place.
    if (!earlier) return changesFromAbove(place, period, history, current, limit);

    const std::optional<SnapshotComparison> comparison = SnapshotComparison::withinBudget(*earlier, *current);
    if (!comparison) return std::nullopt;
    Changes result = changesAt(*comparison, std::string(), limit);
    result.sizeBefore = comparison->totalBefore();
    result.sizeAfter = comparison->totalAfter();
    result.sizeBeforeIsLowerBound = comparison->isTotalBeforeLowerBound();
    result.sizeAfterIsLowerBound = comparison->isTotalAfterLowerBound();
    if (types == TypeBreakdown::include && result.readByOneScan.empty()) {
        // Without room for the breakdown the answer is refused whole, as when its readings are: the turn says why.
        try {
            result.byType = typeChanges(*earlier, *current, comparison->coverage());
        } catch (const SnapshotReadingRefused&) {
            return std::nullopt;
        }
    }
    return result;
}

std::optional<Changes> changes(const HistorySource& place, HistoryPeriod period, const HistoryStore& store,
                               std::int64_t limit, TypeBreakdown types) {
    return changes(place, period, HistoryStoreReader(store), limit, types);
}

std::vector<SizePoint> sizeHistory(const HistorySource& place, const HistoryReader& history) {
    std::optional<Snapshot> read;
    {
        // Held while every stored snapshot is read after it, the current one is counted at what it holds, and
        // what each comparison takes for its nodes, not at its decode's peak: that is over before the next
        // reading starts.
        SnapshotReadingBudget::Turn::Step step;
        read = history.currentSnapshot(place);
        if (read) {
            step.leaveToTurn(read->heldBytes() + static_cast<std::uint64_t>(read->nodeCount()) *
                                                     SnapshotComparison::bytesPerLaterNode);
        }
    }
    const std::optional<Snapshot> current = std::move(read);
    if (!current) return {};
    // Sizes are rounded down to the threshold, as `changes` and the sidebar give them, so that the answers
    // agree. Only a folder scanned alone below the threshold, which its own snapshot keeps whatever its size,
    // takes the root to the byte, which the current form keeps: rounded, it would read as nothing at all.
    const bool exactRoot = current->nodeCount() > 0 && !current->preciseAllocated().empty() && current->total() == 0;
    const std::int64_t total = exactRoot ? current->preciseAllocated().front() : current->total();
    std::map<Date, SizePoint> points{
        {current->date(), SizePoint{current->date(), total, current->nodeCount() > 0 && current->isUncertain(0)}}};
    for (const HistorySource& source : history.sourcesCovering(place)) {
        const std::optional<std::string> relative = HistoryStore::relativePath(place.path, source.path);
        if (!relative) continue;
        for (const HistoryEntry& entry : history.entries(source)) {
            // Every stored date is a point, those after the current snapshot's too: a scan made while the clock
            // read earlier hides none of them.
            if (points.contains(entry.date)) continue;
            // Each stored snapshot is dropped before the next is read: within a turn, it is counted no longer.
            const SnapshotReadingBudget::Turn::Step step;
            std::optional<Snapshot> stored = history.snapshot(source, entry);
            if (!stored) continue;
            // The file goes once the place is cut out of it; the place that is its root is the file itself.
            const std::optional<Snapshot> cut = Snapshot::cutOut(std::move(*stored), *relative);
            if (!cut) continue;
            const std::optional<SnapshotComparison> comparison = SnapshotComparison::withinBudget(*cut, *current);
            if (!comparison) continue;
            const PlaceChange change = comparison->change("");
            if (change.unknown) continue;
            points.emplace(entry.date,
                           SizePoint{entry.date, saturatingSubtract(total, change.bytes),
                                     comparison->isTotalBeforeLowerBound() || comparison->isTotalAfterLowerBound(),
                                     comparison->countsFolderBlocksInOneOnly()});
        }
    }
    std::vector<SizePoint> result;
    result.reserve(points.size());
    for (const auto& [date, point] : points) result.push_back(point);
    return result;
}

std::vector<SizePoint> sizeHistory(const HistorySource& place, const HistoryStore& store) {
    return sizeHistory(place, HistoryStoreReader(store));
}

std::vector<VolumeMeasurement> diskHistory(std::string_view volumeKey, const HistoryReader& history,
                                           const Calendar& calendar) {
    std::map<Date, VolumeMeasurement> days;
    for (const VolumeMeasurement& measurement : history.volumeMeasurements(volumeKey)) {
        // A later reading in the log stands for its day.
        days.insert_or_assign(calendar.startOfDay(measurement.date), measurement);
    }
    std::vector<VolumeMeasurement> result;
    result.reserve(days.size());
    for (const auto& [day, measurement] : days) result.push_back(measurement);
    return result;
}

std::optional<ContentTypes> contentTypes(const HistorySource& place, const HistoryReader& history, std::int64_t limit) {
    const std::optional<Snapshot> current = history.currentSnapshot(place);
    if (!current) return std::nullopt;
    ContentTypes result;
    result.date = current->date();
    if (current->nodeCount() == 0) return result;

    // Nobody takes the answer once the quit has begun. Without room for the tree the answer is refused, the
    // turn saying why.
    std::shared_ptr<const ScanTree> tree;
    try {
        tree = treeUnlessQuitting(*current);
    } catch (const SnapshotReadingRefused&) {
        return std::nullopt;
    }
    if (!tree || quitting()) return std::nullopt;
    const SnapshotContent content(std::move(tree), *current);
    if (quitting()) return std::nullopt;
    const ContentTotals totals = content.map.totals(NodeID::root, *content.tree);
    result.total = saturatingSum(totals.bytes);
    const std::int64_t rootBytes = current->total();
    const std::int64_t smallest = rootBytes > 99'999'999'999 ? rootBytes / 2000 : 50'000'000;
    const std::int64_t count = std::max<std::int64_t>(limit, 0);
    for (const ContentShare& share : ContentMap::shares(totals)) {
        result.entries.push_back(ContentTypes::Entry{share.category, share.bytes,
                                                     count == 0 ? std::vector<ContentTypes::Folder>()
                                                                : largestFolders(content, share.category, smallest, count)});
    }
    return result;
}

std::optional<ContentTypes> contentTypes(const HistorySource& place, const HistoryStore& store, std::int64_t limit) {
    return contentTypes(place, HistoryStoreReader(store), limit);
}

std::vector<VolumeMeasurement> diskHistory(std::string_view volumeKey, const HistoryStore& store,
                                           const Calendar& calendar) {
    return diskHistory(volumeKey, HistoryStoreReader(store), calendar);
}

}  // namespace HistoryQueries

}  // namespace sablemere
