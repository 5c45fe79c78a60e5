#include "SablemereCore/Scan/MountInfo.hpp"

#include "SablemereCore/Platform/MountTable.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace sablemere {

std::optional<MountInfo> MountInfo::of(std::string_view path) { return of(path, systemMountTable()); }

std::optional<MountInfo> MountInfo::of(std::string_view path, const MountTable& table) {
    const auto entry = table.mountHolding(diskBytes(path));
    if (!entry) return std::nullopt;
    return fromEntry(*entry);
}

MountInfo MountInfo::fromEntry(const MountEntry& entry) {
    MountInfo info;
    info.mountPoint = storedForm(entry.mountPoint);
    info.deviceName = decodeUTF8(entry.source);
    info.fileSystemType = decodeUTF8(entry.fileSystemType);
    info.fileSystemID = (static_cast<std::uint64_t>(entry.deviceMajor) << 32) | entry.deviceMinor;
    info.isLocal = !ScopeResolver::isNetworkFileSystemType(info.fileSystemType);
    info.isReadOnly = entry.isReadOnly();
    return info;
}

}  // namespace sablemere
