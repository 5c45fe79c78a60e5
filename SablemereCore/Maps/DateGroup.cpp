/*
 * Sorts time values into recency groups by comparing them with local-midnight boundaries computed
 * by a Calendar. The constructor derives the dates first and the seconds and day numbers from
 * them, so the three arrays run in parallel; group() then reads the seconds alone. restCuts()
 * merges the boundaries of two neighbouring days, and slot() numbers the gaps between such cuts.
 */
#include "SablemereCore/Maps/DateGroup.hpp"

#include <algorithm>

#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

namespace sablemere {

LocalDay localDay(std::optional<Date> date, const Calendar& calendar) {
    if (!date) return kNoLocalDay;
    return calendar.dayNumber(*date);
}

std::optional<Date> dateOfLocalDay(LocalDay day, const Calendar& calendar) {
    if (day == kNoLocalDay) return std::nullopt;
    return calendar.startOfDay(day);
}

DateGroupBoundaries::DateGroupBoundaries(Date now, const Calendar& calendar) {
    const Date today = calendar.startOfDay(now);
    // Calendar days and a calendar year, so that every boundary stays at local midnight across
    // daylight-saving changes.
    dates = {today, calendar.addingDays(today, -7), calendar.addingDays(today, -30), calendar.addingYears(today, -1)};
    for (std::size_t i = 0; i < dates.size(); ++i) {
        seconds[i] = referenceSecondsFrom(dates[i]);
        days[i] = calendar.dayNumber(dates[i]);
    }
}

std::optional<DateGroup> DateGroupBoundaries::group(ReferenceSeconds value) const {
    if (value == noReferenceDate) return std::nullopt;
    // The boundaries run newest first, so the first one at or before the value decides: a value
    // equal to today's midnight is still today, one second less falls to a later index.
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        if (seconds[i] <= value) return static_cast<DateGroup>(i);
    }
    return DateGroup::older;
}

DateGroupBoundaries::RestCuts DateGroupBoundaries::restCuts(Date now, const Calendar& calendar) {
    const DateGroupBoundaries today(now, calendar);
    const DateGroupBoundaries tomorrow(calendar.addingDays(now, 1), calendar);
    std::vector<Date> dates(today.dates.begin(), today.dates.end());
    dates.insert(dates.end(), tomorrow.dates.begin(), tomorrow.dates.end());
    // The two days' boundaries interleave and may coincide; slot() bisects the result and so needs
    // it ascending.
    std::sort(dates.begin(), dates.end());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());

    RestCuts cuts;
    cuts.seconds.reserve(dates.size());
    cuts.days.reserve(dates.size());
    for (const Date date : dates) {
        cuts.seconds.push_back(referenceSecondsFrom(date));
        cuts.days.push_back(calendar.dayNumber(date));
    }
    return cuts;
}

std::int64_t DateGroupBoundaries::slot(ReferenceSeconds value, std::span<const ReferenceSeconds> cuts) {
    if (value == noReferenceDate) return static_cast<std::int64_t>(cuts.size()) + 1;
    // With cuts 10 and 20, the value 5 gives 0, 10 gives 1 and 25 gives 2, while noReferenceDate
    // gives 3.
    return std::upper_bound(cuts.begin(), cuts.end(), value) - cuts.begin();
}

DateGroup dateGroup(Date date, Date now, const Calendar& calendar) {
    const DateGroupBoundaries boundaries(now, calendar);
    return boundaries.group(referenceSecondsFrom(date)).value_or(DateGroup::older);
}

}  // namespace sablemere
