#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace sablemere {

/// Space figures of the file system holding a path (statvfs), in bytes.
struct VolumeStatistics {
    std::int64_t totalBytes = 0;
    /// Free blocks, those kept for the superuser included.
    std::int64_t freeBytes = 0;
    /// Free blocks an ordinary user may fill.
    std::int64_t availableBytes = 0;

    std::int64_t usedBytes() const { return totalBytes - freeBytes; }

    friend bool operator==(const VolumeStatistics&, const VolumeStatistics&) = default;
};

/// None when the path cannot be examined.
std::optional<VolumeStatistics> volumeStatistics(std::string_view path);

/// The files, folders and other items that the file system holding a path holds (its inodes in use);
/// none when it cannot be examined or does not count them.
std::optional<std::int64_t> volumeItemsInUse(std::string_view path);

}  // namespace sablemere
