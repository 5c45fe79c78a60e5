#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "SablemereCore/Maps/BucketMap.hpp"
#include "SablemereCore/Maps/ContentCategory.hpp"
#include "SablemereCore/Maps/ContentColumns.hpp"
#include "SablemereCore/Maps/ContentShare.hpp"
#include "SablemereCore/Maps/ContentTotals.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {

class ScanTree;
struct RestBuckets;

/// The content-type analysis of one tree: every node's category and every folder's bytes per
/// category. A strong folder rule decides every file beneath it, a weak one only fills in for
/// files that the file rules leave without category. Built once, immutable, read from any thread;
/// it must only be asked about the tree it was built from.
class ContentMap final {
public:
    /// The size from which a folder keeps precomputed totals; every caller uses it.
    static constexpr std::int64_t kDefaultThreshold = 10'000'000;

    /// With the content rests that the tree carries (a tree rebuilt from a snapshot), if any.
    explicit ContentMap(const ScanTree& tree, std::int64_t threshold = kDefaultThreshold);
    /// With the content rests that the tree carries, from the columns of its names made beforehand (while
    /// it was being read); columns that do not hold one entry per row of the tree are made again.
    ContentMap(const ScanTree& tree, ContentColumns columns, std::int64_t threshold = kDefaultThreshold);
    /// With the content rests of `rests` in place of the tree's own; entry i belongs to row i.
    ContentMap(const ScanTree& tree, const RestBuckets& rests, std::int64_t threshold = kDefaultThreshold);
    /// With ready-made content shares of each folder's own bytes, per row.
    ContentMap(const ScanTree& tree, BucketMap::RestShares contentRests,
               std::int64_t threshold = kDefaultThreshold);

    ContentMap(ContentMap&&) = default;
    ContentMap& operator=(ContentMap&&) = default;
    ~ContentMap();

    /// 13 buckets, one per category raw value.
    const BucketMap& map() const { return map_; }
    /// Whether the map was built from this very tree.
    bool isFor(const ScanTree& tree) const { return map_.isFor(tree); }

    /// A file's category, or a folder's dominant category; none for a folder without one and for a
    /// node outside the map.
    std::optional<ContentCategory> category(NodeID node) const;
    ContentTotals totals(NodeID node, const ScanTree& tree) const;
    /// The bytes of one category.
    static std::int64_t totals(ContentCategory at, const ContentTotals& totals) {
        return totals.bytes[rawValue(at)];
    }
    /// The categories holding at least one byte, largest first, equal bytes in raw order.
    static std::vector<ContentShare> shares(const ContentTotals& totals);
    /// The classifier's format label for a node; the node must lie in the tree.
    static std::optional<std::string_view> formatLabel(NodeID node, const ScanTree& tree);

private:
    BucketMap map_;
};

} // namespace sablemere
