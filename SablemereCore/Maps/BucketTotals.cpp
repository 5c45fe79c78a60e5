/*
 * Finds the bucket that dominates a list of byte counts, in one pass that gathers the sum and the
 * largest count.
 */
#include "SablemereCore/Maps/BucketTotals.hpp"

#include "SablemereCore/Maps/BucketShare.hpp"
#include "SablemereCore/Platform/Saturating.hpp"

namespace sablemere {

std::optional<std::int64_t> BucketTotals::dominantBucket(std::span<const std::int64_t> bytes) {
    std::int64_t total = 0;
    std::int64_t best = 0;
    std::size_t bestIndex = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        total = addToTotal(total, bytes[i]);
        if (bytes[i] > best) { // strictly larger: the lower index keeps a tie
            best = bytes[i];
            bestIndex = i;
        }
    }
    // The largest is weighed against the rest: {5, 5} gives bucket 0, {4, 3, 3} none.
    if (best < 1 || best < saturatingSubtract(total, best))
        return std::nullopt;
    return static_cast<std::int64_t>(bestIndex);
}

} // namespace sablemere
