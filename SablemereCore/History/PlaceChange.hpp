#pragma once
#include <cstdint>
#include <optional>

#include "SablemereCore/Platform/Date.hpp"

namespace sablemere {

/// How one place changed between two snapshots, or why that cannot be told.
struct PlaceChange {
    /// The first four share their numbers with `SnapshotChange::Kind`.
    enum class Kind : std::uint8_t { grew = 0, shrank = 1, appeared = 2, disappeared = 3, unchanged = 4 };
    enum class Unknown : std::uint8_t {
        /// The place lies outside what both scans read.
        outsideCoverage = 0,
        /// The place lies in a place that only one of the two scans read.
        readByOneScan = 1,
    };

    Kind kind = Kind::unchanged;
    /// 0 when unchanged or unknown.
    std::int64_t bytes = 0;
    Date since;
    Date until;
    bool isUncertain = false;
    std::optional<Unknown> unknown;
    /// As `SnapshotChange::mayHaveCrossedThreshold`: an appeared place may only have grown past the threshold
    /// for kept folders, a disappeared one only have fallen under it.
    bool mayHaveCrossedThreshold = false;

    friend bool operator==(const PlaceChange&, const PlaceChange&) = default;
};

}  // namespace sablemere
