#include "Ferrowind/Sources/DiskAccessStore.hpp"

#include "Ferrowind/Platform/AccessScope.hpp"
#include "Ferrowind/Platform/DeviceTable.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/Bookmark.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/MountTable.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {

namespace {

using sablemere::LogCategory;
using sablemere::LogLevel;

void note(LogLevel level, std::string_view message) { sablemere::log(LogCategory::access, level, message); }

std::string withError(std::string_view message, const BookmarkError& error) {
    return std::string(message) + " (" + error.domain + " " + std::to_string(error.code) + ")";
}

}  // namespace

std::optional<std::string> rootVolumeUUID(const sablemere::FileURL& url, const SourcesEnvironment& environment) {
    const auto real = url.realPath();
    if (!real) return std::nullopt;
    const auto mount = environment.mounts->mountHolding(*real);
    if (!mount || mount->mountPoint != *real) return std::nullopt;
    return environment.volumeUUID(*mount);
}

DiskAccessStore::DiskAccessStore(UserDefaults& defaults, SourcesEnvironment environment)
    : defaults_(&defaults), environment_(std::move(environment)) {}

bool DiskAccessStore::remember(const sablemere::FileURL& url, std::string_view volumeUUID) const {
    sablemere::assertMainThread("DiskAccessStore::remember");
    const auto root = rootVolumeUUID(url, environment_);
    if (!root || *root != volumeUUID) {
        note(LogLevel::debug, "volume access: not remembered, the location isn't the root of that volume");
        return false;
    }
    auto bookmark = Bookmark::create(url, environment_);
    if (!bookmark) {
        note(LogLevel::error, withError("volume access: no bookmark", bookmark.error()));
        return false;
    }
    auto stored = Bookmark::storedDictionary(*defaults_, key);
    stored[std::string(volumeUUID)] = std::move(*bookmark);
    Bookmark::storeDictionary(*defaults_, key, stored);
    note(LogLevel::debug, "volume access: remembered");
    return true;
}

bool DiskAccessStore::open(std::string_view volumeUUID, const Body& body) const {
    sablemere::assertMainThread("DiskAccessStore::open");
    const auto stored = Bookmark::storedDictionary(*defaults_, key);
    const auto found = stored.find(std::string(volumeUUID));
    if (found == stored.end()) return false;
    const auto resolved = Bookmark::resolveVolume(found->second, environment_);
    if (!resolved) {
        note(LogLevel::error, withError("volume access: bookmark not resolved", resolved.error()));
        forget(volumeUUID);
        return false;
    }
    const std::string path = resolved->url.fileSystemPath();
    if (!environment_.accessScope->start(path)) {
        note(LogLevel::error, "volume access: remembered access refused");
        forget(volumeUUID);
        return false;
    }
    const auto root = rootVolumeUUID(resolved->url, environment_);
    if (!root || *root != volumeUUID) {
        note(LogLevel::error, "volume access: bookmark no longer leads to the volume root");
        forget(volumeUUID);
        environment_.accessScope->stop(path);
        return false;
    }
    if (resolved->isStale) remember(resolved->url, volumeUUID);
    note(LogLevel::debug, "volume access: opened with remembered access");
    body(resolved->url);
    environment_.accessScope->stop(path);
    return true;
}

void DiskAccessStore::forget(std::string_view volumeUUID) const {
    sablemere::assertMainThread("DiskAccessStore::forget");
    auto stored = Bookmark::storedDictionary(*defaults_, key);
    if (stored.erase(std::string(volumeUUID)) == 0) return;
    Bookmark::storeDictionary(*defaults_, key, stored);
    note(LogLevel::debug, "volume access: forgotten");
}

void DiskAccessStore::forgetAll() const {
    sablemere::assertMainThread("DiskAccessStore::forgetAll");
    defaults_->removeObject(key);
    note(LogLevel::debug, "volume access: all forgotten");
}

}  // namespace ferrowind
