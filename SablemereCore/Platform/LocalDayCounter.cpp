#include "SablemereCore/Platform/LocalDayCounter.hpp"

#include <algorithm>

#include "SablemereCore/Platform/Date.hpp"

namespace sablemere {
namespace {

constexpr std::int64_t referenceUnixSeconds = static_cast<std::int64_t>(referenceDateUnixSeconds);
// As far as the calendar itself goes; past that it holds a moment at its limit.
constexpr std::int64_t furthestCachedSeconds = 900'000'000'000;

}  // namespace

const Calendar::OffsetSpan& LocalDayCounter::spanAt(std::int64_t unixSeconds) {
    // Neighbouring items were mostly changed in the same season: the last span answers most moments.
    if (last_ < spans_.size() && spans_[last_].begin <= unixSeconds && unixSeconds < spans_[last_].end) {
        return spans_[last_];
    }
    auto it = std::upper_bound(spans_.begin(), spans_.end(), unixSeconds,
                               [](std::int64_t s, const Calendar::OffsetSpan& span) { return s < span.begin; });
    if (it != spans_.begin() && unixSeconds < std::prev(it)->end) {
        last_ = static_cast<std::size_t>(std::prev(it) - spans_.begin());
        return spans_[last_];
    }
    it = spans_.insert(it, calendar_.offsetSpan(unixSeconds));
    last_ = static_cast<std::size_t>(it - spans_.begin());
    return spans_[last_];
}

std::int32_t LocalDayCounter::dayNumber(std::int64_t secondsSinceReference) {
    if (secondsSinceReference < -furthestCachedSeconds || secondsSinceReference > furthestCachedSeconds) {
        return calendar_.dayNumber(Date{static_cast<double>(secondsSinceReference)});
    }
    const std::int64_t unix = secondsSinceReference + referenceUnixSeconds;
    return Calendar::dayNumber(unix, spanAt(unix).offset);
}

}  // namespace sablemere
