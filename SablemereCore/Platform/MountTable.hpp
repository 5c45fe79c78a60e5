#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sablemere {

/// One line of the kernel's mount table (/proc/self/mountinfo), its escapes decoded.
struct MountEntry {
    std::uint64_t mountID = 0;
    std::uint64_t parentID = 0;
    std::uint32_t deviceMajor = 0;
    std::uint32_t deviceMinor = 0;
    /// The folder of the file system that is mounted here ("/" unless a bind mount or subvolume).
    std::string root;
    std::string mountPoint;
    /// Per-mount options ("rw,relatime").
    std::string mountOptions;
    /// The type, kept whole ("ext4", "fuse.sshfs").
    std::string fileSystemType;
    /// The mounted device or source ("/dev/sda1", "server:/export").
    std::string source;
    std::string superOptions;

    /// Whether the mount or its file system is read-only.
    bool isReadOnly() const;

    friend bool operator==(const MountEntry&, const MountEntry&) = default;
};

/// The lines of a mountinfo text; malformed lines are skipped.
std::vector<MountEntry> parseMountInfo(std::string_view text);

/// A mountinfo field with its octal escapes ("\040" for a space) decoded.
std::string decodeMountInfoField(std::string_view field);

/// Which mounted file system holds a path, behind an interface so that tests can describe any machine.
class MountTable {
public:
    virtual ~MountTable() = default;
    /// The mount holding `path` (a final symbolic link followed, as statfs does); none when the path cannot
    /// be examined. Read fresh on every call, so a mount or unmount is seen at once.
    virtual std::optional<MountEntry> mountHolding(std::string_view path) const = 0;
    /// Every mount, in the kernel's order (a mount before those on top of it). A table that only answers
    /// for single paths gives none.
    virtual std::vector<MountEntry> entries() const { return {}; }
};

/// The running system's mounts: statx(STATX_MNT_ID) of the path matched in the mountinfo file.
class SystemMountTable final : public MountTable {
public:
    explicit SystemMountTable(std::filesystem::path mountInfoFile = "/proc/self/mountinfo");
    std::optional<MountEntry> mountHolding(std::string_view path) const override;
    /// None when the mountinfo file cannot be read.
    std::vector<MountEntry> entries() const override;

private:
    std::filesystem::path mountInfoFile_;
};

/// The shared instance over /proc/self/mountinfo.
const MountTable& systemMountTable();

}  // namespace sablemere
