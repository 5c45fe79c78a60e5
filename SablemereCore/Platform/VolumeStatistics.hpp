#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace sablemere {

/// Space figures of the file system holding a path, in bytes, as df counts them: the blocks the file
/// system keeps for the superuser are neither used nor available, and the total leaves them out, so that
/// used and available add up to it and a disk that no ordinary user can fill further reads as full.
struct VolumeStatistics {
    /// Used plus available: what the user's files can ever occupy.
    std::int64_t totalBytes = 0;
    /// Free blocks an ordinary user may fill.
    std::int64_t availableBytes = 0;
    /// Free blocks kept for the superuser.
    std::int64_t reservedBytes = 0;

    /// Blocks in use, as df's "Used" column.
    std::int64_t usedBytes() const { return totalBytes - availableBytes; }

    /// The figures from statvfs's counts: `blocks`, `freeBlocks` (the reserve included) and
    /// `availableBlocks` of `blockSize` bytes each. Counts that contradict each other are held so that
    /// 0 ≤ available ≤ total and the reserve is never negative; products beyond 64 bits are held there.
    static VolumeStatistics fromBlocks(std::uint64_t blocks, std::uint64_t freeBlocks, std::uint64_t availableBlocks,
                                       std::uint64_t blockSize);

    friend bool operator==(const VolumeStatistics&, const VolumeStatistics&) = default;
};

/// None when the path cannot be examined.
std::optional<VolumeStatistics> volumeStatistics(std::string_view path);

/// The files, folders and other items that the file system holding a path holds (its inodes in use);
/// none when it cannot be examined or does not count them.
std::optional<std::int64_t> volumeItemsInUse(std::string_view path);

}  // namespace sablemere
