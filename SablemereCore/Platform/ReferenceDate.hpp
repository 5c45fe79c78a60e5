#pragma once
#include <cstdint>
#include <optional>

#include "SablemereCore/Platform/Date.hpp"

namespace sablemere {

/// A date in whole seconds since 2001-01-01 00:00 UTC, compact enough for columns and files.
using ReferenceSeconds = std::int32_t;

/// The smallest value means "no date".
inline constexpr ReferenceSeconds noReferenceDate = INT32_MIN;

/// Rounded down, clamped to [INT32_MIN + 1, INT32_MAX] so no real date reads as "no date"; NaN gives noReferenceDate.
ReferenceSeconds referenceSeconds(Date date);
ReferenceSeconds referenceSecondsFromUnix(std::int64_t unixSeconds, std::int64_t nanoseconds = 0);
std::optional<Date> dateFromReferenceSeconds(ReferenceSeconds seconds);

}  // namespace sablemere
