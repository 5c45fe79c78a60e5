#include "SablemereCore/Maps/VolumeCapacity.hpp"

#include <sys/statvfs.h>

#include <algorithm>

#include "SablemereCore/Platform/Saturating.hpp"

namespace sablemere {

std::optional<VolumeCapacity> VolumeCapacity::ofVolume(const std::string& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
    const auto blockSize = static_cast<std::int64_t>(info.f_frsize != 0 ? info.f_frsize : info.f_bsize);
    const auto inBytes = [blockSize](fsblkcnt_t blocks) {
        return blocks > static_cast<fsblkcnt_t>(INT64_MAX) ? INT64_MAX
                                                           : saturatingMultiply(static_cast<std::int64_t>(blocks), blockSize);
    };
    // Linux keeps no purgeable space apart, so the space available to unprivileged users stands in for
    // the space available for important usage.
    return fromCounts(inBytes(info.f_blocks), std::nullopt, inBytes(info.f_bavail));
}

std::optional<VolumeCapacity> VolumeCapacity::fromCounts(std::optional<std::int64_t> total,
                                                         std::optional<std::int64_t> availableForImportantUsage,
                                                         std::optional<std::int64_t> available) {
    if (!total || *total < 1) return std::nullopt;
    std::int64_t free = 0;
    if (availableForImportantUsage && *availableForImportantUsage > 0) {
        free = *availableForImportantUsage;
    } else if (available) {
        free = *available;
    } else {
        return std::nullopt;
    }
    return VolumeCapacity{*total, std::min(*total, std::max<std::int64_t>(free, 0))};
}

}  // namespace sablemere
