/*
 * Turns a folder into a small JSON record and finds it again later, by path for a folder or by
 * volume key for a whole volume. Both ways of resolving parse the record with contentsOf, stat
 * what is there now and compare its device and inode with the stored pair; a difference only marks
 * the result stale, while a missing place is an error. The last two functions move dictionaries of
 * such records out of and into the user defaults.
 */
#include "Ferrowind/Sources/Bookmark.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <nlohmann/json.hpp>

#include "Ferrowind/Platform/DeviceTable.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "SablemereCore/History/VolumeKey.hpp"
#include "SablemereCore/Platform/MountTable.hpp"
#include "SablemereCore/Platform/RealPath.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/MountInfo.hpp"

namespace ferrowind {

namespace {

using nlohmann::json;
using sablemere::Expected;
using sablemere::FileURL;
using sablemere::Unexpected;

// contentsOf refuses a record with another version as EINVAL, so raising this makes the bookmarks
// stored before it unreadable.
constexpr int currentVersion = 1;

// An inode number can repeat on another file system, so only the pair identifies a folder.
struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// Follows symbolic links: a link at the path yields the identity of its target.
Expected<Identity, BookmarkError> identityOf(const std::string& path, bool mustBeFolder) {
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) return Unexpected{BookmarkError{"POSIX", errno}};
    if (mustBeFolder && !S_ISDIR(info.st_mode)) return Unexpected{BookmarkError{"POSIX", ENOTDIR}};
    return Identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

struct Contents {
    std::string path;
    std::string volumeKey;
    Identity identity;
};

Expected<Contents, BookmarkError> contentsOf(const Bookmark::Data& data) {
    const BookmarkError foreign{"POSIX", EINVAL};
    // The last argument turns exceptions off: broken bytes give a discarded value, answered with
    // EINVAL below.
    json value = json::parse(data.begin(), data.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) return Unexpected{foreign};
    const auto version = value.find("v");
    const auto path = value.find("path");
    const auto key = value.find("volumeKey");
    const auto device = value.find("dev");
    const auto inode = value.find("ino");
    // Each type is tested before its value is read, because get throws on a wrong type. The parser
    // marks an integer without a minus sign as unsigned, so "ino":12 passes while "ino":-1 and
    // "ino":12.0 are refused.
    if (version == value.end() || !version->is_number_integer() || version->get<std::int64_t>() != currentVersion ||
        path == value.end() || !path->is_string() || key == value.end() || !key->is_string() ||
        device == value.end() || !device->is_number_unsigned() || inode == value.end() ||
        !inode->is_number_unsigned()) {
        return Unexpected{foreign};
    }
    Contents contents{path->get<std::string>(), key->get<std::string>(),
                      {device->get<std::uint64_t>(), inode->get<std::uint64_t>()}};
    // A relative path would be looked up from the working directory of the process.
    if (!contents.path.starts_with('/')) return Unexpected{foreign};
    return contents;
}

}  // namespace

Expected<Bookmark::Data, BookmarkError> Bookmark::create(const FileURL& url, const SourcesEnvironment& environment) {
    const std::string given = url.diskPath();
    // Cleared first, so that a failure that sets no errno is reported as ENOENT and not with a
    // number left by an earlier call.
    errno = 0;
    const auto real = sablemere::resolvedRealPath(given);
    if (!real) return Unexpected{BookmarkError{"POSIX", errno != 0 ? errno : ENOENT}};
    // Stored paths are text: a name that is not UTF-8 could not be found again by what is stored.
    if (!sablemere::isValidUTF8(*real)) return Unexpected{BookmarkError{"POSIX", EILSEQ}};
    const auto identity = identityOf(*real, true);
    if (!identity) return Unexpected{identity.error()};
    const auto mount = environment.mounts->mountHolding(*real);
    if (!mount) return Unexpected{BookmarkError{"POSIX", ENODEV}};
    const json value = {{"v", currentVersion},
                        {"path", *real},
                        {"volumeKey", environment.volumeKey(*mount, environment.devices->uuidLinks())},
                        {"dev", identity->device},
                        {"ino", identity->inode}};
    // The path is known to be UTF-8 by now, the volume key is not; with this handler dump writes a
    // replacement character for bad bytes, where the default would throw.
    const std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    return Data(text.begin(), text.end());
}

Expected<ResolvedBookmark, BookmarkError> Bookmark::resolveFolder(const Data& data,
                                                                  const SourcesEnvironment& /*environment*/) {
    const auto contents = contentsOf(data);
    if (!contents) return Unexpected{contents.error()};
    const auto identity = identityOf(contents->path, false);
    if (!identity) return Unexpected{identity.error()};
    // With device 5 and inode 100 stored, finding device 5 and inode 240 means another folder took
    // the path: the URL is still answered, marked stale.
    const bool same = identity->device == contents->identity.device && identity->inode == contents->identity.inode;
    return ResolvedBookmark{FileURL::directory(contents->path), !same};
}

Expected<ResolvedBookmark, BookmarkError> Bookmark::resolveVolume(const Data& data,
                                                                  const SourcesEnvironment& environment) {
    const auto contents = contentsOf(data);
    if (!contents) return Unexpected{contents.error()};
    // Read once, so that the keys of all mounts in the loop are made from the same links.
    const auto links = environment.devices->uuidLinks();
    std::optional<std::string> mountPoint;
    for (const auto& mount : environment.mounts->entries()) {
        // A later mount on the same point hides an earlier one; the last match is the one in sight.
        if (environment.volumeKey(mount, links) == contents->volumeKey) mountPoint = mount.mountPoint;
    }
    if (!mountPoint) return Unexpected{BookmarkError{"POSIX", ENODEV}};
    const auto identity = identityOf(*mountPoint, false);
    if (!identity) return Unexpected{identity.error()};
    // The path counts too: a volume made at /media/a and now at /media/b resolves to /media/b as
    // stale, even with the same root folder.
    const bool same = *mountPoint == contents->path && identity->device == contents->identity.device &&
                      identity->inode == contents->identity.inode;
    return ResolvedBookmark{FileURL::directory(*mountPoint), !same};
}

std::map<std::string, Bookmark::Data> Bookmark::storedDictionary(UserDefaults& defaults, std::string_view key) {
    std::map<std::string, Data> dictionary;
    const auto stored = defaults.dictionary(key);
    if (!stored) return dictionary;
    for (const auto& [name, value] : stored->items()) {
        auto data = UserDefaults::dataFrom(value);
        // One bad value empties the whole answer, including entries already copied. storeEntries
        // applies the same test, so a dictionary read as empty here is replaced there.
        if (!data) return {};
        dictionary.emplace(name, std::move(*data));
    }
    return dictionary;
}

std::optional<std::string> Bookmark::storeEntries(UserDefaults& defaults, std::string_view key,
                                                  const std::map<std::string, std::optional<Data>>& changes) {
    // Works only from the value it is handed and its own copy of the changes, not from anything
    // read before the write.
    const auto change = [changes](const std::optional<json>& stored) {
        const auto isData = [](const json& value) { return UserDefaults::dataFrom(value).has_value(); };
        const bool readable =
            stored && stored->is_object() && std::all_of(stored->begin(), stored->end(), isData);
        json dictionary = readable ? *stored : json::object();
        for (const auto& [name, data] : changes) {
            if (data) {
                dictionary[name] = UserDefaults::dataValue(*data);
            } else {
                // Erasing a name that is not there does nothing, so an entry another process has
                // already removed is no failure.
                dictionary.erase(name);
            }
        }
        return std::optional<json>(std::move(dictionary));
    };
    return defaults.update(key, change).failure;
}

}  // namespace ferrowind
