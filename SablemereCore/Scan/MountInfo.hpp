#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sablemere {

class MountTable;
struct MountEntry;

/// The mounted file system that holds a path.
struct MountInfo {
    std::string mountPoint;
    /// The mounted device or source.
    std::string deviceName;
    /// The type name, kept whole ("ext4", "fuse.sshfs").
    std::string fileSystemType;
    /// The device numbers: major in the upper half, minor in the lower half.
    std::uint64_t fileSystemID = 0;
    /// Linux has no local flag: a mount is local unless its type is a network type.
    bool isLocal = false;
    bool isReadOnly = false;

    /// The file system of a path (in the stored form) on this machine; none when the path cannot be examined.
    static std::optional<MountInfo> of(std::string_view path);
    static std::optional<MountInfo> of(std::string_view path, const MountTable& table);
    static MountInfo fromEntry(const MountEntry& entry);

    friend bool operator==(const MountInfo&, const MountInfo&) = default;
};

}  // namespace sablemere
