#include "Ferrowind/Sidebar/FolderSizes.hpp"

#include <algorithm>
#include <map>

#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/SharedDecodeReader.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/History/SnapshotFileFormat.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

using sablemere::HistorySource;
using sablemere::HistoryStore;
using sablemere::Snapshot;
using sablemere::SnapshotComparison;

namespace {

/// A source's newest entries with the period's baseline in front: the snapshots a size history reads.
std::vector<sablemere::HistoryEntry> entriesToRead(const HistorySource& source, const HistoryStore& store,
                                                   sablemere::HistoryPeriod period) {
    const auto entries = store.entries(source);
    std::vector<sablemere::HistoryEntry> kept(
        entries.begin() +
            static_cast<std::ptrdiff_t>(entries.size() - std::min(entries.size(), FolderSizes::keptEntries)),
        entries.end());
    if (!entries.empty()) {
        const auto baseline = store.selectedEntries(source, period, entries.back().date);
        if (baseline && std::none_of(kept.begin(), kept.end(), [&](const auto& e) { return e.id == baseline->id; })) {
            kept.insert(kept.begin(), *baseline);
        }
    }
    return kept;
}

/// Whether the snapshot was taken within the comparison's period, before its end.
bool liesWithin(const Snapshot& snapshot, const SnapshotComparison& comparison) {
    return snapshot.date() >= comparison.from() && snapshot.date() < comparison.to();
}

}  // namespace

class FolderSizes::ReaderLease {
public:
    ReaderLease(FolderSizes& sizes, const sablemere::SharedDecodeReader* reader, std::stop_token stop) : sizes_(sizes) {
        sizes_.reader_ = reader;
        sizes_.stop_ = std::move(stop);
    }
    ~ReaderLease() {
        sizes_.reader_ = nullptr;
        sizes_.stop_ = {};
    }
    ReaderLease(const ReaderLease&) = delete;
    ReaderLease& operator=(const ReaderLease&) = delete;

private:
    FolderSizes& sizes_;
};

std::vector<FolderItem> FolderSizes::items(std::vector<FolderItem> items, const Screen* screen,
                                           const HistoryStore* store, sablemere::HistoryPeriod period,
                                           const PlaceResolver& resolver,
                                           const sablemere::SharedDecodeReader* reader, std::stop_token stop) {
    // Whatever way it returns, the reader is the caller's and goes with this call.
    const ReaderLease lease(*this, reader, std::move(stop));
    // The files read for the cuts are dropped one by one, the cuts and copies kept with their counted cost;
    // within a turn, so that no other work holding snapshots waits for this while it waits for that.
    const sablemere::SnapshotReadingBudget::Turn turn(sablemere::SnapshotReadingCost::Use::compare, stop_);
    // Where each item is measured, first for all of them: a stored file is read once for every favourite
    // on its source, and only their folders are kept of it.
    struct Measure {
        std::optional<sablemere::NodeID> node;
        std::optional<HistorySource> place;
    };
    std::vector<Measure> measures(items.size());
    WantedPaths wanted;
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto& item = items[i];
        auto& measure = measures[i];
        if (screen && screen->tree) {
            const auto found = screen->tree->node(item.path);
            if (found && sablemere::isFolderLike(screen->tree->kind(*found))) measure.node = found;
        }
        item.size = measure.node ? std::optional(screen->tree->allocated(*measure.node)) : std::nullopt;
        item.sizeStatus = measure.node ? screen->tree->flags(*measure.node) : sablemere::NodeFlags{};
        if ((measure.node && screen->comparison) || !store) continue;
        if (measure.node) {
            // Trees are rooted at their volume, so a path below the tree's root is one below the volume's.
            measure.place = HistorySource{screen->volume, screen->tree->relativePath(*measure.node)};
        } else if (resolver) {
            measure.place = resolver(item.path);
        }
        if (!measure.place) continue;
        for (const auto& source : store->sourcesCovering(*measure.place)) {
            auto relative = HistoryStore::relativePath(measure.place->path, source.path);
            if (!relative) continue;
            auto& paths = wanted[source];
            if (std::find(paths.begin(), paths.end(), *relative) == paths.end()) paths.push_back(std::move(*relative));
        }
    }

    for (auto& [source, files] : fileCuts_) {
        for (auto& [id, file] : files) file.used = false;
    }
    Table table;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& measure = measures[i];
        if (measure.node && screen->comparison) {
            fillFromTree(items[i], *measure.node, *screen, table, store, period);
        } else if (measure.place) {
            fillFromHistory(items[i], *measure.place, measure.node.has_value(), wanted, *store, period);
        }
    }
    std::erase_if(snapshotCache_, [&](const auto& entry) { return !table.contains(entry.first); });
    for (auto& [source, files] : fileCuts_) std::erase_if(files, [](const auto& entry) { return !entry.second.used; });
    std::erase_if(fileCuts_, [](const auto& entry) { return entry.second.empty(); });
    return items;
}

void FolderSizes::fillFromTree(FolderItem& item, sablemere::NodeID node, const Screen& screen, Table& table,
                               const HistoryStore* store, sablemere::HistoryPeriod period) {
    const std::string relative = screen.tree->relativePath(node);
    const auto placeChange = screen.comparison->change(relative);
    if (placeChange.unknown) return;
    item.change = placeChange.bytes;
    item.isUncertain = placeChange.isUncertain;
    const auto list = snapshotsVia(table, HistorySource{screen.volume, ""}, store, period);
    item.points = points(relative, screen.tree->allocated(node), *screen.comparison, screen.snapshot.get(), *list);
}

void FolderSizes::fillFromHistory(FolderItem& item, const HistorySource& place, bool inTree, const WantedPaths& wanted,
                                  const HistoryStore& store, sablemere::HistoryPeriod period) {
    const Snapshot* current = nullptr;
    store.visitCurrentCandidates(place, [&](const HistorySource& source, const sablemere::HistoryEntry& entry,
                                            const std::string& relative) {
        current = cutOf(source, entry, relative, wanted, store);
        return current != nullptr;
    });
    if (!current) return;
    if (!inTree) {
        item.size = current->total();
        item.sizeStatus = current->nodeCount() > 0 ? current->flags().front() : sablemere::NodeFlags{};
        item.sizeDate = current->date();
    }
    const Snapshot* earlier = nullptr;
    store.visitPeriodCandidates(place, period, current->date(),
                                [&](const HistorySource& source, const sablemere::HistoryEntry& entry,
                                    const std::string& relative) {
                                    earlier = cutOf(source, entry, relative, wanted, store);
                                    return earlier != nullptr;
                                });
    if (!earlier) return;
    sablemere::PlaceChange placeChange;
    {
        // The comparison's room goes back with it; what was read stays with the snapshots kept.
        const sablemere::SnapshotReadingBudget::Turn::Step step;
        const auto comparison = SnapshotComparison::withinBudget(*earlier, *current);
        if (!comparison) return;
        placeChange = comparison->change("");
    }
    if (placeChange.unknown) return;
    item.change = placeChange.bytes;
    item.isUncertain = placeChange.isUncertain;

    const std::int64_t total = current->total();
    const auto sizeAfter = [total](std::int64_t change) {
        return FolderPoint::rounded(sablemere::saturatingSubtract(total, change));
    };
    std::map<sablemere::Date, std::int64_t> history;
    history[earlier->date()] = sizeAfter(placeChange.bytes);
    history[current->date()] = FolderPoint::rounded(total);
    for (const auto& source : store.sourcesCovering(place)) {
        const auto relative = HistoryStore::relativePath(place.path, source.path);
        if (!relative) continue;
        for (const auto& entry : entriesToRead(source, store, period)) {
            const FileCuts& file = cutsOf(source, entry, *relative, wanted, store);
            if (!file.loaded) continue;
            const auto date = file.date;
            if (date <= earlier->date() || date >= current->date() || history.contains(date)) continue;
            const auto found = file.byPath.find(*relative);
            if (found == file.byPath.end()) continue;
            const auto& cut = found->second;
            if (!cut) continue;
            const auto change = SnapshotComparison::change("", *cut, *current);
            if (!change) continue;
            history.emplace(date, sizeAfter(*change));
        }
    }
    item.points.clear();
    for (const auto& [date, size] : history) item.points.push_back(FolderPoint{date, size});
}

const FolderSizes::FileCuts& FolderSizes::cutsOf(const HistorySource& source, const sablemere::HistoryEntry& entry,
                                                  const std::string& relative, const WantedPaths& wanted,
                                                  const HistoryStore& store) {
    FileCuts& file = fileCuts_[source][entry.id];
    file.used = true;
    if (file.read && (!file.loaded || file.byPath.contains(relative))) return file;
    // Read for the first time, or for a path it was not cut to (a new favourite): whatever is read, cuts
    // already made stay, since callers may hold them.
    file.read = true;
    // The result on screen had the source's snapshots loaded whole for its size histories; closing it
    // cuts them, which is no reason to decode the same files again.
    const Snapshot* whole = nullptr;
    if (const auto cached = snapshotCache_.find(source); cached != snapshotCache_.end()) {
        const auto& loadedIds = cached->second.loadedIds;
        if (const auto at = std::find(loadedIds.begin(), loadedIds.end(), entry.id); at != loadedIds.end()) {
            whole = &(*cached->second.snapshots)[static_cast<std::size_t>(at - loadedIds.begin())];
        }
    }
    // The cuts outlive the file: each is counted for as long as anything holds it, from the moment the file is
    // dropped. Until then the file's reading is counted, at far more than the file and its cuts take.
    std::vector<std::pair<std::string, std::optional<Snapshot>>> cuts;
    {
        const sablemere::SnapshotReadingBudget::Turn::Step step;
        std::shared_ptr<const Snapshot> decoded;
        bool noRoom = false;
        if (!whole) {
            decoded = decode(source, entry, store, noRoom);
            whole = decoded.get();
        }
        file.loaded = whole != nullptr;
        if (!whole) {
            // Refused for want of memory, the file is tried again by a later rebuild.
            if (noRoom) file.read = false;
            return file;
        }
        file.date = whole->date();
        const auto cut = [&](const std::string& path) {
            if (file.byPath.contains(path)) return;
            if (std::any_of(cuts.begin(), cuts.end(), [&](const auto& made) { return made.first == path; })) return;
            std::optional<Snapshot> folder = whole->subtree(path);
            const auto node = folder ? std::nullopt : whole->node(path);
            if (node && sablemere::isFolderLike(whole->kinds()[static_cast<std::size_t>(*node)])) {
                // The file holds the folder, but there was no room to cut it out: no figure from this file
                // until a later rebuild reads it again, and none taken for a folder the file lacks.
                file.read = false;
                return;
            }
            cuts.emplace_back(path, std::move(folder));
        };
        if (const auto paths = wanted.find(source); paths != wanted.end()) {
            for (const auto& path : paths->second) cut(path);
        }
        cut(relative);
    }
    for (auto& [path, folder] : cuts) {
        if (!folder) {
            file.byPath.emplace(path, nullptr);
            continue;
        }
        auto held = sablemere::SnapshotReadingBudget::process().reserve(sablemere::SnapshotFileFormat::heldCost(*folder));
        if (!held) {
            // Not kept beside what the process holds: the folder has no figure from this file until a later
            // rebuild reads it again.
            file.read = false;
            continue;
        }
        held->keep();
        file.byPath.emplace(path, sablemere::SnapshotReadingBudget::holding(std::move(*folder), std::move(*held)));
    }
    return file;
}

const Snapshot* FolderSizes::cutOf(const HistorySource& source, const sablemere::HistoryEntry& entry,
                                   const std::string& relative, const WantedPaths& wanted,
                                   const HistoryStore& store) {
    const FileCuts& file = cutsOf(source, entry, relative, wanted, store);
    if (!file.loaded) return nullptr;
    const auto found = file.byPath.find(relative);
    return found == file.byPath.end() ? nullptr : found->second.get();
}

std::shared_ptr<const Snapshot> FolderSizes::decode(const HistorySource& source, const sablemere::HistoryEntry& entry,
                                                   const HistoryStore& store, bool& noRoom) const {
    if (stop_.stop_requested()) return nullptr;
    // A file the caller holds is read from there; any other is decoded for this alone and dropped once what
    // is kept of it is taken, rather than kept whole in the reader for the rest of the rebuild.
    if (reader_) {
        if (auto held = reader_->heldFile(source, entry)) return held;
    }
    auto whole = store.sharedSnapshot(source, entry);
    if (!whole) {
        // A reading stopped by the quit says no more of the file than one refused for want of memory.
        noRoom = HistoryStore::saysNothingOfTheFile(whole.error());
        return nullptr;
    }
    return std::move(*whole);
}

FolderSizes::Snapshots FolderSizes::snapshotsVia(Table& table, const HistorySource& source,
                                                 const HistoryStore* store, sablemere::HistoryPeriod period) {
    if (const auto found = table.find(source); found != table.end()) return found->second;
    auto list = snapshots(source, store, period);
    table.emplace(source, list);
    return list;
}

FolderSizes::Snapshots FolderSizes::snapshots(const HistorySource& source, const HistoryStore* store,
                                              sablemere::HistoryPeriod period) {
    if (!store) return std::make_shared<const std::vector<Snapshot>>();
    const auto kept = entriesToRead(source, *store, period);
    if (auto cached = cachedFor(source, kept)) return cached;
    std::vector<std::int64_t> ids;
    ids.reserve(kept.size());
    for (const auto& entry : kept) ids.push_back(entry.id);
    // Kept until the entries change: each snapshot with its counted cost, and any refused for want of room
    // left out as one that does not load. They are put to nothing but comparisons with the result on screen,
    // one at a time (`points`), and folders cut out of them.
    const sablemere::SnapshotReadingBudget::Turn turn(sablemere::SnapshotReadingCost::Use::compare, stop_);
    std::vector<Snapshot> loaded;
    std::vector<sablemere::SnapshotReadingBudget::Reservation> held;
    std::vector<std::int64_t> loadedIds;
    bool stopped = false;
    for (const auto& entry : kept) {
        if (stop_.stop_requested() || stopped) break;
        // A file the caller holds is copied, the copy counted anew; any other is decoded and kept as it was
        // read, with the cost its reading counted.
        if (const auto known = reader_ ? reader_->heldFile(source, entry) : nullptr) {
            auto copy = sablemere::SnapshotReadingBudget::process().reserve(sablemere::SnapshotFileFormat::heldCost(*known));
            if (!copy) continue;
            copy->keep();
            loaded.push_back(*known);
            held.push_back(std::move(*copy));
        } else {
            sablemere::SnapshotReadingBudget::Turn::Step step;
            auto read = store->snapshot(source, entry);
            if (!read && HistoryStore::isStopped(read.error())) stopped = true;
            if (!read) continue;
            loaded.push_back(std::move(*read));
            held.push_back(step.keep());
        }
        loadedIds.push_back(entry.id);
    }
    Snapshots shared = sablemere::SnapshotReadingBudget::holding(std::move(loaded), std::move(held));
    // A list the quit cut short is no answer: not kept as the entries' snapshots.
    if (!stopped) snapshotCache_[source] = Cached{std::move(ids), shared, std::move(loadedIds)};
    return shared;
}

FolderSizes::Snapshots FolderSizes::cachedSnapshots(const HistorySource& source, const HistoryStore* store,
                                                    sablemere::HistoryPeriod period) const {
    if (!store) return std::make_shared<const std::vector<Snapshot>>();
    const auto kept = entriesToRead(source, *store, period);
    // Nothing stored: nothing to decode either.
    if (kept.empty()) return std::make_shared<const std::vector<Snapshot>>();
    return cachedFor(source, kept);
}

FolderSizes::Snapshots FolderSizes::cachedFor(const HistorySource& source,
                                              const std::vector<sablemere::HistoryEntry>& kept) const {
    const auto cached = snapshotCache_.find(source);
    if (cached == snapshotCache_.end()) return nullptr;
    const auto& ids = cached->second.ids;
    const bool same = std::equal(kept.begin(), kept.end(), ids.begin(), ids.end(),
                                 [](const sablemere::HistoryEntry& entry, std::int64_t id) { return entry.id == id; });
    return same ? cached->second.snapshots : nullptr;
}

void FolderSizes::loadSnapshots(const HistorySource& source, const HistoryStore& store, sablemere::HistoryPeriod period,
                                const sablemere::SharedDecodeReader& reader, std::stop_token stop) {
    const ReaderLease lease(*this, &reader, std::move(stop));
    snapshots(source, &store, period);
}

void FolderSizes::adoptSnapshots(const HistorySource& source, const FolderSizes& loaded) {
    if (const auto found = loaded.snapshotCache_.find(source); found != loaded.snapshotCache_.end()) {
        snapshotCache_[source] = found->second;
    }
}

std::vector<FolderPoint> FolderSizes::points(std::string_view relativePath, std::int64_t size,
                                             const SnapshotComparison& comparison, const Snapshot* latest,
                                             const std::vector<Snapshot>& snapshots) {
    // Each comparison takes room for the changes it finds, within a turn that says so: the snapshots were
    // counted for comparisons, not for their changes. On the GUI thread the turn never waits; a comparison
    // without room leaves its point out.
    const sablemere::SnapshotReadingBudget::Turn turn(sablemere::SnapshotReadingCost::Use::compare);
    std::vector<FolderPoint> made;
    for (const auto& snapshot : snapshots) {
        if (!liesWithin(snapshot, comparison) || !latest) continue;
        const auto change = SnapshotComparison::change(relativePath, snapshot, *latest);
        if (!change) continue;
        made.push_back(FolderPoint{snapshot.date(), FolderPoint::rounded(sablemere::saturatingSubtract(size, *change))});
    }
    made.push_back(FolderPoint{comparison.to(), FolderPoint::rounded(size)});
    return made;
}

bool FolderSizes::pointsCompare(const SnapshotComparison& comparison, const Snapshot* latest,
                                const std::vector<Snapshot>& snapshots) {
    return latest && std::any_of(snapshots.begin(), snapshots.end(),
                                 [&](const Snapshot& snapshot) { return liesWithin(snapshot, comparison); });
}

std::vector<HistorySource> FolderSizes::cachedSources() const {
    std::vector<HistorySource> sources;
    for (const auto& [source, cached] : snapshotCache_) sources.push_back(source);
    for (const auto& [source, files] : fileCuts_) {
        if (std::find(sources.begin(), sources.end(), source) == sources.end()) sources.push_back(source);
    }
    return sources;
}

}  // namespace ferrowind
