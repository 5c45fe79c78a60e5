/*
 * Remembers, reopens and forgets access to whole volumes, each kept as a bookmark under the
 * volume's UUID in one defaults dictionary. open hands the work to RememberedPlace with callbacks
 * that resolve the bookmark, check the root, forget it or remember it again, and these lead back
 * into the methods here. The store's methods that read or write the dictionary assert the main
 * thread.
 */
#include "Ferrowind/Sources/DiskAccessStore.hpp"

#include "Ferrowind/Platform/AccessScope.hpp"
#include "Ferrowind/Platform/DeviceTable.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/Bookmark.hpp"
#include "Ferrowind/Sources/RememberedPlace.hpp"
#include "SablemereCore/Platform/RealPath.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/MountTable.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {

namespace {

using sablemere::LogLevel;

constexpr std::string_view subject = "volume access";

void note(LogLevel level, std::string_view message) { RememberedPlace::note(level, subject, message); }

}  // namespace

std::optional<std::string> rootVolumeUUID(const sablemere::FileURL& url, const SourcesEnvironment& environment) {
    // The mount table names mount points by their bytes.
    const auto real = sablemere::resolvedRealPath(url.diskPath());
    if (!real) return std::nullopt;
    const auto mount = environment.mounts->mountHolding(*real);
    // With a volume mounted at /media/usb, the path /media/usb/photos is held by that mount but is
    // not its mount point, so it gets no UUID.
    if (!mount || mount->mountPoint != *real) return std::nullopt;
    return environment.volumeUUID(*mount);
}

DiskAccessStore::DiskAccessStore(UserDefaults& defaults, SourcesEnvironment environment)
    : defaults_(&defaults), environment_(std::move(environment)) {}

bool DiskAccessStore::remember(const sablemere::FileURL& url, std::string_view volumeUUID) const {
    sablemere::assertMainThread("DiskAccessStore::remember");
    const auto root = rootVolumeUUID(url, environment_);
    // A root without a UUID stops here too, as there is no key to store it under.
    if (!root || *root != volumeUUID) {
        note(LogLevel::debug, "not remembered, the location isn't the root of that volume");
        return false;
    }
    auto bookmark = Bookmark::create(url, environment_);
    if (!bookmark) {
        note(LogLevel::error, RememberedPlace::withError("no bookmark", bookmark.error()));
        return false;
    }
    Bookmark::storeEntries(*defaults_, key, {{std::string(volumeUUID), std::move(*bookmark)}});
    note(LogLevel::debug, "remembered");
    return true;
}

bool DiskAccessStore::open(std::string_view volumeUUID, const Body& body) const {
    sablemere::assertMainThread("DiskAccessStore::open");
    // The callbacks hold volumeUUID as a view and the store by pointer, so this object must not
    // outlive the call.
    const RememberedPlace place{
        subject,
        [this](const Bookmark::Data& data) { return Bookmark::resolveVolume(data, environment_); },
        [this, volumeUUID](const sablemere::FileURL& url) {
            // Resolving goes by volume key; this confirms that the place it led to is the root of
            // the volume with the requested UUID.
            const auto root = rootVolumeUUID(url, environment_);
            return root && *root == volumeUUID;
        },
        "bookmark no longer leads to the volume root",
        [this, volumeUUID] { forget(volumeUUID); },
        [this, volumeUUID](const sablemere::FileURL& url) { remember(url, volumeUUID); }};
    return place.open(Bookmark::storedDictionary(*defaults_, key), volumeUUID, *environment_.accessScope, body);
}

std::optional<std::string> DiskAccessStore::forget(std::string_view volumeUUID) const {
    sablemere::assertMainThread("DiskAccessStore::forget");
    // An entry that is not there counts as forgotten and causes no write.
    if (!Bookmark::storedDictionary(*defaults_, key).contains(std::string(volumeUUID))) return std::nullopt;
    const auto written = defaults_->changeOrPutBack(key, [&] {
        // storeEntries answers only a reason for failure, so it is wrapped in the type that the
        // callback of changeOrPutBack returns, with the other fields empty.
        return UserDefaults::Written{
            .failure = Bookmark::storeEntries(*defaults_, key, {{std::string(volumeUUID), std::nullopt}}),
            .value = std::nullopt,
            .pending = std::nullopt};
    });
    if (!written) {
        note(LogLevel::error, "not forgotten, the settings file can't be written (" + *written.failure + ")");
        return written.failure;
    }
    note(LogLevel::debug, "forgotten");
    return std::nullopt;
}

std::optional<std::string> DiskAccessStore::forgetAll() const {
    sablemere::assertMainThread("DiskAccessStore::forgetAll");
    // Removes the whole key and not entry by entry, so a stored value that cannot be read as
    // bookmarks goes as well.
    if (auto failure = defaults_->changeOrPutBack(key, [&] { return defaults_->removeObject(key); }).failure) {
        note(LogLevel::error, "not forgotten, the settings file can't be written (" + *failure + ")");
        return failure;
    }
    note(LogLevel::debug, "all forgotten");
    return std::nullopt;
}

}  // namespace ferrowind
