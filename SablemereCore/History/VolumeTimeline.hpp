#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "SablemereCore/History/SpaceForecast.hpp"
#include "SablemereCore/Platform/Date.hpp"

namespace sablemere {

class Calendar;
struct VolumeMeasurement;

/// The used-space history of one volume: the earliest reading of each calendar day over the 90 days
/// before the newest reading, with its steadiness, sudden jumps, the pace of the free space once the
/// jumps are taken out, the chart scale that suits it and when it runs full at that pace.
/// An immutable value; building it reads no file and no clock.
struct VolumeTimeline {
    struct Point {
        /// The reading's own moment, not the start of its day.
        Date date;
        std::int64_t total = 0;
        std::int64_t available = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };

    /// A sudden change of the free space from one day's point to the next.
    struct Jump {
        /// The position in `points` of the point the jump reached.
        std::int64_t index = 0;
        Date date;
        /// That point's free space minus the previous point's: negative when the used space leapt up.
        std::int64_t change = 0;
        friend bool operator==(const Jump&, const Jump&) = default;
    };

    enum class Scale : std::uint8_t { zoomed, full };

    /// A closed range of used bytes.
    struct UsedRange {
        std::int64_t lower = 0;
        std::int64_t upper = 0;
        friend bool operator==(const UsedRange&, const UsedRange&) = default;
    };

    static constexpr std::int64_t minimumPoints = 5;
    static constexpr std::int64_t windowDays = 90;
    static constexpr std::int64_t steadySpread = 1'000'000'000;
    static constexpr double zoomShare = 0.2;
    static constexpr std::int64_t minimumJump = 5'000'000'000;
    static constexpr double jumpFactor = 4.0;

    std::vector<Point> points;
    /// The newest reading given; on the newest day it can be later than the last point.
    std::optional<Point> latest;
    /// Distinct calendar days among all readings, counted before the 90-day cut.
    std::int64_t dayCount = 0;
    bool isSteady = true;
    Scale automaticScale = Scale::full;
    /// The largest total among the points, at least 1.
    std::int64_t capacity = 1;
    std::int64_t lowestUsed = 0;
    std::int64_t highestUsed = 0;
    /// Largest first; at most 2 when 3 or more were found.
    std::vector<Jump> jumps;
    /// The change of the free space per day with every jump taken out; negative while the volume fills.
    double pacePerDay = 0;
    std::optional<SpaceForecast> forecast;

    /// The timeline of no readings.
    VolumeTimeline() = default;
    /// From readings in any order; only their dates, totals and free bytes count.
    VolumeTimeline(std::span<const VolumeMeasurement> measurements, const Calendar& calendar);

    /// The span of the used-space axis of the chart.
    UsedRange usedRange(Scale scale) const;
    /// How much the used space grew from the first point to the last; 0 without points.
    std::int64_t usedChange() const;
    /// Clearly filling, but too slowly to run full within the forecast's horizon.
    bool isFillingWithoutForecast() const;
    bool hasEnoughPoints() const { return static_cast<std::int64_t>(points.size()) >= minimumPoints; }

    /// "zoomed" or "full", the stored form of a chosen scale.
    static std::string_view rawValue(Scale scale);
    static std::optional<Scale> scale(std::string_view raw);

    friend bool operator==(const VolumeTimeline&, const VolumeTimeline&) = default;

private:
    double daysSpanned() const;
};

}  // namespace sablemere
