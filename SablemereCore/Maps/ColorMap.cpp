/*
 * Assigns colours and groups to the nodes of one scan tree for a chosen colour mode. The
 * constructor does the heavy work: it picks or builds a bucket map, fills the group list in bucket
 * order and decides whether the mode is available. The queries then only read: a node's bucket
 * serves as an index into the groups, or its byte totals are turned into a share. The bucket map
 * lives in the content map, the owner map or the object itself; the on-disk mode has none and
 * works from the tree's sizes.
 */
#include "SablemereCore/Maps/ColorMap.hpp"

#include "SablemereCore/Maps/BucketMap.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Maps/OwnerMapping.hpp"
#include "SablemereCore/Maps/RestBuckets.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/MemoryTrim.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace sablemere {

namespace {

// Rows without a date group land here; it is the last of the 6 buckets that the date modes ask
// for.
constexpr std::int64_t kDateUnknownBucket = 5;
constexpr std::uint8_t kHiddenFromFileManager = 2;

// The part as a fraction of all the bytes, such as 25 of {75, 25} giving 0.25. A total below 1 has
// no share to show and comes out as unknown.
NodeColor shareOf(std::int64_t part, std::span<const std::int64_t> bytes) {
    const std::int64_t total = saturatingSum(bytes);
    if (total < 1) return NodeColor::unknown();
    return NodeColor::share(static_cast<double>(part) / static_cast<double>(total));
}

std::vector<std::uint8_t> dateBuckets(const ScanTree& tree, const std::vector<std::int32_t>& column,
                                      const DateGroupBoundaries& boundaries) {
    // Every row starts as unknown, so rows beyond the end of a shorter column and rows that the
    // boundaries place in no group keep that bucket.
    std::vector<std::uint8_t> buckets(static_cast<std::size_t>(tree.nodeCount()), kDateUnknownBucket);
    const std::size_t rows = std::min(buckets.size(), column.size());
    for (std::size_t row = 0; row < rows; ++row) {
        if (const auto group = boundaries.group(column[row])) buckets[row] = rawValue(*group);
    }
    return buckets;
}

std::vector<std::uint8_t> hiddenBuckets(const ScanTree& tree) {
    // Bucket 1 is hidden and 0 is not; rows that the flag column does not reach stay at 0.
    std::vector<std::uint8_t> buckets(static_cast<std::size_t>(tree.nodeCount()), 0);
    const std::vector<std::uint8_t>& hidden = tree.finderHidden();
    const std::size_t rows = std::min(buckets.size(), hidden.size());
    // Only this one bit counts: a value of 3 gives bucket 1, a value of 1 gives bucket 0.
    for (std::size_t row = 0; row < rows; ++row) buckets[row] = (hidden[row] & kHiddenFromFileManager) != 0 ? 1 : 0;
    return buckets;
}

}  // namespace

ColorMap::ColorMap(const ScanTree& tree, ColorMode mode, std::shared_ptr<const ContentMap> content,
                   const RestBuckets* rests, Date now, const Calendar& calendar, const OwnerMapMaker* ownerIndex)
    : mode_(mode), tree_(tree.identity()), boundaries_(now, calendar) {
    // Rest buckets given by the caller, else those a tree rebuilt from a snapshot carries.
    const RestBuckets* restSource = rests != nullptr ? rests : tree.rests().get();

    switch (mode) {
        case ColorMode::owner:
            // Availability depends on the index alone. When the index yields no mapping the mode
            // stays available, and color answers mixed.
            available_ = ownerIndex != nullptr;
            if (ownerIndex != nullptr) owner_ = ownerIndex->ownerMapping(tree);
            if (owner_) {
                groups_ = owner_->groups();
                // A plain pointer into the owner map, which owner_ keeps alive as long as this
                // object.
                buckets_ = &owner_->buckets();
            }
            break;

        case ColorMode::contentType:
        case ColorMode::caches:
            available_ = true;
            // A content map of another tree, however alike, classes other rows: this tree gets its own.
            if (content && content->isFor(tree)) {
                content_ = std::move(content);
            } else if (restSource != nullptr) {
                // A damaged key must not reach past the thirteen buckets; it counts as other.
                content_ = std::make_shared<const ContentMap>(
                    tree,
                    restSource->shares(RestMode::content,
                                       [](std::int32_t key) -> std::int64_t {
                                           return key >= 0 && key < kContentCategoryCount ? key
                                                                                          : rawValue(ContentCategory::other);
                                       }),
                    kThreshold);
            } else {
                content_ = std::make_shared<const ContentMap>(tree, kThreshold);
            }
            // The caches mode gets the full list too, since its bucket map is the content map's
            // and groupShares indexes this list by bucket.
            for (const ContentCategory category : kAllContentCategories) groups_.push_back(ColorGroup::content(category));
            break;

        case ColorMode::hiddenFromFinder:
            available_ = tree.hasDetails();
            // The order matters: visible is bucket 0 and hidden bucket 1, as hiddenBuckets and the
            // rest key mapping below number them.
            groups_ = {ColorGroup::visible(), ColorGroup::hidden()};
            if (available_) {
                std::vector<std::uint8_t> buckets = hiddenBuckets(tree);
                RestShares restShares;
                if (restSource != nullptr) {
                    restShares = restSource->shares(RestMode::hidden,
                                                    [](std::int32_t key) -> std::int64_t { return key == 0 ? 0 : 1; });
                }
                // The copy has to be made before the buckets are moved into the map.
                std::vector<std::uint8_t> fallbacks = buckets;
                ownBuckets_ = std::make_unique<const BucketMap>(tree, 2, 0, std::move(buckets), std::move(fallbacks),
                                                                std::move(restShares), kThreshold);
                buckets_ = ownBuckets_.get();
            }
            break;

        case ColorMode::lastModified:
        case ColorMode::created:
            available_ = tree.hasDetails();
            for (const DateGroup group : kAllDateGroups) groups_.push_back(ColorGroup::date(group));
            // Unknown goes last, behind the date groups, to line up with kDateUnknownBucket.
            groups_.push_back(ColorGroup::unknown());
            if (available_) {
                const RestMode restMode = mode == ColorMode::lastModified ? RestMode::modified : RestMode::created;
                std::vector<std::uint8_t> buckets = dateBuckets(
                    tree, mode == ColorMode::lastModified ? tree.modifiedSeconds() : tree.createdSeconds(), boundaries_);
                RestShares restShares;
                // Rest shares take the day limits of boundaries_, the same ones that dateBuckets
                // used, so that both split dates alike.
                if (restSource != nullptr) restShares = restSource->dateGroupShares(restMode, boundaries_.days);
                std::vector<std::uint8_t> fallbacks = buckets;
                ownBuckets_ = std::make_unique<const BucketMap>(tree, 6, kDateUnknownBucket, std::move(buckets),
                                                                std::move(fallbacks), std::move(restShares), kThreshold);
                buckets_ = ownBuckets_.get();
            }
            break;

        case ColorMode::onDiskVsSize:
            // No bucket map and no groups here: color works out the ratio from the tree on each
            // call, while group and groupShares come back empty.
            available_ = tree.hasDetails();
            break;
    }
}

// The mode's own bucket map holds a row per node: freed where a tree's columns are, for the same reason.
ColorMap::~ColorMap() {
    // Only a map that this object owns is handed over; a content map or owner map is shared and
    // goes with its last holder.
    if (ownBuckets_ && ownBuckets_->isWorthReleasingElsewhere()) {
        MemoryTrim::release(std::shared_ptr<const BucketMap>(std::move(ownBuckets_)));
    }
}

bool ColorMap::isFor(const ScanTree& tree) const { return tree_ == tree.identity(); }

// Content comes first because buckets_ stays null in the content type and caches modes.
const BucketMap* ColorMap::bucketMap() const { return content_ ? &content_->map() : buckets_; }

// Expects the tree the map was made for, since the stored buckets belong to its nodes; isFor tells
// whether it is. The node is checked even when the mode is unavailable.
NodeColor ColorMap::color(NodeID node, const ScanTree& tree) const {
    checkNode(node, tree.nodeCount(), "ColorMap::color");
    if (!available_) return NodeColor::unknown();

    switch (mode_) {
        case ColorMode::contentType: {
            const auto category = content_->category(node);
            return category ? NodeColor::group(ColorGroup::content(*category)) : NodeColor::mixed();
        }
        case ColorMode::owner: {
            if (!owner_) return NodeColor::mixed();
            const auto bucket = buckets_->bucket(node);
            // A bucket without an entry in groups_ reads as mixed instead of indexing past the
            // end.
            if (!bucket || *bucket < 0 || *bucket >= static_cast<std::int64_t>(groups_.size())) return NodeColor::mixed();
            return NodeColor::group(groups_[static_cast<std::size_t>(*bucket)]);
        }
        case ColorMode::lastModified:
        case ColorMode::created: return dateColor(node, tree);
        case ColorMode::caches:
        case ColorMode::hiddenFromFinder: return shareColor(node, tree);
        case ColorMode::onDiskVsSize: {
            const std::int64_t logical = tree.logical(node);
            const NodeFlags flags = tree.flags(node);
            // A size known only as a lower bound would give a misleading ratio, and a logical size
            // below 1 cannot be the divisor. 4096 bytes on disk for 1024 logical ones give 4.
            if (logical < 1 || flags.intersects(NodeFlags::allocatedLowerBound | NodeFlags::logicalLowerBound)) {
                return NodeColor::unknown();
            }
            return NodeColor::ratio(static_cast<double>(tree.allocated(node)) / static_cast<double>(logical));
        }
    }
    return NodeColor::unknown();
}

NodeColor ColorMap::dateColor(NodeID node, const ScanTree& tree) const {
    if (tree.allocated(node) <= 0) {
        // An empty item still has a date of its own to show.
        const std::vector<std::int32_t>& column =
            mode_ == ColorMode::lastModified ? tree.modifiedSeconds() : tree.createdSeconds();
        const auto row = static_cast<std::size_t>(node.rawValue);
        const auto group = row < column.size() ? boundaries_.group(column[row]) : std::nullopt;
        return group ? NodeColor::group(ColorGroup::date(*group)) : NodeColor::unknown();
    }
    const auto bucket = buckets_->bucket(node);
    // Mixed and unknown differ: the first is a node without a bucket, the second a node whose
    // bucket is the one for missing dates.
    if (!bucket) return NodeColor::mixed();
    if (*bucket == kDateUnknownBucket) return NodeColor::unknown();
    return NodeColor::group(groups_[static_cast<std::size_t>(*bucket)]);
}

// In caches mode a single file is all or nothing, 1 or 0, while a folder takes the fraction of its
// bytes classed as caches. The other mode served here is the hidden one, which takes the fraction
// of hidden bytes.
NodeColor ColorMap::shareColor(NodeID node, const ScanTree& tree) const {
    if (mode_ == ColorMode::caches) {
        if (!isFolderLike(tree.kind(node))) {
            const auto category = content_->category(node);
            if (!category) return NodeColor::unknown();
            return NodeColor::share(*category == ContentCategory::caches ? 1 : 0);
        }
        const ContentTotals totals = content_->totals(node, tree);
        return shareOf(totals.bytes[rawValue(ContentCategory::caches)], totals.bytes);
    }
    // Without bytes there is nothing to take a share of, so the item's own flag decides between 1
    // and 0.
    if (tree.allocated(node) <= 0) {
        const auto hidden = tree.isHiddenFromFinder(node);
        if (!hidden) return NodeColor::unknown();
        return NodeColor::share(*hidden ? 1 : 0);
    }
    const BucketTotals totals = buckets_->totals(node, tree);
    return shareOf(totals.bytes[1], totals.bytes);
}

// Reads the bucket map alone, without the look at an empty item's own date that dateColor takes.
std::optional<ColorGroup> ColorMap::group(NodeID node) const {
    if (!available_ || !hasBucketGroups(mode_)) return std::nullopt;
    const BucketMap* map = bucketMap();
    if (map == nullptr) return std::nullopt;
    const auto bucket = map->bucket(node);
    if (!bucket || *bucket < 0 || *bucket >= static_cast<std::int64_t>(groups_.size())) return std::nullopt;
    return groups_[static_cast<std::size_t>(*bucket)];
}

std::optional<std::int64_t> ColorMap::index(const ColorGroup& group) const {
    // groups_ holds all the categories in this mode, but only the caches group is given an index.
    if (mode_ == ColorMode::caches) {
        if (group == ColorGroup::content(ContentCategory::caches)) return rawValue(ContentCategory::caches);
        return std::nullopt;
    }
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        if (groups_[i] == group) return static_cast<std::int64_t>(i);
    }
    return std::nullopt;
}

std::vector<std::pair<ColorGroup, std::int64_t>> ColorMap::groupShares(NodeID node, const ScanTree& tree) const {
    std::vector<std::pair<ColorGroup, std::int64_t>> result;
    const BucketMap* map = bucketMap();
    if (!available_ || map == nullptr) return result;
    for (const BucketShare& share : map->shares(node, tree)) {
        // Shares of buckets without a group are dropped, so the listed bytes can add up to less
        // than the node's.
        if (share.bucket < 0 || share.bucket >= static_cast<std::int64_t>(groups_.size())) continue;
        result.emplace_back(groups_[static_cast<std::size_t>(share.bucket)], share.bytes);
    }
    return result;
}

std::optional<BucketTotals> ColorMap::bucketTotals(NodeID node, const ScanTree& tree) const {
    const BucketMap* map = bucketMap();
    if (!available_ || map == nullptr) return std::nullopt;
    return map->totals(node, tree);
}

// Fixed groups such as macOS get a name too when the owner map lists an owner under the same key,
// here "system:macos".
std::optional<std::string> ColorMap::ownerName(const ColorGroup& group) const {
    if (!owner_) return std::nullopt;
    const auto key = group.ownerKey();
    if (!key) return std::nullopt;
    for (const OwnerIdentity& owner : owner_->owners()) {
        if (owner.key == *key) return owner.name;
    }
    return std::nullopt;
}

}  // namespace sablemere
