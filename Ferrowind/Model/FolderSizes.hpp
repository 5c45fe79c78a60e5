#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Ferrowind/Model/FolderItem.hpp"
#include "SablemereCore/History/HistoryPeriod.hpp"
#include "SablemereCore/History/HistorySource.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {
class HistoryStore;
class ScanTree;
class Snapshot;
class SnapshotComparison;
}  // namespace sablemere

namespace ferrowind {

/// The sizes, changes and size histories of the sidebar's folders, from the tree on screen where it holds
/// the folder and otherwise from the stored snapshots. Keeps the snapshots it loaded per history source
/// while that source's chosen entries stay the same. GUI thread only: snapshots decode on it.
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
    /// where known. Drops cached sources these items do not use.
    std::vector<FolderItem> items(std::vector<FolderItem> items, const Screen* screen,
                                  const sablemere::HistoryStore* store, sablemere::HistoryPeriod period,
                                  const PlaceResolver& resolver);
    /// The source's newest entries' snapshots with the period's baseline in front, oldest first; a
    /// snapshot that fails to load is left out and not tried again until the entries change.
    Snapshots snapshots(const sablemere::HistorySource& source, const sablemere::HistoryStore* store,
                        sablemere::HistoryPeriod period);
    /// A folder's size at each snapshot of the comparison's period whose change to `latest` is known, then
    /// its size at the comparison's end.
    static std::vector<FolderPoint> points(std::string_view relativePath, std::int64_t size,
                                           const sablemere::SnapshotComparison& comparison,
                                           const sablemere::Snapshot* latest,
                                           const std::vector<sablemere::Snapshot>& snapshots);

    /// The sources whose snapshots are kept.
    std::vector<sablemere::HistorySource> cachedSources() const;

private:
    struct Cached {
        std::vector<std::int64_t> ids;
        Snapshots snapshots;
    };
    using Table = std::unordered_map<sablemere::HistorySource, Snapshots>;

    Snapshots snapshotsVia(Table& table, const sablemere::HistorySource& source,
                           const sablemere::HistoryStore* store, sablemere::HistoryPeriod period);
    void fillFromTree(FolderItem& item, sablemere::NodeID node, const Screen& screen, Table& table,
                      const sablemere::HistoryStore* store, sablemere::HistoryPeriod period);
    void fillFromHistory(FolderItem& item, const sablemere::HistorySource& place, bool inTree, Table& table,
                         const sablemere::HistoryStore& store, sablemere::HistoryPeriod period);

    std::unordered_map<sablemere::HistorySource, Cached> snapshotCache_;
};

}  // namespace ferrowind
