/*
 * Reduces the platform's statistics for a volume to its used bytes.
 */
#include "SablemereCore/Scan/VolumeSpace.hpp"

#include "SablemereCore/Platform/VolumeStatistics.hpp"

namespace sablemere {

std::optional<std::int64_t> VolumeSpace::usedSpace(std::string_view path) {
    const auto statistics = volumeStatistics(path);
    // Failure stays empty, so callers can tell it from 0 bytes used.
    if (!statistics) return std::nullopt;
    return statistics->usedBytes();
}

}  // namespace sablemere
