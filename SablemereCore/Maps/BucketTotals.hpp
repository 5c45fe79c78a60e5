#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sablemere {

/// A node's bytes in every bucket of a bucket map, indexed by bucket.
struct BucketTotals {
    std::vector<std::int64_t> bytes;

    /// The bucket holding at least half of the bytes, ties to the lower index; none otherwise.
    std::optional<std::int64_t> dominantBucket() const { return dominantBucket(bytes); }
    static std::optional<std::int64_t> dominantBucket(std::span<const std::int64_t> bytes);

    friend bool operator==(const BucketTotals&, const BucketTotals&) = default;
};

} // namespace sablemere
