#include "SablemereCore/Platform/VolumeStatistics.hpp"

#include <sys/statvfs.h>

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

}  // namespace

std::optional<VolumeStatistics> volumeStatistics(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string terminated(path);
    struct statvfs info{};
    if (::statvfs(terminated.c_str(), &info) != 0) return std::nullopt;
    const std::uint64_t blockSize = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    VolumeStatistics statistics;
    statistics.totalBytes = bytesOf(info.f_blocks, blockSize);
    statistics.freeBytes = bytesOf(info.f_bfree, blockSize);
    statistics.availableBytes = bytesOf(info.f_bavail, blockSize);
    return statistics;
}

}  // namespace sablemere
