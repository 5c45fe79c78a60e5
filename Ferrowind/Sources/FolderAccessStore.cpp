/*
 * Keeps folder bookmarks in the user defaults under two keys, one mapping paths to bookmarks, the
 * other ranking the paths newest first. Remembering writes the order first and derives from it
 * which bookmarks to drop; forgetting takes the bookmark out first, since opening needs only that.
 * Opening goes through RememberedPlace, which calls back into forget when a bookmark fails and
 * into remember when it is stale, so opening can also write the settings.
 */
#include "Ferrowind/Sources/FolderAccessStore.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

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

// Follows symbolic links, so a link to a folder counts as one; a path that is missing or can't be
// examined does not.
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
    // Other processes remember and forget folders too: the order and the bookmarks are changed as stored at
    // the time of each write, and only the bookmarks that were stored before this change and are no longer in
    // the order it left are taken out, never one remembered since by another process.
    const auto before = Bookmark::storedDictionary(*defaults_, key);
    const auto ordered = defaults_->update(orderKey, [path = std::string(path)](const std::optional<nlohmann::json>& stored) {
        // The path goes first and its older entry is skipped below: remembering B in A, B, C gives
        // B, A, C. A stored order that is not an array of strings is dropped whole, leaving the
        // path alone.
        std::vector<std::string> order{path};
        const auto isString = [](const nlohmann::json& element) { return element.is_string(); };
        if (stored && stored->is_array() && std::all_of(stored->begin(), stored->end(), isString)) {
            for (const auto& element : *stored) {
                const auto& text = element.get_ref<const std::string&>();
                if (text != path) order.push_back(text);
            }
        }
        // With 20 other paths stored the order reaches 21 and the last one falls off; its bookmark
        // is then among the removals gathered below.
        if (order.size() > limit) order.resize(limit);
        return std::optional<nlohmann::json>(order);
    });
    std::vector<std::string> order;
    if (ordered.value && ordered.value->is_array()) {
        for (const auto& element : *ordered.value) {
            if (element.is_string()) order.push_back(element.get<std::string>());
        }
    }
    std::map<std::string, std::optional<Bookmark::Data>> changes;
    for (const auto& [name, data] : before) {
        if (std::find(order.begin(), order.end(), name) == order.end()) changes.emplace(name, std::nullopt);
    }
    // Set after the removals, so that it replaces one entered for the same path.
    changes[std::string(path)] = std::move(*bookmark);
    Bookmark::storeEntries(*defaults_, key, changes);
    note(LogLevel::debug, "remembered");
    return true;
}

bool FolderAccessStore::open(std::string_view path, const Body& body) const {
    sablemere::assertMainThread("FolderAccessStore::open");
    // A stale bookmark is remembered again under the stored `path`, even if its URL now differs,
    // which also moves it to the front of the order. The callbacks borrow `path`, which suffices
    // because the place lives only for this call.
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
    if (!Bookmark::storedDictionary(*defaults_, key).contains(std::string(path))) return std::nullopt;
    // The bookmark goes before its place in the order: were the order changed first and this write
    // to fail, the bookmark left unranked would be removed by the next `remember`.
    const auto written = defaults_->changeOrPutBack(key, [&] {
        return UserDefaults::Written{
            .failure = Bookmark::storeEntries(*defaults_, key, {{std::string(path), std::nullopt}}),
            .value = std::nullopt,
            .pending = std::nullopt};
    });
    if (!written) {
        note(LogLevel::error, "not forgotten, the settings file can't be written (" + *written.failure + ")");
        return written.failure;
    }
    // The order only ranks the bookmarks: a path left in it without one opens nothing.
    (void)defaults_->update(orderKey, [path = std::string(path)](std::optional<nlohmann::json> stored) {
        if (stored && stored->is_array()) {
            const nlohmann::json element = path;
            stored->erase(std::remove(stored->begin(), stored->end(), element), stored->end());
        }
        return stored;
    });
    note(LogLevel::debug, "forgotten");
    return std::nullopt;
}

std::optional<std::string> FolderAccessStore::forgetAll() const {
    sablemere::assertMainThread("FolderAccessStore::forgetAll");
    // The order is removed only once the bookmarks are gone, so a failure here leaves both keys in
    // place.
    if (auto failure = defaults_->changeOrPutBack(key, [&] { return defaults_->removeObject(key); }).failure) {
        note(LogLevel::error, "not forgotten, the settings file can't be written (" + *failure + ")");
        return failure;
    }
    (void)defaults_->removeObject(orderKey);
    note(LogLevel::debug, "all forgotten");
    return std::nullopt;
}

}  // namespace ferrowind
