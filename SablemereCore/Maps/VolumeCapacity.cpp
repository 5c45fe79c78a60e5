#include "SablemereCore/Maps/VolumeCapacity.hpp"

#include <algorithm>

#include "SablemereCore/Platform/VolumeStatistics.hpp"

namespace sablemere {

std::optional<VolumeCapacity> VolumeCapacity::ofVolume(const std::string& path) {
    const auto statistics = volumeStatistics(path);
    if (!statistics) return std::nullopt;
    // Linux keeps no purgeable space apart, so the space available to unprivileged users stands in for
    // the space available for important usage. The superuser's reserve is in neither figure: it is not
    // used space that the scan failed to account for.
    return fromCounts(statistics->totalBytes, std::nullopt, statistics->availableBytes);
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
