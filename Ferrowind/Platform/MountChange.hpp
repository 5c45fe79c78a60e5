#pragma once
#include <string>
#include <vector>

namespace sablemere {
struct MountEntry;
}

namespace ferrowind {

/// One difference between two readings of the mount table. A mount is known by its file system (device
/// numbers and the folder of it that is mounted): the same one at a new mount point, with its old point
/// gone, was renamed (moved). Linux tells no label change without a remount, so none is reported.
struct MountChange {
    enum class Kind { mounted, unmounted, renamed };

    Kind kind = Kind::mounted;
    /// The new mount point; for an unmount, the old one.
    std::string path;

    /// The changes from `before` to `after`: unmounts first, then renames, then mounts, each in table order.
    static std::vector<MountChange> between(const std::vector<sablemere::MountEntry>& before,
                                            const std::vector<sablemere::MountEntry>& after);

    friend bool operator==(const MountChange&, const MountChange&) = default;
};

}  // namespace ferrowind
