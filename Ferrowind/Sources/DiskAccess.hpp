#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Ferrowind/Sources/ScanSource.hpp"
#include "Ferrowind/Sources/VolumeEntry.hpp"
#include "SablemereCore/Scan/ScanCoverage.hpp"

namespace ferrowind {

/// What may be read on one volume now, and with which URLs.
struct DiskAccess {
    VolumeEntry volume;
    /// Relative to the volume's root: one empty root is the whole volume, no roots is nothing.
    sablemere::ScanCoverage coverage;
    std::vector<ScanSource::Access> access;
    /// The volume whose remembered bookmark gave whole-volume access.
    std::optional<std::string> rememberedVolumeUUID;
    /// The roots whose access comes from remembered folder bookmarks.
    std::set<std::string> rememberedRoots;

    friend bool operator==(const DiskAccess&, const DiskAccess&) = default;
};

}  // namespace ferrowind
