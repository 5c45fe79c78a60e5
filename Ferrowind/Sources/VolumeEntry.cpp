/*
 * Turns mount table entries into volume entries, for one path or for the whole disk list. A
 * listing filters the mounts by mount point and file system type, drops covered and repeated ones,
 * reads the rest against one shared set of device links, and sorts the result. Reading a volume
 * finds its block device first, since UUID, label, place and disk image flag build on it. Mounts,
 * devices and figures come through the environment, and what can't be found stays unset.
 */
#include "Ferrowind/Sources/VolumeEntry.hpp"

#include <algorithm>
#include <functional>

#include "Ferrowind/Platform/DeviceTable.hpp"
#include "SablemereCore/History/VolumeKey.hpp"
#include "SablemereCore/Platform/MountTable.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/MountInfo.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {

namespace {

using sablemere::FileURL;
using sablemere::MountEntry;

// Packs the major number into the upper 32 bits and the minor into the lower, so that one integer
// identifies a device: 8:1 becomes 0x800000001. `linkNaming` packs the links the same way, and the
// two must stay in step to match.
std::uint64_t numbersOf(const MountEntry& mount) {
    return (std::uint64_t{mount.deviceMajor} << 32) | mount.deviceMinor;
}

// The first matching link wins. The label list goes through here too, and there the `uuid` field
// carries the label.
std::optional<std::string> linkNaming(std::uint64_t device, const std::vector<sablemere::VolumeUUIDLink>& links) {
    for (const auto& link : links) {
        if (((std::uint64_t{link.deviceMajor} << 32) | link.deviceMinor) == device) return link.uuid;
    }
    return std::nullopt;
}

/// The device links, read once for all the volumes of one listing.
struct DeviceLinks {
    std::vector<sablemere::VolumeUUIDLink> uuids;
    std::vector<sablemere::VolumeUUIDLink> labels;

    explicit DeviceLinks(const DeviceTable& devices) : uuids(devices.uuidLinks()), labels(devices.labelLinks()) {}
};

/// The block device behind a mount: its own numbers when the system lists them, else (btrfs gives each
/// mount an anonymous device) the device its source names.
struct MountDevice {
    std::optional<std::uint64_t> sourceDevice;
    std::optional<BlockDevice> device;
    std::optional<std::uint64_t> numbers;
};

// `sourceDevice` is set only when the mount's own numbers are unknown to the device table.
// `numbers` then keeps the source's device even if the table has no record of it, so a label can
// still be found.
MountDevice deviceOf(const MountEntry& mount, const SourcesEnvironment& environment) {
    MountDevice found;
    if (auto device = environment.devices->device(numbersOf(mount))) {
        found.device = std::move(device);
        found.numbers = numbersOf(mount);
        return found;
    }
    found.sourceDevice = environment.devices->deviceNamedBy(mount.source);
    if (found.sourceDevice) {
        found.device = environment.devices->device(*found.sourceDevice);
        found.numbers = found.sourceDevice;
    }
    return found;
}

// Puts only the network and virtual file system errors into words. Any other resolver error gives
// none, just as success does.
std::optional<std::string> unsupportedReason(const FileURL& url, const SourcesEnvironment& environment) {
    const auto scope = sablemere::ScopeResolver::resolve(url, environment.mountLookup());
    if (scope) return std::nullopt;
    switch (scope.error().kind) {
        case sablemere::ScopeError::Kind::networkVolume: return std::string(VolumeEntry::networkVolumeReason);
        case sablemere::ScopeError::Kind::virtualFileSystem:
            return std::string(VolumeEntry::virtualFileSystemReason);
        default: return std::nullopt;
    }
}

// Without a mount, only the URL, the name from the path and the unsupported reason are filled in;
// the other fields keep their defaults.
VolumeEntry readEntry(const FileURL& url, const std::optional<MountEntry>& mount, const DeviceLinks& links,
                      const SourcesEnvironment& environment) {
    VolumeEntry entry;
    entry.url = url;
    const std::string path = url.fileSystemPath();
    std::optional<std::string> label;
    if (mount) {
        const MountDevice device = deviceOf(*mount, environment);
        if (const auto figures = environment.statistics(path)) {
            entry.totalBytes = figures->totalBytes;
            entry.availableBytes = figures->availableBytes;
        }
        entry.fileSystemType = sablemere::decodeUTF8(mount->fileSystemType);
        if (device.device) {
            // USB decides first, so a USB disk that reports itself as not removable is still
            // external. If it isn't on USB and `isRemovable` is unknown, `isInternal` stays none.
            if (device.device->isUSB || device.device->isRemovable == true) {
                entry.isInternal = false;
            } else if (device.device->isRemovable == false) {
                entry.isInternal = true;
            }
            entry.isDiskImage = device.device->isLoop;
        }
        entry.isStartupVolume = mount->mountPoint == "/";
        entry.volumeUUID = sablemere::volumeUUID(numbersOf(*mount), device.sourceDevice,
                                                 sablemere::decodeUTF8(mount->root), links.uuids);
        if (device.numbers) label = linkNaming(*device.numbers, links.labels);
    }
    // An empty label counts as no label: an unlabelled volume at /mnt/data is then named "data".
    if (label && !label->empty()) {
        entry.name = sablemere::decodeUTF8(*label);
    } else if (entry.isStartupVolume) {
        entry.name = std::string(VolumeEntry::unlabeledStartupName);
    } else {
        entry.name = url.lastPathComponent();
    }
    entry.unsupportedReason = unsupportedReason(url, environment);
    return entry;
}

// `folder` must end with a slash, or the answer is false. This keeps to whole path components:
// /media/usb is below /media/, but /media and /mediabox are not.
bool isBelow(std::string_view path, std::string_view folder) {
    return path.size() > folder.size() && path.starts_with(folder) && folder.ends_with('/');
}

// The root is let through before any type is tested, so a system that runs from an overlay still
// lists "/". Squashfs is hidden only at or below /snap; an image mounted at /mnt/image stays
// visible.
bool isHiddenFileSystem(const MountEntry& mount) {
    const std::string_view type = mount.fileSystemType;
    if (mount.mountPoint == "/") return false;
    if (sablemere::ScopeResolver::isVirtualFileSystemType(type)) return true;
    if (type == "tmpfs" || type == "ramfs" || type == "overlay") return true;
    return type == "squashfs" && (mount.mountPoint == "/snap" || mount.mountPoint.starts_with("/snap/"));
}

}  // namespace

// The mount is the one that holds `url`, but the entry keeps `url` itself, even if that lies
// deeper than the mount point.
VolumeEntry VolumeEntry::read(const FileURL& url, const SourcesEnvironment& environment) {
    const DeviceLinks links(*environment.devices);
    return readEntry(url, environment.mounts->mountHolding(url.diskPath()), links, environment);
}

std::vector<VolumeEntry> VolumeEntry::mounted(const SourcesEnvironment& environment) {
    const auto mounts = environment.mounts->entries();
    std::optional<std::string> homeMount;
    if (!environment.homeFolder.empty()) {
        if (const auto home = environment.mounts->mountHolding(environment.homeFolder)) homeMount = home->mountPoint;
    }
    // Stays empty without a user name, and the filter below then skips this place.
    const std::string userMedia =
        environment.userName.empty() ? std::string() : "/run/media/" + environment.userName + "/";

    // These point into `mounts`, which must stay alive and unchanged until the entries are read.
    std::vector<const MountEntry*> visible;
    for (const MountEntry& mount : mounts) {
        const std::string& point = mount.mountPoint;
        const bool listed = point == "/" || point == homeMount || isBelow(point, "/media/") ||
                            isBelow(point, "/mnt/") || (!userMedia.empty() && isBelow(point, userMedia));
        if (!listed || isHiddenFileSystem(mount)) continue;
        // A later mount on the same point hides the earlier one.
        std::erase_if(visible, [&](const MountEntry* seen) { return seen->mountPoint == point; });
        visible.push_back(&mount);
    }
    // A second mount of the same folder of the same file system shows nothing new.
    std::vector<const MountEntry*> distinct;
    // The first mount met stays. Device and root must both match, so different folders of one file
    // system remain separate volumes.
    for (const MountEntry* mount : visible) {
        const bool duplicate = std::any_of(distinct.begin(), distinct.end(), [&](const MountEntry* seen) {
            return numbersOf(*seen) == numbersOf(*mount) && seen->root == mount->root;
        });
        if (!duplicate) distinct.push_back(mount);
    }

    // Read only now, after the filtering, and shared by all the entries, so a listing fetches the
    // links once.
    const DeviceLinks links(*environment.devices);
    std::vector<VolumeEntry> entries;
    entries.reserve(distinct.size());
    for (const MountEntry* mount : distinct) {
        entries.push_back(readEntry(FileURL::directory(mount->mountPoint), *mount, links, environment));
    }
    // Names are compared only when neither or both are the startup volume. Names that compare
    // equal keep the mount table's order.
    std::stable_sort(entries.begin(), entries.end(), [](const VolumeEntry& a, const VolumeEntry& b) {
        if (a.isStartupVolume != b.isStartupVolume) return a.isStartupVolume;
        return sablemere::compareNatural(a.name, b.name) < 0;
    });
    return entries;
}

// Needs only the mount and its device, so it skips the links and figures that a full `read`
// fetches.
bool VolumeEntry::isDiskImageAt(const FileURL& url, const SourcesEnvironment& environment) {
    const auto mount = environment.mounts->mountHolding(url.diskPath());
    if (!mount) return false;
    const MountDevice device = deviceOf(*mount, environment);
    return device.device && device.device->isLoop;
}

// A UUID key outlasts a change of mount point; a fallback key such as "path:/mnt/data" doesn't.
std::string VolumeEntry::historyKey() const {
    if (volumeUUID) return *volumeUUID;
    return "path:" + url.fileSystemPath();
}

// The startup volume also answers to "/" and to the data volume's path, whatever its own path is.
bool VolumeEntry::isMounted(std::string_view mountPoint) const {
    const std::string real = url.realPath().value_or(url.fileSystemPath());
    if (mountPoint == real) return true;
    return isStartupVolume && (mountPoint == "/" || mountPoint == sablemere::ScopeResolver::dataVolumePath);
}

// Only "/" needs the volume read, for its label; other paths are named without a look at mounts or
// devices.
std::string displayName(std::string_view path, const SourcesEnvironment& environment) {
    const std::string standardized(sablemere::withoutTrailingSlashes(path));
    if (standardized == "/") return VolumeEntry::read(FileURL::directory("/"), environment).name;
    return FileURL::directory(standardized).lastPathComponent();
}

}  // namespace ferrowind

// Mixes in the fields that the defaulted `==` compares, so equal entries hash alike. Leaving a
// field out would only cost more collisions, but one that `==` ignores must not be added.
std::size_t std::hash<ferrowind::VolumeEntry>::operator()(const ferrowind::VolumeEntry& entry) const noexcept {
    std::size_t seed = 0;
    const auto combine = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); };
    combine(std::hash<std::string>{}(entry.url.fileSystemPath()));
    combine(std::hash<bool>{}(entry.url.isDirectory));
    combine(std::hash<std::string>{}(entry.name));
    combine(std::hash<std::optional<std::int64_t>>{}(entry.totalBytes));
    combine(std::hash<std::optional<std::int64_t>>{}(entry.availableBytes));
    combine(std::hash<std::optional<std::string>>{}(entry.fileSystemType));
    combine(std::hash<std::optional<bool>>{}(entry.isInternal));
    combine(std::hash<bool>{}(entry.isStartupVolume));
    combine(std::hash<std::optional<std::string>>{}(entry.unsupportedReason));
    combine(std::hash<std::optional<std::string>>{}(entry.volumeUUID));
    combine(std::hash<bool>{}(entry.isDiskImage));
    return seed;
}
