/*
 * Formats counts and durations as text for the interface. The four count functions share one
 * pattern, a fixed singular or a plural around the grouped number. Durations come in two forms, a
 * clock reading and a list of units, and the stall sentence embeds the second. Both forms split
 * whole seconds by the same arithmetic and treat negative time as zero.
 */
#include "Ferrowind/Results/CountText.hpp"

#include <cmath>
#include <vector>

#include "SablemereCore/Platform/Saturating.hpp"

namespace ferrowind {

namespace {

// Pads but never cuts: 5 gives "05" and 42 stays "42". Callers pass remainders of non-negative
// values, since a minus sign would end up behind the zero.
std::string twoDigits(std::int64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); }

}  // namespace

std::string itemCountText(std::int64_t count, const sablemere::NumberLocale& locale) {
    // Exactly 1 takes the singular, so 0 falls to the plural.
    return count == 1 ? localized("1 item") : localized("%1 items", {groupedNumber(count, locale)});
}

std::string objectCountText(std::int64_t count, const sablemere::NumberLocale& locale) {
    return count == 1 ? localized("1 object") : localized("%1 objects", {groupedNumber(count, locale)});
}

std::string folderCountText(std::int64_t count, const sablemere::NumberLocale& locale) {
    return count == 1 ? localized("1 folder") : localized("%1 folders", {groupedNumber(count, locale)});
}

std::string scanCountText(std::int64_t count, const sablemere::NumberLocale& locale) {
    return count == 1 ? localized("1 scan") : localized("%1 scans", {groupedNumber(count, locale)});
}

std::string elapsedText(sablemere::Date start, sablemere::Date end) {
    const double difference = end.secondsSince(start);
    // Fractions are dropped, so 59.9 s still reads "0:59". A negative difference fails the
    // comparison and becomes 0, as would NaN.
    const std::int64_t seconds = difference > 0 ? sablemere::clampedInt64(std::floor(difference)) : 0;
    const std::int64_t hours = seconds / 3600;
    // The remainder takes out the minutes already counted as hours: 3725 s is 62 minutes, which
    // leaves 2, and the reading is "1:02:05".
    const std::int64_t minutes = seconds / 60 % 60;
    // Minutes lead here and stay unpadded, so 65 s reads "1:05".
    if (hours == 0) return std::to_string(minutes) + ":" + twoDigits(seconds % 60);
    return std::to_string(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(seconds % 60);
}

std::string durationUnitsText(std::int64_t seconds) {
    seconds = seconds > 0 ? seconds : 0;
    const std::int64_t hours = seconds / 3600;
    const std::int64_t minutes = seconds / 60 % 60;
    const std::int64_t rest = seconds % 60;
    std::vector<std::string> parts;
    if (hours > 0) parts.push_back(localized("%1 hr", {std::to_string(hours)}));
    if (minutes > 0) parts.push_back(localized("%1 min", {std::to_string(minutes)}));
    // The second condition keeps the text from being empty: 0 gives "0 sec", while 7200 gives just
    // "2 hr".
    if (rest > 0 || parts.empty()) parts.push_back(localized("%1 sec", {std::to_string(rest)}));
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) text += ", ";
        text += part;
    }
    return text;
}

std::string stallText(std::int64_t seconds) {
    return localized("No new items for %1. If a macOS window asks about access, answer it; otherwise the disk may "
                     "be slow or not responding.",
                     {durationUnitsText(seconds)});
}

}  // namespace ferrowind
