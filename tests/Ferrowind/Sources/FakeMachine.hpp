#pragma once
// A whole machine for the disk list and remembered access, described in a few lines: mounts, block
// devices with their UUIDs and labels, capacities, and an access scope that counts and may refuse.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ferrowind/Platform/AccessScope.hpp"
#include "Ferrowind/Platform/DeviceTable.hpp"
#include "Ferrowind/Sources/SourcesEnvironment.hpp"
#include "Ferrowind/Sources/VolumeEntry.hpp"
#include "SablemereCore/History/VolumeKey.hpp"
#include "SablemereCore/Platform/MountTable.hpp"
#include "SablemereCore/Platform/VolumeStatistics.hpp"

namespace ferrowind::testing {

constexpr std::uint64_t deviceNumbers(std::uint32_t major, std::uint32_t minor) {
    return (std::uint64_t{major} << 32) | minor;
}

/// An entry made by hand, every figure none.
inline VolumeEntry volumeEntry(std::string path, std::string name, bool isStartupVolume = false,
                               std::optional<std::string> volumeUUID = std::nullopt) {
    VolumeEntry entry;
    entry.url = sablemere::FileURL::directory(std::move(path));
    entry.name = std::move(name);
    entry.isStartupVolume = isStartupVolume;
    entry.volumeUUID = std::move(volumeUUID);
    return entry;
}

/// Mounts in kernel order; a path belongs to the deepest mount point that holds it (the last one when a
/// point is mounted twice). Paths are taken as given: no link is followed.
class FakeMountTable final : public sablemere::MountTable {
public:
    std::vector<sablemere::MountEntry> mounts;
    /// As the system's table, which asks the path itself: a path that is not there is on no mount.
    bool needsExistingPaths = false;

    std::optional<sablemere::MountEntry> mountHolding(std::string_view path) const override {
        if (!path.starts_with('/')) return std::nullopt;
        if (needsExistingPaths) {
            std::error_code error;
            if (!std::filesystem::exists(std::filesystem::path(path), error)) return std::nullopt;
        }
        const sablemere::MountEntry* best = nullptr;
        for (const auto& mount : mounts) {
            const std::string_view point = mount.mountPoint;
            const bool holds = point == "/" || path == point ||
                               (path.size() > point.size() && path.starts_with(point) && path[point.size()] == '/');
            if (holds && (best == nullptr || point.size() >= best->mountPoint.size())) best = &mount;
        }
        if (best == nullptr) return std::nullopt;
        return *best;
    }
    std::vector<sablemere::MountEntry> entries() const override { return mounts; }
};

class FakeDeviceTable final : public DeviceTable {
public:
    std::vector<sablemere::VolumeUUIDLink> uuids;
    std::vector<sablemere::VolumeUUIDLink> labels;
    std::map<std::uint64_t, BlockDevice> devices;
    std::map<std::string, std::uint64_t, std::less<>> sources;

    std::vector<sablemere::VolumeUUIDLink> uuidLinks() const override { return uuids; }
    std::vector<sablemere::VolumeUUIDLink> labelLinks() const override { return labels; }
    std::optional<BlockDevice> device(std::uint64_t numbers) const override {
        const auto found = devices.find(numbers);
        if (found == devices.end()) return std::nullopt;
        return found->second;
    }
    std::optional<std::uint64_t> deviceNamedBy(std::string_view source) const override {
        const auto found = sources.find(source);
        if (found == sources.end()) return std::nullopt;
        return found->second;
    }
};

/// The machine a test describes. `environment()` hands out views on it, so later changes (a disk
/// unplugged, free space used up) are seen by what was built before.
struct FakeMachine {
    std::shared_ptr<FakeMountTable> mountTable = std::make_shared<FakeMountTable>();
    std::shared_ptr<FakeDeviceTable> deviceTable = std::make_shared<FakeDeviceTable>();
    std::shared_ptr<std::map<std::string, sablemere::VolumeStatistics, std::less<>>> capacities =
        std::make_shared<std::map<std::string, sablemere::VolumeStatistics, std::less<>>>();
    std::shared_ptr<AccessScope> accessScope = std::make_shared<AccessScope>();
    std::string homeFolder = "/home/ann";
    std::string userName = "ann";
    std::uint64_t nextMountID = 100;
    /// Most fixtures describe a system that confines the application to what the user granted, whose
    /// grants, bookmarks and access sheet they test; a test of the Linux behaviour turns it off.
    bool sandboxed = true;

    SourcesEnvironment environment() const {
        SourcesEnvironment made;
        made.mounts = mountTable;
        made.devices = deviceTable;
        made.statistics = [capacities = capacities](std::string_view path) -> std::optional<sablemere::VolumeStatistics> {
            const auto found = capacities->find(path);
            if (found == capacities->end()) return std::nullopt;
            return found->second;
        };
        made.accessScope = accessScope;
        made.homeFolder = homeFolder;
        made.userName = userName;
        made.sandboxed = sandboxed;
        return made;
    }

    /// Mounts `source` of `type` at `point` (given as the kernel writes it, escapes decoded).
    sablemere::MountEntry& mount(std::string point, std::string type, std::uint32_t major, std::uint32_t minor,
                                 std::string source, std::string root = "/") {
        sablemere::MountEntry entry;
        entry.mountID = nextMountID++;
        entry.parentID = 1;
        entry.deviceMajor = major;
        entry.deviceMinor = minor;
        entry.root = std::move(root);
        entry.mountPoint = std::move(point);
        entry.mountOptions = "rw,relatime";
        entry.fileSystemType = std::move(type);
        entry.source = std::move(source);
        entry.superOptions = "rw";
        mountTable->mounts.push_back(std::move(entry));
        return mountTable->mounts.back();
    }
    /// A block device and partition with its links, as udev and sysfs describe it.
    void disk(std::uint32_t major, std::uint32_t minor, std::string source, std::optional<std::string> uuid,
              std::optional<std::string> label = std::nullopt, BlockDevice facts = {false, false, false, {}}) {
        if (uuid) deviceTable->uuids.push_back({*uuid, major, minor});
        if (label) deviceTable->labels.push_back({*label, major, minor});
        deviceTable->devices[deviceNumbers(major, minor)] = std::move(facts);
        deviceTable->sources[std::move(source)] = deviceNumbers(major, minor);
    }
    void unmount(std::string_view point) {
        std::erase_if(mountTable->mounts, [&](const auto& mount) { return mount.mountPoint == point; });
    }
    void capacity(std::string path, std::int64_t total, std::int64_t available) {
        (*capacities)[std::move(path)] = {total, available};
    }
};

}  // namespace ferrowind::testing
