/*
 * Resolves an absolute path to the names really on disk when they differ from the given ones only
 * in Unicode normalisation. One lstat of the whole path settles the usual case, and only ENOENT
 * starts a walk that rebuilds the path name by name, scanning a folder when it lacks the exact
 * bytes. System calls get disk bytes, comparisons use stored forms, and the rebuilt path is
 * converted back at the end.
 */
#include "SablemereCore/Platform/TypedPath.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "SablemereCore/Platform/Text.hpp"

namespace sablemere {

namespace {

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

/// The one entry of `folder` (bytes) whose stored name is canonically equivalent to `name`.
std::optional<std::string> onlyEquivalentEntry(const std::string& folder, std::string_view name) {
    const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(folder.empty() ? "/" : folder.c_str()));
    if (!directory) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string_view entryName(entry->d_name);
        if (entryName == "." || entryName == "..") continue;
        if (!equalComposed(storedForm(entryName), name)) continue;
        // A second match makes the name ambiguous: neither is chosen, and the caller keeps the
        // name as given.
        if (found) return std::nullopt;
        found = std::string(entryName);
    }
    return found;
}

}  // namespace

std::string typedPathOnDisk(std::string_view stored) {
    if (!stored.starts_with('/')) return std::string(stored);
    const std::string bytes = diskBytes(stored);
    struct stat status {};
    // Nearly every path names what is there as it is: one look settles it.
    if (::lstat(bytes.c_str(), &status) == 0 || errno != ENOENT) return std::string(stored);

    std::string onDisk;
    std::size_t start = 1;
    bool lost = false;
    while (start <= stored.size()) {
        std::size_t end = stored.find('/', start);
        if (end == std::string_view::npos) end = stored.size();
        const std::string_view component = stored.substr(start, end - start);
        start = end + 1;
        if (component.empty()) continue;
        const std::string given = onDisk + "/" + diskBytes(component);
        if (!lost && ::lstat(given.c_str(), &status) != 0 && errno == ENOENT) {
            if (auto entry = onlyEquivalentEntry(onDisk, component)) {
                onDisk += "/" + *entry;
                continue;
            }
            // From here on the remaining names are appended as given, without further lookups.
            lost = true;
        }
        onDisk = given;
    }
    if (onDisk.empty()) onDisk = "/";
    if (stored.ends_with('/') && onDisk != "/") onDisk.push_back('/');
    return storedForm(onDisk);
}

}  // namespace sablemere
