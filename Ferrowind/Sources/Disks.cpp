/*
 * Keeps the list of known volumes and, derived from it and the user defaults, the disk numbers and
 * the keys of remembered access. refresh rebuilds the list from the mounted volumes, volumeFor
 * adds one the list lacks, and both then call reloadRemembered to bring the derived state up to
 * date. A signal goes out only when a value differs from the one held. Numbers are stored by
 * volume key but looked up by mount path, so a lookup reflects the last reload.
 */
#include "Ferrowind/Sources/Disks.hpp"

#include <algorithm>

#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/Bookmark.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/MountTable.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/MountInfo.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {

namespace {

using sablemere::FileURL;

// Paths below these folders are removable media; one that the mount table places on the startup
// volume is on no disk of its own (the disk is gone), so it has no number.
constexpr std::string_view removableMediaRoots[] = {"/media/", "/run/media/", "/mnt/"};

std::set<std::string> keysOf(const std::map<std::string, Bookmark::Data>& dictionary) {
    std::set<std::string> keys;
    for (const auto& [key, data] : dictionary) keys.insert(key);
    return keys;
}

/// The numbers of a stored "DiskNumbers" value: none when nothing is stored, or no dictionary, or any value
/// in it is no integer.
std::map<std::string, std::int64_t> storedNumbers(const std::optional<nlohmann::json>& stored) {
    std::map<std::string, std::int64_t> numbers;
    if (!stored || !stored->is_object()) return numbers;
    for (const auto& [key, value] : stored->items()) {
        if (!value.is_number_integer()) return {};
        numbers.emplace(key, value.get<std::int64_t>());
    }
    return numbers;
}

/// `stored` with a number for every key it lacks: the smallest one no volume holds yet, gone or here.
/// Whether any was added.
bool addNumbers(std::map<std::string, std::int64_t>& stored, const std::vector<std::string>& keys) {
    std::set<std::int64_t> inUse;
    for (const auto& [key, number] : stored) inUse.insert(number);
    bool added = false;
    // With 1 and 3 in use and two new keys, the first gets 2, then 3 is skipped and the second
    // gets 4. The search never needs to go back, because numbers are only added. The order of the
    // keys decides who gets the lower number.
    std::int64_t next = 1;
    for (const std::string& key : keys) {
        // This also covers a key listed twice: the second time it already has its number.
        if (stored.contains(key)) continue;
        while (inUse.contains(next)) ++next;
        stored[key] = next;
        inUse.insert(next);
        added = true;
    }
    return added;
}

// With a UUID a volume keeps its number wherever it is mounted. Without one the number belongs to
// the mount path, and another such volume mounted there takes it over.
std::string numberKey(const VolumeEntry& volume) {
    return volume.volumeUUID ? *volume.volumeUUID : volume.url.fileSystemPath();
}

}  // namespace

Disks::Disks(QObject* parent) : Disks(SourcesEnvironment::system(), UserDefaults::standard(), parent) {}

Disks::Disks(SourcesEnvironment environment, UserDefaults& defaults, QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      volumeStore_(defaults, environment_),
      folderStore_(defaults, environment_),
      numberDefaults_(&defaults) {}

// Takes effect at the next reloadRemembered. Only the numbers move; the two access stores keep the
// defaults they were built with. The object is held by pointer and must outlive its use here.
void Disks::setNumberDefaults(UserDefaults& defaults) {
    sablemere::assertMainThread("Disks::setNumberDefaults");
    numberDefaults_ = &defaults;
}

// Leaves the numbers and remembered keys as they were, which is why its callers here run
// reloadRemembered afterwards.
void Disks::setVolumes(std::vector<VolumeEntry> volumes) {
    if (volumes == volumes_) return;
    volumes_ = std::move(volumes);
    emit volumesChanged();
}

void Disks::refresh() {
    sablemere::assertMainThread("Disks::refresh");
    std::vector<VolumeEntry> list = VolumeEntry::mounted(environment_);
    std::vector<VolumeEntry> kept;
    for (const VolumeEntry& entry : volumes_) {
        // Volumes that mounted did not list, such as one added by volumeFor, stay while they are
        // mounted, and are read again so that their details are current.
        if (isStillMounted(entry, list)) kept.push_back(VolumeEntry::read(entry.url, environment_));
    }
    list.insert(list.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    setVolumes(std::move(list));
    reloadRemembered();
}

bool Disks::isStillMounted(const VolumeEntry& entry, const std::vector<VolumeEntry>& listed) const {
    const std::string path = entry.url.fileSystemPath();
    // A volume already in the new list answers false although it is mounted; otherwise refresh
    // would append it a second time.
    if (std::any_of(listed.begin(), listed.end(),
                    [&](const VolumeEntry& other) { return other.url.fileSystemPath() == path; })) {
        return false;
    }
    // Once a disk at /media/usb is unmounted, that path may be held by the mount at /, whose mount
    // point is not the entry's, and the entry is dropped.
    const auto mount = sablemere::MountInfo::of(path, *environment_.mounts);
    return mount && entry.isMounted(mount->mountPoint);
}

std::optional<VolumeEntry> Disks::volumeContaining(std::string_view path) const {
    sablemere::assertMainThread("Disks::volumeContaining");
    // The mount table decides, not a comparison of path prefixes: a file on a disk mounted inside
    // another volume belongs to the inner one, and gets no answer while that one is not listed.
    const auto mount = sablemere::MountInfo::of(path, *environment_.mounts);
    if (!mount) return std::nullopt;
    for (const VolumeEntry& entry : volumes_) {
        if (entry.isMounted(mount->mountPoint)) return entry;
    }
    return std::nullopt;
}

std::optional<VolumeEntry> Disks::volumeFor(std::string_view path) {
    sablemere::assertMainThread("Disks::volumeFor");
    if (auto found = volumeContaining(path)) return found;
    // The list as held is tried first, because a refresh reads the volumes again and may emit
    // signals. Only when the refreshed list lacks the volume too is it read singly from its mount
    // point.
    refresh();
    if (auto found = volumeContaining(path)) return found;
    const auto mount = sablemere::MountInfo::of(path, *environment_.mounts);
    if (!mount) return std::nullopt;
    // What holds no files of the user's (/proc, /sys) is no volume to list.
    if (sablemere::ScopeResolver::isVirtualFileSystemType(mount->fileSystemType)) return std::nullopt;
    VolumeEntry entry = VolumeEntry::read(FileURL::directory(mount->mountPoint), environment_);
    // The volume may have gone while it was being read; asking again keeps an entry for the folder
    // left behind out of the list.
    const auto again = sablemere::MountInfo::of(path, *environment_.mounts);
    if (!again || !entry.isMounted(again->mountPoint)) return std::nullopt;
    // A copy is extended, since setVolumes compares it with the held list to decide whether to
    // signal.
    std::vector<VolumeEntry> list = volumes_;
    list.push_back(entry);
    setVolumes(std::move(list));
    reloadRemembered();
    return entry;
}

std::optional<std::string> Disks::relativePath(std::string_view path, const VolumeEntry& volume) {
    const std::string root = volume.url.fileSystemPath();
    // A root of "/" is left to the second half, because the test here would look for another slash
    // right after it.
    if (!volume.isStartupVolume && root != "/") {
        if (path == root) return std::string();
        // The slash test keeps /media/usb2/a from counting as inside /media/usb, while
        // /media/usb/a gives "a".
        if (path.size() > root.size() + 1 && path.starts_with(root) && path[root.size()] == '/') {
            return std::string(path.substr(root.size() + 1));
        }
        return std::nullopt;
    }
    constexpr std::string_view data = sablemere::ScopeResolver::dataVolumePath;
    if (path == data) return std::string();
    // Only the prefix is removed and the slash after it stays, so the data volume's path followed
    // by /home/a becomes /home/a and ends as "home/a", the same as for /home/a itself.
    if (path.size() > data.size() && path.starts_with(data) && path[data.size()] == '/') {
        path.remove_prefix(data.size());
    }
    // On the startup volume every absolute path lies below the root, and so does the empty path.
    if (!path.empty() && !path.starts_with('/')) return std::nullopt;
    while (path.starts_with('/')) path.remove_prefix(1);
    return std::string(path);
}

std::map<std::string, int> Disks::assignNumbers(const std::vector<VolumeEntry>& list, UserDefaults& defaults) {
    std::vector<const VolumeEntry*> numbered;
    for (const VolumeEntry& entry : list) {
        if (!entry.isDiskImage) numbered.push_back(&entry);
    }
    std::vector<std::string> keys;
    for (const VolumeEntry* entry : numbered) keys.push_back(numberKey(*entry));
    // This first pass only finds out whether a number is missing. If one is, its results are
    // dropped in favour of those made inside the update.
    std::map<std::string, std::int64_t> stored = storedNumbers(defaults.object(numbersKey));
    if (addNumbers(stored, keys)) {
        // The command line numbers disks too: a new number is taken from the dictionary as stored at the time
        // of the write, so that two processes that see new disks at once neither give two of them one number
        // nor write over the number the other gave.
        const auto written = defaults.update(numbersKey, [keys](const std::optional<nlohmann::json>& value) {
            auto numbers = storedNumbers(value);
            // Another process may have numbered these disks in the meantime; then its dictionary
            // is handed back unchanged.
            if (!addNumbers(numbers, keys) && value && value->is_object()) return value;
            // Built from the readable numbers alone: if one stored value was no integer, the old
            // entries are dropped and the disks listed now are numbered from 1.
            nlohmann::json dictionary = nlohmann::json::object();
            for (const auto& [key, number] : numbers) dictionary[key] = number;
            return std::optional<nlohmann::json>(std::move(dictionary));
        });
        stored = storedNumbers(written.value);
    }
    std::map<std::string, int> numbers;
    // A single disk has nothing to be told apart from, so no number is shown. It is stored all the
    // same, and the disk keeps it when a second one appears.
    if (numbered.size() < 2) return numbers;
    for (const VolumeEntry* entry : numbered) {
        numbers[entry->url.fileSystemPath()] = static_cast<int>(stored[numberKey(*entry)]);
    }
    return numbers;
}

std::optional<int> Disks::number(const VolumeEntry& volume) const {
    const auto found = numbers_.find(volume.url.fileSystemPath());
    if (found == numbers_.end()) return std::nullopt;
    return found->second;
}

std::optional<int> Disks::number(std::string_view path) const {
    sablemere::assertMainThread("Disks::number");
    if (numbers_.empty()) return std::nullopt;
    const auto volume = volumeContaining(path);
    if (!volume) return std::nullopt;
    // For /media/usb/a with no disk mounted at /media/usb, the volume found is the startup one,
    // and its number would mislead.
    if (isLeftOnStartupVolume(path, *volume)) return std::nullopt;
    return number(*volume);
}

bool Disks::isLeftOnStartupVolume(std::string_view path, const VolumeEntry& volume) {
    return volume.isStartupVolume &&
           std::any_of(std::begin(removableMediaRoots), std::end(removableMediaRoots),
                       [&](std::string_view root) { return path.starts_with(root); });
}

bool Disks::hasRememberedAccess() const {
    return !rememberedVolumeUUIDs_.empty() || !rememberedFolders_.empty();
}

// Without the sandbox no grant is needed. With it, a volume that has no UUID cannot have been
// remembered, because the stored keys are UUIDs.
bool Disks::hasWholeDiskAccess(const VolumeEntry& volume) const {
    if (!environment_.sandboxed) return true;
    return volume.volumeUUID && rememberedVolumeUUIDs_.contains(*volume.volumeUUID);
}

// Each value is replaced before its own signal, so a slot reads the new one. A slot of
// numbersChanged still finds the earlier remembered keys, which are compared only after it.
void Disks::reloadRemembered() {
    sablemere::assertMainThread("Disks::reloadRemembered");
    if (auto numbers = assignNumbers(volumes_, *numberDefaults_); numbers != numbers_) {
        numbers_ = std::move(numbers);
        emit numbersChanged();
    }
    if (auto uuids = keysOf(Bookmark::storedDictionary(volumeStore_.defaults(), DiskAccessStore::key));
        uuids != rememberedVolumeUUIDs_) {
        rememberedVolumeUUIDs_ = std::move(uuids);
        emit rememberedVolumeUUIDsChanged();
    }
    if (auto folders = keysOf(Bookmark::storedDictionary(folderStore_.defaults(), FolderAccessStore::key));
        folders != rememberedFolders_) {
        rememberedFolders_ = std::move(folders);
        emit rememberedFoldersChanged();
    }
}

// Reads the stored dictionary and not rememberedFolders_, so changes since the last reload are
// included.
std::vector<std::string> Disks::rememberedFolderKeys() const {
    // The map's order is ascending byte order, which is the order the folders are opened in.
    std::vector<std::string> keys;
    for (const auto& [key, data] : Bookmark::storedDictionary(folderStore_.defaults(), FolderAccessStore::key)) {
        keys.push_back(key);
    }
    return keys;
}

}  // namespace ferrowind
