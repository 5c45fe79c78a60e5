#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SablemereCore/Maps/BucketTotals.hpp"
#include "SablemereCore/Maps/ColorGroup.hpp"
#include "SablemereCore/Maps/ColorMode.hpp"
#include "SablemereCore/Maps/DateGroup.hpp"
#include "SablemereCore/Maps/NodeColor.hpp"
#include "SablemereCore/Platform/Date.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {

class BucketMap;
class Calendar;
class ContentMap;
class OwnerMapMaker;
class OwnerMapping;
class ScanTree;
struct RestBuckets;

/// The colours of one tree in one colour mode: the colour and group of every node and how a node's bytes
/// split over the mode's groups. Built on a background task, immutable afterwards, read from any thread.
/// A mode that cannot colour the tree gives an unavailable map whose nodes are all unknown.
class ColorMap final {
public:
    /// The size from which folders keep precomputed totals.
    static constexpr std::int64_t kThreshold = 10'000'000;

    /// `content` is the content map already made for the tree, if any (one made for another tree is not
    /// taken: the map makes its own); `rests` the rest buckets of its
    /// nodes, if any (otherwise the tree's own). The date groups are those of the day of `now` in the
    /// calendar. The owner mode needs `ownerIndex`, which makes the owner map of the tree.
    ColorMap(const ScanTree& tree, ColorMode mode, std::shared_ptr<const ContentMap> content, const RestBuckets* rests,
             Date now, const Calendar& calendar, const OwnerMapMaker* ownerIndex);
    ~ColorMap();

    ColorMap(const ColorMap&) = delete;
    ColorMap& operator=(const ColorMap&) = delete;

    ColorMode mode() const { return mode_; }
    /// Whether the map was made for this very tree (by its identity, never by its row count).
    bool isFor(const ScanTree& tree) const;
    /// The mode's groups; a group's position is its bucket in `bucketMap()`.
    const std::vector<ColorGroup>& groups() const { return groups_; }
    /// Set in the content type and caches modes.
    const std::shared_ptr<const ContentMap>& content() const { return content_; }
    /// Set in the owner mode when an owner index was given.
    const std::shared_ptr<const OwnerMapping>& owner() const { return owner_; }
    /// The mode's own bucket map (owner, date and hidden modes); null otherwise.
    const BucketMap* buckets() const { return buckets_; }
    /// The content map's bucket map when there is one, else `buckets()`.
    const BucketMap* bucketMap() const;
    const DateGroupBoundaries& boundaries() const { return boundaries_; }
    bool available() const { return available_; }

    /// A node outside the tree is a checked programming error.
    NodeColor color(NodeID node, const ScanTree& tree) const;
    /// The group of the node's bucket in the group modes (the unknown group included); none otherwise.
    std::optional<ColorGroup> group(NodeID node) const;
    std::optional<std::int64_t> index(const ColorGroup& group) const;
    /// The node's bytes per group, largest first.
    std::vector<std::pair<ColorGroup, std::int64_t>> groupShares(NodeID node, const ScanTree& tree) const;
    /// The node's bytes per bucket; none when the map has no bucket map or is unavailable.
    std::optional<BucketTotals> bucketTotals(NodeID node, const ScanTree& tree) const;
    /// The name of the owner that a group stands for.
    std::optional<std::string> ownerName(const ColorGroup& group) const;

private:
    NodeColor dateColor(NodeID node, const ScanTree& tree) const;
    NodeColor shareColor(NodeID node, const ScanTree& tree) const;

    ColorMode mode_;
    std::uint64_t tree_;
    std::vector<ColorGroup> groups_;
    std::shared_ptr<const ContentMap> content_;
    std::shared_ptr<const OwnerMapping> owner_;
    std::unique_ptr<const BucketMap> ownBuckets_;
    const BucketMap* buckets_ = nullptr;  // ownBuckets_ or the owner map's
    DateGroupBoundaries boundaries_;
    bool available_ = false;
};

}  // namespace sablemere
