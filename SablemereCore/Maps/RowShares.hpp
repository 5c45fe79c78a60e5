#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "SablemereCore/Maps/BucketShare.hpp"

namespace sablemere {

/// The bucket shares of rows, in three flat lists. A snapshot's folders number in the hundreds of thousands
/// and nearly each has shares: as a map of lists they cost two allocations a folder to make and as many to
/// free, on a pool thread whose allocator lock the GUI thread shares. Here they cost a few, whatever the count.
///
/// Rows are added in ascending order, each at most once; a row never added (or added with no share) has none.
class RowShares {
public:
    RowShares() = default;

    /// Room for rows below `rows` and `shares` shares in all, so that adding them allocates nothing more.
    void reserve(std::size_t rows, std::size_t shares);
    /// The shares of `row`, which must be larger than every row added before; a negative row is ignored.
    void append(std::int32_t row, std::span<const BucketShare> shares);

    /// The shares of `row`; empty for a row that has none.
    std::span<const BucketShare> of(std::int32_t row) const;
    bool contains(std::int32_t row) const { return !of(row).empty(); }
    /// Whether no row has a share.
    bool empty() const { return shares_.empty(); }
    /// How many rows have shares.
    std::size_t size() const { return rowsWithShares_; }
    /// Every row's shares, one after another in row order.
    std::span<const BucketShare> all() const { return shares_; }

    friend bool operator==(const RowShares&, const RowShares&) = default;

private:
    /// Row r's shares are shares_[starts_[r] ..< starts_[r + 1]]; rows past the end have none.
    std::vector<std::uint32_t> starts_{0};
    std::vector<BucketShare> shares_;
    std::size_t rowsWithShares_ = 0;
};

} // namespace sablemere
