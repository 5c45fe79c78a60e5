/*
 * Finds a node's dominant category by letting BucketTotals pick the bucket, whose index is the
 * category's raw value.
 */
#include "SablemereCore/Maps/ContentTotals.hpp"

#include "SablemereCore/Maps/BucketTotals.hpp"

namespace sablemere {

std::optional<ContentCategory> ContentTotals::dominantCategory() const {
    const auto bucket = BucketTotals::dominantBucket(bytes);
    if (!bucket)
        return std::nullopt;
    return contentCategory(static_cast<std::uint8_t>(*bucket));
}

} // namespace sablemere
