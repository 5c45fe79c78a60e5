#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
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

/// The UUID that names a mounted volume: that of the block device whose numbers the mount table gives,
/// else, where those numbers name no device (btrfs gives each mount an anonymous one), that of the device
/// the mount source names (`sourceDevice`, numbers as in `MountInfo::fileSystemID`). ":" and the mounted
/// folder follow when the mount shows only a part of its file system, since subvolumes share one UUID.
/// None when no link names either device.
std::optional<std::string> volumeUUID(std::uint64_t fileSystemID, std::optional<std::uint64_t> sourceDevice,
                                      std::string_view mountRoot, const std::vector<VolumeUUIDLink>& links);

/// The key that names a volume in the history: its `volumeUUID`, else "path:" and the mount point.
std::string volumeKey(std::string_view mountPoint, std::uint64_t fileSystemID, std::string_view mountRoot,
                      const std::vector<VolumeUUIDLink>& links,
                      std::optional<std::uint64_t> sourceDevice = std::nullopt);

/// The device numbers of the block device a mount source names ("/dev/nvme0n1p2", a link to one
/// included); none for any other source ("server:/export", "tmpfs").
std::optional<std::uint64_t> blockDeviceNamedBy(std::string_view source);

/// The key of a mounted volume, with the mount's root folder and source from `table`.
std::string volumeKey(const MountInfo& mount, const MountTable& table, const std::vector<VolumeUUIDLink>& links);
/// The key of a mounted volume on this machine.
std::string volumeKey(const MountInfo& mount);

}  // namespace sablemere
