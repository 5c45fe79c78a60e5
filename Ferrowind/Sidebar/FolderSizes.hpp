#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Ferrowind/Sidebar/FolderItem.hpp"
#include "SablemereCore/History/HistoryPeriod.hpp"
#include "SablemereCore/History/HistorySource.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {
class HistoryStore;
class ScanTree;
class SharedDecodeReader;
class Snapshot;
struct HistoryEntry;
class SnapshotComparison;
}  // namespace sablemere

namespace ferrowind {

/// The sizes, changes and size histories of the sidebar's folders, from the tree on screen where it holds
/// the folder and otherwise from the stored snapshots. Keeps the snapshots it loaded per history source
/// while that source's chosen entries stay the same. Decoding the snapshots takes seconds for a large disk,
/// so the model rebuilds on a worker: it hands a copy of this (the caches share their snapshots, so the
/// copy is cheap) with a reading copy of the store, and takes the copy back with the items. One thread at a
/// time uses an object.
class FolderSizes {
public:
    /// The result on screen as the sizes see it.
    struct Screen {
        std::shared_ptr<const sablemere::ScanTree> tree;
        /// The history's volume key of the disk the tree was read from.
        std::string volume;
        std::shared_ptr<const sablemere::SnapshotComparison> comparison;
        std::shared_ptr<const sablemere::Snapshot> snapshot;
    };
    using Snapshots = std::shared_ptr<const std::vector<sablemere::Snapshot>>;
    /// The place (volume key and path relative to that volume) of a canonical path, or none.
    using PlaceResolver = std::function<std::optional<sablemere::HistorySource>(const std::string& path)>;

    /// At most this many of a source's newest entries are loaded, besides the period's baseline.
    static constexpr std::size_t keptEntries = 31;

    /// The same items in the same order, with size, change, uncertainty, points and size date filled in
    /// where known. Drops cached sources these items do not use. A file that `reader` (a reader of `store`)
    /// holds is taken from it rather than decoded again; any other is decoded on its own and dropped once its
    /// folders are cut. What is kept (cuts, a disk's snapshots) is counted in the process's reading budget for
    /// as long as anything holds it; a file refused for want of memory beside it gives no figure now and is
    /// read again by a later call. Once `stop` is requested nothing more is decoded: the items are then
    /// incomplete and the caches hold files marked unreadable, both meant to be dropped.
    std::vector<FolderItem> items(std::vector<FolderItem> items, const Screen* screen,
                                  const sablemere::HistoryStore* store, sablemere::HistoryPeriod period,
                                  const PlaceResolver& resolver, const sablemere::SharedDecodeReader* reader = nullptr,
                                  std::stop_token stop = {});
    /// The source's newest entries' snapshots with the period's baseline in front, oldest first, each counted
    /// with what its reading counted while the list is held; a snapshot that fails to load, or does not fit
    /// beside what the process holds, is left out and not tried again until the entries change.
    Snapshots snapshots(const sablemere::HistorySource& source, const sablemere::HistoryStore* store,
                        sablemere::HistoryPeriod period);
    /// What `snapshots` would answer when the cache holds the source's snapshots for the store's entries
    /// as they are now; null when they would have to be decoded. Decodes nothing, so the GUI thread may ask.
    Snapshots cachedSnapshots(const sablemere::HistorySource& source, const sablemere::HistoryStore* store,
                              sablemere::HistoryPeriod period) const;
    /// `snapshots` on a worker: a file `reader` (a reader of `store`) holds is taken from it, and once `stop`
    /// is requested nothing more is decoded, the cache then holding files marked unreadable, to be dropped.
    void loadSnapshots(const sablemere::HistorySource& source, const sablemere::HistoryStore& store,
                       sablemere::HistoryPeriod period, const sablemere::SharedDecodeReader& reader,
                       std::stop_token stop);
    /// Takes the source's cached snapshots from `loaded` (which loaded them on a worker), in place of any
    /// this holds; nothing when `loaded` holds none.
    void adoptSnapshots(const sablemere::HistorySource& source, const FolderSizes& loaded);
    /// A folder's size at each snapshot of the comparison's period whose change to `latest` is known, then
    /// its size at the comparison's end.
    static std::vector<FolderPoint> points(std::string_view relativePath, std::int64_t size,
                                           const sablemere::SnapshotComparison& comparison,
                                           const sablemere::Snapshot* latest,
                                           const std::vector<sablemere::Snapshot>& snapshots);
    /// Whether `points` makes any comparison for these: one for each snapshot within the comparison's period,
    /// given a latest snapshot. Without one, its points cost nothing to make.
    static bool pointsCompare(const sablemere::SnapshotComparison& comparison, const sablemere::Snapshot* latest,
                              const std::vector<sablemere::Snapshot>& snapshots);

    /// The sources whose snapshots, or cuts of them, are kept.
    std::vector<sablemere::HistorySource> cachedSources() const;

private:
    struct Cached {
        std::vector<std::int64_t> ids;
        Snapshots snapshots;
        /// The entry of each snapshot, which are those of `ids` that loaded.
        std::vector<std::int64_t> loadedIds;
    };
    using Table = std::unordered_map<sablemere::HistorySource, Snapshots>;
    /// What one stored file of a source gave: whether it loaded, its date, and its folders at the paths
    /// (relative to the source) that the favourites ask for, none where it holds no folder. Files are named
    /// by entry ids, which are never reused, so a file's cuts hold while its entry is in use.
    struct FileCuts {
        bool read = false;
        bool loaded = false;
        sablemere::Date date;
        std::unordered_map<std::string, std::shared_ptr<const sablemere::Snapshot>> byPath;
        /// Asked for by the rebuild under way; the others are dropped at its end.
        bool used = false;
    };
    /// By source, then by entry id.
    using CutTable = std::unordered_map<sablemere::HistorySource, std::unordered_map<std::int64_t, FileCuts>>;
    /// Per source, the paths relative to it that this rebuild's places need.
    using WantedPaths = std::unordered_map<sablemere::HistorySource, std::vector<std::string>>;

    /// The entry's whole stored snapshot, as the reader of the rebuild under way holds it or decoded; null when
    /// it cannot be read (`noRoom` set when it was refused for want of memory, or stopped by the quit) or the
    /// rebuild is stopping.
    std::shared_ptr<const sablemere::Snapshot> decode(const sablemere::HistorySource& source,
                                                      const sablemere::HistoryEntry& entry,
                                                      const sablemere::HistoryStore& store, bool& noRoom) const;
    /// The source's cached snapshots when they were loaded for exactly the entries `kept`; null otherwise.
    Snapshots cachedFor(const sablemere::HistorySource& source, const std::vector<sablemere::HistoryEntry>& kept) const;
    Snapshots snapshotsVia(Table& table, const sablemere::HistorySource& source,
                           const sablemere::HistoryStore* store, sablemere::HistoryPeriod period);
    /// The file's cuts, read once for every wanted path of its source and kept while the entry is in use.
    const FileCuts& cutsOf(const sablemere::HistorySource& source, const sablemere::HistoryEntry& entry,
                           const std::string& relative, const WantedPaths& wanted,
                           const sablemere::HistoryStore& store);
    const sablemere::Snapshot* cutOf(const sablemere::HistorySource& source, const sablemere::HistoryEntry& entry,
                                     const std::string& relative, const WantedPaths& wanted,
                                     const sablemere::HistoryStore& store);
    void fillFromTree(FolderItem& item, sablemere::NodeID node, const Screen& screen, Table& table,
                      const sablemere::HistoryStore* store, sablemere::HistoryPeriod period);
    void fillFromHistory(FolderItem& item, const sablemere::HistorySource& place, bool inTree,
                         const WantedPaths& wanted, const sablemere::HistoryStore& store,
                         sablemere::HistoryPeriod period);

    std::unordered_map<sablemere::HistorySource, Cached> snapshotCache_;
    CutTable fileCuts_;
    /// Only set while `items` runs.
    const sablemere::SharedDecodeReader* reader_ = nullptr;
    std::stop_token stop_;
    /// Holds the caller's reader and stop for one call, and lets go of both however the call returns.
    class ReaderLease;
};

}  // namespace ferrowind
