/*
 * Fills sidebar folders with their size, their change over a period and the points of their
 * history. Each folder takes one of two routes: from the tree on screen and its comparison, or
 * from saved snapshots when either is lacking. Both routes get their snapshot lists through a
 * table that lives for one call of items(), backed by a cache that lasts between calls. At the end
 * of items() the cache drops each source that the call did not look up.
 */
#include "Ferrowind/Model/FolderSizes.hpp"

#include <algorithm>
#include <map>

#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

using sablemere::HistorySource;
using sablemere::HistoryStore;
using sablemere::Snapshot;
using sablemere::SnapshotComparison;

std::vector<FolderItem> FolderSizes::items(std::vector<FolderItem> items, const Screen* screen,
                                           const HistoryStore* store, sablemere::HistoryPeriod period,
                                           const PlaceResolver& resolver) {
    sablemere::assertMainThread("FolderSizes::items");
    Table table;
    for (auto& item : items) {
        std::optional<sablemere::NodeID> node;
        if (screen && screen->tree) {
            const auto found = screen->tree->node(item.path);
            if (found && sablemere::isFolderLike(screen->tree->kind(*found))) node = found;
        }
        // Overwrites whatever size was passed in. A folder outside the tree starts with none and
        // gets one only if fillFromHistory finds a snapshot.
        item.size = node ? std::optional(screen->tree->allocated(*node)) : std::nullopt;
        if (node && screen->comparison) {
            fillFromTree(item, *node, *screen, table, store, period);
            // The history is not tried after this, even when the comparison does not know the
            // folder's change.
            continue;
        }
        if (!store) continue;
        std::optional<HistorySource> place;
        if (node) {
            // Trees are rooted at their volume, so a path below the tree's root is one below the volume's.
            place = HistorySource{screen->volume, screen->tree->relativePath(*node)};
        } else if (resolver) {
            place = resolver(item.path);
        }
        if (place) fillFromHistory(item, *place, node.has_value(), table, *store, period);
    }
    // The table names the sources this call looked up, so snapshots of other sources are let go
    // here. A call without items empties the cache.
    std::erase_if(snapshotCache_, [&](const auto& entry) { return !table.contains(entry.first); });
    return items;
}

void FolderSizes::fillFromTree(FolderItem& item, sablemere::NodeID node, const Screen& screen, Table& table,
                               const HistoryStore* store, sablemere::HistoryPeriod period) {
    const std::string relative = screen.tree->relativePath(node);
    const auto placeChange = screen.comparison->change(relative);
    if (placeChange.unknown) return;
    item.change = placeChange.bytes;
    item.isUncertain = placeChange.isUncertain;
    // The empty path stands for the whole volume. Folders on one volume thus share one list, and
    // each finds itself in it by its relative path.
    const auto list = snapshotsVia(table, HistorySource{screen.volume, ""}, store, period);
    item.points = points(relative, screen.tree->allocated(node), *screen.comparison, screen.snapshot.get(), *list);
}

void FolderSizes::fillFromHistory(FolderItem& item, const HistorySource& place, bool inTree, Table& table,
                                  const HistoryStore& store, sablemere::HistoryPeriod period) {
    const auto current = store.currentSnapshot(place);
    if (!current) return;
    // A folder in the tree keeps the size measured there and gets no size date; only a size taken
    // from a snapshot carries that snapshot's date.
    if (!inTree) {
        item.size = current->total();
        item.sizeDate = current->date();
    }
    const auto earlier = store.snapshot(place, period, current->date());
    if (!earlier) return;
    const auto placeChange = SnapshotComparison(*earlier, *current).change("");
    if (placeChange.unknown) return;
    item.change = placeChange.bytes;
    item.isUncertain = placeChange.isUncertain;

    const std::int64_t total = current->total();
    // An earlier size is today's total less what was gained since: a total of 900 with a change of
    // 200 gives 700, before rounding. The subtraction saturates, so extreme values cannot
    // overflow.
    const auto sizeAfter = [total](std::int64_t change) {
        return FolderPoint::rounded(sablemere::saturatingSubtract(total, change));
    };
    // The map keeps the dates in order and each date once. Both ends are entered first, so
    // snapshots of covering sources only fill the time between them.
    std::map<sablemere::Date, std::int64_t> history;
    history[earlier->date()] = sizeAfter(placeChange.bytes);
    history[current->date()] = FolderPoint::rounded(total);
    for (const auto& source : store.sourcesCovering(place)) {
        const auto relative = HistoryStore::relativePath(place.path, source.path);
        if (!relative) continue;
        const auto list = snapshotsVia(table, source, &store, period);
        for (const auto& snapshot : *list) {
            const auto date = snapshot.date();
            // Only dates strictly between the two ends are taken, and the first source to supply a
            // date wins over later ones.
            if (date <= earlier->date() || date >= current->date() || history.contains(date)) continue;
            // A covering snapshot is cut down to this place before it is compared with the current
            // one. Where the cut or the change cannot be had, the date is left out rather than
            // shown as zero.
            const auto cut = snapshot.subtree(*relative);
            if (!cut) continue;
            const auto change = SnapshotComparison::change("", *cut, *current);
            if (!change) continue;
            history.emplace(date, sizeAfter(*change));
        }
    }
    item.points.clear();
    for (const auto& [date, size] : history) item.points.push_back(FolderPoint{date, size});
}

// Asks the store about each source once per call of items(): later folders with the same source
// get the list from the table, without the entries being read again.
FolderSizes::Snapshots FolderSizes::snapshotsVia(Table& table, const HistorySource& source,
                                                 const HistoryStore* store, sablemere::HistoryPeriod period) {
    if (const auto found = table.find(source); found != table.end()) return found->second;
    auto list = snapshots(source, store, period);
    table.emplace(source, list);
    return list;
}

FolderSizes::Snapshots FolderSizes::snapshots(const HistorySource& source, const HistoryStore* store,
                                              sablemere::HistoryPeriod period) {
    sablemere::assertMainThread("FolderSizes::snapshots");
    if (!store) return std::make_shared<const std::vector<Snapshot>>();
    const auto entries = store->entries(source);
    // Keeps the last keptEntries entries. If the limit were 30, 50 entries would start at index
    // 20; std::min keeps the unsigned subtraction from wrapping when there are fewer.
    std::vector<sablemere::HistoryEntry> kept(
        entries.begin() + static_cast<std::ptrdiff_t>(entries.size() - std::min(entries.size(), keptEntries)),
        entries.end());
    if (!entries.empty()) {
        const auto baseline = store->selectedEntries(source, period, entries.back().date);
        // The entry the period starts from can lie outside that tail. It is put in front, unless
        // already kept, so that the list reaches back to it.
        if (baseline && std::none_of(kept.begin(), kept.end(), [&](const auto& e) { return e.id == baseline->id; })) {
            kept.insert(kept.begin(), *baseline);
        }
    }
    std::vector<std::int64_t> ids;
    ids.reserve(kept.size());
    for (const auto& entry : kept) ids.push_back(entry.id);
    // The cached list is reused only for the same ids in the same order. A new entry, or a period
    // with another starting entry, changes the ids and loads the list again.
    if (const auto cached = snapshotCache_.find(source); cached != snapshotCache_.end() && cached->second.ids == ids) {
        return cached->second.snapshots;
    }
    auto loaded = std::make_shared<std::vector<Snapshot>>();
    for (const auto& entry : kept) {
        // An entry that yields no snapshot is skipped, so the list can be shorter than the ids.
        if (auto snapshot = store->snapshot(source, entry)) loaded->push_back(std::move(*snapshot));
    }
    Snapshots shared = std::move(loaded);
    // Replacing the cached list does not disturb a caller that still holds the former one, since
    // the lists are shared and constant.
    snapshotCache_[source] = Cached{std::move(ids), shared};
    return shared;
}

std::vector<FolderPoint> FolderSizes::points(std::string_view relativePath, std::int64_t size,
                                             const SnapshotComparison& comparison, const Snapshot* latest,
                                             const std::vector<Snapshot>& snapshots) {
    std::vector<FolderPoint> made;
    for (const auto& snapshot : snapshots) {
        // The start of the comparison is included and its end is not, because the end gets its own
        // point below from the measured size. Without a latest snapshot there is nothing to
        // compare with, and that last point is the only one.
        if (snapshot.date() < comparison.from() || snapshot.date() >= comparison.to() || !latest) continue;
        const auto change = SnapshotComparison::change(relativePath, snapshot, *latest);
        if (!change) continue;
        // Works back from the present size: 500 now with 120 gained since the snapshot gives 380,
        // before rounding.
        made.push_back(FolderPoint{snapshot.date(), FolderPoint::rounded(sablemere::saturatingSubtract(size, *change))});
    }
    made.push_back(FolderPoint{comparison.to(), FolderPoint::rounded(size)});
    return made;
}

// Lists the sources whose snapshots are held at this moment; the next call of items() may drop
// some of them.
std::vector<HistorySource> FolderSizes::cachedSources() const {
    std::vector<HistorySource> sources;
    for (const auto& [source, cached] : snapshotCache_) sources.push_back(source);
    return sources;
}

}  // namespace ferrowind
