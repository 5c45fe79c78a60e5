/*
 * Finds the bucket holding at least half of a share list in one pass, and sums plain byte counts
 * with the same sticky addition.
 */
#include "SablemereCore/Maps/BucketShare.hpp"

#include "SablemereCore/Platform/Saturating.hpp"

namespace sablemere {

std::optional<std::int64_t> BucketShare::dominantBucket(std::span<const BucketShare> shares) {
    std::int64_t total = 0;
    std::int64_t best = 0;
    std::optional<std::int64_t> bestBucket;
    for (const BucketShare& share : shares) {
        total = addToTotal(total, share.bytes);
        // Starting from 0 keeps empty and negative shares from ever winning.
        if (share.bytes > best || (share.bytes == best && bestBucket && share.bucket < *bestBucket)) {
            best = share.bytes;
            bestBucket = share.bucket;
        }
    }
    if (!bestBucket || best < 1)
        return std::nullopt;
    // Comparing with the remainder avoids doubling `best`, which could overflow: 5 of 10 passes
    // against 5, 4 of 9 fails against 5.
    if (best < saturatingSubtract(total, best))
        return std::nullopt;
    return bestBucket;
}

// With negative counts the order matters, since a total at INT64_MAX ignores whatever follows.
std::int64_t saturatingSum(std::span<const std::int64_t> counts) {
    std::int64_t total = 0;
    for (const std::int64_t count : counts)
        total = addToTotal(total, count);
    return total;
}

} // namespace sablemere
