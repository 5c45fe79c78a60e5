#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ferrowind/Sources/SourcesEnvironment.hpp"
#include "SablemereCore/Scan/FileURL.hpp"

namespace ferrowind {

/// One mounted volume as it was when read: where it is mounted, its name and figures, and whether it can
/// be scanned. Nothing in it changes later; the disk list reads volumes again instead.
struct VolumeEntry {
    /// The mount point, as a directory.
    sablemere::FileURL url;
    /// The file system's label, else the last path component; "Computer" for "/" without a label.
    std::string name;
    std::optional<std::int64_t> totalBytes;
    /// What an ordinary user may still fill; with the used space it makes the total (no superuser's reserve).
    std::optional<std::int64_t> availableBytes;
    std::optional<std::string> fileSystemType;
    /// Neither removable nor on USB; none when the system does not say.
    std::optional<bool> isInternal;
    /// Mounted at "/".
    bool isStartupVolume = false;
    /// Why it cannot be scanned, as a sentence for the user; none when it can.
    std::optional<std::string> unsupportedReason;
    /// The UUID of the mount's block device, with ":" and the mounted folder for a part of a file system
    /// (`sablemere::volumeUUID`); none when no UUID link names the device.
    std::optional<std::string> volumeUUID;
    /// On a loop device: an attached disk image.
    bool isDiskImage = false;

    static constexpr std::string_view networkVolumeReason = "Network volumes aren't supported in this version.";
    static constexpr std::string_view virtualFileSystemReason = "Virtual file systems aren't supported.";
    /// The name of the startup volume when its file system has no label.
    static constexpr std::string_view unlabeledStartupName = "Computer";

    /// The identity in lists: the mount point's path.
    std::string id() const { return url.fileSystemPath(); }

    /// Reads the volume mounted at `url`. Never fails: what cannot be read is none.
    static VolumeEntry read(const sablemere::FileURL& url,
                            const SourcesEnvironment& environment = SourcesEnvironment::system());
    /// The visible mounted volumes, the startup volume first, the rest by name in natural order: "/", the
    /// home folder's volume, and what is mounted below /media/, /mnt/ and /run/media/<user>/; no virtual
    /// or memory file systems, snaps, overlays (but at "/") or second mounts of one file system folder.
    static std::vector<VolumeEntry> mounted(const SourcesEnvironment& environment = SourcesEnvironment::system());
    /// Whether the volume at `url` lives on a loop device.
    static bool isDiskImageAt(const sablemere::FileURL& url,
                              const SourcesEnvironment& environment = SourcesEnvironment::system());

    /// Where the volume lives, for its detail line and help: "Disk image" for a disk image, else "Internal" or
    /// "External" when that is known.
    static std::optional<std::string> placeWord(const VolumeEntry& volume);
    /// "<available> available of <total>", "Capacity <total>", or empty when the total is unknown.
    std::string capacityText() const;
    /// The capacity, type, place and remembered access on one line, then what a scan of it reads and asks.
    /// Unconfined (`sandboxed` false), access is neither remembered nor asked for, and neither is said.
    std::string helpText(bool isAccessRemembered, bool sandboxed = true) const;

    /// The key of the volume's history: `volumeUUID`, else "path:" and the mount point.
    std::string historyKey() const;
    /// Whether a mount point (from a path's mount) is this volume's: its real path, else its path.
    bool isMounted(std::string_view mountPoint) const;

    friend bool operator==(const VolumeEntry&, const VolumeEntry&) = default;
};

/// How a file manager names a place: its last path component; "/" is named as the startup volume.
std::string displayName(std::string_view path, const SourcesEnvironment& environment = SourcesEnvironment::system());

}  // namespace ferrowind

template <> struct std::hash<ferrowind::VolumeEntry> {
    std::size_t operator()(const ferrowind::VolumeEntry& entry) const noexcept;
};
