#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "SablemereCore/Platform/Date.hpp"

namespace sablemere {

class Calendar;

/// The span over which a place is compared with an earlier snapshot; stored under its raw string.
enum class HistoryPeriod : std::uint8_t { yesterday, dayBeforeYesterday, week, month, threeMonths, sixMonths, year, all };

inline constexpr std::array<HistoryPeriod, 8> kAllHistoryPeriods{
    HistoryPeriod::yesterday, HistoryPeriod::dayBeforeYesterday, HistoryPeriod::week,
    HistoryPeriod::month,     HistoryPeriod::threeMonths,        HistoryPeriod::sixMonths,
    HistoryPeriod::year,      HistoryPeriod::all};

std::string_view rawValue(HistoryPeriod period);
/// Matches the raw values exactly, letter case included; any other text gives none.
std::optional<HistoryPeriod> historyPeriod(std::string_view raw);

/// Whether a snapshot taken at `snapshotDate` lies far enough back from `now` to stand for the period.
/// The two day periods count calendar days from the start of now's day; the longer ones count back from
/// now itself.
bool covers(HistoryPeriod period, Date snapshotDate, Date now, const Calendar& calendar);

}  // namespace sablemere
