/*
 * Reduces a volume's readings to one point per calendar day and derives the chart's figures from
 * them, all in the constructor. Each step feeds the next: the points give capacity and spread, the
 * median of the day-to-day changes gives the jump threshold, the jumps are taken out to give the
 * pace, and the pace decides whether there is a forecast. The remaining methods only read these
 * results. Sums and differences saturate, so damaged readings distort a figure instead of
 * overflowing.
 */
#include "SablemereCore/History/VolumeTimeline.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "SablemereCore/History/VolumeMeasurement.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/Saturating.hpp"

namespace sablemere {

namespace {

// The mirror of the zoom share; written out, since 1.0 − 0.2 is not the double nearest to 0.8.
constexpr double kUpperZoomShare = 0.8;
constexpr double kWindowSeconds = static_cast<double>(VolumeTimeline::windowDays) * SpaceForecast::secondsPerDay;

// Readings come from a text log on disk; differences of damaged values are held at the 64-bit range.
std::int64_t magnitude(std::int64_t value) {
    return value == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max()
                                                            : (value < 0 ? -value : value);
}

std::int64_t used(const VolumeTimeline::Point& point) { return saturatingSubtract(point.total, point.available); }

double usedShare(const VolumeTimeline::Point& point, std::int64_t capacity) {
    return static_cast<double>(used(point)) / static_cast<double>(capacity);
}

}  // namespace

// `dayReadings` and `newest` point into `measurements`, which must stay unchanged until the
// constructor returns; the finished timeline holds copies.
VolumeTimeline::VolumeTimeline(std::span<const VolumeMeasurement> measurements, const Calendar& calendar) {
    // The earliest reading of each calendar day; of two at the same moment the first given.
    std::vector<const VolumeMeasurement*> dayReadings;
    std::unordered_map<std::int32_t, std::size_t> dayIndex;
    const VolumeMeasurement* newest = nullptr;
    for (const VolumeMeasurement& measurement : measurements) {
        // The next free position is stored only for a new day; for a known day `slot` leads to the
        // reading held so far.
        const auto [slot, isNew] = dayIndex.try_emplace(calendar.dayNumber(measurement.date), dayReadings.size());
        if (isNew) {
            dayReadings.push_back(&measurement);
        } else if (measurement.date < dayReadings[slot->second]->date) {
            dayReadings[slot->second] = &measurement;
        }
        if (!newest || newest->date < measurement.date) newest = &measurement;
    }
    std::stable_sort(dayReadings.begin(), dayReadings.end(),
                     [](const VolumeMeasurement* a, const VolumeMeasurement* b) { return a->date < b->date; });
    dayCount = static_cast<std::int64_t>(dayReadings.size());
    if (newest) latest = Point{newest->date, newest->total, newest->available};

    // Without a reading there is no point to cut, so the window needs no clock.
    if (latest) {
        // The cut falls at a moment, not at midnight: with the newest reading at noon of day 100,
        // a point from the morning of day 10 is left out and one from its afternoon stays.
        const Date cutOff = latest->date.addingSeconds(-kWindowSeconds);
        for (const VolumeMeasurement* day : dayReadings) {
            if (day->date >= cutOff) points.push_back(Point{day->date, day->total, day->available});
        }
    }
    // One point shows no change, so steadiness, jumps, pace, forecast and the lowest and highest
    // used bytes keep their initial values.
    if (points.size() < 2) {
        capacity = std::max<std::int64_t>(1, latest ? latest->total : 1);
        return;
    }

    const Point& first = points.front();
    const Point& last = points.back();
    capacity = 1;
    std::int64_t lowestAvailable = std::numeric_limits<std::int64_t>::max();
    std::int64_t highestAvailable = std::numeric_limits<std::int64_t>::min();
    lowestUsed = std::numeric_limits<std::int64_t>::max();
    highestUsed = std::numeric_limits<std::int64_t>::min();
    for (const Point& point : points) {
        capacity = std::max(capacity, point.total);
        lowestAvailable = std::min(lowestAvailable, point.available);
        highestAvailable = std::max(highestAvailable, point.available);
        lowestUsed = std::min(lowestUsed, used(point));
        highestUsed = std::max(highestUsed, used(point));
    }
    const std::int64_t spread = saturatingSubtract(highestAvailable, lowestAvailable);

    std::vector<std::int64_t> changes(points.size() - 1);
    std::vector<std::int64_t> magnitudes(changes.size());
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        changes[i] = saturatingSubtract(points[i + 1].available, points[i].available);
        magnitudes[i] = magnitude(changes[i]);
    }
    // For an even count the upper of the two middle elements.
    const auto middle = magnitudes.begin() + static_cast<std::ptrdiff_t>(magnitudes.size() / 2);
    std::nth_element(magnitudes.begin(), middle, magnitudes.end());
    // The typical step decides what counts as sudden. Steps of 1, 2, 3 and 10 GB have 3 GB as
    // their middle, so a jump starts at 12 GB; with a middle step below 1.25 GB the minimum of 5
    // GB holds.
    const std::int64_t threshold =
        std::max(clampedInt64(std::round(static_cast<double>(*middle) * jumpFactor)), minimumJump);

    std::vector<Jump> found;
    std::int64_t sumOfJumps = 0;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (magnitude(changes[i]) < threshold) continue;
        found.push_back(Jump{static_cast<std::int64_t>(i + 1), points[i + 1].date, changes[i]});
        sumOfJumps = saturatingAdd(sumOfJumps, changes[i]);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Jump& a, const Jump& b) { return magnitude(a.change) > magnitude(b.change); });
    // The sum above already covers each jump found, so the ones dropped here stay out of the pace
    // as well.
    if (found.size() >= 3) found.resize(2);
    jumps = std::move(found);

    const double days = daysSpanned();
    if (days > 0) {
        // Free space that falls from 100 to 60 GB in 10 days with one jump of -30 GB leaves -10
        // GB, a pace of -1 GB a day.
        const std::int64_t moved = saturatingSubtract(saturatingSubtract(last.available, first.available), sumOfJumps);
        pacePerDay = static_cast<double>(moved) / days;
    }

    isSteady = spread < steadySpread;
    const double share = usedShare(last, capacity);
    // Strictly between the two shares the full axis is chosen. At or beyond either of them the
    // zoomed one is, and `usedRange` then pins its near end to 0 or to the capacity.
    automaticScale = share > zoomShare && share < kUpperZoomShare ? Scale::full : Scale::zoomed;
    // The pace must be negative before it is negated into the forecast, as the horizon test below
    // divides by it.
    if (spread >= steadySpread && days >= 1.0 && pacePerDay < 0 &&
        -(pacePerDay * days) >= static_cast<double>(SpaceForecast::minimumDrop) && last.available >= 1) {
        const SpaceForecast candidate{first.date, last.date, last.available, -pacePerDay};
        if (static_cast<double>(last.available) / candidate.bytesPerDay <= SpaceForecast::horizonDays) {
            forecast = candidate;
        }
    }
}

double VolumeTimeline::daysSpanned() const {
    if (points.empty()) return 0;
    return points.back().date.secondsSince(points.front().date) / SpaceForecast::secondsPerDay;
}

VolumeTimeline::UsedRange VolumeTimeline::usedRange(Scale scale) const {
    if (scale == Scale::full) return UsedRange{0, capacity};
    // Used bytes that ranged from 100 to 120 GB get a margin of 4 GB on each side; a steady volume
    // gets a fixed 2 GB, since a fifth of its tiny range would magnify noise.
    const std::int64_t margin =
        isSteady ? 2'000'000'000 : std::max<std::int64_t>(saturatingSubtract(highestUsed, lowestUsed) / 5, 500'000'000);
    const double share = points.empty() ? 0.5 : usedShare(points.back(), capacity);
    const std::int64_t lower = share <= zoomShare ? 0 : std::max<std::int64_t>(saturatingSubtract(lowestUsed, margin), 0);
    std::int64_t upper =
        share >= kUpperZoomShare ? capacity : std::min(saturatingAdd(highestUsed, margin), capacity);
    // Damaged readings can push the upper end down to the lower one or below it; the range is then
    // made one byte wide.
    if (upper <= lower) upper = saturatingAdd(lower, 1);
    return UsedRange{lower, upper};
}

std::int64_t VolumeTimeline::usedChange() const {
    if (points.empty()) return 0;
    return saturatingSubtract(points.front().available, points.back().available);
}

bool VolumeTimeline::isFillingWithoutForecast() const {
    return !forecast && !isSteady && !points.empty() && pacePerDay < 0 &&
           -(pacePerDay * daysSpanned()) >= static_cast<double>(SpaceForecast::minimumDrop);
}

std::string_view VolumeTimeline::rawValue(Scale scale) { return scale == Scale::zoomed ? "zoomed" : "full"; }

std::optional<VolumeTimeline::Scale> VolumeTimeline::scale(std::string_view raw) {
    if (raw == "zoomed") return Scale::zoomed;
    if (raw == "full") return Scale::full;
    return std::nullopt;
}

}  // namespace sablemere
