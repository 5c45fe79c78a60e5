#pragma once
#include <cstdint>
#include <vector>

#include "SablemereCore/Platform/Calendar.hpp"

namespace sablemere {

/// Local day numbers of many moments in one zone, as `Calendar::dayNumber` gives them. A zone's offset
/// changes a few times a year at most, so the spans between changes are asked of the zone once each and
/// kept; a moment then costs a search among the few spans seen. Not shared between threads.
class LocalDayCounter {
public:
    explicit LocalDayCounter(const Calendar& calendar) : calendar_(calendar) {}

    /// Local calendar days since 2001-01-01 of a whole number of seconds since then.
    std::int32_t dayNumber(std::int64_t secondsSinceReference);

private:
    const Calendar::OffsetSpan& spanAt(std::int64_t unixSeconds);

    const Calendar& calendar_;
    std::vector<Calendar::OffsetSpan> spans_;  // ordered by begin, never overlapping
    std::size_t last_ = 0;
};

}  // namespace sablemere
