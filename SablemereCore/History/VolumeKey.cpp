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

std::string volumeKey(std::string_view mountPoint, std::uint64_t fileSystemID, std::string_view mountRoot,
                      const std::vector<VolumeUUIDLink>& links) {
    const auto deviceMajor = static_cast<std::uint32_t>(fileSystemID >> 32);
    const auto deviceMinor = static_cast<std::uint32_t>(fileSystemID & 0xFFFF'FFFFu);
    for (const VolumeUUIDLink& link : links) {
        if (link.deviceMajor != deviceMajor || link.deviceMinor != deviceMinor) continue;
        std::string key = link.uuid;
        if (!mountRoot.empty() && mountRoot != "/") {
            key += ':';
            key += mountRoot;
        }
        return key;
    }
    return "path:" + std::string(mountPoint);
}

std::string volumeKey(const MountInfo& mount, const MountTable& table, const std::vector<VolumeUUIDLink>& links) {
    std::string root = "/";
    if (const auto entry = table.mountHolding(mount.mountPoint);
        entry && decodeUTF8(entry->mountPoint) == mount.mountPoint) {
        root = decodeUTF8(entry->root);
    }
    return volumeKey(mount.mountPoint, mount.fileSystemID, root, links);
}

std::string volumeKey(const MountInfo& mount) { return volumeKey(mount, systemMountTable(), volumeUUIDLinks()); }

}  // namespace sablemere
