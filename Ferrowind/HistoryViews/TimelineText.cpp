/*
 * Builds the sentences of the used-space block from a timeline's points, jumps, pace and forecast.
 * The timeline measures free space while most of the wording speaks of used space, so signs are
 * turned around on the way: a positive pace means that used space shrinks. Sentences are assembled
 * from independent parts, and a part without data is left out. Byte arithmetic saturates instead
 * of overflowing.
 */
#include "Ferrowind/HistoryViews/TimelineText.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Ferrowind/HistoryViews/ChangeLabel.hpp"
#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/Platform/Saturating.hpp"

namespace ferrowind {

using sablemere::VolumeTimeline;

namespace {

std::string bytesText(std::int64_t bytes, const TextLocale& locale) {
    return sablemere::ByteFormat::string(bytes, locale.numbers);
}

// A steady disk's free space moved so little that the range shown is never below this.
constexpr std::int64_t smallestSteadyHalf = 100'000'000;

// Takes the distance between the lowest and highest free space of the points and shows half of it
// as the ± range. Without points the spread is 0 and the smallest range is shown.
std::string steadySentence(const VolumeTimeline& timeline, const TextLocale& locale) {
    std::int64_t spread = 0;
    if (!timeline.points.empty()) {
        const auto [low, high] = std::minmax_element(
            timeline.points.begin(), timeline.points.end(),
            [](const VolumeTimeline::Point& a, const VolumeTimeline::Point& b) { return a.available < b.available; });
        spread = sablemere::saturatingSubtract(high->available, low->available);
    }
    // The same as the larger of half the spread and the smallest half: a spread of 200,000,001
    // still gives 100,000,000, and 200,000,002 is the first to give more, 100,000,001.
    const std::int64_t half = spread >= 2 * smallestSteadyHalf + 2 ? spread / 2 : smallestSteadyHalf;
    return localized("Within ±%1 for %2 days. Nothing to forecast.",
                     {bytesText(half, locale),
                      groupedNumber(static_cast<std::int64_t>(timeline.points.size()), locale.numbers)});
}

}  // namespace

// A steady disk gets its own sentence and nothing else. Otherwise the jump, the pace and the
// outlook follow in that order, joined by single spaces; a pace of exactly 0 adds no sentence, so
// the text can stay empty.
std::string timelineSummaryText(const VolumeTimeline& timeline, const TextLocale& locale) {
    if (timeline.isSteady) return steadySentence(timeline, locale);

    std::string text;
    const auto append = [&text](const std::string& sentence) {
        if (!text.empty()) text += ' ';
        text += sentence;
    };
    const bool hasJump = !timeline.jumps.empty();
    // Only the first jump is told, and having one also changes the pace sentence to its
    // "Otherwise" wording.
    if (hasJump) {
        const VolumeTimeline::Jump& jump = timeline.jumps.front();
        // The jump is a change of the free space; the label speaks of the used space.
        const ChangeLabel label(sablemere::saturatingSubtract(0, jump.change), false, ChangeLabel::Style::arrow);
        append(localized("%1 on %2 was a one-off.", {label.plainText(locale), shortDateText(jump.date, locale)}));
    }
    const double pace = timeline.pacePerDay;
    // The sign is dropped here because the chosen sentence already tells the direction.
    const std::string size = bytesText(sablemere::clampedInt64(std::fabs(pace)), locale);
    if (pace > 0) {
        append(hasJump ? localized("Otherwise used space shrinks by about %1 a day.", {size})
                       : localized("Used space shrinks by about %1 a day.", {size}));
    } else if (pace < 0) {
        append(hasJump ? localized("Otherwise about %1 more a day.", {size}) : localized("About %1 more a day.", {size}));
        // Only a falling free space can fill the disk, so the outlook belongs to this branch. Free
        // space divided by the daily use gives days: 120 GB at 4 GB a day is 30.
        if (const auto& forecast = timeline.forecast) {
            append(localized("At this pace, full in about %1.",
                             {durationText(static_cast<double>(forecast->available) / forecast->bytesPerDay)}));
        } else if (timeline.isFillingWithoutForecast()) {
            append(localized("At this pace, room for more than a year."));
        }
    }
    return text;
}

std::string timelineHeaderText(const VolumeTimeline& timeline) {
    if (timeline.points.empty()) return {};
    const double seconds = timeline.points.back().date.secondsSince(timeline.points.front().date);
    const std::int64_t days = sablemere::clampedInt64(std::floor(std::max(0.0, seconds) / 86400.0));
    return localized("Used space · %1 days", {groupedNumber(sablemere::saturatingAdd(days, 1))});
}

std::string timelineStatusText(const std::optional<VolumeTimeline>& timeline, sablemere::Date now,
                               const TextLocale& locale) {
    // A timeline without a latest reading is worded like no timeline at all.
    if (timeline && timeline->latest) {
        return localized("Last scanned %1.", {ageText(timeline->latest->date, now, locale)});
    }
    return localized("Not scanned yet.");
}

std::string exampleCaptionText(const std::optional<VolumeTimeline>& timeline, sablemere::Date now,
                               const TextLocale& locale) {
    std::string caption =
        localized("Your own chart appears after scans on 5 different days. Until then this is only an example.");
    // For a disk already scanned, the time of its last scan goes ahead of the caption.
    if (timeline && timeline->latest) return timelineStatusText(timeline, now, locale) + " " + caption;
    return caption;
}

std::string daysWithScansText(std::int64_t days, const TextLocale& locale) {
    return localized("%1 of %2 days with scans", {groupedNumber(days, locale.numbers),
                                                  groupedNumber(VolumeTimeline::minimumPoints, locale.numbers)});
}

std::string scaleHelpText(const VolumeTimeline& timeline, VolumeTimeline::Scale scale, const TextLocale& locale) {
    const VolumeTimeline::UsedRange range = timeline.usedRange(scale);
    return localized("The scale spans %1\u2013%2 of used space. Zoomed by default while the disk is nearly full or "
                     "nearly empty.",
                     {bytesText(range.lower, locale), bytesText(range.upper, locale)});
}

}  // namespace ferrowind
