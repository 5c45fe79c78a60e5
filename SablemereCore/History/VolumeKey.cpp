/*
 * Turns a mount into a text key for the history. The by-UUID links become a list of device
 * numbers; the mount's own numbers are matched against it first, those of its source second, and a
 * match yields the UUID. Where nothing matches, the mount point becomes the key, so such a volume
 * changes key when it is mounted elsewhere. Device numbers travel as one 64-bit value, the major
 * number in the upper half.
 */
#include "SablemereCore/History/VolumeKey.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "SablemereCore/Platform/MountTable.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/MountInfo.hpp"

namespace sablemere {

std::vector<VolumeUUIDLink> volumeUUIDLinks(const std::filesystem::path& folder) {
    std::vector<VolumeUUIDLink> links;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        struct stat info{};
        // The links point at the device nodes; stat follows them.
        if (::stat(it->path().c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) continue;
        links.push_back({decodeUTF8(it->path().filename().string()), major(info.st_rdev), minor(info.st_rdev)});
    }
    return links;
}

namespace {

// The result points into `links` and lives only as long as that vector stays unchanged.
const VolumeUUIDLink* linkOf(std::uint64_t device, const std::vector<VolumeUUIDLink>& links) {
    const auto deviceMajor = static_cast<std::uint32_t>(device >> 32);
    const auto deviceMinor = static_cast<std::uint32_t>(device & 0xFFFF'FFFFu);
    for (const VolumeUUIDLink& link : links) {
        if (link.deviceMajor == deviceMajor && link.deviceMinor == deviceMinor) return &link;
    }
    return nullptr;
}

}  // namespace

std::optional<std::string> volumeUUID(std::uint64_t fileSystemID, std::optional<std::uint64_t> sourceDevice,
                                      std::string_view mountRoot, const std::vector<VolumeUUIDLink>& links) {
    const VolumeUUIDLink* link = linkOf(fileSystemID, links);
    if (link == nullptr && sourceDevice) link = linkOf(*sourceDevice, links);
    if (link == nullptr) return std::nullopt;
    std::string uuid = link->uuid;
    // A mount of the subfolder "/@home" gets "<uuid>:/@home", a mount of the whole file system the
    // bare UUID.
    if (!mountRoot.empty() && mountRoot != "/") {
        uuid += ':';
        uuid += mountRoot;
    }
    return uuid;
}

std::string volumeKey(std::string_view mountPoint, std::uint64_t fileSystemID, std::string_view mountRoot,
                      const std::vector<VolumeUUIDLink>& links, std::optional<std::uint64_t> sourceDevice) {
    if (auto uuid = volumeUUID(fileSystemID, sourceDevice, mountRoot, links)) return std::move(*uuid);
    return "path:" + std::string(mountPoint);
}

std::optional<std::uint64_t> blockDeviceNamedBy(std::string_view source) {
    // A source without a leading slash would be looked up from the working folder, and an embedded
    // null would cut the path short for stat.
    if (!source.starts_with('/') || source.find('\0') != std::string_view::npos) return std::nullopt;
    struct stat info{};
    if (::stat(std::string(source).c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return std::nullopt;
    return (std::uint64_t{major(info.st_rdev)} << 32) | minor(info.st_rdev);
}

std::string volumeKey(const MountInfo& mount, const MountTable& table, const std::vector<VolumeUUIDLink>& links) {
    std::string root = "/";
    std::optional<std::uint64_t> sourceDevice;
    if (const auto entry = table.mountHolding(mount.mountPoint);
        entry && decodeUTF8(entry->mountPoint) == mount.mountPoint) {
        root = decodeUTF8(entry->root);
        // The source is looked at only where the mount's own numbers name no device (btrfs).
        if (linkOf(mount.fileSystemID, links) == nullptr) sourceDevice = blockDeviceNamedBy(entry->source);
    }
    return volumeKey(mount.mountPoint, mount.fileSystemID, root, links, sourceDevice);
}

std::string volumeKey(const MountInfo& mount) { return volumeKey(mount, systemMountTable(), volumeUUIDLinks()); }

}  // namespace sablemere
