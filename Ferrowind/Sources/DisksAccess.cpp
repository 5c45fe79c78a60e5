// The access half of Disks: what may be read on a volume, from a fresh grant and what is remembered.
#include "Ferrowind/Sources/Disks.hpp"

#include <set>
#include <string_view>

#include "Ferrowind/Platform/AccessScope.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {

namespace {

using sablemere::FileURL;
using sablemere::ScanCoverage;

bool sameVolume(const std::optional<VolumeEntry>& found, const VolumeEntry& volume) {
    return found && found->url.fileSystemPath() == volume.url.fileSystemPath();
}

ScanSource::Access fromBookmark(const FileURL& url) { return {url, false, ScanSource::Origin::bookmark}; }

}  // namespace

DiskAccess Disks::unconfinedAccess(const VolumeEntry& volume, const std::optional<ScanSource::Access>& granted,
                                   bool remembersGrant) {
    // Permissions alone decide what is read: the whole volume, as when its whole-disk access is
    // remembered. A grant is kept only so that its holder can stop it; one that came started for a
    // remembered volume is stopped and dropped there, and so it is here.
    DiskAccess result{volume, ScanCoverage::defaultCoverage(), {}, volume.volumeUUID, {}};
    if (granted) {
        if (!remembersGrant) {
            result.access.push_back(*granted);
        } else if (granted->isStarted) {
            environment_.accessScope->stop(granted->url.fileSystemPath());
        }
    }
    return result;
}

DiskAccess Disks::access(const VolumeEntry& volume, const std::optional<ScanSource::Access>& granted,
                         bool remembersGrant) {
    sablemere::assertMainThread("Disks::access");
    if (!environment_.sandboxed) return unconfinedAccess(volume, granted, remembersGrant);
    DiskAccess result{volume, ScanCoverage{}, {}, std::nullopt, {}};
    std::vector<std::string> roots;
    const auto finish = [&] {
        reloadRemembered();
        return result;
    };

    if (granted) {
        const std::string canonical = sablemere::ScopeResolver::canonicalPath(granted->url.fileSystemPath());
        const auto relative = relativePath(canonical, volume);
        result.access = {*granted};
        // A grant that is not on this volume gives nothing here; it is kept only so that its holder can
        // stop it.
        if (relative) {
            // An agent's request serves its one scan: the user never confirmed it.
            const bool remember = granted->mayBeRemembered() && (remembersGrant || !remembers(*relative, volume));
            if (relative->empty()) {
                if (remember && volume.volumeUUID) volumeStore_.remember(granted->url, *volume.volumeUUID);
                result.coverage = ScanCoverage::defaultCoverage();
                if (remembersGrant) return finish();
                if (volume.volumeUUID) {
                    volumeStore_.open(*volume.volumeUUID,
                                      [&](const FileURL& url) { result.access.push_back(fromBookmark(url)); });
                }
                for (auto& folder : openRememberedFolders(volume)) result.access.push_back(std::move(folder));
                return finish();
            }
            if (remember) folderStore_.remember(granted->url, canonical);
            result.coverage = ScanCoverage{{*relative}};
            roots.push_back(*relative);
        }
    }

    std::optional<FileURL> volumeURL;
    if (volume.volumeUUID && volumeStore_.open(*volume.volumeUUID, [&](const FileURL& url) { volumeURL = url; })) {
        std::vector<ScanSource::Access> access{fromBookmark(*volumeURL)};
        if (remembersGrant) {
            // The remembered volume replaces the grant; what was started for it ends here.
            for (const auto& entry : result.access) {
                if (entry.isStarted) environment_.accessScope->stop(entry.url.fileSystemPath());
            }
        } else {
            access.insert(access.end(), result.access.begin(), result.access.end());
        }
        for (auto& folder : openRememberedFolders(volume)) access.push_back(std::move(folder));
        result.access = std::move(access);
        result.coverage = ScanCoverage::defaultCoverage();
        result.rememberedVolumeUUID = volume.volumeUUID;
        result.rememberedRoots.clear();
        return finish();
    }

    // A folder inside one opened already is read through that one. The roots so far are kept normalised
    // (no empty components): a folder is held when its path, or that of a folder above it, is one.
    std::set<std::string> held;
    const auto hold = [&held](std::vector<std::string> paths) {
        for (auto& root : ScanCoverage::normalizedRoots(std::move(paths))) held.insert(std::move(root));
    };
    const auto isHeld = [&held](std::string_view relative) {
        const std::string path(relative);
        if (held.contains(std::string()) || held.contains(path)) return true;
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            if (held.contains(path.substr(0, slash))) return true;
        }
        return false;
    };
    hold(roots);
    for (const std::string& folder : rememberedFolderKeys()) {
        if (!sameVolume(volumeFor(folder), volume)) continue;
        const auto relative = relativePath(folder, volume);
        if (!relative) continue;
        if (isHeld(*relative)) continue;
        folderStore_.open(folder, [&](const FileURL& url) {
            result.access.push_back(fromBookmark(url));
            result.rememberedRoots.insert(*relative);
            roots.push_back(*relative);
            hold({*relative});
        });
    }
    result.coverage = ScanCoverage{ScanCoverage::normalizedRoots(roots)};
    return finish();
}

bool Disks::remembers(std::string_view relative, const VolumeEntry& volume) {
    sablemere::assertMainThread("Disks::remembers");
    if (hasWholeDiskAccess(volume)) return true;
    const std::set<std::string> folders = rememberedFolders_;
    for (const std::string& folder : folders) {
        if (!sameVolume(volumeFor(folder), volume)) continue;
        const auto root = relativePath(folder, volume);
        if (root && ScanCoverage{{*root}}.covers(relative)) return true;
    }
    return false;
}

std::vector<ScanSource::Access> Disks::openRememberedFolders(const VolumeEntry& volume) {
    sablemere::assertMainThread("Disks::openRememberedFolders");
    std::vector<ScanSource::Access> access;
    for (const std::string& folder : rememberedFolderKeys()) {
        if (!sameVolume(volumeFor(folder), volume)) continue;
        folderStore_.open(folder, [&](const FileURL& url) { access.push_back(fromBookmark(url)); });
    }
    return access;
}

std::vector<std::string> Disks::rememberedRoots(const VolumeEntry& volume) const {
    sablemere::assertMainThread("Disks::rememberedRoots");
    if (hasWholeDiskAccess(volume)) return {};
    std::vector<std::string> roots;
    for (const std::string& folder : rememberedFolders_) {
        if (!sameVolume(volumeContaining(folder), volume)) continue;
        if (auto relative = relativePath(folder, volume)) roots.push_back(std::move(*relative));
    }
    return ScanCoverage::normalizedRoots(std::move(roots));
}

void Disks::forgetAccess(const ScanSource& source) {
    sablemere::assertMainThread("Disks::forgetAccess");
    // Nothing was remembered that a lost source could rest on.
    if (!environment_.sandboxed) return;
    if (source.coverage().isComplete()) {
        if (source.rememberedVolumeUUID()) volumeStore_.forget(*source.rememberedVolumeUUID());
    } else {
        for (const std::string& folder : rememberedFolderKeys()) {
            if (!sameVolume(volumeFor(folder), source.disk())) continue;
            const auto relative = relativePath(folder, source.disk());
            if (relative && source.rememberedRoots().contains(*relative)) folderStore_.forget(folder);
        }
    }
    reloadRemembered();
}

}  // namespace ferrowind
