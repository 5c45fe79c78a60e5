#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "SablemereCore/Maps/BucketShare.hpp"
#include "SablemereCore/Maps/BucketTotals.hpp"
#include "SablemereCore/Maps/RowShares.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {

class ScanTree;

/// For every node of one tree, the single bucket it belongs to (if any) and how its bytes split
/// over all buckets. What a bucket means is the caller's business.
///
/// The static form takes a bucket per row and keeps per-bucket totals only for the root and the
/// folders of at least a threshold; all other totals are summed on demand from the subtree. The
/// dynamic form passes buckets upward at once and keeps per-bucket bytes for every folder whose
/// bytes fall into more than one bucket.
///
/// Immutable once built; read from any thread. Queries take the tree the map was built from: a map kept
/// beside a tree is checked with `isFor`, since another tree of as many rows reads its rows differently.
class BucketMap final {
public:
    /// Shares per row number.
    using SharesByRow = std::unordered_map<std::int32_t, std::vector<BucketShare>>;
    /// How a folder's own bytes (those without a row of their own) split over buckets, per row.
    using RestShares = RowShares;

    static constexpr std::uint8_t kNoBucket = 255;
    static constexpr std::int64_t kLargestStaticWidth = 254;

    /// Static form. `categories` holds the bucket of every row (the entries of folder-like rows
    /// are replaced by their dominant bucket); `fallbacks` the bucket of a folder's own bytes when
    /// it has no rest shares. Requires 1 ≤ width ≤ 254 and 0 ≤ unknown < width, one entry per
    /// row in both lists, and every bucket used below `width`.
    BucketMap(const ScanTree& tree, std::int64_t width, std::int64_t unknown,
              std::vector<std::uint8_t> categories, std::vector<std::uint8_t> fallbacks, RestShares rests,
              std::int64_t threshold);

    /// Static form whose categories and fallbacks are both `bucketOf(row)` (0 to 255).
    BucketMap(const ScanTree& tree, std::int64_t width, std::int64_t unknown, std::int64_t threshold,
              const std::function<int(NodeID)>& bucketOf);

    /// Dynamic form: one bucket per row, each in 0 to width−1. Any width of at least 1 is taken,
    /// since owner groups can outnumber what a byte holds.
    BucketMap(const ScanTree& tree, std::int64_t width, std::int64_t unknown,
              std::vector<std::int32_t> buckets);

    BucketMap(BucketMap&&) = default;
    BucketMap& operator=(BucketMap&&) = default;
    BucketMap(const BucketMap&) = delete;
    BucketMap& operator=(const BucketMap&) = delete;

    std::int64_t nodeCount() const { return nodeCount_; }
    /// Whether the map was built from this very tree (by its identity, never by its row count).
    bool isFor(const ScanTree& tree) const;
    /// Whether releasing the map frees enough to be worth doing off the GUI thread and trimming after:
    /// it holds a row per node of a large tree.
    bool isWorthReleasingElsewhere() const;
    std::int64_t width() const { return width_; }
    std::int64_t unknown() const { return unknown_; }
    bool isDynamic() const { return isDynamic_; }

    /// Static form: the bucket of each row, 255 for none; empty in the dynamic form.
    std::span<const std::uint8_t> categories() const { return categories_; }
    std::span<const std::uint8_t> fallbacks() const { return fallbacks_; }
    const RestShares& rests() const { return rests_; }
    /// The precomputed totals of a row (`width` counts), or an empty span when it has none.
    std::span<const std::int64_t> storedTotals(NodeID node) const;
    std::size_t storedTotalsCount() const { return storedRows_.size(); }

    /// Dynamic form: the bucket of each row, −1 for a mixed row; empty in the static form.
    std::span<const std::int32_t> dynamicCategories() const { return dynamicCategories_; }
    /// Dynamic form: per mixed row its shares, by bucket ascending, each of at least one byte.
    const SharesByRow& dynamicTotals() const { return dynamicTotals_; }
    std::int64_t mixedFolderCount() const { return static_cast<std::int64_t>(dynamicTotals_.size()); }

    /// None for a row outside the map or without a bucket.
    std::optional<std::int64_t> bucket(NodeID node) const;
    /// `width` byte counts; all zero for a row outside the tree.
    BucketTotals totals(NodeID node, const ScanTree& tree) const;
    /// The buckets holding at least one byte, largest first, equal bytes by bucket.
    std::vector<BucketShare> shares(NodeID node, const ScanTree& tree) const;
    /// The node's bytes in one bucket; `bucket` must lie in 0 to width−1.
    std::int64_t bytes(std::int64_t bucket, NodeID node, const ScanTree& tree) const;
    /// The node's totals less those of `excluding`, never below 0, as shares in bucket order.
    std::vector<BucketShare> shares(NodeID node, std::span<const NodeID> excluding,
                                    const ScanTree& tree) const;

private:
    void buildStatic(const ScanTree& tree, std::int64_t threshold);
    void buildDynamic(const ScanTree& tree, std::vector<std::int32_t> buckets);
    void walkStatic(std::int32_t row, const ScanTree& tree, std::span<std::int64_t> into) const;
    /// The stored rest shares of a row when their bytes add up to at least one.
    std::span<const BucketShare> usableRests(std::int32_t row) const;

    std::int64_t nodeCount_ = 0;
    std::uint64_t tree_ = 0;
    std::int64_t width_ = 1;
    std::int64_t unknown_ = 0;
    bool isDynamic_ = false;
    std::vector<std::uint8_t> categories_;
    std::vector<std::uint8_t> fallbacks_;
    // The rows with stored totals, ascending, and their totals one after the other.
    std::vector<std::int32_t> storedRows_;
    std::vector<std::int64_t> storedBytes_;
    RestShares rests_;
    std::vector<std::int32_t> dynamicCategories_;
    SharesByRow dynamicTotals_;
};

} // namespace sablemere
