/*
 * Represents an instant as a double counted from 2001, converting to and from Unix time by
 * shifting the epoch, with no time zone involved.
 */
#pragma once
#include <compare>

namespace sablemere {

/// Seconds from 1970-01-01 to 2001-01-01 00:00 UTC, the reference date.
inline constexpr double referenceDateUnixSeconds = 978307200;

/// A point in time: seconds since 2001-01-01 00:00 UTC.
struct Date {
    double secondsSinceReferenceDate = 0;

    static constexpr Date fromUnixSeconds(double unixSeconds) { return Date{unixSeconds - referenceDateUnixSeconds}; }
    constexpr double unixSeconds() const { return secondsSinceReferenceDate + referenceDateUnixSeconds; }
    constexpr Date addingSeconds(double seconds) const { return Date{secondsSinceReferenceDate + seconds}; }
    constexpr double secondsSince(Date other) const { return secondsSinceReferenceDate - other.secondsSinceReferenceDate; }

    // Comparing doubles gives a partial order: a NaN date is neither before, after nor equal to
    // another date, itself included.
    friend constexpr auto operator<=>(const Date&, const Date&) = default;
    friend constexpr bool operator==(const Date&, const Date&) = default;
};

}  // namespace sablemere
