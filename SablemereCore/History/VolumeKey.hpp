#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sablemere {

class MountTable;
struct MountInfo;

/// A link of the by-UUID device folder: the file-system UUID and the block device it names.
struct VolumeUUIDLink {
    std::string uuid;
    std::uint32_t deviceMajor = 0;
    std::uint32_t deviceMinor = 0;
    friend bool operator==(const VolumeUUIDLink&, const VolumeUUIDLink&) = default;
};

/// The links in `folder` (normally /dev/disk/by-uuid) whose targets are block devices; none when the
/// folder cannot be read.
std::vector<VolumeUUIDLink> volumeUUIDLinks(const std::filesystem::path& folder = "/dev/disk/by-uuid");

/// The key that names a volume in the history: the UUID of the mount's block device, followed by ":" and
/// the mounted folder when the mount shows only a part of its file system (subvolumes share one UUID);
/// "path:" and the mount point when no UUID names the device.
std::string volumeKey(std::string_view mountPoint, std::uint64_t fileSystemID, std::string_view mountRoot,
                      const std::vector<VolumeUUIDLink>& links);

/// The key of a mounted volume, with the mount's root folder from `table`.
std::string volumeKey(const MountInfo& mount, const MountTable& table, const std::vector<VolumeUUIDLink>& links);
/// The key of a mounted volume on this machine.
std::string volumeKey(const MountInfo& mount);

}  // namespace sablemere
