/*
 * Packs the share lists of all rows into one flat array with a table of offsets; append writes the
 * offsets that of later reads as a range, so rows must arrive in ascending order.
 */
#include "SablemereCore/Maps/RowShares.hpp"

#include <limits>
#include <stdexcept>

namespace sablemere {

void RowShares::reserve(std::size_t rows, std::size_t shares) {
    starts_.reserve(rows + 1);
    shares_.reserve(shares);
}

void RowShares::append(std::int32_t row, std::span<const BucketShare> shares) {
    if (row < 0 || shares.empty()) return;
    const auto index = static_cast<std::size_t>(row);
    if (index + 1 < starts_.size()) throw std::logic_error("RowShares::append: rows out of order");
    // Skipped rows take the current end as their start and so read as empty: appending two shares
    // to row 2 first turns {0} into {0, 0, 0}, then {0, 0, 0, 2}.
    starts_.resize(index + 1, starts_.back());
    if (shares.size() > std::numeric_limits<std::uint32_t>::max() - shares_.size())
        throw std::length_error("RowShares::append: too many shares");
    shares_.insert(shares_.end(), shares.begin(), shares.end());
    starts_.push_back(static_cast<std::uint32_t>(shares_.size()));
    ++rowsWithShares_;
}

std::span<const BucketShare> RowShares::of(std::int32_t row) const {
    if (row < 0) return {};
    const auto index = static_cast<std::size_t>(row);
    if (index + 1 >= starts_.size()) return {};
    return std::span<const BucketShare>(shares_).subspan(starts_[index], starts_[index + 1] - starts_[index]);
}

} // namespace sablemere
