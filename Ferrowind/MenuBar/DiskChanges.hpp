#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "Ferrowind/Sources/VolumeEntry.hpp"
#include "SablemereCore/History/SnapshotChange.hpp"
#include "SablemereCore/Platform/Date.hpp"

namespace ferrowind {

/// One disk's change since yesterday and over the last month, with the places that grew most.
struct DiskChanges {
    struct Change {
        /// Signed change of the whole disk's scanned size (positive: it grew).
        std::int64_t bytes = 0;
        /// The date of the older snapshot.
        sablemere::Date since;
        /// One of the two scans did not read all of the disk, so the change is a lower bound.
        bool isUncertain = false;

        friend bool operator==(const Change&, const Change&) = default;
    };

    VolumeEntry volume;
    /// The date of the disk's current snapshot.
    sablemere::Date scannedAt;
    std::optional<Change> day;
    std::optional<Change> month;
    /// At most three places that grew most, from the month's comparison, else the day's.
    std::vector<sablemere::SnapshotChange> hotspots;
    std::optional<sablemere::Date> hotspotsSince;

    /// Identified by the path of its volume.
    std::string id() const { return volume.id(); }

    friend bool operator==(const DiskChanges&, const DiskChanges&) = default;
};

}  // namespace ferrowind
