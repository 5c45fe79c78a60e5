/*
 * Works out the application's base folders from the environment, converts between full paths and
 * their "~" form, and creates chains of folders. The data, cache and configuration folders fall
 * back to a default below the home folder, while the runtime folder has no fallback. The home
 * folder is looked up afresh on each call that needs it, so a change to HOME shows in the next
 * one.
 */
#include "SablemereCore/Platform/XdgPaths.hpp"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sablemere {
namespace {

constexpr const char* applicationFolder = "Ferrowind";

// XDG: "If an implementation encounters a relative path in any of these variables it should consider
// the path invalid and ignore it."
std::optional<std::filesystem::path> absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    // An empty value is refused as well, since its first character is the terminator.
    if (!value || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

std::filesystem::path baseDirectory(const char* variable, const char* defaultBelowHome) {
    if (auto value = absoluteVariable(variable)) return *value;
    return homeDirectory() / defaultBelowHome;
}

// Stops at one character so that the root survives: "/home/ann//" becomes "/home/ann", but "//"
// becomes "/".
std::string withoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

}  // namespace

std::filesystem::path dataDirectory() { return baseDirectory("XDG_DATA_HOME", ".local/share") / applicationFolder; }

std::filesystem::path cacheDirectory() { return baseDirectory("XDG_CACHE_HOME", ".cache") / applicationFolder; }

std::filesystem::path configDirectory() { return baseDirectory("XDG_CONFIG_HOME", ".config") / applicationFolder; }

std::optional<std::filesystem::path> runtimeDirectory() {
    if (auto value = absoluteVariable("XDG_RUNTIME_DIR")) return *value / applicationFolder;
    return std::nullopt;
}

std::filesystem::path homeDirectory() {
    if (auto home = absoluteVariable("HOME")) return withoutTrailingSlashes(home->native());
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no suggested size, hence the fallback.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir &&
        result->pw_dir[0] == '/') {
        return withoutTrailingSlashes(result->pw_dir);
    }
    return "/";
}

std::string abbreviatingHome(std::string_view path) { return abbreviatingHome(path, homeDirectory().native()); }

std::string abbreviatingHome(std::string_view path, std::string_view home) {
    const std::string base = withoutTrailingSlashes(home);
    // With "/" as home every path would start with "~": leave them as they are.
    if (base.empty() || base == "/") return std::string(path);
    if (path == base || (path.size() == base.size() + 1 && path.substr(0, base.size()) == base && path.back() == '/')) {
        return "~";
    }
    // The slash test keeps a longer sibling name from matching: with home "/home/ann",
    // "/home/annex" stays whole while "/home/ann/Music" becomes "~/Music".
    if (path.size() > base.size() && path.substr(0, base.size()) == base && path[base.size()] == '/') {
        std::string abbreviated = "~";
        abbreviated += path.substr(base.size());
        return abbreviated;
    }
    return std::string(path);
}

std::string expandingTilde(std::string_view path) { return expandingTilde(path, homeDirectory().native()); }

std::string expandingTilde(std::string_view path, std::string_view home) {
    if (path.empty() || path[0] != '~') return std::string(path);
    if (path.size() > 1 && path[1] != '/') return std::string(path);  // "~ann" names another user: left alone
    std::string base = withoutTrailingSlashes(home);
    if (path.size() == 1) return base;
    // The rest of the path brings its own slash: with "/" as home, "~/x" gives "/x" instead of
    // "//x". A lone "~" has returned "/" before this.
    if (base == "/") base.clear();
    return base + std::string(path.substr(1));
}

Expected<void, PlatformError> createDirectories(const std::filesystem::path& path, unsigned mode) {
    if (path.empty()) return Unexpected{platformErrorFromErrno(ENOENT, "create folder: empty path")};
    std::filesystem::path current;
    for (const auto& part : path) {
        // An absolute path yields "/" as its first part, so `current` grows as "/", "/a", "/a/b",
        // and parents are made before their children.
        current /= part;
        if (::mkdir(current.c_str(), static_cast<mode_t>(mode)) == 0) continue;
        const int error = errno;
        // EEXIST is passed over because the parents usually exist, or another process may just
        // have made the folder. It does not tell a folder from a file, which is why the finished
        // path is examined after the loop.
        if (error != EEXIST) return Unexpected{platformErrorFromErrno(error, "create folder " + current.string())};
    }
    struct stat info{};
    // stat follows symbolic links, so a link to a folder counts as one.
    if (::stat(path.c_str(), &info) != 0) return Unexpected{platformErrorFromErrno(errno, "create folder " + path.string())};
    if (!S_ISDIR(info.st_mode)) return Unexpected{platformErrorFromErrno(ENOTDIR, "create folder " + path.string())};
    return {};
}

}  // namespace sablemere
