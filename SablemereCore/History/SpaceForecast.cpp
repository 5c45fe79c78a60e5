/*
 * Estimates when a volume runs full by extending a straight line, drawn either through two
 * readings or fitted to those of the last 30 days. Both ways first ask for enough time, some space
 * left and a large enough drop, then pass through `withinHorizon`, which refuses a pace that is
 * not positive or too slow. The date is counted from the last reading used, not from the present.
 */
#include "SablemereCore/History/SpaceForecast.hpp"

#include <algorithm>
#include <vector>

#include "SablemereCore/Platform/Saturating.hpp"

namespace sablemere {

namespace {

constexpr double kTrendWindowSeconds = 2'592'000;  // 30 days
constexpr double kTrendMinimumSpanSeconds = 259'200;  // 3 days

/// The forecast when the pace runs the volume full within the horizon; none otherwise.
std::optional<SpaceForecast> withinHorizon(SpaceForecast forecast) {
    // Written as a negation so that NaN is refused too; it also keeps the division below from
    // dividing by zero.
    if (!(forecast.bytesPerDay > 0)) return std::nullopt;
    if (static_cast<double>(forecast.available) / forecast.bytesPerDay > SpaceForecast::horizonDays) {
        return std::nullopt;
    }
    return forecast;
}

}  // namespace

double SpaceForecast::daysLeft() const { return static_cast<double>(available) / bytesPerDay; }

Date SpaceForecast::fullDate() const { return to.addingSeconds(daysLeft() * secondsPerDay); }

std::optional<SpaceForecast> SpaceForecast::between(Reading earlier, Reading later) {
    const double interval = later.date.secondsSince(earlier.date);
    // Free-space counts come from a log on disk: a damaged pair must not wrap into a huge drop.
    const std::int64_t drop = saturatingSubtract(earlier.available, later.available);
    // Readings given in the wrong order have a negative interval and give none. A fall from 50 GB
    // to 44 GB in three days passes, with 2 GB a day and 22 days left.
    if (!(interval >= secondsPerDay) || later.available < 1 || drop < minimumDrop) return std::nullopt;
    return withinHorizon(SpaceForecast{earlier.date, later.date, later.available,
                                       static_cast<double>(drop) / (interval / secondsPerDay)});
}

std::optional<SpaceForecast> SpaceForecast::trend(std::span<const Reading> readings, Date now) {
    std::vector<Reading> recent;
    for (const Reading& reading : readings) {
        if (reading.date <= now && now.secondsSince(reading.date) <= kTrendWindowSeconds) recent.push_back(reading);
    }
    // `front` and `back` below must be the earliest and latest readings.
    std::stable_sort(recent.begin(), recent.end(),
                     [](const Reading& a, const Reading& b) { return a.date < b.date; });
    if (recent.size() < 3) return std::nullopt;
    const Reading& first = recent.front();
    const Reading& last = recent.back();
    if (!(last.date.secondsSince(first.date) >= kTrendMinimumSpanSeconds) || last.available < 1) return std::nullopt;

    const auto count = static_cast<double>(recent.size());
    double sumX = 0;
    double sumY = 0;
    for (const Reading& reading : recent) {
        sumX += reading.date.secondsSince(first.date) / secondsPerDay;
        sumY += static_cast<double>(reading.available);
    }
    const double meanX = sumX / count;
    const double meanY = sumY / count;
    double sxy = 0;
    double sxx = 0;
    for (const Reading& reading : recent) {
        const double dx = reading.date.secondsSince(first.date) / secondsPerDay - meanX;
        sxy += dx * (static_cast<double>(reading.available) - meanY);
        sxx += dx * dx;
    }
    if (!(sxx > 0)) return std::nullopt;
    // Falling free space has a negative slope, hence the minus. Readings of 100, 98 and 96 GB on
    // days 0, 2 and 4 give -(-8) / 8, so 1 GB a day.
    const double bytesPerDay = -sxy / sxx;
    const double lastX = last.date.secondsSince(first.date) / secondsPerDay;
    // The drop tested is that of the fitted line, not last against first.
    if (!(bytesPerDay * lastX >= static_cast<double>(minimumDrop))) return std::nullopt;
    return withinHorizon(SpaceForecast{first.date, last.date, last.available, bytesPerDay});
}

}  // namespace sablemere
