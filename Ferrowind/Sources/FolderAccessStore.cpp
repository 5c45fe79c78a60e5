#include "Ferrowind/Sources/FolderAccessStore.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "Ferrowind/Platform/AccessScope.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/Bookmark.hpp"
#include "Ferrowind/Sources/RememberedPlace.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"

namespace ferrowind {

namespace {

using sablemere::LogLevel;

constexpr std::string_view subject = "folder access";

void note(LogLevel level, std::string_view message) { RememberedPlace::note(level, subject, message); }

bool isFolder(const sablemere::FileURL& url) {
    struct stat info{};
    return ::stat(url.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

FolderAccessStore::FolderAccessStore(UserDefaults& defaults, SourcesEnvironment environment)
    : defaults_(&defaults), environment_(std::move(environment)) {}

bool FolderAccessStore::remember(const sablemere::FileURL& url, std::string_view path) const {
    sablemere::assertMainThread("FolderAccessStore::remember");
    auto bookmark = Bookmark::create(url, environment_);
    if (!bookmark) {
        note(LogLevel::error, RememberedPlace::withError("no bookmark", bookmark.error()));
        return false;
    }
    std::vector<std::string> order{std::string(path)};
    for (auto& stored : defaults_->stringArray(orderKey).value_or(std::vector<std::string>{})) {
        if (stored != path) order.push_back(std::move(stored));
    }
    if (order.size() > limit) order.resize(limit);
    auto stored = Bookmark::storedDictionary(*defaults_, key);
    std::erase_if(stored, [&](const auto& entry) {
        return std::find(order.begin(), order.end(), entry.first) == order.end();
    });
    stored[std::string(path)] = std::move(*bookmark);
    Bookmark::storeDictionary(*defaults_, key, stored);
    defaults_->set(orderKey, order);
    note(LogLevel::debug, "remembered");
    return true;
}

bool FolderAccessStore::open(std::string_view path, const Body& body) const {
    sablemere::assertMainThread("FolderAccessStore::open");
    const RememberedPlace place{
        subject,
        [this](const Bookmark::Data& data) { return Bookmark::resolveFolder(data, environment_); },
        isFolder,
        "bookmark no longer leads to a folder",
        [this, path] { forget(path); },
        [this, path](const sablemere::FileURL& url) { remember(url, path); }};
    return place.open(Bookmark::storedDictionary(*defaults_, key), path, *environment_.accessScope, body);
}

std::optional<std::string> FolderAccessStore::forget(std::string_view path) const {
    sablemere::assertMainThread("FolderAccessStore::forget");
    auto stored = Bookmark::storedDictionary(*defaults_, key);
    if (stored.erase(std::string(path)) == 0) return std::nullopt;
    const auto written = defaults_->changeOrPutBack(
        key, [&] { return UserDefaults::Written{Bookmark::storeDictionary(*defaults_, key, stored)}; });
    if (!written) {
        note(LogLevel::error, "not forgotten, the settings file can't be written (" + *written.failure + ")");
        return written.failure;
    }
    auto order = defaults_->stringArray(orderKey).value_or(std::vector<std::string>{});
    std::erase(order, std::string(path));
    // The order only ranks the bookmarks: a path left in it without one opens nothing.
    (void)defaults_->set(orderKey, order);
    note(LogLevel::debug, "forgotten");
    return std::nullopt;
}

std::optional<std::string> FolderAccessStore::forgetAll() const {
    sablemere::assertMainThread("FolderAccessStore::forgetAll");
    if (auto failure = defaults_->changeOrPutBack(key, [&] { return defaults_->removeObject(key); }).failure) {
        note(LogLevel::error, "not forgotten, the settings file can't be written (" + *failure + ")");
        return failure;
    }
    (void)defaults_->removeObject(orderKey);
    note(LogLevel::debug, "all forgotten");
    return std::nullopt;
}

}  // namespace ferrowind
