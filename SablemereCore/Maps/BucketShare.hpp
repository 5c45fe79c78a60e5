#pragma once
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

namespace sablemere {

/// The allocated bytes of one bucket (a content category, a date group, an owner group...).
struct BucketShare {
    std::int64_t bucket = 0;
    std::int64_t bytes = 0;

    /// The bucket that holds at least half of all the bytes, ties going to the lower bucket; none
    /// for an empty list, when no share holds a byte, or when the others together hold more.
    /// The total is held at INT64_MAX once it overflows.
    static std::optional<std::int64_t> dominantBucket(std::span<const BucketShare> shares);

    friend bool operator==(const BucketShare&, const BucketShare&) = default;
};

/// The sum of byte counts, held at INT64_MAX from the first overflow on; 0 for an empty list.
std::int64_t saturatingSum(std::span<const std::int64_t> counts);

/// `saturatingAdd` for byte totals: once a total has reached INT64_MAX it stays there, so a
/// later negative count cannot make an overflowed total look exact again.
constexpr std::int64_t addToTotal(std::int64_t total, std::int64_t count) {
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    if (total == largest)
        return largest;
    std::int64_t result = 0;
    if (__builtin_add_overflow(total, count, &result)) {
        return count > 0 ? largest : std::numeric_limits<std::int64_t>::min();
    }
    return result;
}

} // namespace sablemere
