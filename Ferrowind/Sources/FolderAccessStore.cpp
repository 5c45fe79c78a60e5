#include "Ferrowind/Sources/FolderAccessStore.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "Ferrowind/Platform/AccessScope.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/Bookmark.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"

namespace ferrowind {

namespace {

using sablemere::LogCategory;
using sablemere::LogLevel;

void note(LogLevel level, std::string_view message) { sablemere::log(LogCategory::access, level, message); }

std::string withError(std::string_view message, const BookmarkError& error) {
    return std::string(message) + " (" + error.domain + " " + std::to_string(error.code) + ")";
}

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
        note(LogLevel::error, withError("folder access: no bookmark", bookmark.error()));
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
    note(LogLevel::debug, "folder access: remembered");
    return true;
}

bool FolderAccessStore::open(std::string_view path, const Body& body) const {
    sablemere::assertMainThread("FolderAccessStore::open");
    const auto stored = Bookmark::storedDictionary(*defaults_, key);
    const auto found = stored.find(std::string(path));
    if (found == stored.end()) return false;
    const auto resolved = Bookmark::resolveFolder(found->second, environment_);
    if (!resolved) {
        note(LogLevel::error, withError("folder access: bookmark not resolved", resolved.error()));
        forget(path);
        return false;
    }
    const std::string resolvedPath = resolved->url.fileSystemPath();
    if (!environment_.accessScope->start(resolvedPath)) {
        note(LogLevel::error, "folder access: remembered access refused");
        forget(path);
        return false;
    }
    if (!isFolder(resolved->url)) {
        note(LogLevel::error, "folder access: bookmark no longer leads to a folder");
        forget(path);
        environment_.accessScope->stop(resolvedPath);
        return false;
    }
    if (resolved->isStale) remember(resolved->url, path);
    note(LogLevel::debug, "folder access: opened with remembered access");
    body(resolved->url);
    environment_.accessScope->stop(resolvedPath);
    return true;
}

void FolderAccessStore::forget(std::string_view path) const {
    sablemere::assertMainThread("FolderAccessStore::forget");
    auto stored = Bookmark::storedDictionary(*defaults_, key);
    if (stored.erase(std::string(path)) == 0) return;
    Bookmark::storeDictionary(*defaults_, key, stored);
    auto order = defaults_->stringArray(orderKey).value_or(std::vector<std::string>{});
    std::erase(order, std::string(path));
    defaults_->set(orderKey, order);
    note(LogLevel::debug, "folder access: forgotten");
}

void FolderAccessStore::forgetAll() const {
    sablemere::assertMainThread("FolderAccessStore::forgetAll");
    defaults_->removeObject(key);
    defaults_->removeObject(orderKey);
    note(LogLevel::debug, "folder access: all forgotten");
}

}  // namespace ferrowind
