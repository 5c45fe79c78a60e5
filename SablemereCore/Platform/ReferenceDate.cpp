/*
 * Turns dates and Unix times into 32-bit seconds since 2001 and back; both ways in work in 64 bits
 * and narrow through one clamp, which keeps the "no date" value free.
 */
#include "SablemereCore/Platform/ReferenceDate.hpp"

#include <cmath>
#include <limits>

#include "SablemereCore/Platform/Saturating.hpp"

namespace sablemere {
namespace {

ReferenceSeconds clampedReference(std::int64_t seconds) {
    constexpr std::int64_t lowest = std::int64_t{std::numeric_limits<std::int32_t>::min()} + 1;
    constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
    if (seconds < lowest) return static_cast<ReferenceSeconds>(lowest);
    if (seconds > highest) return static_cast<ReferenceSeconds>(highest);
    return static_cast<ReferenceSeconds>(seconds);
}

}  // namespace

ReferenceSeconds referenceSeconds(Date date) {
    // Tested first, since clampedInt64 would turn NaN into 0, a real date.
    if (std::isnan(date.secondsSinceReferenceDate)) return noReferenceDate;
    // Floor comes before the truncating conversion: -0.5 gives -1, not 0.
    return clampedReference(clampedInt64(std::floor(date.secondsSinceReferenceDate)));
}

ReferenceSeconds referenceSecondsFromUnix(std::int64_t unixSeconds, std::int64_t nanoseconds) {
    // Rounded down: a negative nanosecond part borrows a whole second.
    std::int64_t carry = nanoseconds / 1'000'000'000;
    // Division truncates toward zero: -1 ns leaves carry 0 and remainder -1, so carry becomes -1.
    if (nanoseconds % 1'000'000'000 < 0) --carry;
    const std::int64_t seconds =
        saturatingSubtract(saturatingAdd(unixSeconds, carry), static_cast<std::int64_t>(referenceDateUnixSeconds));
    return clampedReference(seconds);
}

std::optional<Date> dateFromReferenceSeconds(ReferenceSeconds seconds) {
    if (seconds == noReferenceDate) return std::nullopt;
    return Date{static_cast<double>(seconds)};
}

}  // namespace sablemere
