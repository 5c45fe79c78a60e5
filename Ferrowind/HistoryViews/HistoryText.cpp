/*
 * Builds the localized wording for dates, sizes, periods and snapshot comparisons. Small helpers
 * return fragments that the longer sentences put together: changeSummaryLine starts with the
 * "Since" fragment and adds either the reason why a change is uncertain or the largest change
 * below the place. Most date texts check for an unknown date before formatting, so a dash can turn
 * up inside a longer sentence. Whole sentences go through localized with numbered placeholders, so
 * the values must be passed in the order of their numbers.
 */
#include "Ferrowind/HistoryViews/HistoryText.hpp"

#include <cmath>
#include <vector>

#include "Ferrowind/HistoryViews/ChangeLabel.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Platform/TextClock.hpp"
#include "SablemereCore/History/PlaceChange.hpp"
#include "SablemereCore/History/SnapshotChange.hpp"
#include "SablemereCore/History/SpaceForecast.hpp"
#include "SablemereCore/Platform/EnglishDates.hpp"
#include "SablemereCore/Platform/EnglishList.hpp"
#include "SablemereCore/Platform/NumberText.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {

using sablemere::ByteFormat::string;
using sablemere::Date;
using sablemere::HistoryPeriod;
using sablemere::PlaceChange;
using sablemere::SnapshotChange;
using sablemere::SnapshotComparison;

namespace {

// Plain digits without grouping, for small counts inside sentences.
std::string digits(std::int64_t value) { return std::to_string(value); }

// Ends in a colon and a space, so callers append their text directly.
std::string sinceLine(const SnapshotComparison& comparison, const TextLocale& locale) {
    return localized("Since %1: ", {comparisonStartText(comparison.from(), comparison.to(), locale)});
}

}  // namespace

std::string shortDateText(Date date, const TextLocale& locale) {
    if (isUnknownDate(date)) return std::string(noDateText);
    // When TextClock holds a time, the text is worked out against it; otherwise the overload
    // without a reference date is used.
    if (const auto now = TextClock::now()) return sablemere::EnglishDates::monthDay(date, locale.calendar, *now);
    return sablemere::EnglishDates::monthDay(date, locale.calendar);
}

namespace {

/// "March 12"; with its year when that is not the year of now.
std::string fullDayText(Date date, const TextLocale& locale) {
    // There is no check for an unknown date here; forecastSentence passes a date it has computed.
    if (const auto now = TextClock::now()) return sablemere::EnglishDates::fullMonthDay(date, locale.calendar, *now);
    return sablemere::EnglishDates::fullMonthDay(date, locale.calendar);
}

}  // namespace

std::string dateTimeText(Date date, const TextLocale& locale) {
    if (isUnknownDate(date)) return std::string(noDateText);
    return sablemere::EnglishDates::dateTime(date, locale.calendar);
}

std::string timeText(Date date, const TextLocale& locale) {
    if (isUnknownDate(date)) return std::string(noDateText);
    return sablemere::EnglishDates::time(date, locale.calendar);
}

std::string ageText(Date date, Date reference, const TextLocale& locale) {
    if (isUnknownDate(date)) return std::string(noDateText);
    const double age = reference.secondsSince(date);
    // A date in the future, or one that cannot be measured, is as good as now.
    if (!(age >= 60)) return localized("just now");
    // 172800 seconds are two days: an age of 7200 is worded relative to the reference, while one
    // of exactly 172800 already gets the full date and time.
    if (age < 172800) return sablemere::EnglishDates::relative(date, reference);
    return dateTimeText(date, locale);
}

// Within one day the date would be the same for both ends, so only the time tells them apart.
std::string comparisonStartText(Date from, Date to, const TextLocale& locale) {
    return locale.calendar.isSameDay(from, to) ? timeText(from, locale) : shortDateText(from, locale);
}

// Each unit takes over early enough that its rounded count is at least 2, except for days, where 1
// has its own wording. NaN and negative values fail the first test and read as less than a day.
std::string durationText(double days) {
    if (!(days >= 1)) return localized("less than a day");
    if (days < 14) {
        // 1.4 rounds to 1 and reads "a day", 1.5 reads "2 days", and 13.6 still reads "14 days".
        const std::int64_t n = sablemere::clampedInt64(std::round(days));
        return n == 1 ? localized("a day") : localized("%1 days", {digits(n)});
    }
    // 14 days give 2 weeks and 59 give 8, since 59 / 7 is about 8.4.
    if (days < 60) return localized("%1 weeks", {digits(sablemere::clampedInt64(std::round(days / 7)))});
    // 30.44 is the mean length of a month in days; 60 days come to 1.97 and read "2 months".
    return localized("%1 months", {digits(sablemere::clampedInt64(std::round(days / 30.44)))});
}

// Expects a positive bytesPerDay, as the time left is available divided by it. 60 GB at 2 GB a day
// give 30 days, worded as "4 weeks".
std::string forecastSentence(const sablemere::SpaceForecast& forecast, const TextLocale& locale) {
    const std::string perDay = string(sablemere::clampedInt64(std::round(forecast.bytesPerDay)), locale.numbers);
    const std::string available = string(forecast.available, locale.numbers);
    const double days = static_cast<double>(forecast.available) / forecast.bytesPerDay;
    // Counted from the end of the forecast's own period, not from the current time.
    const Date around = forecast.to.addingSeconds(days * sablemere::SpaceForecast::secondsPerDay);
    return localized("If space keeps going as it did from %1 to %2 (%3 a day), the %4 available run out in about "
                     "%5, around %6.",
                     {shortDateText(forecast.from, locale), shortDateText(forecast.to, locale), perDay, available,
                      durationText(days), fullDayText(around, locale)});
}

std::string signedSizeText(std::int64_t bytes, const TextLocale& locale) {
    // Zero takes the plus sign.
    if (bytes >= 0) return "+" + string(bytes, locale.numbers);
    // The smallest value has no positive twin; it reads as the largest.
    return "\u2212" + string(bytes == INT64_MIN ? INT64_MAX : -bytes, locale.numbers);
}

// Picks the largest unit that fits at least once, then shows one decimal below 10 and none from
// there on: 1,500,000 gives "1.5 MB" and 12,345,678 gives "12 MB". Rounding never moves up a unit,
// so 999,999 comes out as a thousand KB rather than 1 MB.
std::string compactSizeText(std::int64_t bytes, const TextLocale& locale) {
    struct Unit {
        std::int64_t divisor;
        const char* name;
    };
    // Must stay sorted from largest to smallest, because the loop below stops at the first match.
    static constexpr Unit units[] = {{1'000'000'000, "GB"}, {1'000'000, "MB"}, {1'000, "KB"}, {1, "B"}};
    // Zero and negative counts match no divisor and stay in bytes.
    Unit unit = units[3];
    for (const Unit& candidate : units) {
        if (bytes >= candidate.divisor) {
            unit = candidate;
            break;
        }
    }
    const double value = static_cast<double>(bytes) / static_cast<double>(unit.divisor);
    std::string number;
    if (value < 10 && unit.divisor != 1) {
        number = sablemere::fixedDecimal(value, 1);
        // The decimal point is swapped for the locale's separator, which may be longer than one
        // character.
        if (const auto point = number.find('.'); point != std::string::npos) {
            number.replace(point, 1, locale.numbers.decimalSeparator);
        }
    } else {
        // Ties to even, as number formatting rounds by default.
        number = sablemere::ByteFormat::grouped(sablemere::clampedInt64(std::nearbyint(value)), locale.numbers);
    }
    return number + " " + unit.name;
}

// 2,000,000 bytes a day read as "2.0 MB" and, times 365, "730 MB" a year. The multiplication
// saturates, so a huge daily figure cannot wrap to a negative one.
std::string historyCostText(std::int64_t bytesPerDay, const TextLocale& locale) {
    return localized("A day of history takes about %1; a year, %2 at most.",
                     {compactSizeText(bytesPerDay, locale),
                      compactSizeText(sablemere::saturatingMultiply(bytesPerDay, 365), locale)});
}

std::string comparisonPeriodName(HistoryPeriod period) {
    switch (period) {
    case HistoryPeriod::yesterday: return localized("Yesterday");
    case HistoryPeriod::dayBeforeYesterday: return localized("Day Before Yesterday");
    case HistoryPeriod::week: return localized("Past Week");
    case HistoryPeriod::month: return localized("Past Month");
    case HistoryPeriod::threeMonths: return localized("Past 3 Months");
    case HistoryPeriod::sixMonths: return localized("Past 6 Months");
    case HistoryPeriod::year: return localized("Past Year");
    case HistoryPeriod::all: return localized("All Time");
    }
    // Reached only by a value outside the enumerators. Without a default case, compilers can still
    // warn when a new period is not handled above.
    return localized("All Time");
}

// comparison may be null, in which case the period's plain name is used.
std::string periodLabel(HistoryPeriod period, const SnapshotComparison* comparison, const TextLocale& locale) {
    if (comparison && !sablemere::covers(period, comparison->from(), comparison->to(), locale.calendar)) {
        return localized("Since %1", {comparisonStartText(comparison->from(), comparison->to(), locale)});
    }
    return comparisonPeriodName(period);
}

// Trailing slashes are dropped first, so "a/b//" gives "b". A path of slashes alone leaves nothing
// and comes back whole, and an empty path gives an empty text.
std::string lastPathComponent(std::string_view path) {
    std::string_view rest = path;
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    if (rest.empty()) return sablemere::decodeUTF8(path);
    const auto slash = rest.rfind('/');
    return sablemere::decodeUTF8(slash == std::string_view::npos ? rest : rest.substr(slash + 1));
}

std::string nameListText(std::span<const SnapshotComparison::ReadByOneScan> places) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < places.size() && i < 3; ++i) names.push_back(sablemere::readableName(lastPathComponent(places[i].path)));
    using sablemere::EnglishList::joined;
    using sablemere::EnglishList::Width;
    // Up to three places are listed in full, which is also how many names the loop above collects.
    if (places.size() <= 3) return joined(names);
    // Five places give three names and "2 more". The narrow join leaves out its own "and", since
    // the sentence supplies one before the count.
    return localized("%1 and %2 more",
                     {joined(names, Width::narrow), digits(static_cast<std::int64_t>(places.size() - 3))});
}

// Names the places that only one scan read, with wording for none, one or several. With besides
// set, the text ends in a colon for the caller's list of unreadable items to follow.
std::string partialReadExplanation(const SnapshotComparison& comparison, std::string_view relativePath, bool besides) {
    const auto places = comparison.placesReadByOneScan(relativePath);
    // The change can be uncertain without a place on record to name, so this wording stays
    // general.
    if (places.empty()) {
        return localized("Part of this folder couldn't be read in one of the scans, so the change may come from "
                         "access rather than data.");
    }
    std::string text;
    if (places.size() == 1) {
        const std::string name = sablemere::readableName(lastPathComponent(places.front().path));
        text = places.front().isUnreadNow
                   ? localized("%1 wasn't read in the latest scan, so this is the change of what both scans read.", {name})
                   : localized("%1 wasn't read in the earlier scan, so this is the change of what both scans read.", {name});
    } else {
        text = localized("%1 weren't read in one of the scans, so this is the change of what both scans read.",
                         {nameListText(places)});
    }
    // The hint is added once, and only if the earlier scan missed something: a later start swaps
    // the earlier scan for another, but does nothing for a gap in the latest one.
    for (const auto& place : places) {
        if (!place.isUnreadNow) {
            text += " " + localized("A period that starts later compares what the earlier scan missed.");
            break;
        }
    }
    if (besides) text += " " + localized("Besides, some items here can't be read now:");
    return text;
}

std::string growthFocusText(const SnapshotChange& change, const TextLocale& locale) {
    return localized("most in %1 (%2)", {sablemere::readableName(lastPathComponent(change.relativePath)),
                                          ChangeLabel(change, ChangeLabel::Style::worded).plainText(locale)});
}

// The cases are tested from least to most known. A place without a comparable size ends the line
// at once, an uncertain one gets its change with the explanation, and only a fully read one goes
// on to name the largest change.
std::string changeSummaryLine(const SnapshotComparison& comparison, std::string_view relativePath,
                              const TextLocale& locale) {
    const std::string since = sinceLine(comparison, locale);
    const PlaceChange place = comparison.change(relativePath);
    if (place.unknown == PlaceChange::Unknown::readByOneScan) return since + localized("read in only one of the scans");
    if (place.unknown == PlaceChange::Unknown::outsideCoverage) return since + localized("not read in the earlier scan");
    // No list follows this line, so besides is false.
    if (place.isUncertain) {
        return since + ChangeLabel(place, ChangeLabel::Style::worded).plainText(locale) + " \u00B7 " +
               partialReadExplanation(comparison, relativePath, false);
    }
    std::string line = since;
    // An empty path is the root. Places below it go by the kind of change, while the root goes by
    // its bytes, so even a small total is shown there.
    if (!relativePath.empty()) {
        line += place.kind == PlaceChange::Kind::unchanged
                    ? localized("no noticeable change here")
                    : ChangeLabel(place, ChangeLabel::Style::worded).plainText(locale);
    } else {
        line += place.bytes == 0 ? localized("no change")
                                 : ChangeLabel(place.bytes, false, ChangeLabel::Style::arrow).plainText(locale);
    }
    // Added even when the total is unchanged, since growth in one folder can cancel out shrinkage
    // in another.
    if (const auto largest = comparison.largestChange(relativePath)) line += " \u00B7 " + growthFocusText(*largest, locale);
    return line;
}

std::optional<std::string> outsideScannedText(const SnapshotComparison& comparison, std::string_view relativePath,
                                              bool isWholeVolume, const TextLocale& locale) {
    if (!isWholeVolume || !relativePath.empty()) return std::nullopt;
    const auto outside = comparison.changeOutside();
    // The limit holds in both directions: a change of 999,999,999 bytes either way is left out,
    // one of 1,000,000,000 is reported.
    if (!outside || (*outside > -1'000'000'000 && *outside < 1'000'000'000)) return std::nullopt;
    return localized("%1 of used space outside the scanned folders: snapshots, other volumes in the container, "
                     "file system metadata.",
                     {ChangeLabel(*outside, false, ChangeLabel::Style::arrow).plainText(locale)});
}

// Only a place that appeared since the earlier snapshot gets its own wording; other kinds share
// the general one. Both end in a colon because the listing follows.
std::string datedListingIntroduction(const PlaceChange& place) {
    if (place.kind == PlaceChange::Kind::appeared) {
        return localized(
            "This folder wasn't recorded in the earlier snapshot. Current contents, sorted by modification date:");
    }
    return localized(
        "Snapshots keep folder sizes, not individual file changes. Current contents, sorted by modification date:");
}

}  // namespace ferrowind
