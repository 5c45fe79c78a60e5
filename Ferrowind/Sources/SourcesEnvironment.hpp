#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SablemereCore/Platform/VolumeStatistics.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace sablemere {
class MountTable;
struct MountEntry;
struct VolumeUUIDLink;
}

namespace ferrowind {

class AccessScope;
class DeviceTable;

/// The parts of the machine that volumes, disk numbers and remembered access look at. The system's by
/// default; tests put fakes in their place and so describe a whole machine without mounting anything.
struct SourcesEnvironment {
    std::shared_ptr<const sablemere::MountTable> mounts;
    std::shared_ptr<const DeviceTable> devices;
    std::function<std::optional<sablemere::VolumeStatistics>(std::string_view path)> statistics;
    std::shared_ptr<AccessScope> accessScope;
    /// The current user's home folder and account name: the home folder's volume and the user's folder of
    /// removable media are listed.
    std::string homeFolder;
    std::string userName;
    /// Whether the system confines the application to what the user granted, so that a volume reads only
    /// through a grant or a remembered bookmark, after the access sheet and a confirming panel. Linux
    /// confines no desktop application: every listed volume reads as far as its permissions allow, as a
    /// volume whose whole-disk access is remembered does. Tests turn it on to run grants and bookmarks.
    bool sandboxed = false;

    /// The running system, shared by the whole process.
    static const SourcesEnvironment& system();

    /// The mount lookup of this machine, for `ScopeResolver::resolve`.
    sablemere::MountLookup mountLookup() const;

    /// The UUID of a mount by the volume-key rule (`sablemere::volumeUUID`), with the UUID links read once
    /// by the caller or here.
    std::optional<std::string> volumeUUID(const sablemere::MountEntry& mount,
                                          const std::vector<sablemere::VolumeUUIDLink>& links) const;
    std::optional<std::string> volumeUUID(const sablemere::MountEntry& mount) const;
    /// The volume UUID, else "path:" and the mount point.
    std::string volumeKey(const sablemere::MountEntry& mount,
                          const std::vector<sablemere::VolumeUUIDLink>& links) const;
};

}  // namespace ferrowind
