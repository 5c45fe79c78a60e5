/*
 * Works out the content of the used-space chart from a VolumeTimeline. make fills the fields in
 * the order they depend on each other: the y range first, then the samples and the pace line held
 * to that range, then the x marks, which need the projection's end date, and last the jump dots,
 * whose labels are placed by their position between those marks. The timeline measures available
 * space, so values and changes are turned round into used space on the way. An example chart takes
 * the same path but gets no pace line, jump dots or last dot.
 */
#include "Ferrowind/HistoryViews/FreeSpaceChartContent.hpp"

#include <algorithm>
#include <cmath>

#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/HistoryViews/TimelineText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/History/VolumeMeasurement.hpp"
#include "SablemereCore/Platform/Saturating.hpp"

namespace ferrowind {

using sablemere::Date;
using sablemere::VolumeTimeline;

namespace {

constexpr double bytesPerGigabyte = 1e9;
constexpr double secondsPerDay = 86400;
// The projection is cut at this many days past the last point, so a slow pace cannot squeeze the
// measured part into a sliver.
constexpr double projectionLimitDays = 90;
// Pace below a gigabyte over the whole timeline draws no line.
constexpr double smallestPaceMove = 1e9;
// Jump labels closer than this share of the x span would overlap; only the larger one keeps its label.
constexpr double labelSpacing = 0.45;
constexpr double leadingLimit = 0.6;
constexpr double endCloseness = 0.25;

// Used space is total minus available; the subtraction saturates instead of overflowing.
double gigabytes(const VolumeTimeline::Point& point) {
    return static_cast<double>(sablemere::saturatingSubtract(point.total, point.available)) / bytesPerGigabyte;
}

std::vector<FreeSpaceChartContent::Sample> usedSamples(const VolumeTimeline& timeline) {
    std::vector<FreeSpaceChartContent::Sample> samples;
    samples.reserve(timeline.points.size());
    double window = 0;
    for (std::size_t i = 0; i < timeline.points.size(); ++i) {
        double value = gigabytes(timeline.points[i]);
        if (timeline.isSteady) {
            // A quiet disk's wobble would look like movement: the mean of the last seven points smooths it.
            window += value;
            // window holds the sum of at most seven values. At i = 7 point 0 leaves it, so points
            // 1 to 7 are averaged; at i = 2 the divisor is still 3.
            if (i >= 7) window -= gigabytes(timeline.points[i - 7]);
            value = window / static_cast<double>(std::min<std::size_t>(i + 1, 7));
        }
        samples.push_back({static_cast<std::int64_t>(i), timeline.points[i].date, value});
    }
    return samples;
}

// The straight pace line, anchored at the last point and carried back to the first date. With 300
// GB used at the end, 10 days and a pace of -2e9 bytes a day, the slope is +2 and the line starts
// at 280.
std::vector<FreeSpaceChartContent::Sample> paceThrough(const VolumeTimeline& timeline, double lower, double upper,
                                                       bool showsProjection) {
    if (timeline.isSteady || timeline.points.empty()) return {};
    const VolumeTimeline::Point& first = timeline.points.front();
    const VolumeTimeline::Point& last = timeline.points.back();
    const double days = last.date.secondsSince(first.date) / secondsPerDay;
    // The negated comparison also turns away NaN.
    if (!(std::fabs(days * timeline.pacePerDay) >= smallestPaceMove)) return {};
    // pacePerDay follows available space, so its sign flips for used space.
    const double slope = -timeline.pacePerDay / bytesPerGigabyte;
    const double lastUsed = gigabytes(last);
    // A steep pace carried back over many days could start outside the y range.
    const double start = std::min(std::max(lastUsed - days * slope, lower), upper);
    std::vector<FreeSpaceChartContent::Sample> samples{{0, first.date, start}, {1, last.date, lastUsed}};
    if (showsProjection && timeline.forecast) {
        double d = static_cast<double>(timeline.forecast->available) / timeline.forecast->bytesPerDay;
        // std::clamp would pass on a NaN, as from 0 / 0, hence the separate test. 400 days until
        // the space runs out become 90.
        d = std::isnan(d) ? 0 : std::clamp(d, 0.0, projectionLimitDays);
        // Only the height stops at upper; the date still moves by the full d days.
        samples.push_back({2, last.date.addingSeconds(d * secondsPerDay), std::min(lastUsed + slope * d, upper)});
    }
    return samples;
}

}  // namespace

FreeSpaceChartContent FreeSpaceChartContent::make(const VolumeTimeline& timeline, VolumeTimeline::Scale scale,
                                                  bool showsProjection, bool isExample, Date now,
                                                  const TextLocale& locale) {
    FreeSpaceChartContent content;
    content.tint = isExample || timeline.isSteady ? Tint::secondary : Tint::accent;
    content.opacity = isExample ? 0.6 : 1;
    content.showsStripes = isExample;

    const VolumeTimeline::UsedRange range = timeline.usedRange(scale);
    content.lower = static_cast<double>(range.lower) / bytesPerGigabyte;
    const double upper = static_cast<double>(range.upper) / bytesPerGigabyte;
    content.top = upper > content.lower + 0.001 ? upper : content.lower + 0.001;

    content.samples = usedSamples(timeline);
    if (!isExample) content.paceSamples = paceThrough(timeline, content.lower, upper, showsProjection);
    // The third pace sample exists only when a forecast was added, so the list's size tells
    // whether there is a projection.
    if (content.paceSamples.size() == 3) content.projection = content.paceSamples[2];

    std::vector<Date> marks;
    if (!timeline.points.empty()) {
        std::optional<Date> end;
        if (content.projection) end = content.projection->date;
        marks = xMarkDates(timeline.points.front().date, timeline.points.back().date, end);
    }
    for (std::size_t i = 0; i < marks.size(); ++i) {
        // The outer labels extend inward from their marks, so they do not run past the chart's
        // ends.
        const Anchor anchor = i == 0 ? Anchor::leading : (i + 1 == marks.size() ? Anchor::trailing : Anchor::center);
        std::string label =
            locale.calendar.isSameDay(marks[i], now) ? localized("Today") : shortDateText(marks[i], locale);
        content.xMarks.push_back({marks[i], std::move(label), anchor});
    }

    if (!isExample) {
        // Position of the first jump with a valid index. Later labels are measured against it, so
        // the order of timeline.jumps decides which label wins: with the first at 0.2, a jump at
        // 0.5 is 0.3 away and keeps only its dot, while one at 0.7 is labelled.
        std::optional<double> firstPosition;
        for (const VolumeTimeline::Jump& jump : timeline.jumps) {
            // The jump names its point by position; a position outside the points has nothing to draw at.
            if (jump.index < 0 || jump.index >= static_cast<std::int64_t>(timeline.points.size())) continue;
            JumpDot dot{jump.date, gigabytes(timeline.points[static_cast<std::size_t>(jump.index)]), std::nullopt};
            const double position = fraction(jump.date, marks);
            if (!firstPosition || std::fabs(position - *firstPosition) >= labelSpacing) {
                // jump.change counts available space: a change of -16 GB reads as 16 GB more used,
                // with the label below the dot.
                dot.label = JumpLabel{
                    ChangeLabel(sablemere::saturatingSubtract(0, jump.change), false, ChangeLabel::Style::arrow),
                    " · " + shortDateText(jump.date, locale), jump.change < 0, position <= leadingLimit};
            }
            if (!firstPosition) firstPosition = position;
            content.jumpDots.push_back(std::move(dot));
        }
        if (!timeline.points.empty()) {
            const VolumeTimeline::Point& last = timeline.points.back();
            content.lastDot = Sample{0, last.date, gigabytes(last)};
        }
    }

    content.showsYAxis = !timeline.isSteady;
    content.lowerText = axisSizeText(content.lower, locale);
    content.topText = axisSizeText(content.top, locale);
    if (isExample) {
        content.accessibleName = localized("Example chart of used space");
    } else {
        content.accessibleName = localized("Used space over time");
        content.accessibleValue = timelineSummaryText(timeline, locale);
    }
    return content;
}

// Expects first to be no later than last. With 10 days of points and a 90-day projection the last
// point lies at 0.1 of the span, under endCloseness, so its mark is dropped; with 30 days it lies
// at exactly 0.25 and stays.
std::vector<Date> FreeSpaceChartContent::xMarkDates(Date first, Date last, std::optional<Date> end) {
    if (!end || !(*end > last)) return {first, last};
    const double span = end->secondsSince(first);
    if (last.secondsSince(first) / span < endCloseness || end->secondsSince(last) / span < endCloseness) {
        return {first, *end};
    }
    return {first, last, *end};
}

// The result is not clamped: a date outside the marks gives a value below 0 or above 1. The check
// on the marks prevents a division by zero.
double FreeSpaceChartContent::fraction(Date date, std::span<const Date> marks) {
    if (marks.empty() || !(marks.back() > marks.front())) return 0;
    return date.secondsSince(marks.front()) / marks.back().secondsSince(marks.front());
}

std::string FreeSpaceChartContent::axisSizeText(double gigabytes, const TextLocale& locale) {
    // NaN lands here too, because the comparison is negated.
    if (!(gigabytes > 0)) return localized("0 GB");
    return sablemere::ByteFormat::string(sablemere::clampedInt64(gigabytes * bytesPerGigabyte), locale.numbers);
}

// Readings run from 59 days ago up to now. Available space falls by 0.22 GB a day from 150 GB,
// with a ripple of up to 0.5 GB, and the step at i = 40 takes off 16 more, so base ends at 150 -
// 59 * 0.22 - 16 = 121.02.
VolumeTimeline FreeSpaceChartContent::makeExampleTimeline(Date now, const sablemere::Calendar& calendar) {
    std::vector<sablemere::VolumeMeasurement> readings;
    readings.reserve(60);
    double base = 150;
    for (int i = 0; i < 60; ++i) {
        if (i == 40) base -= 16;
        const double available = (base + 0.5 * std::sin(1.7 * i)) * bytesPerGigabyte;
        readings.push_back({now.addingSeconds(-(59 - i) * secondsPerDay), 494'000'000'000,
                            sablemere::clampedInt64(available), std::nullopt});
        base -= 0.22;
    }
    return VolumeTimeline(readings, calendar);
}

const VolumeTimeline& FreeSpaceChartContent::exampleTimeline(Date now, const sablemere::Calendar& calendar) {
    // Later calls get this same object whatever date or calendar they pass.
    static const VolumeTimeline example = makeExampleTimeline(now, calendar);
    return example;
}

}  // namespace ferrowind
