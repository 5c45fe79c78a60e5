#pragma once
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SablemereCore/History/VolumeKey.hpp"

namespace ferrowind {

/// What the system says about one block device.
struct BlockDevice {
    /// The removable flag of the whole disk; none when the system does not say.
    std::optional<bool> isRemovable;
    /// The disk hangs off a USB bus.
    bool isUSB = false;
    /// A loop device: a disk image attached as a disk.
    bool isLoop = false;
    /// The file a loop device reads, when it reads one.
    std::optional<std::string> loopBackingFile;

    friend bool operator==(const BlockDevice&, const BlockDevice&) = default;
};

/// The machine's block devices: their UUID and label links and what sysfs says of each. Behind an
/// interface so that a test describes a whole machine without a disk.
class DeviceTable {
public:
    virtual ~DeviceTable() = default;
    /// The UUID links (/dev/disk/by-uuid).
    virtual std::vector<sablemere::VolumeUUIDLink> uuidLinks() const = 0;
    /// The label links (/dev/disk/by-label), each label with its escapes ("\x20") decoded.
    virtual std::vector<sablemere::VolumeUUIDLink> labelLinks() const = 0;
    /// The device with these numbers; none when it is no block device the system lists.
    virtual std::optional<BlockDevice> device(std::uint64_t deviceNumbers) const = 0;
    /// The numbers of the block device a mount source names; none for other sources.
    virtual std::optional<std::uint64_t> deviceNamedBy(std::string_view source) const = 0;
};

/// Decodes the "\xHH" escapes that udev writes into link names ("My\x20Disk").
std::string decodeDeviceLinkName(std::string_view name);

/// The running system's devices: /dev/disk/by-uuid and by-label, /sys/dev/block/MAJ:MIN. The link folders
/// are read again only when they changed, so a refresh that finds the same disks reads little.
class SystemDeviceTable final : public DeviceTable {
public:
    explicit SystemDeviceTable(std::filesystem::path deviceFolder = "/dev/disk",
                               std::filesystem::path blockFolder = "/sys/dev/block");
    std::vector<sablemere::VolumeUUIDLink> uuidLinks() const override;
    std::vector<sablemere::VolumeUUIDLink> labelLinks() const override;
    std::optional<BlockDevice> device(std::uint64_t deviceNumbers) const override;
    std::optional<std::uint64_t> deviceNamedBy(std::string_view source) const override;

private:
    struct LinkFolder {
        std::filesystem::path path;
        std::optional<std::int64_t> changed;
        std::vector<sablemere::VolumeUUIDLink> links;
    };
    std::vector<sablemere::VolumeUUIDLink> links(LinkFolder& folder, bool decodeNames) const;

    std::filesystem::path blockFolder_;
    mutable std::mutex mutex_;
    mutable LinkFolder uuids_;
    mutable LinkFolder labels_;
};

}  // namespace ferrowind
