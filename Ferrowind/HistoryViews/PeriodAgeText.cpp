/*
 * Turns the span between two dates into one short age, in hours, calendar days or months.
 */
#include "Ferrowind/HistoryViews/PeriodAgeText.hpp"

#include <algorithm>
#include <cmath>

#include "Ferrowind/Platform/LocalizedText.hpp"

namespace ferrowind {

std::string periodAgeText(sablemere::Date since, sablemere::Date until, const sablemere::Calendar& calendar) {
    const double seconds = until.secondsSince(since);
    if (seconds < 86400) {
        // Twenty minutes round to 0 and are raised to 1.
        const auto hours = std::max<long long>(std::llround(seconds / 3600), 1);
        return localized("%1h", {std::to_string(hours)});
    }
    const auto days = std::max<long long>(calendar.dayNumber(until) - calendar.dayNumber(since), 1);
    // 61 days give 61 / 30.44 ≈ 2.004, so months start at 2.
    if (days > 60) return localized("%1mo", {std::to_string(std::llround(static_cast<double>(days) / 30.44))});
    return localized("%1d", {std::to_string(days)});
}

}  // namespace ferrowind
