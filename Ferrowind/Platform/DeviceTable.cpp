/*
 * Answers questions about block devices from the by-uuid and by-label link folders and from sysfs.
 * The two link lists share one cached path, guarded by a mutex and keyed on the folder's
 * modification time; labels are decoded before they are cached. Device lookups are not cached:
 * each resolves the numbers to a sysfs folder, steps up to the whole disk for a partition, and
 * reads the flags there.
 */
#include "Ferrowind/Platform/DeviceTable.hpp"

#include <sys/stat.h>

#include <charconv>

#include "Ferrowind/Platform/KernelAttribute.hpp"

namespace ferrowind {

namespace {

// The modification time in nanoseconds, which moves when a link is added to or removed from the
// folder; none when stat fails.
std::optional<std::int64_t> changeTime(const std::filesystem::path& folder) {
    struct stat info{};
    if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
    return std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string decodeDeviceLinkName(std::string_view name) {
    std::string decoded;
    decoded.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        // All four characters must be there, so a cut-off escape at the end is copied as it
        // stands. For \x20 the digits give 2 * 16 + 0 = 32, a space; i then moves by 3 and the
        // loop adds the fourth.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            const int high = hexValue(name[i + 2]);
            const int low = hexValue(name[i + 3]);
            if (high >= 0 && low >= 0) {
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 3;
                continue;
            }
        }
        decoded.push_back(name[i]);
    }
    return decoded;
}

SystemDeviceTable::SystemDeviceTable(std::filesystem::path deviceFolder, std::filesystem::path blockFolder)
    : blockFolder_(std::move(blockFolder)) {
    uuids_.path = deviceFolder / "by-uuid";
    labels_.path = deviceFolder / "by-label";
}

std::vector<sablemere::VolumeUUIDLink> SystemDeviceTable::links(LinkFolder& folder, bool decodeNames) const {
    const std::lock_guard lock(mutex_);
    // Taken before the links are read: a change during the read leaves an older time in the cache,
    // so the next call reads again. Without a time the cache is not used at all.
    const auto changed = changeTime(folder.path);
    if (changed && folder.changed == changed) return folder.links;
    folder.links = sablemere::volumeUUIDLinks(folder.path);
    if (decodeNames) {
        for (auto& link : folder.links) link.uuid = decodeDeviceLinkName(link.uuid);
    }
    folder.changed = changed;
    return folder.links;
}

std::vector<sablemere::VolumeUUIDLink> SystemDeviceTable::uuidLinks() const { return links(uuids_, false); }

std::vector<sablemere::VolumeUUIDLink> SystemDeviceTable::labelLinks() const { return links(labels_, true); }

std::optional<BlockDevice> SystemDeviceTable::device(std::uint64_t deviceNumbers) const {
    // The major number sits in the upper 32 bits, the minor in the lower: 0x800000001 becomes
    // "8:1".
    const auto name = std::to_string(deviceNumbers >> 32) + ":" + std::to_string(deviceNumbers & 0xFFFF'FFFFu);
    std::error_code error;
    // Links must be resolved first, because the parent folder and the search for "/usb" below only
    // mean something on the real device path.
    const auto folder = std::filesystem::canonical(blockFolder_ / name, error);
    if (error) return std::nullopt;
    // A partition's flags live on its disk, the folder above it.
    const bool isPartition = std::filesystem::exists(folder / "partition", error);
    const auto disk = isPartition ? folder.parent_path() : folder;

    BlockDevice device;
    // An unreadable flag, or one other than 0 and 1, leaves isRemovable without a value.
    if (const auto removable = readKernelAttribute(disk / "removable")) {
        if (*removable == "1") device.isRemovable = true;
        if (*removable == "0") device.isRemovable = false;
    }
    device.isUSB = disk.string().find("/usb") != std::string::npos;
    device.isLoop = disk.filename().string().starts_with("loop") || std::filesystem::exists(disk / "loop", error);
    if (device.isLoop) {
        if (auto backing = readKernelAttribute(disk / "loop" / "backing_file"); backing && !backing->empty()) {
            device.loopBackingFile = std::move(backing);
        }
    }
    return device;
}

std::optional<std::uint64_t> SystemDeviceTable::deviceNamedBy(std::string_view source) const {
    return sablemere::blockDeviceNamedBy(source);
}

}  // namespace ferrowind
