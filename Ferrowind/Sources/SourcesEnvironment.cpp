/*
 * Fills the environment with the running system's tables and derives volume identities from mount
 * entries. system() builds one shared instance on first use. A volume key is found in steps: the
 * mount's device numbers, then the device its source names, then the UUID links, and last the
 * mount point.
 */
#include "Ferrowind/Sources/SourcesEnvironment.hpp"

#include <pwd.h>
#include <unistd.h>

#include "Ferrowind/Platform/AccessScope.hpp"
#include "Ferrowind/Platform/DeviceTable.hpp"
#include "SablemereCore/History/VolumeKey.hpp"
#include "SablemereCore/Platform/MountTable.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/HomeFolders.hpp"

namespace ferrowind {

namespace {

// Looks up the effective user. getpwuid_r returns 0 with a null result when there is no such user,
// so both are checked, and an empty name is returned on failure. The found strings live in the
// local buffer, so the name is copied out before it goes.
std::string currentUserName() {
    struct passwd entry{};
    struct passwd* found = nullptr;
    std::string buffer(16384, '\0');
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr) {
        return found->pw_name;
    }
    return {};
}

}  // namespace

const SourcesEnvironment& SourcesEnvironment::system() {
    static const SourcesEnvironment environment = [] {
        SourcesEnvironment made;
        // The core's table is a process-wide object that lives as long as the process.
        made.mounts = std::shared_ptr<const sablemere::MountTable>(&sablemere::systemMountTable(),
                                                                   [](const sablemere::MountTable*) {});
        made.devices = std::make_shared<SystemDeviceTable>();
        made.statistics = [](std::string_view path) { return sablemere::volumeStatistics(path); };
        // The shared scope is borrowed like the mount table: the empty deleter keeps the pointer
        // from destroying an object it does not own.
        made.accessScope = std::shared_ptr<AccessScope>(&AccessScope::shared(), [](AccessScope*) {});
        made.homeFolder = sablemere::HomeFolders::home().fileSystemPath();
        made.userName = currentUserName();
        return made;
    }();
    return environment;
}

sablemere::MountLookup SourcesEnvironment::mountLookup() const {
    // The lookup captures its own shared pointer to the table, so it stays usable after this
    // environment is gone.
    return [mounts = mounts](std::string_view path) { return sablemere::MountInfo::of(path, *mounts); };
}

std::optional<std::string> SourcesEnvironment::volumeUUID(const sablemere::MountEntry& mount,
                                                          const std::vector<sablemere::VolumeUUIDLink>& links) const {
    // The major number fills the upper 32 bits and the minor the lower: device 8:1 becomes
    // 34359738369.
    const std::uint64_t numbers = (std::uint64_t{mount.deviceMajor} << 32) | mount.deviceMinor;
    std::optional<std::uint64_t> sourceDevice;
    // The source is looked at only where the mount's own numbers name no listed device (btrfs).
    if (!devices->device(numbers)) sourceDevice = devices->deviceNamedBy(mount.source);
    return sablemere::volumeUUID(numbers, sourceDevice, sablemere::decodeUTF8(mount.root), links);
}

std::optional<std::string> SourcesEnvironment::volumeUUID(const sablemere::MountEntry& mount) const {
    // Reads the links anew on each call; a caller with many mounts can read them once and use the
    // other overload.
    return volumeUUID(mount, devices->uuidLinks());
}

std::string SourcesEnvironment::volumeKey(const sablemere::MountEntry& mount,
                                          const std::vector<sablemere::VolumeUUIDLink>& links) const {
    if (auto uuid = volumeUUID(mount, links)) return std::move(*uuid);
    // Without a UUID the key follows the mount point, such as "path:/mnt/usb", so it changes when
    // the volume is mounted elsewhere.
    return "path:" + sablemere::decodeUTF8(mount.mountPoint);
}

}  // namespace ferrowind
