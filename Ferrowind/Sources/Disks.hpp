#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "Ferrowind/Sources/DiskAccess.hpp"
#include "Ferrowind/Sources/DiskAccessStore.hpp"
#include "Ferrowind/Sources/FolderAccessStore.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "Ferrowind/Sources/SourcesEnvironment.hpp"
#include "Ferrowind/Sources/VolumeEntry.hpp"

namespace ferrowind {

class UserDefaults;

/// The model's list of volumes, and the one place that says which volume holds a path, what a path is
/// below its volume's root, which number a disk carries and what access is remembered. GUI thread only;
/// every observed property has its change signal, which an equal write does not emit.
class Disks final : public QObject {
    Q_OBJECT

public:
    static constexpr std::string_view numbersKey = "DiskNumbers";

    /// The system's volumes; bookmarks and numbers in the standard user defaults.
    explicit Disks(QObject* parent = nullptr);
    /// Bookmarks and, until `setNumberDefaults`, numbers in `defaults`.
    Disks(SourcesEnvironment environment, UserDefaults& defaults, QObject* parent = nullptr);

    /// The listed volumes: the visible mounted ones in display order, then others looked up and still there.
    const std::vector<VolumeEntry>& volumes() const { return volumes_; }
    /// The volume UUIDs with a remembered volume bookmark.
    const std::set<std::string>& rememberedVolumeUUIDs() const { return rememberedVolumeUUIDs_; }
    /// The folder paths with a remembered folder bookmark.
    const std::set<std::string>& rememberedFolders() const { return rememberedFolders_; }
    /// Disk numbers by the path of each numbered volume; empty while fewer than two are numbered.
    const std::map<std::string, int>& numbers() const { return numbers_; }

    const DiskAccessStore& volumeStore() const { return volumeStore_; }
    const FolderAccessStore& folderStore() const { return folderStore_; }
    UserDefaults& numberDefaults() const { return *numberDefaults_; }
    /// Where "DiskNumbers" lives from now on (the model keeps it with its own settings).
    void setNumberDefaults(UserDefaults& defaults);
    const SourcesEnvironment& environment() const { return environment_; }

    void refresh();
    /// The listed volume that holds the path.
    std::optional<VolumeEntry> volumeContaining(std::string_view path) const;
    /// Like `volumeContaining`, but refreshes once and adds a mounted volume the list lacks (none for a
    /// virtual file system).
    std::optional<VolumeEntry> volumeFor(std::string_view path);
    /// The path below the volume's root ("" for the root); none when the path is not the root or below it
    /// (on "/" every absolute path is).
    static std::optional<std::string> relativePath(std::string_view path, const VolumeEntry& volume);
    std::optional<int> number(const VolumeEntry& volume) const;
    std::optional<int> number(std::string_view path) const;
    /// Whether the path lies where removable disks are mounted while the startup volume holds it: what is
    /// there is left behind by a disk that is gone, on no disk of its own.
    static bool isLeftOnStartupVolume(std::string_view path, const VolumeEntry& volume);
    bool hasRememberedAccess() const;
    /// Whether the whole volume may be read without asking: always where nothing confines the application,
    /// else when its whole-disk access is remembered.
    bool hasWholeDiskAccess(const VolumeEntry& volume) const;
    /// Whether reading needs the user's grant (the environment's `sandboxed`).
    bool isSandboxed() const { return environment_.sandboxed; }
    void reloadRemembered();

    /// Whether an entry of the old list is still mounted and missing from the new one.
    bool isStillMounted(const VolumeEntry& entry, const std::vector<VolumeEntry>& listed) const;
    /// Numbers for the volumes of `list` that are not disk images, given and kept in `defaults`.
    static std::map<std::string, int> assignNumbers(const std::vector<VolumeEntry>& list, UserDefaults& defaults);

    /// What may be read on a volume: a fresh grant joined with what is remembered. `remembersGrant`
    /// keeps the grant as remembered access (never one of an agent). Where nothing confines the
    /// application, the whole volume, as with remembered whole-disk access, and nothing is remembered.
    DiskAccess access(const VolumeEntry& volume, const std::optional<ScanSource::Access>& granted,
                      bool remembersGrant);
    /// Whether remembered access covers a path relative to the volume.
    bool remembers(std::string_view relativePath, const VolumeEntry& volume);
    /// The remembered folders on a volume, opened, not started.
    std::vector<ScanSource::Access> openRememberedFolders(const VolumeEntry& volume);
    /// The roots of the folders remembered on a volume; none when the whole volume is.
    std::vector<std::string> rememberedRoots(const VolumeEntry& volume) const;
    /// Forgets the remembered access that a source rests on (not its fresh grant).
    void forgetAccess(const ScanSource& source);

signals:
    void volumesChanged();
    void rememberedVolumeUUIDsChanged();
    void rememberedFoldersChanged();
    void numbersChanged();

private:
    void setVolumes(std::vector<VolumeEntry> volumes);
    std::vector<std::string> rememberedFolderKeys() const;
    DiskAccess unconfinedAccess(const VolumeEntry& volume, const std::optional<ScanSource::Access>& granted,
                                bool remembersGrant);

    SourcesEnvironment environment_;
    DiskAccessStore volumeStore_;
    FolderAccessStore folderStore_;
    UserDefaults* numberDefaults_;
    std::vector<VolumeEntry> volumes_;
    std::set<std::string> rememberedVolumeUUIDs_;
    std::set<std::string> rememberedFolders_;
    std::map<std::string, int> numbers_;
};

}  // namespace ferrowind
