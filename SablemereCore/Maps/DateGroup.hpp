#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "SablemereCore/Platform/Date.hpp"
#include "SablemereCore/Platform/ReferenceDate.hpp"

namespace sablemere {

class Calendar;

/// How recently an item was modified or created, counted in calendar days of the user's time zone.
enum class DateGroup : std::uint8_t {
    today = 0,
    past7Days = 1,
    past30Days = 2,
    pastYear = 3,
    older = 4,
};

inline constexpr std::uint8_t kDateGroupCount = 5;
inline constexpr std::array<DateGroup, kDateGroupCount> kAllDateGroups{
    DateGroup::today, DateGroup::past7Days, DateGroup::past30Days, DateGroup::pastYear, DateGroup::older};

constexpr std::uint8_t rawValue(DateGroup group) { return static_cast<std::uint8_t>(group); }

/// The group of a raw value 0 to 4; none for anything else.
constexpr std::optional<DateGroup> dateGroup(int raw) {
    if (raw < 0 || raw >= kDateGroupCount) return std::nullopt;
    return static_cast<DateGroup>(raw);
}

/// A local day number: calendar days since 2001-01-01 in a calendar's time zone.
using LocalDay = std::int32_t;
/// The smallest value stands for "no day".
inline constexpr LocalDay kNoLocalDay = INT32_MIN;

/// The local day number of a date; `kNoLocalDay` for none.
LocalDay localDay(std::optional<Date> date, const Calendar& calendar);

/// Local midnight of a day number in the calendar; none for `kNoLocalDay`.
std::optional<Date> dateOfLocalDay(LocalDay day, const Calendar& calendar);

/// The four instants that separate the date groups of one day, newest first: the start of today,
/// 7 calendar days before it, 30 calendar days before it and one calendar year before it.
struct DateGroupBoundaries {
    std::array<Date, 4> dates{};
    /// Whole seconds since 2001, rounded down; `noReferenceDate` where that does not fit.
    std::array<ReferenceSeconds, 4> seconds{noReferenceDate, noReferenceDate, noReferenceDate, noReferenceDate};
    std::array<LocalDay, 4> days{kNoLocalDay, kNoLocalDay, kNoLocalDay, kNoLocalDay};

    DateGroupBoundaries() = default;
    /// The boundaries of the day that contains `now`.
    DateGroupBoundaries(Date now, const Calendar& calendar);

    /// The group of a time value; later than now still counts as today. None for `noReferenceDate`.
    std::optional<DateGroup> group(ReferenceSeconds seconds) const;

    /// The cut dates that keep the groups of a reference day and of the day after it rebuildable.
    struct RestCuts {
        std::vector<ReferenceSeconds> seconds;  ///< ascending
        std::vector<LocalDay> days;             ///< the same cuts as local day numbers
        friend bool operator==(const RestCuts&, const RestCuts&) = default;
    };
    static RestCuts restCuts(Date now, const Calendar& calendar);

    /// The number of cuts at or before `seconds` (found by bisection), or the number of cuts plus 1
    /// for `noReferenceDate`.
    static std::int64_t slot(ReferenceSeconds seconds, std::span<const ReferenceSeconds> cuts);

    friend bool operator==(const DateGroupBoundaries&, const DateGroupBoundaries&) = default;
};

/// The group of a date seen from `now`; a date whose seconds do not fit counts as older.
DateGroup dateGroup(Date date, Date now, const Calendar& calendar);

}  // namespace sablemere
