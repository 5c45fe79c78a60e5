#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "SablemereCore/Maps/BucketMap.hpp"
#include "SablemereCore/Maps/ColorGroup.hpp"
#include "SablemereCore/Maps/OwnerMapping.hpp"
#include "SablemereCore/Owners/OwnerIndex.hpp"
#include "SablemereCore/Owners/PlaceOwner.hpp"

namespace sablemere {

/// Whom the space of one tree belongs to: every node gets the owner of the place that encloses it, and
/// a bucket map totals the bytes per owner in every folder. The owner colour mode's groups and buckets.
/// Immutable once built; read from any thread. It holds neither the tree nor the index.
class OwnerMap final : public OwnerMapping {
public:
    /// A layout passed in must have been made for the same tree; without one the map makes it.
    OwnerMap(const ScanTree& tree, const OwnerIndex& index, std::optional<PlaceOwner::Layout> layout = std::nullopt,
             const PlaceOwner::Environment& environment = PlaceOwner::Environment::system());

    const PlaceOwner::Layout& layout() const { return layout_; }
    /// The matching's answer per place, in place order.
    const std::vector<OwnerIndex::Match>& resolutions() const { return resolutions_; }
    /// Every owner some place resolved to, and the three system owners; sorted by key.
    const std::vector<OwnerIndex::Owner>& owners() const override { return owners_; }
    /// One per owner, in the same order; a group's position is its bucket.
    const std::vector<ColorGroup>& groups() const override { return groups_; }
    const BucketMap& buckets() const override { return *buckets_; }

    /// None for a node beyond the bucket map or without a bucket.
    std::optional<OwnerIndex::Owner> owner(NodeID node) const;
    /// The place folders of one group below `start` (or `start` itself), largest first, at most `limit`.
    std::vector<std::pair<NodeID, std::int64_t>> places(const ColorGroup& group, NodeID start, const ScanTree& tree,
                                                        std::size_t limit) const;

    static ColorGroup group(const OwnerIndex::Owner& owner);
    /// FNV-1a of the UTF-8 bytes: the same in every run, so an owner keeps its hue.
    static std::uint32_t stableHash(std::string_view text);
    /// `stableHash` of the group's owner key; none for a group without one.
    static std::optional<std::uint32_t> ownerHash(const ColorGroup& group);

    /// Makes owner maps from one owner index, for the colour map's owner mode.
    class Maker;

private:
    PlaceOwner::Layout layout_;
    std::vector<OwnerIndex::Match> resolutions_;
    std::vector<OwnerIndex::Owner> owners_;
    std::vector<ColorGroup> groups_;
    std::optional<BucketMap> buckets_;
};

class OwnerMap::Maker final : public OwnerMapMaker {
public:
    /// `layout`, when given, is used for the tree it was made for (`Layout::isFor`) and made afresh for
    /// any other.
    explicit Maker(OwnerIndex index, std::shared_ptr<const PlaceOwner::Layout> layout = nullptr,
                   PlaceOwner::Environment environment = PlaceOwner::Environment::system());

    std::shared_ptr<const OwnerMapping> ownerMapping(const ScanTree& tree) const override;
    std::shared_ptr<const OwnerMap> ownerMap(const ScanTree& tree) const;

    const OwnerIndex& index() const { return index_; }

private:
    OwnerIndex index_;
    std::shared_ptr<const PlaceOwner::Layout> layout_;
    PlaceOwner::Environment environment_;
};

}  // namespace sablemere
