#include "SablemereCore/Platform/VolumeStatistics.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <string>

#include "SablemereCore/Platform/Saturating.hpp"

namespace sablemere {

namespace {

std::int64_t bytesOf(std::uint64_t blocks, std::uint64_t blockSize) {
    const auto toSigned = [](std::uint64_t value) {
        return value > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(value);
    };
    return saturatingMultiply(toSigned(blocks), toSigned(blockSize));
}

std::optional<struct statvfs> statisticsOf(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string terminated(path);
    struct statvfs info{};
    if (::statvfs(terminated.c_str(), &info) != 0) return std::nullopt;
    return info;
}

}  // namespace

VolumeStatistics VolumeStatistics::fromBlocks(std::uint64_t blocks, std::uint64_t freeBlocks,
                                              std::uint64_t availableBlocks, std::uint64_t blockSize) {
    // A file system may answer counts that do not nest (a free count above the size, an available count
    // above the free one while it changes); nest them before turning them into bytes.
    const std::uint64_t free = std::min(freeBlocks, blocks);
    const std::uint64_t available = std::min(availableBlocks, free);
    const std::uint64_t used = blocks - free;
    const std::uint64_t reserved = free - available;
    VolumeStatistics statistics;
    statistics.availableBytes = bytesOf(available, blockSize);
    statistics.totalBytes = saturatingAdd(bytesOf(used, blockSize), statistics.availableBytes);
    statistics.reservedBytes = bytesOf(reserved, blockSize);
    return statistics;
}

std::optional<VolumeStatistics> volumeStatistics(std::string_view path) {
    const auto found = statisticsOf(path);
    if (!found) return std::nullopt;
    const struct statvfs& info = *found;
    return VolumeStatistics::fromBlocks(info.f_blocks, info.f_bfree, info.f_bavail,
                                        info.f_frsize != 0 ? info.f_frsize : info.f_bsize);
}

std::optional<std::int64_t> volumeItemsInUse(std::string_view path) {
    const auto info = statisticsOf(path);
    // File systems that make items as they are needed (btrfs among them) report no count.
    if (!info || info->f_files == 0 || info->f_ffree > info->f_files) return std::nullopt;
    return static_cast<std::int64_t>(std::min<std::uint64_t>(info->f_files - info->f_ffree, INT64_MAX));
}

}  // namespace sablemere
