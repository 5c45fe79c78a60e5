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

std::optional<VolumeStatistics> volumeStatistics(std::string_view path) {
    const auto found = statisticsOf(path);
    if (!found) return std::nullopt;
    const struct statvfs& info = *found;
    const std::uint64_t blockSize = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    VolumeStatistics statistics;
    statistics.totalBytes = bytesOf(info.f_blocks, blockSize);
    statistics.freeBytes = bytesOf(info.f_bfree, blockSize);
    statistics.availableBytes = bytesOf(info.f_bavail, blockSize);
    return statistics;
}

std::optional<std::int64_t> volumeItemsInUse(std::string_view path) {
    const auto info = statisticsOf(path);
    // File systems that make items as they are needed (btrfs among them) report no count.
    if (!info || info->f_files == 0 || info->f_ffree > info->f_files) return std::nullopt;
    return static_cast<std::int64_t>(std::min<std::uint64_t>(info->f_files - info->f_ffree, INT64_MAX));
}

}  // namespace sablemere
