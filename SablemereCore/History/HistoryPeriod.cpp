/*
 * Converts periods to and from their stored strings and decides whether a snapshot is old enough
 * for one. The parser searches `kAllHistoryPeriods` through `rawValue`, so both directions share
 * one spelling; a new period needs its place in that list as well as a case in both switches.
 */
#include "SablemereCore/History/HistoryPeriod.hpp"

#include "SablemereCore/Platform/Calendar.hpp"

namespace sablemere {

std::string_view rawValue(HistoryPeriod period) {
    switch (period) {
    case HistoryPeriod::yesterday: return "yesterday";
    case HistoryPeriod::dayBeforeYesterday: return "dayBeforeYesterday";
    case HistoryPeriod::week: return "week";
    case HistoryPeriod::month: return "month";
    case HistoryPeriod::threeMonths: return "threeMonths";
    case HistoryPeriod::sixMonths: return "sixMonths";
    case HistoryPeriod::year: return "year";
    case HistoryPeriod::all: return "all";
    }
    return "all";
}

std::optional<HistoryPeriod> historyPeriod(std::string_view raw) {
    for (const HistoryPeriod period : kAllHistoryPeriods) {
        if (rawValue(period) == raw) return period;
    }
    return std::nullopt;
}

// There is no lower limit: a snapshot two years old covers every period. With now at 10 March
// 15:00, yesterday needs one before 10 March 00:00, and week one from 3 March 15:00 or earlier,
// that moment included.
bool covers(HistoryPeriod period, Date snapshotDate, Date now, const Calendar& calendar) {
    switch (period) {
    case HistoryPeriod::yesterday: return snapshotDate < calendar.startOfDay(now);
    case HistoryPeriod::dayBeforeYesterday: return snapshotDate < calendar.addingDays(calendar.startOfDay(now), -1);
    case HistoryPeriod::week: return snapshotDate <= calendar.addingDays(now, -7);
    case HistoryPeriod::month: return snapshotDate <= calendar.addingMonths(now, -1);
    case HistoryPeriod::threeMonths: return snapshotDate <= calendar.addingMonths(now, -3);
    case HistoryPeriod::sixMonths: return snapshotDate <= calendar.addingMonths(now, -6);
    case HistoryPeriod::year: return snapshotDate <= calendar.addingYears(now, -1);
    case HistoryPeriod::all: return true;
    }
    return true;
}

}  // namespace sablemere
