#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace sablemere {

/// The size (used and available space together) and free space of a volume, for the map's outer sectors.
struct VolumeCapacity {
    std::int64_t total = 0;
    /// 0 ≤ available ≤ total.
    std::int64_t available = 0;

    /// The capacity of the volume that holds `path`; none when the file system cannot tell.
    static std::optional<VolumeCapacity> ofVolume(const std::string& path);
    /// The capacity from the file system's own counts: none without a total of at least 1 byte.
    static std::optional<VolumeCapacity> fromCounts(std::optional<std::int64_t> total,
                                                    std::optional<std::int64_t> availableForImportantUsage,
                                                    std::optional<std::int64_t> available);

    friend bool operator==(const VolumeCapacity&, const VolumeCapacity&) = default;
};

}  // namespace sablemere
