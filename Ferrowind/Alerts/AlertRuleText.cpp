/*
 * Puts alert rules and their readings into localized sentences. Each function that depends on the
 * kind of a condition visits its variant with one lambda a kind, and all of them share the same
 * helpers for sizes, percentages and periods, so a limit and a measured value are written alike. A
 * reading passes through two levels: the value is worded for its kind first, then wrapped with
 * when it was measured and whether it is uncertain. Missing readings and missing values become
 * sentences of their own, not errors.
 */
#include "Ferrowind/Alerts/AlertRuleText.hpp"

#include <cmath>
#include <string>

#include "Ferrowind/HistoryViews/ChangeLabel.hpp"
#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Results/PercentText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {
namespace {

using sablemere::AlertReading;
using sablemere::SpaceAlert;
using Condition = SpaceAlert::Condition;

// Joins several lambdas into one object whose call operator is picked by argument type, for use
// with std::visit. There is no catch-all lambda in the visits below, so a kind added to the
// variant stops them from compiling until each has a text for it. The guide after it lets the
// compiler deduce the lambda types from the braces.
template <class... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};
template <class... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

std::string sizeText(std::int64_t bytes, const TextLocale& locale) {
    return sablemere::ByteFormat::string(bytes, locale.numbers);
}

// A rule's whole percent takes the same route as a measured one, so both get the same format.
std::string percentOf(std::int64_t percent, const TextLocale& locale) {
    return alertPercentText(static_cast<double>(percent), locale);
}

}  // namespace

// NaN and infinity are shown as 0. The rounded number is divided by 100 because `percentText`
// takes a fraction: 13.5 rounds to 14 and is passed on as 0.14.
std::string alertPercentText(double percent, const TextLocale& locale) {
    // nearbyint follows the default rounding mode, which breaks ties to even as the locale's formatter does.
    const double whole = std::isfinite(percent) ? std::nearbyint(percent) : 0;
    return percentText(whole / 100, 0, locale.numbers);
}

// Worded to follow an amount, as in "Grows by more than 10.0 GB in a week". A value outside the
// enum gives an empty text.
std::string periodPhrase(sablemere::HistoryPeriod period) {
    using sablemere::HistoryPeriod;
    switch (period) {
    case HistoryPeriod::yesterday: return localized("since yesterday");
    case HistoryPeriod::dayBeforeYesterday: return localized("since the day before yesterday");
    case HistoryPeriod::week: return localized("in a week");
    case HistoryPeriod::month: return localized("in a month");
    case HistoryPeriod::threeMonths: return localized("in 3 months");
    case HistoryPeriod::sixMonths: return localized("in 6 months");
    case HistoryPeriod::year: return localized("in a year");
    case HistoryPeriod::all: return localized("over all time");
    }
    return {};
}

std::string conditionText(const Condition& condition, const TextLocale& locale) {
    return std::visit(
        Overloaded{
            [&](const Condition::DiskUsed& c) { return localized("More than %1 full", {percentOf(c.percent, locale)}); },
            [&](const Condition::Size& c) { return localized("Larger than %1", {sizeText(c.bytes, locale)}); },
            [&](const Condition::Share& c) {
                return localized("More than %1 of the disk", {percentOf(c.percent, locale)});
            },
            [&](const Condition::Growth& c) {
                return localized("Grows by more than %1 %2", {sizeText(c.bytes, locale), periodPhrase(c.period)});
            },
        },
        condition.value);
}

// The condition decides how the number is read: as a percentage for disk fullness and share, as
// bytes for size and growth. Condition and reading must therefore belong to the same rule.
std::optional<std::string> readingValueText(const Condition& condition, const AlertReading& reading,
                                            const TextLocale& locale) {
    if (!reading.value) return std::nullopt;
    // Bytes are worked out before the kind is known; the percentage cases use `value` and ignore
    // them.
    const double value = *reading.value;
    // Bytes only through the reading's own conversion, which holds a saturated size at the 64-bit range.
    const std::int64_t bytes = reading.bytes().value_or(0);
    return std::visit(
        Overloaded{
            [&](const Condition::DiskUsed&) { return localized("%1 full", {alertPercentText(value, locale)}); },
            [&](const Condition::Size&) { return sizeText(bytes, locale); },
            [&](const Condition::Share&) { return localized("%1 of the disk", {alertPercentText(value, locale)}); },
            [&](const Condition::Growth&) {
                // Growth is the one kind that may name its starting point; without a `since` date
                // the change stands alone.
                std::string text = ChangeLabel(bytes, false, ChangeLabel::Style::arrow).plainText(locale);
                if (reading.since) text += localized(" since %1", {shortDateText(*reading.since, locale)});
                return text;
            },
        },
        condition.value);
}

// The checks run from least to most known: no reading at all, a reading without a value, then a
// value. A disk without a value is reported as not mounted, a folder as waiting for its next
// snapshot.
std::string readingText(const SpaceAlert& rule, const std::optional<AlertReading>& reading, const TextLocale& locale) {
    if (!reading) return localized("Not checked yet");
    const bool isDisk = rule.condition.isDiskUsed();
    const auto value = readingValueText(rule.condition, *reading, locale);
    if (!value) {
        return isDisk ? localized("The disk isn't mounted")
                      : localized("Not measured yet: it is measured with the next snapshot of its disk");
    }
    std::string text;
    // A disk's value is worded as current, "Now 93% full", while a folder's comes from a snapshot
    // and so carries its time when that is known.
    if (isDisk) {
        text = localized("Now %1", {*value});
    } else if (reading->measuredAt) {
        text = localized("%1 · measured %2", {*value, dateTimeText(*reading->measuredAt, locale)});
    } else {
        text = *value;
    }
    // Uncertainty is added after the value instead of replacing it, so the user still sees the
    // number. Both texts begin with a comma because they continue the line.
    if (reading->state == AlertReading::State::unknown) {
        text += reading->leavesOutFolderBlocks
                    ? localized(", uncertain: the earlier snapshot left out the space that folders themselves take")
                    : localized(", uncertain: one of the scans didn't read the folder fully");
    }
    return text;
}

// States the rule's limit, not the measured value: a disk at 97% with a 90% rule is still "more
// than 90% full". The stored name is made readable before it is put into the sentence.
std::string ruleSentence(const SpaceAlert& rule, std::string_view storedName, const TextLocale& locale) {
    const std::string name = sablemere::readableName(storedName);
    return std::visit(
        Overloaded{
            [&](const Condition::DiskUsed& c) {
                return localized("“%1” is more than %2 full", {name, percentOf(c.percent, locale)});
            },
            [&](const Condition::Size& c) {
                return localized("“%1” is larger than %2", {name, sizeText(c.bytes, locale)});
            },
            [&](const Condition::Share& c) {
                return localized("“%1” takes more than %2 of its disk", {name, percentOf(c.percent, locale)});
            },
            [&](const Condition::Growth& c) {
                return localized("“%1” grew by more than %2 %3",
                                 {name, sizeText(c.bytes, locale), periodPhrase(c.period)});
            },
        },
        rule.condition.value);
}

}  // namespace ferrowind
