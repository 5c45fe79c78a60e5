#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "SablemereCore/Platform/Date.hpp"

namespace sablemere {

/// When a volume runs out of free space if it keeps filling at the pace measured from `from` to `to`.
/// Only made for a volume that filled by at least `minimumDrop` bytes over the stretch and would run
/// full within `horizonDays`.
struct SpaceForecast {
    /// The free bytes of a volume at one moment.
    struct Reading {
        Date date;
        std::int64_t available = 0;
        friend bool operator==(const Reading&, const Reading&) = default;
    };

    static constexpr double secondsPerDay = 86400.0;
    static constexpr std::int64_t minimumDrop = 1'000'000'000;
    static constexpr double horizonDays = 365.0;

    Date from;
    Date to;
    /// The free bytes at `to`.
    std::int64_t available = 0;
    /// Always above 0 in a forecast that exists.
    double bytesPerDay = 0;

    double daysLeft() const;
    Date fullDate() const;

    /// From two readings at least a day apart.
    static std::optional<SpaceForecast> between(Reading earlier, Reading later);
    /// The least-squares trend of the readings of the 30 days up to `now`, in any order.
    static std::optional<SpaceForecast> trend(std::span<const Reading> readings, Date now);

    friend bool operator==(const SpaceForecast&, const SpaceForecast&) = default;
};

}  // namespace sablemere
